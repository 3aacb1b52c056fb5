/*
 * Builds a car from its eight texts and ready flag, and lets an existing car be overwritten with
 * such values in one assignment.
 */
#include "Auto.h"

#include <utility>

// The texts are moved, not copied, into valori in the order of the parameters.
Auto::Auto(std::string marca, std::string modello, std::string alimentazione,
           std::string targa, std::string cilindrata, std::string cavalli,
           std::string difetto, std::string dataArrivo, bool pronta)
    : valori{std::move(marca), std::move(modello), std::move(alimentazione), std::move(targa),
             std::move(cilindrata), std::move(cavalli), std::move(difetto), std::move(dataArrivo)},
      stato(pronta) {}

// Every text and the flag are replaced together through a freshly built car, so nothing of the old
// one survives.
void Auto::setDati(std::string marca, std::string modello, std::string alimentazione,
                   std::string targa, std::string cilindrata, std::string cavalli,
                   std::string difetto, std::string dataArrivo, bool pronta) {
    *this = Auto(std::move(marca), std::move(modello), std::move(alimentazione),
                 std::move(targa), std::move(cilindrata), std::move(cavalli),
                 std::move(difetto), std::move(dataArrivo), pronta);
}

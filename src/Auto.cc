#include "Auto.h"

#include <utility>

Auto::Auto(std::string marca, std::string modello, std::string alimentazione,
           std::string targa, std::string cilindrata, std::string cavalli,
           std::string difetto, std::string dataArrivo, bool stato)
    : marca(std::move(marca)), modello(std::move(modello)),
      alimentazione(std::move(alimentazione)), targa(std::move(targa)),
      cilindrata(std::move(cilindrata)), cavalli(std::move(cavalli)),
      difetto(std::move(difetto)), dataArrivo(std::move(dataArrivo)), stato(stato) {}

void Auto::setDati(std::string marca, std::string modello, std::string alimentazione,
                   std::string targa, std::string cilindrata, std::string cavalli,
                   std::string difetto, std::string dataArrivo, bool stato) {
    *this = Auto(std::move(marca), std::move(modello), std::move(alimentazione),
                 std::move(targa), std::move(cilindrata), std::move(cavalli),
                 std::move(difetto), std::move(dataArrivo), stato);
}

std::string Auto::toString() const {
    std::string testo;
    testo.reserve(9 * 18 + marca.size() + modello.size() + alimentazione.size() +
                  targa.size() + cilindrata.size() + cavalli.size() + difetto.size() +
                  dataArrivo.size() + 14);
    testo += "\n\tMarca         : ";
    testo += marca;
    testo += "\n\tModello       : ";
    testo += modello;
    testo += "\n\tAlimentazione : ";
    testo += alimentazione;
    testo += "\n\tTarga         : ";
    testo += targa;
    testo += "\n\tCilindrata    : ";
    testo += cilindrata;
    testo += "\n\tCavalli       : ";
    testo += cavalli;
    testo += "\n\tDifetto       : ";
    testo += difetto;
    testo += "\n\tData arrivo   : ";
    testo += dataArrivo;
    testo += "\n\tStato         : ";
    testo += stato ? "pronta" : "in riparazione";
    return testo;
}

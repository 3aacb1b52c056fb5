#include "Auto.h"

#include "testo.h"

#include <cstring>
#include <string_view>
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

namespace {

// Each label is a line break, a tab and the caption padded to 14, then ": ":
// always the same length, so each one is copied without a call.
constexpr size_t lunghezzaEtichetta = 18;
constexpr const char* etichette[] = {
    "\n\tMarca         : ", "\n\tModello       : ", "\n\tAlimentazione : ",
    "\n\tTarga         : ", "\n\tCilindrata    : ", "\n\tCavalli       : ",
    "\n\tDifetto       : ", "\n\tData arrivo   : ", "\n\tStato         : ",
};
static_assert(std::string_view(etichette[0]).size() == lunghezzaEtichetta);
static_assert(std::string_view(etichette[2]).size() == lunghezzaEtichetta);
static_assert(std::string_view(etichette[8]).size() == lunghezzaEtichetta);

bool controllo(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

size_t controlli(std::string_view valore) {
    size_t quanti = 0;
    for (char c : valore) quanti += controllo(c);
    return quanti;
}

char* copiaVisibile(char* destinazione, std::string_view valore) {
    for (char c : valore) {
        if (!controllo(c)) {
            *destinazione++ = c;
            continue;
        }
        *destinazione++ = '^';
        *destinazione++ = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    }
    return destinazione;
}

char* scriviCampo(char* destinazione, const char* etichetta, std::string_view valore, bool visibile) {
    std::memcpy(destinazione, etichetta, lunghezzaEtichetta);
    destinazione += lunghezzaEtichetta;
    return visibile ? copiaVisibile(destinazione, valore) : copiaTesto(destinazione, valore);
}

}  // namespace

size_t Auto::lunghezzaTesto(bool visibile) const {
    size_t lunghezza = 9 * lunghezzaEtichetta + marca.size() + modello.size() + alimentazione.size() +
                       targa.size() + cilindrata.size() + cavalli.size() + difetto.size() +
                       dataArrivo.size() + (stato ? 6 : 14);
    if (visibile)
        for (const std::string* campo : {&marca, &modello, &alimentazione, &targa, &cilindrata, &cavalli,
                                         &difetto, &dataArrivo})
            lunghezza += controlli(*campo);
    return lunghezza;
}

char* Auto::scriviTesto(char* destinazione, bool visibile) const {
    destinazione = scriviCampo(destinazione, etichette[0], marca, visibile);
    destinazione = scriviCampo(destinazione, etichette[1], modello, visibile);
    destinazione = scriviCampo(destinazione, etichette[2], alimentazione, visibile);
    destinazione = scriviCampo(destinazione, etichette[3], targa, visibile);
    destinazione = scriviCampo(destinazione, etichette[4], cilindrata, visibile);
    destinazione = scriviCampo(destinazione, etichette[5], cavalli, visibile);
    destinazione = scriviCampo(destinazione, etichette[6], difetto, visibile);
    destinazione = scriviCampo(destinazione, etichette[7], dataArrivo, visibile);
    return scriviCampo(destinazione, etichette[8], stato ? "pronta" : "in riparazione", false);
}

std::string Auto::toString() const {
    std::string testo(lunghezzaTesto(), '\0');
    scriviTesto(testo.data());
    return testo;
}

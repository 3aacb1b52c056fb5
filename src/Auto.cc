#include "Auto.h"

#include "codifica.h"
#include "pagine.h"
#include "testi.h"
#include "testo.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

Auto::Auto(std::string marca, std::string modello, std::string alimentazione,
           std::string targa, std::string cilindrata, std::string cavalli,
           std::string difetto, std::string dataArrivo, bool stato)
    : valori{std::move(marca), std::move(modello), std::move(alimentazione), std::move(targa),
             std::move(cilindrata), std::move(cavalli), std::move(difetto), std::move(dataArrivo)},
      stato(stato) {}

void Auto::setDati(std::string marca, std::string modello, std::string alimentazione,
                   std::string targa, std::string cilindrata, std::string cavalli,
                   std::string difetto, std::string dataArrivo, bool stato) {
    *this = Auto(std::move(marca), std::move(modello), std::move(alimentazione),
                 std::move(targa), std::move(cilindrata), std::move(cavalli),
                 std::move(difetto), std::move(dataArrivo), stato);
}

namespace {

// Each label is a line break, then the list screen's label of the caption:
// always the same length, so each one is copied without a call.
constexpr size_t lunghezzaACapo = 1 + lunghezzaEtichetta;
struct Etichetta {
    char testo[lunghezzaACapo];
};

constexpr Etichetta etichettaDi(std::string_view didascalia) {
    Etichetta etichetta{};
    etichetta.testo[0] = '\n';
    scriviEtichettaDi(etichetta.testo + 1, didascalia);
    return etichetta;
}

// The texts' labels in field order, then the state's.
constexpr std::array<Etichetta, campi::numero + 1> etichette = [] {
    std::array<Etichetta, campi::numero + 1> tutte{};
    for (size_t campo = 0; campo < campi::numero; ++campo) {
        tutte[campo] = etichettaDi(campi::tabella[campo].etichetta);
    }
    tutte.back() = etichettaDi(testi::etichettaStato);
    return tutte;
}();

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

template <Auto::Vista vista>
size_t lunghezzaValore(std::string_view valore) {
    if constexpr (vista == Auto::Vista::Terminale) return valore.size() + controlli(valore);
    else if constexpr (vista == Auto::Vista::TerminaleUtf8) return codifica::lunghezzaUtf8(valore);
    else return valore.size();
}

size_t lunghezzaValore(std::string_view valore, Auto::Vista vista) {
    switch (vista) {
        case Auto::Vista::ComeSalvato: return lunghezzaValore<Auto::Vista::ComeSalvato>(valore);
        case Auto::Vista::Terminale: return lunghezzaValore<Auto::Vista::Terminale>(valore);
        case Auto::Vista::TerminaleUtf8: return lunghezzaValore<Auto::Vista::TerminaleUtf8>(valore);
    }
    return valore.size();
}

template <Auto::Vista vista>
char* scriviValore(char* destinazione, std::string_view valore) {
    if constexpr (vista == Auto::Vista::Terminale) return copiaVisibile(destinazione, valore);
    else if constexpr (vista == Auto::Vista::TerminaleUtf8) return codifica::scriviUtf8(destinazione, valore);
    else return copiaTesto(destinazione, valore);
}

char* scriviEtichetta(char* destinazione, const Etichetta& etichetta) {
    std::memcpy(destinazione, etichetta.testo, lunghezzaACapo);
    return destinazione + lunghezzaACapo;
}

std::string_view statoDi(bool pronta) { return pronta ? testi::pronta : testi::inRiparazione; }

}  // namespace

namespace {

// One loop per view, so that the list of a pipe, the common case with a
// long list, pays for no choice per field.
template <Auto::Vista vista>
size_t lunghezzaTestoDi(const Auto::Testi& valori, bool stato) {
    size_t lunghezza = etichette.size() * lunghezzaACapo + statoDi(stato).size();
    for (std::string_view valore : valori) lunghezza += lunghezzaValore<vista>(valore);
    return lunghezza;
}

template <Auto::Vista vista>
char* scriviTestoDi(char* destinazione, const Auto::Testi& valori, bool stato) {
    for (size_t campo = 0; campo < valori.size(); ++campo)
        destinazione = scriviValore<vista>(scriviEtichetta(destinazione, etichette[campo]), valori[campo]);
    return copiaTesto(scriviEtichetta(destinazione, etichette.back()), statoDi(stato));
}

}  // namespace

size_t Auto::lunghezzaTesto(Vista vista) const {
    switch (vista) {
        case Vista::Terminale: return lunghezzaTestoDi<Vista::Terminale>(testi(), stato);
        case Vista::TerminaleUtf8: return lunghezzaTestoDi<Vista::TerminaleUtf8>(testi(), stato);
        case Vista::ComeSalvato: break;
    }
    return lunghezzaTestoDi<Vista::ComeSalvato>(testi(), stato);
}

char* Auto::scriviTesto(char* destinazione, Vista vista) const {
    switch (vista) {
        case Vista::Terminale: return scriviTestoDi<Vista::Terminale>(destinazione, testi(), stato);
        case Vista::TerminaleUtf8: return scriviTestoDi<Vista::TerminaleUtf8>(destinazione, testi(), stato);
        case Vista::ComeSalvato: break;
    }
    return scriviTestoDi<Vista::ComeSalvato>(destinazione, testi(), stato);
}

std::string Auto::mostrato(std::string_view valore, Vista vista) {
    std::string testo(lunghezzaValore(valore, vista), '\0');
    switch (vista) {
        case Vista::ComeSalvato: copiaTesto(testo.data(), valore); break;
        case Vista::Terminale: copiaVisibile(testo.data(), valore); break;
        case Vista::TerminaleUtf8: codifica::scriviUtf8(testo.data(), valore); break;
    }
    return testo;
}

void Auto::righeTesto(std::vector<std::string>& righe, Vista vista, size_t colonne) const {
    const auto valori = testi();
    const bool utf8 = vista == Vista::TerminaleUtf8;
    for (size_t campo = 0; campo < valori.size(); ++campo)
        righeDelCampo(righe, std::string_view(etichette[campo].testo + 1, lunghezzaEtichetta),
                      mostrato(valori[campo], vista), colonne, utf8);
    righeDelCampo(righe, std::string_view(etichette.back().testo + 1, lunghezzaEtichetta), statoDi(stato), colonne,
                  utf8);
}

std::string Auto::toString() const {
    std::string testo(lunghezzaTesto(), '\0');
    scriviTesto(testo.data());
    return testo;
}

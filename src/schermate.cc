#include "schermate.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "formato.h"
#include "pagine.h"
#include "presentazione.h"
#include "testi.h"

namespace schermate {

namespace {

// The list screen goes out in pieces of this size, so that a large
// workshop's screen is never held whole in memory.
constexpr size_t pezzoSchermo = 1 << 20;

// A screenful at a time, each car whole on one where it fits, long values
// wrapped at a space; the window is read again for each car.
void autoAPagine(Console& console, const VetA& elenco, presentazione::Vista vista) {
    Pagine pagine(console, testi::altre, testi::altreAuto, testi::altra, testi::altreAuto);
    std::vector<std::string> righe;
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        righe.assign(1, std::string(testi::autoNumero) + std::to_string(indice));
        const auto finestra = finestraDellePagine(console);
        presentazione::righeAuto(righe, elenco[indice], vista, finestra ? static_cast<size_t>(finestra->colonne) : 0);
        if (!pagine.mostra(righe, elenco.size() - indice - 1)) return;
    }
}

}  // namespace

void autoInOfficina(Console& console, const VetA& elenco) {
    const presentazione::Vista vista = presentazione::vistaDi(console);
    if (finestraDellePagine(console)) {
        console.scrivi(testi::elencoAuto);
        autoAPagine(console, elenco, vista);
        return;
    }
    std::string schermo(std::max(pezzoSchermo, testi::elencoAuto.size()), '\0');
    char* inizio = schermo.data();
    char* fine = inizio + schermo.size();
    char* punto = std::copy(testi::elencoAuto.begin(), testi::elencoAuto.end(), inizio);
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        size_t serve = testi::autoNumero.size() + 20 + presentazione::lunghezzaAuto(elenco[indice], vista);
        if (static_cast<size_t>(fine - punto) < serve) {
            console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
            punto = inizio;
            if (schermo.size() < serve) {  // a car with very long texts
                schermo.resize(serve);
                inizio = punto = schermo.data();
                fine = inizio + schermo.size();
            }
        }
        punto = std::copy(testi::autoNumero.begin(), testi::autoNumero.end(), punto);
        punto = std::to_chars(punto, fine, indice).ptr;
        punto = presentazione::scriviAuto(punto, elenco[indice], vista);
    }
    console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
}

// A first reading tells the form and counts the rows, for the pager to say
// how many remain.
void consegnate(Console& console, std::string_view contenuto) {
    LetturaFile conta(formato::File::Riparate);
    conta.pezzo(contenuto);
    conta.fine();
    const presentazione::Vista vista = presentazione::vistaDi(console);
    const bool utf8 = vista == presentazione::Vista::TerminaleUtf8;
    console.scrivi(testi::elencoConsegne);
    Pagine pagine(console, testi::altre, testi::altreConsegne, testi::altra, testi::altraConsegna);
    std::vector<std::string> scheda;
    size_t indice = 0;
    bool smesso = false;
    LetturaFile lettura(formato::File::Riparate);
    auto mostra = [&](DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
        if (smesso) return;
        const std::vector<std::string>& didascalie = lettura.didascalie();
        const std::vector<std::string_view>& campi = divisore.campi();
        const auto finestra = finestraDellePagine(console);
        const size_t colonne = finestra ? static_cast<size_t>(finestra->colonne) : 0;
        scheda.assign(1, std::string(testi::consegnaNumero) + std::to_string(indice++));
        if (campi.size() == didascalie.size()) {
            for (size_t campo = 0; campo < campi.size(); ++campo)
                righeDelCampo(scheda, etichettaDi(presentazione::mostrato(didascalie[campo], vista)),
                              presentazione::mostrato(campi[campo], vista), colonne, utf8);
        } else {
            righeDelCampo(scheda, "\t", presentazione::mostrato(riga.testo, vista), colonne, utf8);
        }
        // Both readings count the rows alike: those left after this one.
        smesso = !pagine.mostra(scheda, static_cast<size_t>(conta.righe() - lettura.righe()));
    };
    lettura.pezzo(contenuto, mostra);
    lettura.fine(mostra);
}

}  // namespace schermate

// The console front end: the main loop with its menu, and the dialogs that
// collect the operator's input.

#include "gestione.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "Auto.h"
#include "testi.h"

namespace {

// Thrown by a dialog when standard input ends: whatever was being typed is
// dropped, and the main loop ends as if "e" had been pressed.
struct FineIngresso {};

char leggiTasto(Console& console) {
    auto tasto = console.leggiTasto();
    if (!tasto) throw FineIngresso{};
    return *tasto;
}

void pausa(Console& console) { leggiTasto(console); }

// A line that cannot be held in memory is dropped and asked again.
std::string leggiRigaIntera(Console& console) {
    for (;;) {
        try {
            auto riga = console.leggiRiga();
            if (!riga) throw FineIngresso{};
            return std::move(*riga);
        } catch (const std::bad_alloc&) {
            console.scrivi(testi::rigaTroppoLunga);
        }
    }
}

// Control bytes would drive the terminal when the field is shown, and NUL
// or Ctrl-Z end a text for many programs that read these files; the tab is
// plain text.
bool haControlli(std::string_view riga) {
    for (char c : riga) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
    }
    return false;
}

// Every typed line but the VAT number, which has a rule of its own.
std::string leggiRiga(Console& console) {
    for (;;) {
        std::string riga = leggiRigaIntera(console);
        if (!haControlli(riga)) return riga;
        console.scrivi(testi::controlloNonAmmesso);
    }
}

// Empty lines are skipped silently. A ";" would split the field in two
// when the file is read back, so such a line is refused.
std::string leggiRigaObbligatoria(Console& console) {
    for (;;) {
        std::string riga = leggiRiga(console);
        if (riga.empty()) continue;
        if (riga.find(';') != std::string::npos) {
            console.scrivi(testi::puntoEVirgolaNonAmmesso);
            continue;
        }
        return riga;
    }
}

bool cifra(char c) { return c >= '0' && c <= '9'; }

bool dataValida(const std::string& data) {
    if (data.size() != 8) return false;
    for (size_t posizione : {0, 1, 3, 4, 6, 7})
        if (!cifra(data[posizione])) return false;
    // The separators may be anything but the file's own.
    return data[2] != ';' && data[5] != ';';
}

Auto autoConTarga(std::string targa) {
    return Auto("", "", "", std::move(targa), "", "", "", "", false);
}

// Acts on one menu key. False once the operator leaves.
bool scegli(Console& console, char scelta, Officina& officina, bool& aperta) {
    switch (scelta) {
        case 'a':
            if (aperta) {
                console.scrivi(testi::officinaGiaAperta);
            } else if (apriOfficina(console, officina)) {
                aperta = true;
                console.scrivi(std::string(testi::officinaAperta) + officina.getPiva());
            }
            pausa(console);
            return true;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
            if (!aperta) {
                console.scrivi(testi::primaApri);
                pausa(console);
                return true;
            }
            if (scelta == '1') arrivaAuto(console, officina);
            if (scelta == '2') parteAuto(console, officina);
            if (scelta == '3') preparaAuto(console, officina);
            if (scelta == '4') {
                titolo(console);
                officina.visualizzaInRiparazione();
            }
            if (scelta == '5') {
                titolo(console);
                if (officina.visualizzaRiparate()) return true;
            }
            pausa(console);
            return true;
        case 'e': return false;
        default: return true;
    }
}

}  // namespace

void titolo(Console& console) {
    console.pulisciSchermo();
    console.scrivi(testi::banner);
    console.scrivi(testi::sottotitolo);
}

char menu(Console& console, int dim) {
    titolo(console);
    console.scrivi(std::string(testi::autoInOfficina) + std::to_string(dim));
    console.scrivi(testi::voci);
    return leggiTasto(console);
}

std::string inserisciData(Console& console) {
    for (;;) {
        std::string data = leggiRiga(console);
        if (dataValida(data)) return data;
        console.scrivi(testi::dataNonValida);
    }
}

bool apriOfficina(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::aperturaOfficina);
    console.scrivi(testi::domandaPartitaIva);
    std::string piva = leggiRigaIntera(console);
    while (!officina.pivaValida(piva)) {
        console.scrivi(testi::partitaIvaNonValidaRipeti);
        piva = leggiRigaIntera(console);
    }
    return officina.crea(piva);
}

void arrivaAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::nuovaAuto);
    // The fields in the table's order, each with its prompt; then the date,
    // which has a prompt and a check of its own.
    std::array<std::string, testi::campi.size()> valori;
    for (size_t campo = 0; campo < testi::campi.size(); ++campo) {
        if (testi::campi[campo].domanda.empty()) continue;
        console.scrivi(testi::campi[campo].domanda);
        valori[campo] = leggiRigaObbligatoria(console);
    }
    for (size_t campo = 0; campo < testi::campi.size(); ++campo) {
        if (!testi::campi[campo].domanda.empty()) continue;
        console.scrivi(testi::domandaDataArrivo);
        valori[campo] = inserisciData(console);
    }
    Auto nuova("", "", "", "", "", "", "", "", false);
    std::array<std::string_view, testi::campi.size()> viste;
    std::copy(valori.begin(), valori.end(), viste.begin());
    nuova.assegnaTesti(viste);
    if (officina.arriva(nuova))
        console.scrivi(std::string(testi::autoGiaPresentePrima) + console.aAccentata() +
                       std::string(testi::autoGiaPresenteDopo));
    else if (!officina.cambioNonSalvato())
        console.scrivi(testi::autoAggiunta);
}

void parteAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::domandaTargaDaRitirare);
    std::string targa = leggiRigaObbligatoria(console);
    console.scrivi(testi::domandaDataUscita);
    std::string data = inserisciData(console);
    officina.parte(autoConTarga(targa), data);
}

void preparaAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::domandaTargaPreparata);
    officina.preparata(autoConTarga(leggiRigaObbligatoria(console)));
}

// Memory that runs out anywhere in a pass, the menu included, ends that
// pass with a message; a change on the way has left the register and its
// files agreeing, and the loop goes on.
int cicloPrincipale(Console& console, Officina& officina) {
    int dim = 0;
    bool aperta = false;
    try {
        for (;;) {
            try {
                if (aperta) dim = officina.numeroAuto();
                char scelta = menu(console, dim);
                if (!scegli(console, scelta, officina, aperta)) break;
            } catch (const std::bad_alloc&) {
                console.scrivi(testi::memoriaInsufficiente);
                pausa(console);
            }
        }
    } catch (const FineIngresso&) {
    }
    try {
        officina.esci();
    } catch (const std::bad_alloc&) {
        // Then the next opening finds what is left without being announced.
    }
    return 0;
}

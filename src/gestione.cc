// The console front end: the main loop with its menu, and the dialogs that
// collect the operator's input.

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "Auto.h"
#include "Officina.h"
#include "piattaforma.h"

namespace {

// Thrown when standard input ends: whatever was being typed is dropped and
// the run ends as if "e" had been pressed.
struct FineIngresso {};

Console& console() { return Ambiente::predefinito(); }

void scrivi(const std::string& testo) { console().scrivi(testo); }

char leggiTasto() {
    auto tasto = console().leggiTasto();
    if (!tasto) throw FineIngresso{};
    return *tasto;
}

void pausa() { leggiTasto(); }

// A line that cannot be held in memory is dropped and asked again.
std::string leggiRigaIntera() {
    for (;;) {
        try {
            auto riga = console().leggiRiga();
            if (!riga) throw FineIngresso{};
            return std::move(*riga);
        } catch (const std::bad_alloc&) {
            scrivi("\t\ariga troppo lunga!!Ripeti!\n\t");
        }
    }
}

// Control bytes would drive the terminal when the field is shown, and NUL
// or Ctrl-Z end a text for many programs that read the files; the tab is
// plain text.
bool haControlli(std::string_view riga) {
    for (char c : riga) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
    }
    return false;
}

// Every typed line but the VAT number, which has a rule of its own.
std::string leggiRiga() {
    for (;;) {
        std::string riga = leggiRigaIntera();
        if (!haControlli(riga)) return riga;
        scrivi("\t\ail carattere di controllo non e' ammesso!!Ripeti!\n\t");
    }
}

// Empty lines are skipped silently. A ";" would split the field in two
// when the file is read back, so such a line is refused.
std::string leggiRigaObbligatoria() {
    for (;;) {
        std::string riga = leggiRiga();
        if (riga.empty()) continue;
        if (riga.find(';') != std::string::npos) {
            scrivi("\t\ail carattere ';' non e' ammesso!!Ripeti!\n\t");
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

}  // namespace

void titolo() {
    console().pulisciSchermo();
    scrivi("\n\tBrenvago Olmerio ITIS Verdaschi - Calvergo  IV informatici 29/05/2011\n\n");
    scrivi("\t\t\tGestione di un'officina\n\n");
}

char menu(int dim) {
    titolo();
    scrivi("\t\tAuto in officina : " + std::to_string(dim));
    scrivi("\n\n\t\tMenu'\n\n"
           "\n\ta - apri officina\n"
           "\n\t1 - arriva auto\n"
           "\n\t2 - parte auto\n"
           "\n\t3 - auto preparata\n"
           "\n\t4 - visualizza auto in officina\n"
           "\n\t5 - visualizza auto consegnate\n"
           "\n\te - esci\n"
           "\n\tscelta : ");
    return leggiTasto();
}

std::string inserisciData() {
    for (;;) {
        std::string data = leggiRiga();
        if (dataValida(data)) return data;
        scrivi("\t\aformato data non valido!!Ripeti!\n\t");
    }
}

// True when the workshop has been opened.
bool apriOfficina(Officina& officina) {
    titolo();
    scrivi("\n\n\tApertura officina\n\n");
    scrivi("\n\n\tInserisci la partita iva : ");
    std::string piva = leggiRigaIntera();
    const SistemaFile& file = Ambiente::predefinito();
    while (!file.nomeCartellaValido(piva)) {
        scrivi("\t\apartita iva non valida!!Ripeti!\n\t");
        piva = leggiRigaIntera();
    }
    return officina.crea(piva);
}

void arrivaAuto(Officina& officina) {
    Auto nuova("", "", "", "", "", "", "", "", false);
    titolo();
    scrivi("\n\n\t\tNuova auto in arrivo\n\n");
    scrivi("\n\tmarca : ");
    nuova.setMarca(leggiRigaObbligatoria());
    scrivi("\tmodello : ");
    nuova.setModello(leggiRigaObbligatoria());
    scrivi("\talimentazione : ");
    nuova.setAlimentazione(leggiRigaObbligatoria());
    scrivi("\ttarga : ");
    nuova.setTarga(leggiRigaObbligatoria());
    scrivi("\tcilindrata : ");
    nuova.setCilindrata(leggiRigaObbligatoria());
    scrivi("\tcavalli : ");
    nuova.setCavalli(leggiRigaObbligatoria());
    scrivi("\tdifetto : ");
    nuova.setDifetto(leggiRigaObbligatoria());
    scrivi("\tdata di arrivo (gg/mm/aa): ");
    nuova.setDataArrivo(inserisciData());
    if (officina.arriva(nuova))
        scrivi("\n\n\timpossibile aggiungere un'auto gi" + console().aAccentata() +
               " presente in officina!!");
    else if (!officina.cambioNonSalvato())
        scrivi("\n\n\tAuto aggiunta!!");
}

void parteAuto(Officina& officina) {
    titolo();
    scrivi("\n\n\tinserisci la targa dell'auto da ritirare : ");
    std::string targa = leggiRigaObbligatoria();
    scrivi("\tinserisci la data (gg/mm/aa): ");
    std::string data = inserisciData();
    officina.parte(autoConTarga(targa), data);
}

void preparaAuto(Officina& officina) {
    titolo();
    scrivi("\n\n\tinserisci la targa dell'auto preparata : ");
    officina.preparata(autoConTarga(leggiRigaObbligatoria()));
}

// Acts on one menu key. False once the operator leaves.
bool scegli(char scelta, Officina& officina, bool& aperta) {
    switch (scelta) {
        case 'a':
            if (aperta) {
                scrivi("\n\n\t\aOfficina gia' aperta");
            } else if (apriOfficina(officina)) {
                scrivi("\n\tOfficina aperta!!\n\n\t" + officina.getPiva());
                aperta = true;
            }
            pausa();
            return true;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
            if (!aperta) {
                scrivi("\n\n\t\aDevi prima aprire un'officina !!");
                pausa();
                return true;
            }
            if (scelta == '1') arrivaAuto(officina);
            if (scelta == '2') parteAuto(officina);
            if (scelta == '3') preparaAuto(officina);
            if (scelta == '4') {
                titolo();
                officina.visualizzaInRiparazione();
            }
            if (scelta == '5') {
                titolo();
                if (officina.visualizzaRiparate()) return true;
            }
            pausa();
            return true;
        case 'e': return false;
        default: return true;
    }
}

// The run ends through std::exit rather than a return from main: the
// system takes the register's memory back at once, where freeing a large
// list car by car would keep the operator waiting. No file is open then,
// the lock goes with the process and the terminal is restored at exit.
int main() {
    try {
        Officina officina;
        int dim = 0;
        bool aperta = false;
        for (;;) {
            if (aperta) dim = officina.numeroAuto();
            char scelta = menu(dim);
            try {
                if (!scegli(scelta, officina, aperta)) std::exit(0);
            } catch (const std::bad_alloc&) {
                // Memory that runs out in a dialog or a change ends it with
                // a message; the register is as it was.
                scrivi("\n\n\t\amemoria insufficiente!!");
                pausa();
            }
        }
    } catch (const FineIngresso&) {
        std::exit(0);
    }
}

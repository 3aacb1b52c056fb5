// What the end-to-end tests share.

#include "e2e.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

// The expected screens below are concatenations of these strings, so a change to one prompt's text
// changes every comparison that contains it.
const std::string banner = schermoTitolo();
// The \a is the bell byte; since outputs are compared byte for byte, it is part of what each
// refused key must produce.
const std::string rifiuto = "\n\n\t\aDevi prima aprire un'officina !!";
// Appended once for each refused date, so a case with three bad lines expects three copies in a
// row.
const std::string dataErrata = "\t\aformato data non valido!!Ripeti!\n\t";
std::string menu(int auto_) { return schermoMenu(auto_); }

// Ends at the prompt: through a pipe the typed answer is not echoed, so the next expected bytes
// are those of aperta.
const std::string apertura = banner + "\n\n\tApertura officina\n\n\n\n\tInserisci la partita iva : ";
std::string aperta(const std::string& piva) { return "\n\tOfficina aperta!!\n\n\t" + piva; }

// The eight prompts follow one another with no newline between them because the answers typed
// through the pipe never appear in the output.
const std::string domandeArrivo = banner + "\n\n\t\tNuova auto in arrivo\n\n" +
                                  "\n\tmarca : \tmodello : \talimentazione : \ttarga : "
                                  "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): ";
const std::string domandeParte = banner + "\n\n\tinserisci la targa dell'auto da ritirare : " +
                                 "\tinserisci la data (gg/mm/aa): ";
const std::string domandaPreparata = banner + "\n\n\tinserisci la targa dell'auto preparata : ";

// The trailing x dismisses the pause after the outcome, so the script's next byte reaches the
// menu.
std::string arrivo(const std::string& targa, const std::string& marca, const std::string& data) {
    return tastiArrivo(targa, marca, data) + "x";
}

// Only number, make, plate and state vary; the other fields are fixed, so this matches only cars
// stored as Punto, benzina, 1200, 60, freni, 12/05/11.
std::string scheda(int numero, const std::string& targa, bool pronta, const std::string& marca) {
    return "\n\tAuto n." + std::to_string(numero) + "\n\tMarca         : " + marca +
           "\n\tModello       : Punto\n\tAlimentazione : benzina\n\tTarga         : " + targa +
           "\n\tCilindrata    : 1200\n\tCavalli       : 60\n\tDifetto       : freni"
           "\n\tData arrivo   : 12/05/11\n\tStato         : " + (pronta ? "pronta" : "in riparazione");
}

// Checks the needs in the order given and returns the reason for the first unmet one. POSIX-only
// needs fail on the Windows build; the Windows ones fail elsewhere, or when their variable is
// unset or empty.
std::optional<std::string> mancanza(std::initializer_list<Bisogno> bisogni) {
    const bool windows = programmaWindows();
    auto presente = [](const char* variabile) {
        const char* valore = std::getenv(variabile);
        return valore != nullptr && *valore != '\0';
    };
    for (Bisogno bisogno : bisogni) {
        switch (bisogno) {
            case Bisogno::terminalePosix:
                if (windows) return "a POSIX terminal and its line editor; the Windows console is tested by ConsoleWindows";
                break;
            case Bisogno::localiPosix:
                if (windows) return "the locales are the POSIX program's; the Windows console's are tested by ConsoleWindows";
                break;
            case Bisogno::ingressoNonBloccante:
                if (windows) return "O_NONBLOCK is a POSIX descriptor flag";
                break;
            case Bisogno::limiteDelFile:
                if (windows) return "RLIMIT_FSIZE is a POSIX limit";
                break;
            case Bisogno::xdgOpen:
                if (windows) return "xdg-open is the POSIX viewer; the Windows shell's is tested by ConsoleWindows";
                break;
            case Bisogno::fileSpeciali:
                if (windows) return "FIFOs, devices and sockets in the POSIX file system";
                break;
            case Bisogno::consoleWindows:
                if (!windows) return "the Windows program's console, run under Wine";
                break;
            case Bisogno::fileTenutoAperto:
                if (!windows) return "Windows keeps others from writing a file held open; POSIX does not";
                if (!presente("OFFICINA_TIENI_APERTO"))
                    return "OFFICINA_TIENI_APERTO names the program that holds a file open";
                break;
            case Bisogno::apriFinto:
                if (!windows) return "the Windows shell's \"open\" verb, under Wine";
                if (!presente("OFFICINA_APRI_FINTO")) return "OFFICINA_APRI_FINTO names no stand-in program";
                break;
        }
    }
    return std::nullopt;
}

// Only the Windows build's files go through senzaCrLf, so every expected text can be written with
// bare LF for both builds.
std::string leggiDati(const std::string& percorso) {
    std::string testo = leggiTutto(percorso);
    return programmaWindows() ? senzaCrLf(testo) : testo;
}

// Each pass jumps past the next ';'. For "a;b;c" and quale 1, da becomes 2 and the length is 3 -
// 2, giving "b". For quale 2 there is no later ';', so npos - da runs past the end and substr
// stops there, giving "c".
std::string colonna(const std::string& riga, int quale) {
    size_t da = 0;
    for (int i = 0; i < quale; ++i) da = riga.find(';', da) + 1;
    return riga.substr(da, riga.find(';', da) - da);
}

// Rows follow the file's column order: make, model, fuel, displacement, plate, power, fault, date,
// state. The plates run AA0, AA1 and so on, and every car is in repair.
std::string autoConDifettiLunghi(int quante) {
    std::string file;
    for (int i = 0; i < quante; ++i)
        file += "Fiat;Punto;benzina;1200;AA" + std::to_string(i) +
                ";60;la spia della batteria si accende quando il motore e' freddo e poi si spegne dopo qualche "
                "minuto di marcia;12/05/11;0\n";
    return file;
}

// EXPECT rather than ASSERT, so a bad ending is reported and the caller's comparisons of the
// output still run.
void atteseFinePulita(const Risultato& risultato) {
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.segnale, 0);
    EXPECT_EQ(risultato.codice, 0);
}

// CSI sequences for the arrows, Home, End and Delete; 0x7F is the backspace key. Each Ctrl letter
// is the letter masked with 0x1F, so Ctrl-K is 0x4B & 0x1F = 0x0B.
const std::string sinistra = "\x1b[D", destra = "\x1b[C", inizio = "\x1b[H", fine = "\x1b[F", canc = "\x1b[3~",
                  su = "\x1b[A", giu = "\x1b[B", indietro = "\x7f", ctrlA = "\x01", ctrlE = "\x05", ctrlK = "\x0b",
                  ctrlU = "\x15", ctrlW = "\x17", ctrlC = "\x03";

std::string oggiComeData() {
    char data[16];
    std::time_t adesso = std::time(nullptr);
    std::strftime(data, sizeof data, "%d/%m/%y", std::localtime(&adesso));
    return data;
}

// LC_ALL overrides any LC_ variable inherited from the test's environment.
Opzioni terminaleUtf8() {
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm"};
    return opzioni;
}

// Keeps only the last 1500 bytes and spells every byte below 0x20 or from 0x7F up as \xNN, so ESC
// [ D reads \x1b[D and a UTF-8 à reads \xc3\xa0.
std::string visibile(const std::string& testo) {
    std::string risultato;
    for (char c : testo.substr(testo.size() > 1500 ? testo.size() - 1500 : 0)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char codice[8];
            std::snprintf(codice, sizeof codice, "\\x%02x", byte);
            risultato += codice;
        } else {
            risultato += c;
        }
    }
    return risultato;
}

// The comma operator creates IT01 before the terminal is built from opzioni; create_directory
// returns false without error when the directory already exists.
AlBanco::AlBanco(const Opzioni& opzioni) : terminale((std::filesystem::create_directory("IT01"), opzioni)) {
    // Each step waits for the sign of the next state: the menu prompt, the VAT-number prompt, the
    // number shown after opening, then the menu once x has dismissed the pause.
    EXPECT_TRUE(terminale.aspetta("scelta : "));
    EXPECT_TRUE(terminale.rispondi("a", "partita iva : "));
    EXPECT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
    EXPECT_TRUE(terminale.rispondi("x", "scelta : "));
}

// The 30 ms pause after each write makes it likely that the program reads each piece on its own
// rather than several in one read.
void AlBanco::digita(const std::vector<std::string>& tasti) {
    for (const std::string& tasto : tasti) {
        terminale.scrivi(tasto);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

bool AlBanco::esci() {
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi();
    return !risultato.scaduto && risultato.codice == 0 && terminale.comeAllInizio();
}

// The newline after the model keys ends the model line; the last one answers the date prompt with
// nothing typed. No x follows, unlike arrivo, so the pause after the outcome is still open.
std::vector<std::string> arrivoConModello(const std::vector<std::string>& modello, const std::string& targa) {
    std::vector<std::string> tasti = {"1", "Fiat\n"};
    tasti.insert(tasti.end(), modello.begin(), modello.end());
    for (const std::string& campo : std::vector<std::string>{"\n", "benzina\n", targa + "\n", "1200\n", "60\n", "freni\n", "\n"})
        tasti.push_back(campo);
    return tasti;
}

// The clear sequence ESC [ H ESC [ 2 J is 7 bytes, hence pulito + 7. Each cell holds one whole
// character as its UTF-8 bytes.
std::vector<std::string> righeDallUltimaPulizia(const std::string& uscita) {
    const size_t pulito = uscita.rfind("\x1b[H\x1b[2J");
    const std::string testo = pulito == std::string::npos ? uscita : uscita.substr(pulito + 7);
    std::vector<std::vector<std::string>> celle(1);
    size_t riga = 0, colonna = 0;
    // Pads the row with spaces up to the cursor, writes the character there and moves one column
    // right.
    auto scriviCella = [&](std::string carattere) {
        if (celle[riga].size() <= colonna) celle[riga].resize(colonna + 1, " ");
        celle[riga][colonna++] = std::move(carattere);
    };
    for (size_t i = 0; i < testo.size(); ++i) {
        const auto byte = static_cast<unsigned char>(testo[i]);
        // The final byte of a CSI sequence is the first in 0x40 to 0x7E; an unfinished sequence at
        // the end stops the drawing.
        if (byte == '\x1b' && i + 1 < testo.size() && testo[i + 1] == '[') {
            size_t finale = i + 2;
            while (finale < testo.size() && !(testo[finale] >= 0x40 && testo[finale] <= 0x7E)) ++finale;
            if (finale >= testo.size()) break;
            const std::string parametri = testo.substr(i + 2, finale - i - 2);
            // The count is the leading digits, or 1 when there are none: "12G" puts the cursor at
            // column 11, counted from 0, and Delete's "3~" gives 3 and is then ignored.
            const size_t n = parametri.empty() || !std::isdigit(static_cast<unsigned char>(parametri[0]))
                                 ? 1
                                 : std::stoul(parametri);
            switch (testo[finale]) {
                case 'G': colonna = n - 1; break;
                case 'C': colonna += n; break;
                // Moves left and up stop at 0; moves right and down are unbounded and the grid
                // grows to follow them.
                case 'D': colonna -= std::min(colonna, n); break;
                case 'A': riga -= std::min(riga, n); break;
                case 'B': riga += n; break;
                // Erases from the cursor to the end of the row, whatever the parameter.
                case 'K': if (celle[riga].size() > colonna) celle[riga].resize(colonna); break;
                default: break;
            }
            if (celle.size() <= riga) celle.resize(riga + 1);
            i = finale;
        } else if (byte == '\r') {
            colonna = 0;
        } else if (byte == '\n') {
            // LF moves down a row but keeps the column; only CR returns to column 0.
            if (++riga >= celle.size()) celle.resize(riga + 1);
        } else if (byte == '\t') {
            // Tab stops every 8 columns: from column 5 to 8, from 8 to 16.
            colonna = (colonna / 8 + 1) * 8;
        } else if (byte == '\b') {
            if (colonna > 0) --colonna;
        } else if (byte >= 0x20 && byte != 0x7F) {
            size_t lunghezza = 1;
            // A lead byte from 0xC0 up takes its following continuation bytes into one cell; a
            // lone byte from 0x80 to 0xBF takes a cell of its own. DEL and other control bytes
            // draw nothing.
            while (byte >= 0xC0 && i + lunghezza < testo.size() &&
                   (static_cast<unsigned char>(testo[i + lunghezza]) & 0xC0) == 0x80)
                ++lunghezza;
            scriviCella(testo.substr(i, lunghezza));
            i += lunghezza - 1;
        }
    }
    std::vector<std::string> righe;
    // Trailing blanks are dropped, padding and written spaces alike, so a row compares equal
    // however it was drawn.
    for (const auto& celleDellaRiga : celle) {
        std::string unita;
        for (const std::string& cella : celleDellaRiga) unita += cella;
        while (!unita.empty() && unita.back() == ' ') unita.pop_back();
        righe.push_back(unita);
    }
    return righe;
}

namespace {

// Whether the screen, since it was last cleared, shows the text on a row.
bool suUnaRigaDelloSchermo(const std::string& uscita, const std::string& testo) {
    // Matches within one row only, so text that wraps onto two rows is not found.
    const std::vector<std::string> righe = righeDallUltimaPulizia(uscita);
    return std::any_of(righe.begin(), righe.end(),
                       [&](const std::string& riga) { return riga.find(testo) != std::string::npos; });
}

}  // namespace

// At most 200 rounds of 50 ms, about ten seconds. The marker is never expected in the output, so
// each call only waits 50 ms before the screen is checked again.
bool schermoMostra(Terminale& terminale, const std::string& testo) {
    for (int volta = 0; volta < 200; ++volta) {
        if (suUnaRigaDelloSchermo(terminale.uscita(), testo)) return true;
        terminale.aspetta("\x01impossibile\x01", 50);
    }
    return false;
}

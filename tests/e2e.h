#ifndef OFFICINA_E2E_H
#define OFFICINA_E2E_H

// What the end-to-end tests share: the screens as the program draws them
// through a pipe, the fixture that gives each case a directory of its own,
// the keys a terminal sends and the program at its menu on one.

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "processo.h"
#include "supporto.h"

// ------------------------------------------------------------ the builds

// What a case needs that only one build of the program, or one run of the
// tests, has. A case names what it needs first thing, with RICHIEDE; where
// something is missing it is skipped, saying what and why.
enum class Bisogno {
    terminalePosix,        // the POSIX terminal and its line editor
    localiPosix,           // the POSIX program's locales
    ingressoNonBloccante,  // O_NONBLOCK on standard input
    limiteDelFile,         // RLIMIT_FSIZE
    xdgOpen,               // the POSIX viewer
    fileSpeciali,          // FIFOs, devices and sockets
    consoleWindows,        // the Windows program's console, under Wine
    fileTenutoAperto,      // Windows, and OFFICINA_TIENI_APERTO's program
    apriFinto,             // Windows, and OFFICINA_APRI_FINTO's viewer
};
// Why the first of these needs that is missing cannot be met; nothing when
// all are met.
std::optional<std::string> mancanza(std::initializer_list<Bisogno> bisogni);
#define RICHIEDE(...) \
    if (const std::optional<std::string> manca_ = mancanza({__VA_ARGS__})) GTEST_SKIP() << *manca_

// ------------------------------------------------------------ the screens

extern const std::string banner;
// Keys 1 to 5 before a workshop is open.
extern const std::string rifiuto;
extern const std::string dataErrata;
std::string menu(int auto_);
extern const std::string apertura;
std::string aperta(const std::string& piva);
extern const std::string domandeArrivo;
extern const std::string domandeParte;
extern const std::string domandaPreparata;

// Key "1" with the seven fields and the date, then the key pause.
std::string arrivo(const std::string& targa, const std::string& marca = "Fiat",
                   const std::string& data = "12/05/11");
// A car as the list screen shows it.
std::string scheda(int numero, const std::string& targa, bool pronta, const std::string& marca = "Fiat");

// ------------------------------------------------------------ the files

// A data file as the POSIX program writes it: the Windows one ends its rows
// with CR LF, which the test of that program checks on its own.
std::string leggiDati(const std::string& percorso);
// The field at this column of a row.
std::string colonna(const std::string& riga, int quale);
// Cars whose fault is long enough to wrap.
std::string autoConDifettiLunghi(int quante);

// ------------------------------------------------------------ the fixture

class Programma : public ::testing::Test {
protected:
    void preparaOfficina(const std::string& piva, const std::string& inRiparazione) {
        std::filesystem::create_directory(piva);
        scriviTutto(piva + "/inRiparazione.csv", inRiparazione);
    }

    CartellaProva cartella;
};

void atteseFinePulita(const Risultato& risultato);

// ------------------------------------------------------------ a terminal

// Keys as a terminal sends them.
extern const std::string sinistra, destra, inizio, fine, canc, su, giu, indietro, ctrlA, ctrlE, ctrlK, ctrlU, ctrlW,
    ctrlC;

// Today, as the date prompts offer it.
std::string oggiComeData();
Opzioni terminaleUtf8();
// The last of the raw output, with control bytes spelled out, for a failure.
std::string visibile(const std::string& testo);

// The program on a UTF-8 terminal with workshop IT01 open, at its menu.
class AlBanco {
public:
    explicit AlBanco(const Opzioni& opzioni = terminaleUtf8());
    // Types a piece at a time, as fingers do, each piece as one write.
    void digita(const std::vector<std::string>& tasti);
    bool aspetta(const std::string& testo) { return terminale.aspetta(testo); }
    // Leaves from the menu; false when the run did not end well.
    bool esci();
    Terminale terminale;
};

// An arrival from the make prompt on, `modello` typed as keys; the date as
// offered.
std::vector<std::string> arrivoConModello(const std::vector<std::string>& modello, const std::string& targa = "AA1");

// ------------------------------------------------------------ the screen

// The screen's rows since it was last cleared, as a terminal draws them:
// the cursor moved by CR, LF, tabs, backspace and the CSI sequences a line
// editor draws with (to a column, forward, back, up, down, erase to the
// end of the line), a UTF-8 character one cell; trailing blanks left out.
std::vector<std::string> righeDallUltimaPulizia(const std::string& uscita);
// Waits, bounded, until the screen shows the text on a row.
bool schermoMostra(Terminale& terminale, const std::string& testo);

#endif

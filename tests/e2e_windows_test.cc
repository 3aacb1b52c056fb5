// The Windows program's console, under Wine: on a pseudo-terminal Wine
// gives officina.exe a real console, which draws with cursor moves, so its
// text is compared without escapes and blanks.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <termios.h>
#include <thread>

#include "e2e.h"

namespace {

class ConsoleWindows : public Programma {
protected:
    void SetUp() override {
        RICHIEDE(Bisogno::consoleWindows);
    }
};

// Under Wine the console hands keys on only once it has taken the
// terminal; a key outside the menu redraws it, and once one does, keys
// arrive.
bool consoleWindowsPronta(Terminale& terminale) {
    if (!terminale.aspettaSenzaSpazi("scelta : ", 60000)) return false;
    for (int attesa = 0; attesa < 600 && (terminale.impostazioni().c_lflag & ICANON); ++attesa)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int prova = 0; prova < 60; ++prova) {
        terminale.scrivi("z");
        if (terminale.aspettaSenzaSpazi("scelta : ", 2000)) return true;
    }
    return false;
}

// Each step's keys typed, a moment after the last ones, as fingers give it
// (a step without keys only looks further), then what must show.
bool percorri(Terminale& terminale, const std::vector<std::pair<std::string, std::string>>& passi) {
    for (const auto& [tasti, atteso] : passi) {
        if (!tasti.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            terminale.scrivi(tasti);
        }
        if (!terminale.aspettaSenzaSpazi(atteso)) {
            ADD_FAILURE() << atteso << "\n" << visibile(terminale.uscita());
            return false;
        }
    }
    return true;
}

// The console's own line editing with Tab added, as cmd.exe adds it: at the
// VAT number and at a plate; Ctrl-C leaving an arrival; today's date offered
// at the date prompt, taken with Enter.
TEST_F(ConsoleWindows, TabCtrlCEDataDiOggi) {
    preparaOfficina("IT01", conCrLf(riga("EF789GH", true) + riga("XY1", false)));
    std::filesystem::create_directory("IT02");
    scriviTutto("IT02/riparate.csv", conCrLf(intestazione));
    Opzioni opzioni;
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        // Two workshops: the second Tab lists them.
        {"I\t", "IT0"},
        {"\t", "IT01 IT02"},
        {"1\r", "Officina aperta!! IT01"},
        {"x", "scelta : "},
        // One ready car: completed as stored.
        {"2", "ritirare : "},
        {"ef\t", "EF789GH"},
        {"\r", "inserisci la data (gg/mm/aa): " + oggiComeData()},
        {"\r", "Auto consegnata!!"},
        {"x", "scelta : "},
        {"1", "marca : "},
        {"Fiat\r", "modello : "},
        {"\x03", "operazione annullata: niente e' stato salvato!!"},
        {"x", "Auto in officina : 1"},
    };
    for (const auto& [tasti, atteso] : passi) {
        // A moment to take the prompt, as fingers give it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("XY1", false)));
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), conCrLf(intestazione + rigaConsegnata(oggiComeData())));
}

// Tab where nothing completes, typed and pasted (each piece one write, as a
// paste from a spreadsheet), at every prompt of every dialog: the bell,
// never a tab in the line nor the end of the program, and after Enter the
// answer as typed.
TEST_F(ConsoleWindows, TabSenzaNienteDaCompletare) {
    preparaOfficina("IT01", conCrLf(riga("ZZ9", true)));
    Opzioni opzioni;
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        {"IT01\t\r", "Officina aperta!! IT01"},
        {"x", "scelta : "},
        // Make, model and fuel have a candidate, Fiat Punto benzina, that
        // does not match.
        {"1", "marca : "},
        {"K\tia\r", "Kia modello : "},
        {"R\tio\r", "Rio alimentazione : "},
        {"g\tpl\r", "gpl targa : "},
        {"KI\t123\r", "KI123 cilindrata : "},
        {"12\t00\r", "1200 cavalli : "},
        {"6\t0\r", "60 difetto : "},
        {"luci\tposteriori\r", "luciposteriori data di arrivo (gg/mm/aa): "},
        {"\t\r", "Auto aggiunta!!"},
        {"x", "scelta : "},
        // Key 3 completes from KI123 alone, key 2 from ZZ9 alone.
        {"3", "preparata : "},
        {"Z\tZ9\r", "ZZ9 Auto preparata!!"},
        {"x", "scelta : "},
        // A car under repair cannot go: said before the date is asked.
        {"2", "ritirare : "},
        {"KI\t123\r", "KI123 l'auto non e' pronta"},
        {"x", "Auto in officina : 2"},
    };
    for (const auto& [tasti, atteso] : passi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"),
              conCrLf(riga("ZZ9", true) + "Kia;Rio;gpl;1200;KI123;60;luciposteriori;" + oggiComeData() + ";0\n"));
}

// Ctrl-C at the waits for one key in a console window: the question of a
// new workshop leaves the opening, the pause and the paging line go back
// to the menu; and a plate typed another way is offered.
TEST_F(ConsoleWindows, CtrlCInOgniAttesaETargaScrittaAltrimenti) {
    std::string righe;
    for (int numero = 0; numero < 6; ++numero) righe += riga("AB" + std::to_string(numero), false);
    preparaOfficina("IT01", conCrLf(righe));
    Opzioni opzioni;
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        {"IT0\r", "crearla?"},
        {"\x03", "operazione annullata: niente e' stato salvato!!"},
        {"\x03", "scelta : "},
        {"a", "Inserisci la partita iva : "},
        {"IT01\r", "Officina aperta!! IT01"},
        {"\x03", "scelta : "},
        {"4", "altre 5 auto --"},
        {"\x03", "scelta : "},
        {"3", "preparata : "},
        {"ab1\r", "intendevi AB1? (s per si')"},
        {"s", "Auto preparata!!"},
        {"\x03", "Auto in officina : 6"},
        {"", "scelta : "},
    };
    for (const auto& [tasti, atteso] : passi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_FALSE(std::filesystem::exists("IT0"));
    std::string attese;
    for (int numero = 0; numero < 6; ++numero) attese += riga("AB" + std::to_string(numero), numero == 1);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(attese));
}

// In a console window 40 columns wide the question of a new workshop is
// broken at spaces, and the paging line is cut to one row, its keys first:
// its end never shows, as a second row would.
TEST_F(ConsoleWindows, RigheNellaLarghezzaDellaFinestra) {
    std::string righe;
    for (int numero = 0; numero < 6; ++numero) righe += riga("AB" + std::to_string(numero), false);
    preparaOfficina("IT01", conCrLf(righe));
    Opzioni opzioni;
    opzioni.secondi = 120;
    opzioni.colonne = 40;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        {"IT0\r", "un altro tasto per riscriverla)"},
        {"n", "Inserisci la partita iva : "},
        {"IT01\r", "Officina aperta!! IT01"},
        {"x", "scelta : "},
        {"4", "-- q: menu, un tasto: altre 5 a"},
        {"q", "scelta : "},
    };
    for (const auto& [tasti, atteso] : passi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    EXPECT_EQ(senzaSpazi(terminale.uscita()).find("auto--"), std::string::npos) << visibile(terminale.uscita());
    // The words of the question are whole: broken at a space, never inside one.
    EXPECT_EQ(terminale.uscita().find("riscriver\r"), std::string::npos);
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.codice, 0);
}

// The list in a console window of 24 lines, a screenful at a time: the
// first holds car 0 alone (the next one would not fit), a key goes on to
// two more, q stops and goes straight back to the menu.
TEST_F(ConsoleWindows, ElencoAPagine) {
    std::string righe;
    for (int numero = 0; numero < 6; ++numero) righe += riga("AB" + std::to_string(numero), false);
    preparaOfficina("IT01", conCrLf(righe));
    Opzioni opzioni;
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::string pausa = " auto --";
    ASSERT_TRUE(percorri(terminale, {
                                        {"a", "Inserisci la partita iva : "},
                                        {"IT01\r", "Officina aperta!! IT01"},
                                        {"x", "scelta : "},
                                        {"4", "Auto n.0 Marca : Fiat"},
                                        {"", "Targa : AB0"},
                                        {"", "Stato : in riparazione -- q: menu, un tasto: altre 5" + pausa},
                                        {" ", "Auto n.1"},
                                        {"", "Stato : in riparazione Auto n.2"},
                                        {"", "Targa : AB2"},
                                        {"", "Stato : in riparazione -- q: menu, un tasto: altre 3" + pausa},
                                        // q stops: no car 3 follows (checked below), and the menu is back.
                                        {"q", "Auto in officina : 6"},
                                    }));
    const std::string visto = senzaSpazi(terminale.uscita());
    EXPECT_EQ(visto.find(senzaSpazi("Auto n.3")), std::string::npos) << visibile(terminale.uscita());
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
}

// In a console window: the letters of Windows-1252 from 0x80 to 0x9F in a
// list (Š, €), written through the console's own call whatever its code
// page; a field asked again after Enter on an empty line shows its
// prompt; every key wait that does not say its keys says one is awaited.
TEST_F(ConsoleWindows, LettereDel1252RigaVuotaEUnTastoAtteso) {
    preparaOfficina("IT01", conCrLf(riga("AB1", false, "\x8akoda", "12/05/11", "\x80 200 di freni")));
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C.UTF-8"};
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::string tasto = "(un tasto per continuare)";
    ASSERT_TRUE(percorri(terminale, {
                                        {"a", "Inserisci la partita iva : "},
                                        {"IT01\r", "Officina aperta!! IT01 " + tasto},
                                        {"x", "scelta : "},
                                        {"4", "Marca : \xC5\xA0koda"},
                                        {"", "Difetto : \xE2\x82\xAC 200 di freni"},
                                        {"", "Stato : in riparazione " + tasto},
                                        {"x", "scelta : "},
                                        {"1", "marca : "},
                                        {"\r", "marca : "},
                                        {"Fiat\r", "Fiat modello : "},
                                        {"\x03", "operazione annullata: niente e' stato salvato!! " + tasto},
                                        {"x", "Auto in officina : 1"},
                                    }));
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.codice, 0);
}

TEST_F(ConsoleWindows, TastiSenzaInvioERigheAccentateInCp1252) {
    // A car stored with escape sequences in its make, written elsewhere.
    preparaOfficina("IT01", conCrLf(riga("ZZ9", false, "X\x1b[?25l\x1b(0Y")));
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C.UTF-8"};
    opzioni.secondi = 120;
    Terminale terminale(opzioni);
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("Auto in officina : 0", 60000)) << terminale.uscita();
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("scelta : "));
    // The console window is titled "Officina"; Wine's console shows a title
    // to the terminal as an OSC sequence.
    EXPECT_NE(terminale.uscita().find("\x1b]0;Officina\a"), std::string::npos) << visibile(terminale.uscita());
    // Until Wine's console takes the terminal, the terminal itself still
    // echoes what is typed and holds it until Enter; and the console may
    // take a moment more before it hands keys on. A key outside the menu
    // redraws it: once one does, keys arrive.
    for (int attesa = 0; attesa < 600 && (terminale.impostazioni().c_lflag & ICANON); ++attesa)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(terminale.impostazioni().c_lflag & ICANON);
    bool pronta = false;
    for (int prova = 0; prova < 60 && !pronta; ++prova) {
        terminale.scrivi("z");
        pronta = terminale.aspettaSenzaSpazi("scelta : ", 2000);
    }
    ASSERT_TRUE(pronta) << visibile(terminale.uscita());
    // A key without Enter, not echoed: the refusal follows the prompt.
    terminale.scrivi("1");
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("Devi prima aprire un'officina !!")) << visibile(terminale.uscita());
    const std::string visto = senzaSpazi(terminale.uscita());
    EXPECT_EQ(visto.substr(visto.rfind("scelta:"), 16), "scelta:Deviprima");
    // What is typed, and what must show next. Lines are echoed; the
    // accented letter is typed in UTF-8 on this terminal and echoed so.
    const std::pair<std::string, std::string> passi[] = {
        {"x", "scelta : "},
        {"a", "Inserisci la partita iva : "},
        {"IT01\r", "IT01 Officina aperta!! IT01"},
        {"x", "scelta : "},
        // Shown with a visible stand-in for each control byte, never sent.
        {"4", "Marca : X^[[?25l^[(0Y"},
        {"x", "scelta : "},
        {"1", "marca : "},
        // Tab lists the make it cannot type, at once, and types nothing of
        // it: Backspace takes the "X" typed.
        {"X\t", "X^[[?25l^[(0Y marca : X"},
        {"\x7f" "Citt\xC3\xA0\r", "Citt\xC3\xA0 modello : "},
        {"Punto\r", "Punto"}, {"benzina\r", "benzina"}, {"AA1\r", "AA1"}, {"1200\r", "1200"},
        // The date prompt offers today's date, already typed: Backspace
        // clears it.
        {"60\r", "60"}, {"freni\r", "freni data di arrivo (gg/mm/aa): " + oggiComeData()},
        {std::string(8, '\x7f') + "12/05/11\r", "12/05/11"},
    };
    for (const auto& [tasti, atteso] : passi) {
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("Auto aggiunta!!"));
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("ZZ9", false, "X\x1b[?25l\x1b(0Y")) +
                                                         "Citt\xE0;Punto;benzina;1200;AA1;60;freni;12/05/11;0\r\n");
    terminale.scrivi("x");
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("Auto in officina : 2"));
    ASSERT_TRUE(terminale.aspettaSenzaSpazi("scelta : "));
    // Ctrl-C at the menu ends the run.
    terminale.scrivi("\x03");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
}

// Key 5 hands the delivered file to the shell's "open" verb: a stand-in
// registered for .csv in this Wine prefix records what it was given.
TEST_F(ConsoleWindows, Tasto5ApreLeConsegnateConLaShell) {
    RICHIEDE(Bisogno::apriFinto);
    const char* finto = std::getenv("OFFICINA_APRI_FINTO");
    auto windows = [](std::string percorso) {
        for (char& c : percorso)
            if (c == '/') c = '\\';
        return "Z:" + percorso;
    };
    // With no program for .csv files the program says so, with the file's
    // whole path, and shows the delivered cars itself.
    system("wine reg delete 'HKCR\\.csv' /f >/dev/null 2>&1");
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/riparate.csv", conCrLf(intestazione + rigaConsegnata()));
    Risultato senza = esegui("aIT01\nx5xe");
    atteseFinePulita(senza);
    EXPECT_NE(senza.uscita.find("\n\n\t\aimpossibile aprire Z:" + cartella.percorso() + "/IT01/riparate.csv" +
                                "\n\n\tAuto consegnate\n\n\n\tConsegna n.0\n\tMarca         : Fiat"),
              std::string::npos)
        << senza.uscita;
    {
        // In a console window, also what the shell answered, in words.
        Opzioni opzioni;
        opzioni.secondi = 120;
        opzioni.colonne = 200;
        Terminale terminale(opzioni);
        ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
        const std::pair<std::string, std::string> passi[] = {
            {"a", "Inserisci la partita iva : "},
            {"IT01\r", "Officina aperta!! IT01"},
            {"x", "scelta : "},
            {"5", "impossibile aprire " + windows(cartella.percorso() + "/IT01/riparate.csv") +
                      ": nessun programma e' associato ai file .csv"},
            {"x", "scelta : "},
        };
        for (const auto& [tasti, atteso] : passi) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            terminale.scrivi(tasti);
            ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
        }
        terminale.scrivi("e");
        EXPECT_FALSE(terminale.attendi(30000).scaduto);
    }
    const std::string comando = "\\\"" + windows(finto) + "\\\" \\\"%1\\\"";
    ASSERT_EQ(system("wine reg add 'HKCR\\.csv' /ve /d officina.prova /f >/dev/null 2>&1"), 0);
    ASSERT_EQ(system(("wine reg add 'HKCR\\officina.prova\\shell\\open\\command' /ve /d \"" +
                      comando + "\" /f >/dev/null 2>&1").c_str()),
              0);
    Risultato risultato = esegui("aIT01\nx5e");
    atteseFinePulita(risultato);
    // A fresh Wine prefix can take a while to start the handler (seen: 23 s).
    for (int attesa = 0; attesa < 900 && !std::filesystem::exists("argomento.txt"); ++attesa)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(leggiTutto("argomento.txt"), windows(cartella.percorso() + "/IT01/riparate.csv"));
    system("wine reg delete 'HKCR\\officina.prova' /f >/dev/null 2>&1");
    system("wine reg delete 'HKCR\\.csv' /f >/dev/null 2>&1");
}

}  // namespace

// The program on a pseudo-terminal: keys without echo, the signals and
// Ctrl-Z, control bytes shown (a record's on standard error too), lines
// within the window, the lists a screenful at a time, the causes in words.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e.h"

namespace {

// Waits, bounded, until the program has the terminal in raw mode, as for
// a key.
bool inModoCrudo(const Terminale& terminale) {
    for (int volta = 0; volta < 500 && (terminale.impostazioni().c_lflag & ICANON); ++volta)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !(terminale.impostazioni().c_lflag & ICANON);
}

TEST_F(Programma, SulTerminaleTastiSenzaEcoERigheConEco) {
    RICHIEDE(Bisogno::terminalePosix);
    std::filesystem::create_directory("IT01");
    Terminale terminale;
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    EXPECT_EQ(terminale.uscita().rfind("\x1b[H\x1b[2J\r\n\tBrenvago", 0), 0u) << terminale.uscita();
    // While the key is awaited the terminal is in raw mode.
    EXPECT_TRUE(inModoCrudo(terminale));
    terminale.scrivi("a");  // no Enter
    ASSERT_TRUE(terminale.aspetta("partita iva : "));
    size_t prompt = terminale.uscita().find("scelta : ");
    EXPECT_EQ(terminale.uscita().substr(prompt, 12), "scelta : \x1b[H");  // "a" not echoed
    terminale.scrivi("IT01\n");
    ASSERT_TRUE(terminale.aspetta("Officina aperta!!"));
    EXPECT_NE(terminale.uscita().find("partita iva : IT01\r\n"), std::string::npos);  // echoed
    ASSERT_TRUE(terminale.aspetta("\tIT01"));
    // An arrow key is one keystroke: it ends the pause and nothing more.
    terminale.scrivi("\x1b[A");
    ASSERT_TRUE(terminale.aspetta("scelta : ", 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi();
    atteseFinePulita(risultato);
    size_t menu = 0, da = 0;
    while ((da = risultato.uscita.find("scelta : ", da)) != std::string::npos) ++menu, ++da;
    EXPECT_EQ(menu, 2u);
    EXPECT_TRUE(terminale.comeAllInizio());
}

TEST_F(Programma, SulTerminaleISegnaliRipristinanoLeImpostazioni) {
    RICHIEDE(Bisogno::terminalePosix);
    struct Caso {
        const char* nome;
        std::string prima;  // what is typed before the signal
        std::string attesa;
        int segnale;
    } casi[] = {
        {"Ctrl-C al menu", "", "scelta : ", 0},
        {"SIGTERM al menu", "", "scelta : ", SIGTERM},
        {"SIGHUP nella pausa", "1", "officina !!", SIGHUP},
        {"SIGINT nella partita iva", "a", "partita iva : ", SIGINT},
        {"SIGTERM mentre si scrive una riga", "aIT01\nx1Fia", "marca : Fia", SIGTERM},
        // Every signal that would end the program and can be caught.
        {"SIGUSR1 al menu", "", "scelta : ", SIGUSR1},
        {"SIGUSR2 al menu", "", "scelta : ", SIGUSR2},
        {"SIGALRM al menu", "", "scelta : ", SIGALRM},
        {"SIGVTALRM al menu", "", "scelta : ", SIGVTALRM},
        {"SIGPROF al menu", "", "scelta : ", SIGPROF},
        {"SIGXCPU al menu", "", "scelta : ", SIGXCPU},
        {"SIGPIPE al menu", "", "scelta : ", SIGPIPE},
        {"un segnale in tempo reale al menu", "", "scelta : ", SIGRTMIN + 3},
    };
    std::filesystem::create_directory("IT01");
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Terminale terminale;
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        terminale.scrivi(caso.prima);
        ASSERT_TRUE(terminale.aspetta(caso.attesa));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (caso.segnale == 0)
            terminale.scrivi("\x03");
        else
            terminale.segnala(caso.segnale);
        Risultato risultato = terminale.attendi();
        EXPECT_FALSE(risultato.scaduto);
        EXPECT_EQ(risultato.segnale, caso.segnale == 0 ? SIGINT : caso.segnale);
        EXPECT_TRUE(terminale.comeAllInizio());
    }
}

// A field stored with escape sequences (a file written elsewhere) is shown
// on a terminal with a visible stand-in for each control byte, so that it
// cannot hide the cursor or switch the character set; through a pipe the
// same screen holds the bytes as stored.
TEST_F(Programma, SulTerminaleICaratteriDiControlloSiVedono) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string marca = "X\x1b[?25l\x1b(0\x07Y\x7f";
    preparaOfficina("IT01", riga("AA1", false, marca));
    Risultato tubo = esegui("aIT01\nx4xe");
    atteseFinePulita(tubo);
    EXPECT_EQ(tubo.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + banner + "\n\n\tAuto in officina\n\n" +
                               scheda(0, "AA1", false, marca) + menu(1));

    Terminale terminale;
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    ASSERT_TRUE(terminale.rispondi("4", "Stato         : in riparazione"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi();
    atteseFinePulita(risultato);
    const std::string& visto = terminale.uscita();
    EXPECT_NE(visto.find("Marca         : X^[[?25l^[(0^GY^?\r\n"), std::string::npos) << visto;
    for (const char* sequenza : {"\x1b[?25l", "\x1b(0", "\x07", "\x7f"})
        EXPECT_EQ(visto.find(sequenza), std::string::npos) << "sent to the terminal: " << sequenza;
    EXPECT_TRUE(terminale.comeAllInizio());
}

// The state of a process as /proc tells it: 'T' stopped, 'S' sleeping.
char statoDelProcesso(pid_t pid) {
    std::string stato = leggiTutto("/proc/" + std::to_string(pid) + "/stat");
    size_t dopo = stato.rfind(')');
    return dopo == std::string::npos || dopo + 2 >= stato.size() ? '?' : stato[dopo + 2];
}

bool aspettaLoStato(pid_t pid, char atteso) {
    for (int volta = 0; volta < 300 && statoDelProcesso(pid) != atteso; ++volta)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return statoDelProcesso(pid) == atteso;
}

// Ctrl-Z at the menu, then fg: the menu is drawn again at once, before any
// key. Whatever ends the program leaves the cursor at the start of a new
// line: "e", Ctrl-D at a line prompt, Ctrl-C at the menu.
TEST_F(Programma, AlTerminaleFgRidisegnaEAllaFineUnaRigaNuova) {
    RICHIEDE(Bisogno::terminalePosix);
    std::filesystem::create_directory("IT01");
    {
        Opzioni opzioni = terminaleUtf8();
        opzioni.lavoroInPrimoPiano = true;
        Terminale terminale(opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pid_t lavoro = terminale.primoPiano();
        ASSERT_GT(lavoro, 0);
        terminale.scrivi("\x1a");
        ASSERT_TRUE(aspettaLoStato(lavoro, 'T'));
        const size_t prima = terminale.uscita().size();
        kill(-lavoro, SIGCONT);
        ASSERT_TRUE(terminale.aspetta("\x1b[H\x1b[2J", 5000, prima)) << terminale.uscita().substr(prima);
        ASSERT_TRUE(terminale.aspetta("Auto in officina : 0", 5000, prima));
        ASSERT_TRUE(terminale.aspetta("scelta : ", 5000, prima));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        terminale.scrivi("e");
        Risultato risultato = terminale.attendi();
        atteseFinePulita(risultato);
        EXPECT_TRUE(terminale.comeAllInizio());
    }
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
        std::string attesa;
        std::string fine;  // the last key
        int segnale;
    } casi[] = {
        {"e al menu", {}, "scelta : ", "e", 0},
        {"Ctrl-D a una domanda", {"a"}, "partita iva : ", "\x04", 0},
        {"Ctrl-C al menu", {}, "scelta : ", ctrlC, SIGINT},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Terminale terminale(terminaleUtf8());
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        for (const std::string& tasto : caso.tasti) terminale.scrivi(tasto);
        ASSERT_TRUE(terminale.aspetta(caso.attesa));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        terminale.scrivi(caso.fine);
        Risultato risultato = terminale.attendi();
        EXPECT_EQ(risultato.segnale, caso.segnale);
        const std::string& visto = terminale.uscita();
        ASSERT_GE(visto.size(), 2u);
        EXPECT_EQ(visto.substr(visto.size() - 2), "\r\n") << visibile(visto);
    }
}

// The screen's lines as a terminal shows them: escape sequences left out,
// tabs to their stops, each line's columns (a UTF-8 character is one).
std::vector<std::string> righeDelloSchermo(const std::string& uscita) {
    std::vector<std::string> righe(1);
    for (size_t i = 0; i < uscita.size(); ++i) {
        const char c = uscita[i];
        if (c == '\x1b') {
            if (i + 1 < uscita.size() && uscita[i + 1] == '[') {
                i += 2;
                while (i < uscita.size() && !(uscita[i] >= 0x40 && uscita[i] <= 0x7E)) ++i;
            }
        } else if (c == '\n') {
            righe.emplace_back();
        } else if (c == '\r') {
            // Back to the start, to write the line again: what is written
            // over it is what stays.
            if (i + 1 < uscita.size() && uscita[i + 1] != '\n') righe.back().clear();
        } else if (c == '\t') {
            do righe.back() += ' ';
            while (righe.back().size() % 8 != 0);
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            righe.back() += c;
        }
    }
    return righe;
}

size_t colonneDi(const std::string& riga) {
    size_t colonne = 0;
    for (char c : riga) colonne += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return colonne;
}

// At 40, 60, 80 and 120 columns every line the program writes fits the
// window, broken at spaces (the question of a new workshop, the banner,
// Tab's list), and the paging line is cut to one row, as less cuts its own,
// its keys first. Where the banner takes two rows or more, the first car
// does not fit under it, and its first screenful shows a part of it.
TEST_F(Programma, AlTerminaleOgniRigaNellaLarghezza) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", autoConDifettiLunghi(22));
    // Workshops enough for Tab's list to take more than a line.
    for (int numero = 10; numero < 22; ++numero) preparaOfficina("ZZ00000000" + std::to_string(numero), "");
    const std::string domanda =
        "non c'e' un'officina con la partita iva IT0: crearla? (s per crearla, un altro tasto per riscriverla)";
    const std::pair<unsigned short, int> finestre[] = {{40, 22}, {60, 22}, {80, 21}, {120, 21}};
    for (const auto& [colonne, restanti] : finestre) {
        SCOPED_TRACE(std::to_string(colonne) + " colonne");
        const std::string pagine = "\t-- q: menu, un tasto: altre " + std::to_string(restanti) + " auto --";
        Opzioni opzioni = terminaleUtf8();
        opzioni.colonne = colonne;
        Terminale terminale(opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        // The line editor breaks its own line at the window's edge.
        ASSERT_TRUE(terminale.rispondi("ZZ\t", "0000"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(terminale.rispondi("\t", "ZZ0000000021"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(terminale.rispondi(ctrlU + "IT0\n", "riscriverla) "));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(terminale.rispondi("n", "partita iva : "));
        ASSERT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        ASSERT_TRUE(terminale.rispondi("4", "-- q: menu, un tasto: altr"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(terminale.rispondi(ctrlC, "scelta : "));
        terminale.scrivi("e");
        atteseFinePulita(terminale.attendi());
        const std::vector<std::string> righe = righeDelloSchermo(terminale.uscita());
        std::string tutte;
        for (const std::string& riga : righe) {
            EXPECT_LT(colonneDi(riga), colonne) << riga;
            tutte += riga + "\n";
        }
        // Each word of the question and of the banner whole on a line.
        for (const std::string& testo : {domanda, std::string("Brenvago Olmerio ITIS Verdaschi - Calvergo IV informatici 29/05/2011")}) {
            for (size_t da = 0; da < testo.size();) {
                size_t a = std::min(testo.find(' ', da), testo.size());
                const std::string parola = " " + testo.substr(da, a - da);
                EXPECT_TRUE(std::any_of(righe.begin(), righe.end(),
                                        [&](const std::string& riga) {
                                            size_t dove = riga.find(parola);
                                            return dove != std::string::npos &&
                                                   (dove + parola.size() == riga.size() || riga[dove + parola.size()] == ' ');
                                        }))
                    << parola << "\n" << tutte;
                da = a + 1;
            }
        }
        // The paging line: one row, from its start, as long as it can be.
        const std::string inizioDellaDomanda = "        -- q: menu, un tasto: altre";
        auto trovata = std::find_if(righe.begin(), righe.end(),
                                    [&](const std::string& riga) { return riga.rfind(inizioDellaDomanda, 0) == 0; });
        ASSERT_NE(trovata, righe.end()) << tutte;
        const std::string intera = righeDelloSchermo(pagine)[0];
        EXPECT_EQ(*trovata, intera.substr(0, std::min<size_t>(intera.size(), colonne - 1u))) << tutte;
    }
    // The last car left: "altra 1 auto".
    CartellaProva altra;
    preparaOfficina("IT01", autoConDifettiLunghi(2));
    AlBanco banco;
    banco.digita({"4"});
    ASSERT_TRUE(banco.aspetta("\t-- q: menu, un tasto: altra 1 auto --"));
    banco.digita({" "});
    ASSERT_TRUE(banco.aspetta("Auto n.1"));
    banco.digita({"x"});
    ASSERT_TRUE(banco.aspetta("scelta : "));
    EXPECT_TRUE(banco.esci());
}

// Every cause in words: a name too long for the file system, a missing
// file (not a folder), and at a terminal what the viewer said when it could
// not open the delivered file (through a pipe that line is as before).
TEST_F(Programma, LeCauseInParole) {
    RICHIEDE(Bisogno::terminalePosix, Bisogno::xdgOpen);
    const std::string lunga(300, '1');
    Risultato troppo = esegui("a" + lunga + "\nxe");
    atteseFinePulita(troppo);
    EXPECT_NE(troppo.uscita.find("impossibile creare " + lunga + ": nome troppo lungo"), std::string::npos)
        << troppo.uscita.substr(troppo.uscita.size() - 100);

    std::filesystem::create_directory("bin");
    const char* path = getenv("PATH");
    Opzioni opzioni = terminaleUtf8();
    opzioni.colonne = 400;  // the messages on one line each
    opzioni.variabili.push_back("PATH=" + cartella.percorso() + "/bin:" + (path ? path : ""));
    const std::string file = cartella.percorso() + "/IT01/riparate.csv";
    struct Caso {
        const char* nome;
        std::string visualizzatore;  // bin/xdg-open, or none
        bool riparate;
        std::string atteso;
    } casi[] = {
        {"il visualizzatore dice perche'",
         "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n", true,
         "impossibile aprire " + file + ": xdg-open: no method available for opening '" + file + "'"},
        {"nessun visualizzatore", "", true, "impossibile aprire " + file + ": xdg-open non trovato"},
        {"il visualizzatore non dice niente", "#!/bin/sh\nexit 4\n", true,
         "impossibile aprire " + file + ": xdg-open non ha potuto aprire il file"},
        {"nessun file delle consegnate", "", false, "impossibile leggere il file IT01/riparate.csv: file non trovato"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove("bin/xdg-open");
        if (!caso.visualizzatore.empty()) {
            scriviTutto("bin/xdg-open", caso.visualizzatore);
            std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
        }
        std::filesystem::remove_all("IT01");
        preparaOfficina("IT01", "");
        scriviTutto("IT01/riparate.csv", intestazione);
        Opzioni questa = opzioni;
        if (caso.visualizzatore.empty()) questa.variabili.back() = "PATH=" + cartella.percorso() + "/bin";
        AlBanco banco(questa);
        // Removed once the workshop is open, which makes it.
        if (!caso.riparate) std::filesystem::remove("IT01/riparate.csv");
        banco.digita({"5"});
        ASSERT_TRUE(banco.aspetta(caso.atteso)) << banco.terminale.uscita();
        banco.digita({"x"});
        ASSERT_TRUE(banco.aspetta("scelta : "));
        EXPECT_TRUE(banco.esci());
    }
}

// ------------------------------------------------ reading at a terminal

// The list screen on a terminal pages as more does: each screenful holds
// whole cars, from car 0, a line says how many remain and what the keys do,
// and is cleared before the next; "q" stops, back to the menu at once.
// The window's size is read again at each list. Long values wrap at a
// space, under their column.
TEST_F(Programma, AlTerminaleLaListaAPagine) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", autoConDifettiLunghi(22));
    const std::string domanda = " auto --";
    // Under the banner and the heading (9 lines) the first screen holds as
    // many cars (11 lines each where the fault wraps, 10 where it does not)
    // as leave a line for the question; the next ones, under it.
    struct Finestra {
        unsigned short righe, colonne;
        int autoPerPagina, autoDopo;
        bool aCapo;
    } finestre[] = {{24, 80, 1, 2, true}, {40, 120, 2, 3, false}};
    Opzioni opzioni = terminaleUtf8();
    opzioni.righe = finestre[0].righe;
    opzioni.colonne = finestre[0].colonne;
    AlBanco banco(opzioni);
    for (size_t volta = 0; volta < std::size(finestre); ++volta) {
        const Finestra& finestra = finestre[volta];
        SCOPED_TRACE(std::to_string(finestra.righe) + "x" + std::to_string(finestra.colonne));
        if (volta > 0) banco.terminale.ridimensiona(finestra.righe, finestra.colonne);
        const size_t daQui = banco.terminale.uscita().size();
        banco.digita({"4"});
        const std::string prima = "altre " + std::to_string(22 - finestra.autoPerPagina) + domanda;
        ASSERT_TRUE(banco.aspetta(prima)) << banco.terminale.uscita().substr(daQui);
        std::string schermo = banco.terminale.uscita().substr(daQui);
        // Whole cars from car 0, and not one more.
        for (int numero = 0; numero < finestra.autoPerPagina; ++numero)
            EXPECT_NE(schermo.find("Auto n." + std::to_string(numero) + "\r\n"), std::string::npos) << numero;
        EXPECT_EQ(schermo.find("Auto n." + std::to_string(finestra.autoPerPagina) + "\r\n"), std::string::npos);
        EXPECT_LT(schermo.rfind("Stato         : in riparazione"), schermo.find(prima)) << visibile(schermo.substr(0, 1600));
        // The fault wraps at a space under its column where the window is narrow.
        EXPECT_EQ(schermo.find("motore e'\r\n\t\t\tfreddo e poi") != std::string::npos, finestra.aCapo) << schermo;
        // A key: the line cleared, the next screenful.
        const size_t dopoLaPrima = banco.terminale.uscita().size();
        banco.digita({" "});
        const std::string seconda = "altre " + std::to_string(22 - finestra.autoPerPagina - finestra.autoDopo) + domanda;
        ASSERT_TRUE(banco.aspetta(seconda));
        schermo = banco.terminale.uscita().substr(dopoLaPrima);
        EXPECT_EQ(schermo.rfind("\r\x1b[K", 0), 0u) << schermo.substr(0, 20);
        EXPECT_NE(schermo.find("Auto n." + std::to_string(finestra.autoPerPagina) + "\r\n"), std::string::npos);
        // "q" stops: no more cars, and straight back to the menu, as less
        // goes back to its shell.
        const size_t dopoLaSeconda = banco.terminale.uscita().size();
        ASSERT_TRUE(banco.terminale.rispondi("q", "Auto in officina : 22"));
        ASSERT_TRUE(banco.terminale.aspetta("scelta : ", 10000, dopoLaSeconda));
        EXPECT_EQ(banco.terminale.uscita().find("Auto n.", dopoLaSeconda), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(banco.esci());
    // Through a pipe the same list is byte for byte as ever: no paging, no
    // wrapping.
    Risultato tubo = esegui("aIT01\nx4xe");
    EXPECT_EQ(tubo.uscita.find(domanda), std::string::npos);
    EXPECT_NE(tubo.uscita.find("motore e' freddo e poi"), std::string::npos);
}

// Key 5 with no viewer: the delivered cars on the screen, paged as the
// list is, then a key.
TEST_F(Programma, AlTerminaleLeConsegnateSenzaVisualizzatore) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", "");
    std::string consegne = intestazione;
    for (int i = 0; i < 5; ++i) consegne += rigaConsegnata("0" + std::to_string(i + 1) + "/06/11");
    scriviTutto("IT01/riparate.csv", consegne);
    Opzioni opzioni = terminaleUtf8();
    opzioni.colonne = 200;  // the path on the message's line
    opzioni.variabili.push_back("PATH=" + cartella.percorso() + "/vuota");
    AlBanco banco(opzioni);
    banco.digita({"5"});
    ASSERT_TRUE(banco.aspetta("impossibile aprire " + cartella.percorso() + "/IT01/riparate.csv: xdg-open non trovato"));
    ASSERT_TRUE(banco.aspetta("\t-- q: menu, un tasto: altre 4 consegne --"));
    EXPECT_NE(banco.terminale.uscita().find("Data uscita   : 01/06/11"), std::string::npos);
    // Nine lines a block: two more a screenful, under the question's line.
    banco.digita({" "});
    ASSERT_TRUE(banco.aspetta("altre 2 consegne"));
    banco.digita({" "});
    ASSERT_TRUE(banco.aspetta("Data uscita   : 05/06/11"));
    banco.digita({"x"});
    ASSERT_TRUE(banco.aspetta("Auto in officina : 0"));
    EXPECT_TRUE(banco.esci());
}

// A VAT number that names no workshop yet is confirmed at a terminal
// before a folder is made: any key but "s" makes nothing and asks again,
// "s" makes it. Through a pipe it is made at once.
TEST_F(Programma, AlTerminaleUnaNuovaOfficinaSiConferma) {
    RICHIEDE(Bisogno::terminalePosix);
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    const std::string domanda = "non c'e' un'officina con la partita iva ";
    ASSERT_TRUE(terminale.rispondi("IT0\n", domanda + "IT0: crearla?"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi("n", "Inserisci la partita iva : "));
    EXPECT_TRUE(elencaCartella(".").empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi("IT01\n", domanda + "IT01: crearla?"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi("s", "Officina aperta!!"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    EXPECT_EQ(terminale.attendi().codice, 0);
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
    // An existing workshop opens without a question.
    Terminale ancora(terminaleUtf8());
    ASSERT_TRUE(ancora.aspetta("scelta : "));
    ASSERT_TRUE(ancora.rispondi("a", "partita iva : "));
    ASSERT_TRUE(ancora.rispondi("IT01\n", "Officina aperta!!"));
    EXPECT_EQ(ancora.uscita().find(domanda), std::string::npos);
    ASSERT_TRUE(ancora.rispondi("x", "scelta : "));
    ancora.scrivi("e");
    EXPECT_EQ(ancora.attendi().codice, 0);
}

// Every byte that reaches the terminal from a file, a folder name, the
// working directory or a Tab list is shown with its controls visible, C1
// included: in a locale of single bytes, where 0x9B and 0x9D are the 8-bit
// CSI and OSC, and on a UTF-8 terminal, where U+009B is.
TEST_F(Programma, AlTerminaleNessunControlloDaFileOCartelle) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string lavoro = "banco\x1b]0;x\x07";
    std::filesystem::create_directory(lavoro);
    std::filesystem::current_path(lavoro);
    preparaOfficina("IT01", riga("AB\x9b" "1", true, "X\x9d" "Y") + riga("AB\x9d" "2", true));
    for (const char* altra : {"IT\x9b" "01", "IT\x9d" "02"}) preparaOfficina(altra, "");
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C", "LC_ALL=C", "TERM=xterm", "PATH=" + cartella.percorso() + "/vuota"};
    {
        Terminale terminale(opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        terminale.scrivi("IT\t");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(terminale.rispondi("\t", "IT01  ITM-^[01  ITM-^]02  ")) << visibile(terminale.uscita());
        ASSERT_TRUE(terminale.rispondi("01\n", "Officina aperta!!"));
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        ASSERT_TRUE(terminale.rispondi("4", "altra 1 auto"));
        EXPECT_NE(terminale.uscita().find("Marca         : XM-^]Y\r\n"), std::string::npos);
        EXPECT_NE(terminale.uscita().find("Targa         : ABM-^[1\r\n"), std::string::npos);
        ASSERT_TRUE(terminale.rispondi("x", "Targa         : ABM-^]2\r\n"));
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        ASSERT_TRUE(terminale.rispondi("2", "da ritirare : "));
        terminale.scrivi("ab\t");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(terminale.rispondi("\t", "ABM-^[1  ABM-^]2  ")) << visibile(terminale.uscita());
        ASSERT_TRUE(terminale.rispondi("\x03", "operazione annullata"));
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        // Broken at the width of the terminal, at the spaces.
        ASSERT_TRUE(terminale.rispondi("5", "\r\n\t\aimpossibile aprire\r\n\t" + cartella.percorso() +
                                                "/banco^[]0;x^G/IT01/riparate.csv"))
            << visibile(terminale.uscita());
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        terminale.scrivi("e");
        atteseFinePulita(terminale.attendi());
        for (const std::string& grezzo : {std::string("\x9b"), std::string("\x9d"), lavoro})
            EXPECT_EQ(terminale.uscita().find(grezzo), std::string::npos) << "sent to the terminal: " << visibile(grezzo);
    }
    // On a UTF-8 terminal: the folder names in the VAT Tab list, then, with
    // one folder left, the name listed at the first Tab, with the bell, and
    // never typed: a control character in the line would reach the
    // terminal as it is drawn.
    std::filesystem::remove_all("IT\x9b" "01");
    std::filesystem::remove_all("IT\x9d" "02");
    preparaOfficina("IT\xC2\x9B" "03", "");
    Opzioni utf8 = terminaleUtf8();
    for (bool elenca : {true, false}) {
        SCOPED_TRACE(elenca ? "elenco" : "una sola, elencata");
        if (!elenca) std::filesystem::remove_all("IT01");
        Terminale terminale(utf8);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        const size_t prima = terminale.uscita().size();
        if (elenca) {
            ASSERT_TRUE(terminale.rispondi("IT\t", "\a\r\nIT01  IT\xEF\xBF\xBD" "03  ")) << visibile(terminale.uscita());
            ASSERT_TRUE(terminale.rispondi("01\n", "Officina aperta!!"));
        } else {
            ASSERT_TRUE(terminale.rispondi("IT\t", "\a\r\nIT\xEF\xBF\xBD" "03  ")) << visibile(terminale.uscita());
            ASSERT_TRUE(terminale.aspetta("partita iva : IT", 10000, terminale.uscita().rfind("03  ")));
            ASSERT_TRUE(terminale.rispondi(ctrlC, "operazione annullata"));
        }
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        terminale.scrivi("e");
        atteseFinePulita(terminale.attendi());
        const std::string dopo = terminale.uscita().substr(prima);
        EXPECT_EQ(dopo.find("\xC2\x9B"), std::string::npos) << visibile(dopo);
        EXPECT_EQ(elencaCartella(".").size(), elenca ? 2u : 1u);
    }
}

// A plate or a date that a record holds reaches standard error as the
// terminal there shows any byte from a file, and through a pipe as stored:
// an escape sequence in it never drives the terminal (its title, say).
TEST_F(Programma, AlTerminaleLaRegistrazioneNonGuidaIlTerminale) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string targa = "AB\x1b]0;titolo\x07" "1";
    // Damaged: set aside, and what it held is said.
    std::string guasta = registrazioneDi(targa, 1).testo();
    guasta[guasta.find("=Fiat") + 2] ^= 1;
    auto prepara = [&] {
        preparaOfficina("IT01", riga(targa, true));
        scriviTutto("IT01/riparate.csv", intestazione);
        scriviTutto("IT01/inRiparazione.csv.consegna", guasta);
    };
    prepara();
    Risultato tubo = esegui("aIT01\nxe");
    EXPECT_EQ(tubo.codice, 0);
    EXPECT_NE(tubo.errori.find("l'auto " + targa + " (uscita 01/01/01)"), std::string::npos) << tubo.errori;
    std::filesystem::remove_all("IT01");
    prepara();
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C", "LC_ALL=C", "TERM=xterm"};
    Terminale terminale(opzioni);
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT01\n", "Officina aperta!!"));
    EXPECT_NE(terminale.uscita().find("l'auto AB^[]0;titolo^G1 (uscita 01/01/01)"), std::string::npos)
        << terminale.uscita();
    EXPECT_EQ(terminale.uscita().find("\x1b]0;"), std::string::npos);
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    atteseFinePulita(terminale.attendi());
}

// What is only for an operator at the keyboard needs both ends at the
// terminal. `./officina < script` typed at one, and keys typed at one with
// `./officina > log`, run as through pipes: no plate written another way
// is asked about, the list is not paged, no key wait is hinted, the date is
// asked before a car is found missing, and no byte of the keys is taken
// for a page's key.
TEST_F(Programma, AlTerminaleUnCopioneDaUnFile) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string copione = "aIT01\nx4x" + tastiArrivo("NUOVA") + "x3aa 5\nx2ZZ9\n01/06/11\nxe";
    for (bool dalFile : {true, false}) {
        SCOPED_TRACE(dalFile ? "l'ingresso da un file" : "l'uscita in un file");
        CartellaProva altra;
        preparaOfficina("IT01", autoConDifettiLunghi(22));
        Opzioni opzioni = terminaleUtf8();
        if (dalFile) {
            scriviTutto("copione", copione);
            opzioni.ingressoDaFile = "copione";
        } else {
            opzioni.uscitaSuFile = "uscita";
        }
        Terminale terminale(opzioni);
        // Typed as fingers type, a key at a time.
        if (!dalFile) {
            for (char tasto : copione) {
                terminale.scrivi(std::string(1, tasto));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        Risultato risultato = terminale.attendi();
        EXPECT_FALSE(risultato.scaduto);
        EXPECT_EQ(risultato.codice, 0);
        const std::string uscita = dalFile ? risultato.uscita : leggiTutto("uscita");
        EXPECT_EQ(uscita.find("intendevi"), std::string::npos);
        EXPECT_EQ(uscita.find("-- q: menu"), std::string::npos);
        EXPECT_EQ(uscita.find("(un tasto per continuare)"), std::string::npos);
        EXPECT_LT(uscita.find("inserisci la data"), uscita.rfind("L'auto non e' in officina!!"));
        EXPECT_NE(uscita.find("Auto n.21"), std::string::npos) << visibile(uscita);
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), autoConDifettiLunghi(22) + riga("NUOVA"));
    }
}

// Ctrl-C at the key after "file non compatibile!!" leaves the opening, as
// at its other waits: the file as it was, its copy made, the workshop not
// open, and after a key the menu. A hand-back's record it never came to is
// left for the opening that does, and the exit says nothing of it.
TEST_F(Programma, AlTerminaleCtrlCDopoUnFileNonCompatibile) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", "una riga che non e' un'auto\n");
    scriviTutto("IT01/inRiparazione.csv.consegnata", "officina consegna 3\n");
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT01\n", "(un tasto per continuare)"));
    EXPECT_NE(terminale.uscita().find("file non compatibile!!"), std::string::npos);
    ASSERT_TRUE(terminale.rispondi(ctrlC, "operazione annullata: niente e' stato salvato!!"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    ASSERT_TRUE(terminale.rispondi("1", "Devi prima aprire un'officina !!"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    atteseFinePulita(terminale.attendi());
    EXPECT_EQ(terminale.uscita().find("consegna in sospeso"), std::string::npos) << visibile(terminale.uscita());
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv.consegnata"), "officina consegna 3\n");
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), "una riga che non e' un'auto\n");
    const std::vector<std::string> nomi = elencaCartella("IT01");
    EXPECT_EQ(std::count_if(nomi.begin(), nomi.end(), [](const std::string& nome) { return nome.rfind("inRiparazione-", 0) == 0; }),
              1);
}

// In a window of 40 columns and 15 rows every screenful of the list fits:
// a car taller than the window pages inside itself, the paging line keeps
// its keys, and a window resized at the paging line draws the screen again
// in its new size, the line cut anew, nothing of the old one left.
TEST_F(Programma, AlTerminaleFinestraPiccola) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", autoConDifettiLunghi(3));
    Opzioni opzioni = terminaleUtf8();
    opzioni.righe = 15;
    opzioni.colonne = 40;
    AlBanco banco(opzioni);
    auto ogniRigaNellaFinestra = [&](int colonne) {
        const std::vector<std::string> schermo = righeDallUltimaPulizia(banco.terminale.uscita());
        for (const std::string& riga : schermo) EXPECT_LT(colonneDi(riga), static_cast<size_t>(colonne)) << riga;
        return schermo;
    };
    banco.digita({"4"});
    ASSERT_TRUE(banco.aspetta("-- q: menu, un tasto: altre 3 a"));
    ogniRigaNellaFinestra(40);
    // A screenful at a time, each ending at the paging line, none taller
    // than the window: the first car's block goes over three of them.
    int domande = 1;
    for (; domande < 8; ++domande) {
        const size_t prima = banco.terminale.uscita().size();
        banco.digita({" "});
        ASSERT_TRUE(banco.terminale.aspetta("-- q: menu, un tasto: altr", 10000, prima)) << visibile(banco.terminale.uscita());
        const std::string pagina = banco.terminale.uscita().substr(prima);
        EXPECT_LE(std::count(pagina.begin(), pagina.end(), '\n'), 14) << visibile(pagina);
        if (pagina.find("Auto n.1") != std::string::npos) break;
    }
    EXPECT_GE(domande, 2);
    // Resized at the paging line: the screen again, from the top, in 60
    // columns and 20 rows, its last row the paging line, whole now.
    const size_t prima = banco.terminale.uscita().size();
    banco.terminale.ridimensiona(20, 60);
    ASSERT_TRUE(banco.terminale.aspetta("\x1b[H\x1b[2J", 10000, prima));
    ASSERT_TRUE(banco.terminale.aspetta(" auto --", 10000, prima)) << visibile(banco.terminale.uscita());
    const std::vector<std::string> schermo = ogniRigaNellaFinestra(60);
    EXPECT_LE(schermo.size(), 20u);
    EXPECT_EQ(std::count_if(schermo.begin(), schermo.end(),
                            [](const std::string& riga) { return riga.find("-- q: menu") != std::string::npos; }),
              1);
    EXPECT_EQ(schermo.back().rfind("        -- q: menu, un tasto: altr", 0), 0u) << schermo.back();
    ASSERT_TRUE(banco.terminale.rispondi("q", "scelta : "));
    EXPECT_TRUE(banco.esci());
}

// Every wait for a key that does not say its keys says that one is
// awaited, dim, on a line of its own: after "Officina aperta!!", after an
// arrival, at the end of the list.
TEST_F(Programma, AlTerminaleUnTastoAtteso) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string suggerimento = "\r\n\t\x1b[2m(un tasto per continuare)\x1b[22m";
    std::filesystem::create_directory("IT01");
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT01\n", "Officina aperta!!\r\n\r\n\tIT01" + suggerimento));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    ASSERT_TRUE(terminale.rispondi(tastiArrivo("AA1", "Fiat", ""), "Auto aggiunta!!" + suggerimento));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    ASSERT_TRUE(terminale.rispondi("4", "Stato         : in riparazione" + suggerimento));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    atteseFinePulita(terminale.attendi());
}

// At a terminal the plate is looked up once: a file that cannot be read
// then is told once, and the dialog ends there, with what its end would
// say, before anything more is typed for nothing.
TEST_F(Programma, AlTerminaleFileIlleggibileAllaTarga) {
    RICHIEDE(Bisogno::terminalePosix);
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
        std::string fine;
        std::string dopo;  // the prompt that must not come
    } casi[] = {
        {"arriva", {"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n"}, "auto non aggiunta!!", "cilindrata : "},
        {"parte", {"2", "AA1\n"}, "auto non consegnata!!", "inserisci la data"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", riga("AA1", true));
        AlBanco banco;
        std::filesystem::remove("IT01/inRiparazione.csv");
        std::filesystem::create_directory("IT01/inRiparazione.csv");
        const size_t prima = banco.terminale.uscita().size();
        banco.digita(caso.tasti);
        ASSERT_TRUE(banco.aspetta(caso.fine)) << visibile(banco.terminale.uscita());
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        const std::string detto = banco.terminale.uscita().substr(prima);
        size_t volte = 0;
        for (size_t dove = detto.find("impossibile leggere"); dove != std::string::npos;
             dove = detto.find("impossibile leggere", dove + 1))
            ++volte;
        EXPECT_EQ(volte, 1u) << visibile(detto);
        EXPECT_EQ(detto.find(caso.dopo), std::string::npos) << visibile(detto);
        EXPECT_EQ(detto.find("non e' in officina"), std::string::npos) << visibile(detto);
    }
}

}  // namespace

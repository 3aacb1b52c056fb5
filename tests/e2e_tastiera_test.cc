// Typing at a terminal, as at a good console: the editing keys, the
// answers given before, Tab, Ctrl-C, a plate typed another way, today's
// date offered, one encoding in the files.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "e2e.h"

namespace {

// Fixing a typo the usual way: every editing key of a good console, on
// the model's line, then the model as stored.
TEST_F(Programma, AlTerminaleOgniTastoDiModifica) {
    RICHIEDE(Bisogno::terminalePosix);
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
    } casi[] = {
        {"sinistra", {"C3 Picaso", sinistra, sinistra, "s"}},
        {"sinistra e destra", {"C3 Picsso", sinistra, sinistra, sinistra, "a", destra, destra, destra, "X", indietro}},
        {"Home", {"3 Picasso", inizio, "C"}},
        {"Home e End", {"C3 Picass", inizio, fine, "o"}},
        {"Ctrl-A e Ctrl-E", {"3 Picass", ctrlA, "C", ctrlE, "o"}},
        {"Canc", {"CC3 Picasso", inizio, canc}},
        {"indietro su una lettera accentata", {"C3 Picass\xC3\xB2", indietro, "o"}},
        {"Ctrl-K", {"C3 Picasso XYZ", sinistra, sinistra, sinistra, sinistra, ctrlK}},
        {"Ctrl-U", {"sbagliato", ctrlU, "C3 Picasso"}},
        {"Ctrl-W", {"C3 sbagliato", ctrlW, "Picasso"}},
        {"incollata", {"C3 Picasso"}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        AlBanco banco;
        banco.digita(arrivoConModello(caso.tasti));
        ASSERT_TRUE(banco.aspetta("Auto aggiunta!!")) << banco.terminale.uscita();
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(colonna(leggiTutto("IT01/inRiparazione.csv"), 1), "C3 Picasso");
    }
}

// A UTF-8 terminal on a machine slow to leave the line mode, each wait
// noted in "pause".
Opzioni terminaleLento() {
    Opzioni lenta = terminaleUtf8();
    lenta.variabili.push_back(std::string("LD_PRELOAD=") + OFFICINA_PAUSA_TERMINALE);
    lenta.variabili.push_back("OFFICINA_PAUSE_FATTE=" + (std::filesystem::current_path() / "pause").string());
    // The pause is loaded ahead of the sanitizers' runtime.
    lenta.variabili.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return lenta;
}

// A key typed as soon as the offered date shows edits it, on a machine slow
// to hand the terminal to the line editor as on a fast one.
TEST_F(Programma, AlTerminaleTastiAppenaCompareLaData) {
    RICHIEDE(Bisogno::terminalePosix);
    AlBanco banco(terminaleLento());
    std::vector<std::string> tasti = arrivoConModello({"Punto"});
    tasti.pop_back();  // the date's Enter
    const size_t prima = banco.terminale.uscita().size();
    banco.digita(tasti);
    ASSERT_TRUE(banco.terminale.aspetta(oggiComeData(), 10000, prima)) << banco.terminale.uscita();
    banco.terminale.scrivi(ctrlU + "12/05/11\n");
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!")) << banco.terminale.uscita();
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
    EXPECT_NE(leggiTutto("IT01/inRiparazione.csv").find(";12/05/11;"), std::string::npos)
        << leggiTutto("IT01/inRiparazione.csv");
    // Late at each of the nine lines asked, the VAT number's to the date's.
    const std::string pause = leggiTutto("pause");
    size_t allEditore = 0;
    for (size_t dove = pause.find("libedit\n"); dove != std::string::npos; dove = pause.find("libedit\n", dove + 1))
        ++allEditore;
    EXPECT_EQ(allEditore, 9u) << pause;
}

// What is typed the moment a menu or a prompt shows is never echoed by the
// terminal beside the editor: the key is not printed after "scelta : ",
// each value shows once, after its own prompt, and Ctrl-C leaves the
// dialog rather than end the program, on a machine slow to leave the
// terminal's line mode.
TEST_F(Programma, AlTerminaleTastiAppenaCompareLaDomanda) {
    RICHIEDE(Bisogno::terminalePosix);
    AlBanco banco(terminaleLento());
    auto appena = [&](const std::string& tasto, const std::string& atteso) {
        const size_t qui = banco.terminale.uscita().size();
        banco.terminale.scrivi(tasto);
        EXPECT_TRUE(banco.terminale.aspetta(atteso, 10000, qui)) << visibile(banco.terminale.uscita());
        return qui;
    };
    appena("1", "marca : ");
    appena(ctrlC, "operazione annullata: niente e' stato salvato!!");
    appena("x", "scelta : ");
    const size_t prima = appena("1", "marca : ");
    ASSERT_FALSE(HasFailure());
    // The arrival's screen comes next, with no "1" before it.
    EXPECT_EQ(banco.terminale.uscita().substr(prima, 7), "\x1b[H\x1b[2J") << visibile(banco.terminale.uscita());
    const std::pair<std::string, std::string> campi[] = {
        {"marca : ", "Fiat"},  {"modello : ", "Punto"},   {"alimentazione : ", "benzina"}, {"targa : ", "AA1"},
        {"cilindrata : ", "1200"}, {"cavalli : ", "60"}, {"difetto : ", "freni"},
    };
    size_t da = prima;
    for (const auto& [domanda, valore] : campi) {
        SCOPED_TRACE(domanda);
        ASSERT_TRUE(banco.terminale.aspetta(domanda, 10000, da)) << visibile(banco.terminale.uscita());
        banco.terminale.scrivi(valore);
        ASSERT_TRUE(schermoMostra(banco.terminale, domanda + valore)) << visibile(banco.terminale.uscita());
        const std::vector<std::string> righe = righeDallUltimaPulizia(banco.terminale.uscita());
        const auto riga = std::find_if(righe.begin(), righe.end(), [&](const std::string& r) {
            return r.find(domanda + valore) != std::string::npos;
        });
        EXPECT_EQ(*riga, "        " + domanda + valore);
        da = banco.terminale.uscita().size();
        banco.terminale.scrivi("\n");
    }
    ASSERT_TRUE(banco.terminale.aspetta(oggiComeData())) << visibile(banco.terminale.uscita());
    banco.terminale.scrivi("\n");
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!")) << visibile(banco.terminale.uscita());
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
    EXPECT_EQ(colonna(leggiTutto("IT01/inRiparazione.csv"), 4), "AA1");
    // The menu's key and each line were late.
    const std::string pause = leggiTutto("pause");
    EXPECT_NE(pause.find("tasto\n"), std::string::npos) << pause;
    EXPECT_NE(pause.find("libedit\n"), std::string::npos) << pause;
}

// Ctrl-C typed while the program is busy, away from the menu, leaves what
// is under way as at a prompt: with the terminal still in its line mode,
// after the menu's key and between two prompts; then the menu, where
// Ctrl-C still ends the program.
TEST_F(Programma, AlTerminaleCtrlCMentreIlProgrammaLavora) {
    RICHIEDE(Bisogno::terminalePosix);
    struct Caso {
        const char* nome;
        std::string primo;  // typed before, then waited for
        std::string visto;
        std::string tasti;  // typed; Ctrl-C at the pause that follows
    } casi[] = {
        {"dopo il tasto del menu", "", "", "1"},
        {"fra due domande", "1", "marca : ", "Fiat\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        AlBanco banco(terminaleLento());
        if (!caso.primo.empty()) {
            ASSERT_TRUE(banco.terminale.rispondi(caso.primo, caso.visto));
        }
        const size_t fatte = leggiTutto("pause").size();
        banco.terminale.scrivi(caso.tasti);
        // The moment the program waits before it takes the terminal.
        bool inPausa = false;
        for (int volta = 0; volta < 1000 && !inPausa; ++volta) {
            inPausa = leggiTutto("pause").size() > fatte;
            if (!inPausa) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(inPausa);
        banco.terminale.scrivi(ctrlC);
        ASSERT_TRUE(banco.aspetta("operazione annullata: niente e' stato salvato!!"))
            << visibile(banco.terminale.uscita());
        ASSERT_TRUE(banco.terminale.rispondi("x", "scelta : "));
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), "");
        banco.terminale.scrivi(ctrlC);
        Risultato risultato = banco.terminale.attendi();
        EXPECT_EQ(risultato.segnale, SIGINT);
        EXPECT_TRUE(banco.terminale.comeAllInizio());
    }
}

// Up and Down go through the answers given at prompts of the same kind in
// this run, and only those.
TEST_F(Programma, AlTerminaleSuEGiuPerOgniDomanda) {
    RICHIEDE(Bisogno::terminalePosix);
    AlBanco banco;
    banco.digita(arrivoConModello({"C3"}, "AA1"));
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!"));
    // The second car: Up at the model recalls the model, at the plate the
    // plate (edited), Down past the newest gives the empty line back.
    banco.digita({"x", "1", su, "\n", su, "\n", "gpl\n", su, indietro, "2\n", "1100", su, giu, indietro, indietro,
                  "\n", "70\n", "luci\n", "\n"});
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!")) << banco.terminale.uscita();
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
    const std::string contenuto = leggiTutto("IT01/inRiparazione.csv");
    const std::string seconda = contenuto.substr(contenuto.find('\n') + 1);
    EXPECT_EQ(colonna(seconda, 0), "Fiat");
    EXPECT_EQ(colonna(seconda, 1), "C3");
    EXPECT_EQ(colonna(seconda, 2), "gpl");
    EXPECT_EQ(colonna(seconda, 3), "11");
    EXPECT_EQ(colonna(seconda, 4), "AA2");
}

// Tab at each prompt that completes: one match completes at once, several
// as far as they agree and a second Tab lists them under the prompt, none
// rings the bell. A plate is found whatever its letter case, spaces and
// hyphens, and goes in as stored.
TEST_F(Programma, AlTerminaleTabCompleta) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string file = riga("EF789GH", true) + riga("EF789GJ", true, "Lancia") + riga("XY 123", false, "Opel");
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
        std::string atteso;  // what the screen shows, or "-" for the bell
        std::string riparazione, riparate;
    } casi[] = {
        {"una targa, minuscola e spaziata", {"2", "ef 789 gh\t\n\n"}, "Auto consegnata!!",
         riga("EF789GJ", true, "Lancia") + riga("XY 123", false, "Opel"), rigaConsegnata(oggiComeData())},
        {"piu' targhe, fin dove sono uguali", {"2", "ef\t", "J\n", "\n"}, "Auto consegnata!!",
         riga("EF789GH", true) + riga("XY 123", false, "Opel"), rigaConsegnata(oggiComeData(), "Lancia")},
        {"piu' targhe, il secondo Tab le elenca", {"2", "EF789G\t", "\t"}, "\r\nEF789GH  EF789GJ  \r\n", file, ""},
        {"nessuna targa", {"2", "ZZ\t"}, "-", file, ""},
        {"solo le auto a cui si applica", {"3", "xy\t\n"}, "Auto preparata!!",
         riga("EF789GH", true) + riga("EF789GJ", true, "Lancia") + riga("XY 123", true, "Opel"), ""},
        {"la marca", {"1", "la\t\nY\ngpl\nNUOVA\n1\n2\n3\n\n"}, "Auto aggiunta!!",
         file + "Lancia;Y;gpl;1;NUOVA;2;3;" + oggiComeData() + ";0\n", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", file);
        AlBanco banco;
        const size_t prima = banco.terminale.uscita().size();
        banco.digita(caso.tasti);
        if (caso.atteso == "-") {
            ASSERT_TRUE(banco.aspetta("ZZ"));
            EXPECT_TRUE(banco.terminale.aspetta("\a", 10000, prima));
        } else {
            ASSERT_TRUE(banco.aspetta(caso.atteso)) << banco.terminale.uscita().substr(prima);
        }
        // Still at the prompt, Ctrl-C leaves the dialog; then the key pause.
        if (caso.riparazione == file && caso.riparate.empty()) banco.digita({ctrlC});
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), caso.riparazione);
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + caso.riparate);
    }
    // The VAT number completes from the workshop folders here.
    CartellaProva altra;
    preparaOfficina("IT01", "");
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT\t\n", "Officina aperta!!"));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    terminale.scrivi("e");
    EXPECT_EQ(terminale.attendi().codice, 0);
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
}

// Tab at every prompt of every dialog, where it has candidates and where it
// has none: it completes or rings the bell, never puts a tab in the line,
// and after Enter the answer is the one typed. A line typed ahead during a
// key wait, a Tab in it, goes to the line editor all the same.
TEST_F(Programma, AlTerminaleTabSenzaNienteDaCompletare) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string oggi = oggiComeData();
    const std::vector<std::string> arrivoConTab = {"1", "K\tia\n", "R\tio\n", "g\tpl\n", "KI\t123\n",
                                                   "12\t00\n", "6\t0\n", "luci\tposteriori\n", "\t\n"};
    const std::string nuova = "Kia;Rio;gpl;1200;KI123;60;luciposteriori;" + oggi + ";0\n";
    struct Caso {
        const char* nome;
        std::string file;
        std::vector<std::string> tasti;
        std::string atteso;
        int campanelli;  // how many Tabs found nothing to complete
        std::string riparazione, riparate;
    } casi[] = {
        {"arrivo, nessuna auto presente", "", arrivoConTab, "Auto aggiunta!!", 8, nuova, ""},
        // Make, model and fuel have candidates here, none of them matching.
        {"arrivo, con un'auto presente", riga("ZZ9"), arrivoConTab, "Auto aggiunta!!", 8, riga("ZZ9") + nuova, ""},
        {"parte, la targa completata", riga("AA1", true), {"2", "AA1\t\n", "\t\n"}, "Auto consegnata!!", 1, "",
         rigaConsegnata(oggi)},
        {"parte, nessuna auto pronta", riga("AA1"), {"2", "A\tA1\n"}, "l'auto non e' pronta", 1, riga("AA1"), ""},
        {"preparata, la targa completata", riga("AA1"), {"3", "AA1\t\n"}, "Auto preparata!!", 0, riga("AA1", true),
         ""},
        {"preparata, nessuna in riparazione", riga("AA1", true), {"3", "A\tA1\n"}, "Auto preparata!!", 1,
         riga("AA1", true), ""},
        {"una riga intera arrivata durante il tasto", "", {"1K\tia\n", "Rio\n", "gpl\n", "KI123\n",
         "1200\n", "60\n", "luciposteriori\n", "\n"}, "Auto aggiunta!!", 1, nuova, ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", caso.file);
        scriviTutto("IT01/riparate.csv", intestazione);
        AlBanco banco;
        const size_t prima = banco.terminale.uscita().size();
        banco.digita(caso.tasti);
        ASSERT_TRUE(banco.aspetta(caso.atteso)) << banco.terminale.uscita().substr(prima);
        const std::string visto = banco.terminale.uscita().substr(prima);
        EXPECT_EQ(std::count(visto.begin(), visto.end(), '\a'), caso.campanelli) << visto;
        EXPECT_EQ(visto.find("il carattere di tabulazione non e' ammesso!!Ripeti!"), std::string::npos) << visto;
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), caso.riparazione);
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + caso.riparate);
    }
    // The VAT number: no workshop here to complete to, then one.
    for (bool esiste : {false, true}) {
        SCOPED_TRACE(esiste ? "partita iva completata" : "partita iva, nessuna officina");
        CartellaProva altra;
        if (esiste) preparaOfficina("IT01", "");
        Terminale terminale(terminaleUtf8());
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        const size_t prima = terminale.uscita().size();
        terminale.scrivi(esiste ? "IT01\t\n" : "IT\t01\n");
        if (!esiste) {
            ASSERT_TRUE(terminale.aspetta("IT01: crearla?", 10000, prima));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            terminale.scrivi("s");
        }
        ASSERT_TRUE(terminale.aspetta("Officina aperta!!\r\n\r\n\tIT01", 10000, prima));
        const std::string visto = terminale.uscita().substr(prima);
        // The question of a new workshop rings it too.
        EXPECT_EQ(std::count(visto.begin(), visto.end(), '\a'), esiste ? 0 : 2) << visto;
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        terminale.scrivi("e");
        EXPECT_EQ(terminale.attendi().codice, 0);
        EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
    }
}

// Ctrl-C at every prompt of every dialog leaves it: nothing is stored, the
// files stay byte for byte as they were, the program says so and, after a
// key, the menu is back; Ctrl-C at the menu still ends the program.
TEST_F(Programma, AlTerminaleCtrlCLasciaOgniDialogo) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string annullata = "operazione annullata: niente e' stato salvato!!";
    std::vector<std::pair<std::string, std::vector<std::string>>> casi = {
        {"targa da ritirare", {"2", "AA"}},
        {"data di uscita", {"2", "AA1\n"}},
        {"targa preparata", {"3", "AA"}},
    };
    std::vector<std::string> arrivo = {"1"};
    for (const char* campo : {"Fiat\n", "Punto\n", "benzina\n", "BB2\n", "1200\n", "60\n", "freni\n"}) {
        casi.push_back({"arrivo, dopo " + std::to_string(arrivo.size() - 1) + " campi", arrivo});
        arrivo.push_back(campo);
    }
    casi.push_back({"arrivo, alla data", arrivo});
    for (const auto& [nome, tasti] : casi) {
        SCOPED_TRACE(nome);
        CartellaProva altra;
        preparaOfficina("IT01", riga("AA1", true));
        scriviTutto("IT01/riparate.csv", intestazione);
        AlBanco banco;
        banco.digita(tasti);
        banco.digita({ctrlC});
        ASSERT_TRUE(banco.aspetta(annullata)) << banco.terminale.uscita();
        banco.digita({"x"});
        ASSERT_TRUE(banco.aspetta("Auto in officina : 1"));
        EXPECT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), riga("AA1", true));
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione);
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
    // At the opening's VAT number: no workshop is made.
    CartellaProva altra;
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi("IT0" + ctrlC, annullata));
    ASSERT_TRUE(terminale.rispondi("x", "Auto in officina : 0"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    terminale.scrivi(ctrlC);
    Risultato risultato = terminale.attendi();
    EXPECT_EQ(risultato.segnale, SIGINT);
    EXPECT_TRUE(terminale.comeAllInizio());
    EXPECT_TRUE(elencaCartella(".").empty());
}

// Ctrl-C at every wait for one key but the menu's is never fatal: at the
// pause after an action, at the end of keys 4 and 5, and at the lists'
// paging line it goes back to the menu, with the files as they were; at
// the question of a new workshop it leaves the opening, as a dialog.
TEST_F(Programma, AlTerminaleCtrlCInOgniAttesaDiUnTasto) {
    RICHIEDE(Bisogno::terminalePosix);
    std::string cinqueConsegnate = intestazione;
    for (int i = 0; i < 5; ++i) cinqueConsegnate += rigaConsegnata("0" + std::to_string(i + 1) + "/06/11");
    struct Caso {
        const char* nome;
        std::string riparazione, riparate;
        std::vector<std::string> tasti;
        std::string attesa;  // on the screen when the key is awaited
    } casi[] = {
        {"la pausa dopo un'azione", riga("AA1"), intestazione, {"3", "ZZ\n"}, "L'auto non e' in officina!!"},
        {"la riga delle pagine del tasto 4", autoConDifettiLunghi(3), intestazione, {"4"}, "altre 2 auto"},
        {"la fine del tasto 4", riga("AA1"), intestazione, {"4"}, "Stato         : in riparazione"},
        {"la riga delle pagine del tasto 5", "", cinqueConsegnate, {"5"}, "altre 4 consegne"},
        {"la fine del tasto 5", "", intestazione + rigaConsegnata(), {"5"}, "Data uscita   : 01/06/11"},
    };
    Opzioni senzaVisualizzatore = terminaleUtf8();
    senzaVisualizzatore.variabili.push_back("PATH=" + cartella.percorso() + "/vuota");
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", caso.riparazione);
        scriviTutto("IT01/riparate.csv", caso.riparate);
        AlBanco banco(senzaVisualizzatore);
        banco.digita(caso.tasti);
        ASSERT_TRUE(banco.aspetta(caso.attesa)) << banco.terminale.uscita();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const size_t prima = banco.terminale.uscita().size();
        // The menu at once, with no key more.
        ASSERT_TRUE(banco.terminale.rispondi(ctrlC, "scelta : ")) << banco.terminale.uscita().substr(prima);
        EXPECT_EQ(banco.terminale.uscita().find("Auto n.1", prima), std::string::npos);
        EXPECT_EQ(banco.terminale.uscita().find("Consegna n.1", prima), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), caso.riparazione);
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), caso.riparate);
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
    // "crearla?": the opening is left, with the dialogs' line, and no
    // folder is made; then the key pause, and the menu.
    CartellaProva altra;
    Terminale terminale(terminaleUtf8());
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
    ASSERT_TRUE(terminale.rispondi("IT0\n", "crearla?"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi(ctrlC, "operazione annullata: niente e' stato salvato!!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi();
    atteseFinePulita(risultato);
    EXPECT_TRUE(terminale.comeAllInizio());
    EXPECT_TRUE(elencaCartella(".").empty());
}

// At a terminal a plate that no car has as typed, but one car of the
// operation has once letter case, spaces and hyphens are set aside, is
// offered: "s" takes that car, any other key the plate as typed. At key 2
// before the date; at an arrival the same car twice is asked about first,
// and another key asks for the plate again. Through a pipe nothing is asked.
TEST_F(Programma, AlTerminaleUnaTargaScrittaAltrimenti) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string file = riga("CD456EF", true) + riga("EF789GH");
    const std::string oggi = oggiComeData();
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
        std::string domanda;  // the question, and what follows the answer
        std::string risposta, dopo, atteso;
        std::string riparazione, riparate;
    } casi[] = {
        {"tasto 3, si'", {"3", "ef789gh\n"}, "intendevi EF789GH? (s per si') ", "s", "", "Auto preparata!!",
         riga("CD456EF", true) + riga("EF789GH", true), ""},
        {"tasto 3, no", {"3", "ef789gh\n"}, "intendevi EF789GH? (s per si') ", "n", "", "L'auto non e' in officina!!",
         file, ""},
        {"tasto 2, prima della data", {"2", "cd 456-ef\n"}, "intendevi CD456EF? (s per si') ", "s", "\n",
         "Auto consegnata!!", riga("EF789GH"), rigaConsegnata(oggi)},
        {"arrivo della stessa auto, si'", {"1", "Fiat\n", "Punto\n", "benzina\n", "cd 456 ef\n"},
         "c'e' gia' l'auto CD456EF: e' un'altra auto?", "s", "1200\n60\nfreni\n\n", "Auto aggiunta!!",
         file + "Fiat;Punto;benzina;1200;cd 456 ef;60;freni;" + oggi + ";0\n", ""},
        {"arrivo della stessa auto, no", {"1", "Fiat\n", "Punto\n", "benzina\n", "cd 456 ef\n"},
         "c'e' gia' l'auto CD456EF: e' un'altra auto?", "n", "ZZ1\n1200\n60\nfreni\n\n", "Auto aggiunta!!",
         file + "Fiat;Punto;benzina;1200;ZZ1;60;freni;" + oggi + ";0\n", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", file);
        scriviTutto("IT01/riparate.csv", intestazione);
        AlBanco banco;
        banco.digita(caso.tasti);
        ASSERT_TRUE(banco.aspetta(caso.domanda)) << banco.terminale.uscita();
        // Asked before anything more: at key 2 the date is not asked yet.
        EXPECT_EQ(banco.terminale.uscita().find("inserisci la data"), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const size_t prima = banco.terminale.uscita().size();
        banco.digita({caso.risposta});
        if (caso.risposta == "n" && caso.tasti[0] == "1") {
            ASSERT_TRUE(banco.aspetta("\ttarga : "));
        }
        if (caso.tasti[0] == "2") {
            ASSERT_TRUE(banco.aspetta("inserisci la data"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        banco.digita({caso.dopo});
        ASSERT_TRUE(banco.terminale.aspetta(caso.atteso, 10000, prima)) << banco.terminale.uscita().substr(prima);
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), caso.riparazione);
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + caso.riparate);
    }
    // Through a pipe plates are compared byte for byte, and nothing is asked.
    CartellaProva altra;
    preparaOfficina("IT01", file);
    Risultato tubo = esegui("aIT01\nx3ef789gh\nxe");
    atteseFinePulita(tubo);
    EXPECT_EQ(tubo.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + domandaPreparata +
                               "\n\n\tL'auto non e' in officina!!" + menu(2));
}

// Both date prompts offer today's date, already typed: Enter takes it, and
// it can be edited like any line.
TEST_F(Programma, AlTerminaleLaDataDiOggiProposta) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::string oggi = oggiComeData();
    AlBanco banco;
    banco.digita({"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n", "1200\n", "60\n", "freni\n"});
    ASSERT_TRUE(banco.aspetta("(gg/mm/aa): "));
    ASSERT_TRUE(banco.aspetta(oggi));
    banco.digita({indietro, indietro, "99\n"});
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!"));
    banco.digita({"x", "3", "AA1\n", "x", "2", "AA1\n", "\n"});
    ASSERT_TRUE(banco.aspetta("Auto consegnata!!"));
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
    EXPECT_EQ(colonna(leggiTutto("IT01/riparate.csv").substr(intestazione.size()), 6), oggi.substr(0, 6) + "99");
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + "Fiat;Punto;benzina;1200;60;freni;" +
                                                   oggi.substr(0, 6) + "99;" + oggi + "\n");
}

// On a UTF-8 terminal what is typed goes to the files in Windows-1252, as
// the Windows program and a spreadsheet keep it; a character that code
// page cannot hold is refused and asked again; stored fields are listed in
// the terminal's encoding, those the Linux program stored as UTF-8 too.
TEST_F(Programma, AlTerminaleUnaSolaCodificaNeiFile) {
    RICHIEDE(Bisogno::terminalePosix);
    // The file also holds a Windows-1252 byte: one all in UTF-8 would stay
    // so, and take what is typed in UTF-8.
    preparaOfficina("IT01", riga("VECCHIA", false, "Citro\xC3\xABn", "12/05/11", "\xE0 destra"));
    Opzioni alta = terminaleUtf8();
    alta.righe = 40;
    AlBanco banco(alta);
    banco.digita({"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n", "1200\n", "60\n", "pi\xC3\xB9 \xE6\x97\xA5\n"});
    ASSERT_TRUE(banco.aspetta("il carattere \xE6\x97\xA5 non si puo' salvare nei file!!Ripeti!"));
    banco.digita({"pi\xC3\xB9 freni\n", "\n"});
    ASSERT_TRUE(banco.aspetta("Auto aggiunta!!"));
    banco.digita({"x", "4"});
    ASSERT_TRUE(banco.aspetta("Difetto       : pi\xC3\xB9 freni"));
    EXPECT_NE(banco.terminale.uscita().find("Marca         : Citro\xC3\xABn"), std::string::npos);
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
    const std::string contenuto = leggiTutto("IT01/inRiparazione.csv");
    EXPECT_EQ(colonna(contenuto.substr(contenuto.find('\n') + 1), 6), "pi\xF9 freni");
    // Through a pipe the bytes are as stored, as before.
    Risultato tubo = esegui("aIT01\nx4xe");
    EXPECT_NE(tubo.uscita.find("Difetto       : pi\xF9 freni"), std::string::npos);
}

// Tab never takes a byte of what is typed: two values that part inside a
// character complete up to it; a value the locale cannot show, or that is
// no name the terminal can type, is listed as the lists show it, with the
// bell, and the line stays as typed.
TEST_F(Programma, AlTerminaleTabNonTogliNiente) {
    RICHIEDE(Bisogno::terminalePosix);
    Opzioni latino = terminaleUtf8();
    latino.variabili = {"LANG=C", "LC_ALL=C", "TERM=xterm"};
    struct Caso {
        const char* nome;
        Opzioni opzioni;
        std::string file;
        std::string cartella;  // a workshop folder besides IT01
        std::string tasti;     // at the make's prompt, or at the VAT number's
        std::string visto;     // on the screen after the Tab
        std::string elenco;    // listed at the second Tab, after a bell where nothing can be typed
        std::string fine;      // typed after, to Enter
        std::string marca;     // as stored
    } casi[] = {
        {"due marche diverse dentro un carattere, UTF-8", terminaleUtf8(),
         riga("AA1", false, "Citro\xC3\xABn") + riga("AA2", false, "Citro\xC3\xA9n"), "", "Cit\t", "marca : Citro",
         "Citro\xC3\xA9n  Citro\xC3\xABn  ", "en\n", "Citroen"},
        {"una marca che il locale C non mostra", latino, riga("AA1", false, "Citro\xEBn"), "", "Citro\t",
         "marca : Citro", "Citro\xEBn  ", "en\n", "Citroen"},
        {"una cartella in Windows-1252, UTF-8", terminaleUtf8(), "", "IT\xE9" "01", "IT\t", "partita iva : IT",
         "IT01  IT\xC3\xA9" "01  ", "01\n", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", caso.file);
        if (!caso.cartella.empty()) preparaOfficina(caso.cartella, "");
        Terminale terminale(caso.opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        const bool allaPartitaIva = caso.marca.empty();
        if (!allaPartitaIva) {
            ASSERT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
            ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
            ASSERT_TRUE(terminale.rispondi("1", "marca : "));
        }
        terminale.scrivi(caso.tasti);
        ASSERT_TRUE(schermoMostra(terminale, caso.visto)) << visibile(terminale.uscita());
        // Listed at once where a value cannot be typed, at the second Tab
        // where two agree no further: a bell, and the line as it was.
        const size_t prima = terminale.uscita().size();
        terminale.scrivi("\t");
        const bool campanello = caso.nome != std::string("due marche diverse dentro un carattere, UTF-8");
        ASSERT_TRUE(terminale.aspetta((campanello ? "\a\r\n" : "\r\n") + caso.elenco, 10000, prima))
            << visibile(terminale.uscita());
        ASSERT_TRUE(terminale.aspetta("\x1b[K", 10000, prima + caso.elenco.size()));
        ASSERT_TRUE(schermoMostra(terminale, caso.visto)) << visibile(terminale.uscita());
        // The prompt's row ends with what was typed, as it was.
        EXPECT_TRUE(righeDallUltimaPulizia(terminale.uscita()).back().ends_with(caso.visto));
        if (allaPartitaIva) {
            ASSERT_TRUE(terminale.rispondi(caso.fine, "Officina aperta!!\r\n\r\n\tIT01"));
        } else {
            terminale.scrivi(caso.fine + "Punto\nbenzina\nAA3\n1200\n60\nfreni\n\n");
            ASSERT_TRUE(terminale.aspetta("Auto aggiunta!!")) << visibile(terminale.uscita());
        }
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        terminale.scrivi("e");
        atteseFinePulita(terminale.attendi());
        if (!allaPartitaIva) {
            const std::string contenuto = leggiTutto("IT01/inRiparazione.csv");
            EXPECT_EQ(colonna(contenuto.substr(contenuto.rfind("\n", contenuto.size() - 2) + 1), 0), caso.marca);
        }
        EXPECT_EQ(elencaCartella(".").size(), caso.cartella.empty() ? 1u : 2u);
    }
}

// Keys typed ahead, a menu key and lines in one burst (a paste, fast
// fingers at a busy desk): the menu takes its key, the line editor the
// rest, and the screen, the files and the answers Up recalls are those of
// the same keys typed one at a time.
TEST_F(Programma, AlTerminaleTastiInAnticipo) {
    RICHIEDE(Bisogno::terminalePosix);
    // The date offered is today's: Ctrl-U clears it.
    const std::vector<std::string> campi = {"Fiat\n", "Punto\n", "benzina\n", "AA1\n",    "1200\n",
                                            "60\n",   "freni\n", ctrlU + "12/05/11\n"};
    std::string tutti = "1";
    for (const std::string& campo : campi) tutti += campo;
    std::vector<std::string> uno = {"1"};
    uno.insert(uno.end(), campi.begin(), campi.end());
    std::vector<std::string> tastoERiga = {"1" + campi[0]};
    tastoERiga.insert(tastoERiga.end(), campi.begin() + 1, campi.end());
    struct Caso {
        const char* nome;
        std::vector<std::string> pezzi;  // each one write
    } casi[] = {{"un tasto alla volta", uno}, {"il tasto e una riga", tastoERiga}, {"tutto insieme", {tutti}}};
    std::vector<std::string> schermoAtteso;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        AlBanco banco;
        const size_t prima = banco.terminale.uscita().size();
        banco.digita(caso.pezzi);
        ASSERT_TRUE(banco.terminale.aspetta("Auto aggiunta!!", 10000, prima)) << visibile(banco.terminale.uscita());
        std::vector<std::string> schermo = righeDallUltimaPulizia(banco.terminale.uscita());
        if (schermoAtteso.empty()) schermoAtteso = schermo;
        EXPECT_EQ(schermo, schermoAtteso);
        // The burst's answers are in the history: Up at the make and at
        // the plate of the next arrival, typed ahead too.
        banco.digita({"x1" + su + "\nPunto\nbenzina\n" + su + "2\n1200\n60\nfreni\n\n"});
        ASSERT_TRUE(banco.terminale.aspetta("Auto aggiunta!!", 10000, banco.terminale.uscita().find("Auto aggiunta!!", prima) + 1))
            << visibile(banco.terminale.uscita());
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"),
                  "Fiat;Punto;benzina;1200;AA1;60;freni;12/05/11;0\n"
                  "Fiat;Punto;benzina;1200;AA12;60;freni;" + oggiComeData() + ";0\n");
    }
    ASSERT_GT(schermoAtteso.size(), 12u);
    EXPECT_EQ(std::count(schermoAtteso.begin(), schermoAtteso.end(), "        modello : Punto"), 1);
}

// A key of several bytes is one keystroke, taken whole at the menu, and the
// key typed right after it is the next one, never part of it: after an
// arrow, a function key, Alt with a letter, an accented letter, and a lone
// byte that starts a UTF-8 character but is none (a Latin-1 letter from a
// terminal set otherwise), "1" still opens an arrival, its prompt empty.
TEST_F(Programma, AlTerminaleUnTastoDiPiuByteEIlSeguente) {
    RICHIEDE(Bisogno::terminalePosix);
    const std::pair<const char*, std::string> casi[] = {
        {"una freccia", su},           {"una freccia in SS3", "\x1bOA"}, {"un tasto funzione", "\x1b[15~"},
        {"Alt e una lettera", "\x1bq"}, {"una lettera accentata", "\xC3\xA8"}, {"un byte Latin-1", "\xE8"},
    };
    AlBanco banco;
    for (const auto& [nome, tasto] : casi) {
        SCOPED_TRACE(nome);
        const size_t prima = banco.terminale.uscita().size();
        banco.digita({tasto + "1"});
        ASSERT_TRUE(banco.terminale.aspetta("marca : ", 10000, prima)) << visibile(banco.terminale.uscita());
        ASSERT_TRUE(schermoMostra(banco.terminale, "        marca :"));
        EXPECT_EQ(righeDallUltimaPulizia(banco.terminale.uscita()).back(), "        marca :");
        ASSERT_TRUE(banco.terminale.rispondi(ctrlC, "operazione annullata: niente e' stato salvato!!"));
        ASSERT_TRUE(banco.terminale.rispondi("x", "scelta : "));
    }
    EXPECT_TRUE(banco.esci());
}

// Where the operator sits at the terminal, a field asked again shows its
// prompt again, Enter on an empty line included; a plate that a car present
// has is refused as soon as it is typed, and asked again, Ctrl-C leaving;
// key 2 says that a car cannot go before its date is asked.
TEST_F(Programma, AlTerminaleSubitoRifiutatoERichiesto) {
    RICHIEDE(Bisogno::terminalePosix);
    struct Caso {
        const char* nome;
        std::vector<std::string> tasti;
        std::vector<std::string> righe;  // on the screen at the end, in order
        std::string nonVisto;
    } casi[] = {
        {"una riga vuota", {"1", "\n", "Fiat\n", ctrlC}, {"        marca :", "        marca : Fiat", "        modello :"},
         ""},
        {"una targa gia' in officina", {"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n", "BB2\n", ctrlC},
         {"        targa : AA1", "        l'auto AA1 e' gia' in officina!!Ripeti!", "        targa : BB2",
          "        cilindrata :"},
         ""},
        {"Ctrl-C alla targa richiesta", {"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n", ctrlC},
         {"        l'auto AA1 e' gia' in officina!!Ripeti!", "        targa :",
          "        operazione annullata: niente e' stato salvato!!"},
         "cilindrata"},
        {"parte, assente", {"2", "ZZ9\n"}, {"        inserisci la targa dell'auto da ritirare : ZZ9",
                                             "        L'auto non e' in officina!!"}, "inserisci la data"},
        {"parte, in riparazione", {"2", "AA1\n"}, {"        inserisci la targa dell'auto da ritirare : AA1",
                                                  "        l'auto non e' pronta"}, "inserisci la data"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", riga("AA1"));
        AlBanco banco;
        const size_t prima = banco.terminale.uscita().size();
        banco.digita(caso.tasti);
        ASSERT_TRUE(banco.terminale.aspetta("(un tasto per continuare)", 10000, prima))
            << visibile(banco.terminale.uscita());
        const std::vector<std::string> schermo = righeDallUltimaPulizia(banco.terminale.uscita());
        auto dove = schermo.begin();
        for (const std::string& attesa : caso.righe) {
            dove = std::find(dove, schermo.end(), attesa);
            ASSERT_NE(dove, schermo.end()) << attesa << "\n" << visibile(banco.terminale.uscita());
        }
        if (!caso.nonVisto.empty()) {
            EXPECT_EQ(banco.terminale.uscita().find(caso.nonVisto), std::string::npos);
        }
        banco.digita({"x"});
        ASSERT_TRUE(banco.esci());
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), riga("AA1"));
    }
}

// The same answer twice in a row is one step back in the history, not two.
TEST_F(Programma, AlTerminaleLaStessaRispostaUnaVolta) {
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", riga("XX1"));
    AlBanco banco;
    banco.digita({"3", "XX1\n", "x", "3", "YY1\n", "x", "3", "YY1\n", "x", "3", su, su, "\n"});
    ASSERT_TRUE(banco.aspetta("Auto preparata!!"));
    const std::string& visto = banco.terminale.uscita();
    ASSERT_TRUE(banco.terminale.aspetta("Auto preparata!!", 10000, visto.find("Auto preparata!!") + 1))
        << visibile(visto);
    banco.digita({"x"});
    ASSERT_TRUE(banco.esci());
}

}  // namespace

// The data files as the program leaves them and as others leave them: the
// platform's line breaks, a disk's limits, links, what is not a file, a
// spreadsheet's saves and, on Windows, a file it holds open; a workshop
// moved to the other platform with a hand-back half done.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "e2e.h"

namespace {

TEST_F(Programma, RiscritturaOltreIlLimiteDelDisco) {
    RICHIEDE(Bisogno::limiteDelFile);
    std::string molte;
    for (int i = 0; i < 80; ++i) molte += riga("T" + std::to_string(i));
    preparaOfficina("IT01", molte);
    Opzioni limitato;
    limitato.limiteFile = molte.size() - 10;
    Risultato risultato = esegui("aIT01\nx" + arrivo("NUOVA") + "e", limitato);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(80) + domandeArrivo +
                                    "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv: file troppo grande"
                                    "\n\tauto non aggiunta!!" + menu(80));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), molte);
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

TEST_F(Programma, ConsegnaOltreIlLimiteDelDisco) {
    RICHIEDE(Bisogno::limiteDelFile);
    // The delivered file is a few bytes short of the limit: half a row
    // would fit, and must not stay.
    preparaOfficina("IT01", riga("AA1", true) + riga("BB2"));
    std::string consegne = intestazione;
    while (consegne.size() < 4000) consegne += "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
    scriviTutto("IT01/riparate.csv", consegne);
    Opzioni limitato;
    limitato.limiteFile = consegne.size() + 20;
    Risultato risultato = esegui("aIT01\nx2AA1\n01/06/11\nxe", limitato);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + domandeParte +
                                    "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv: "
                                    "file troppo grande\n\tauto non consegnata!!" + menu(2));
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), consegne);
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", true) + riga("BB2"));
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

TEST_F(Programma, RigheDeiFileComeLaPiattaforma) {
    Risultato risultato = esegui("aIT01\nx1Fiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12/05/11\nxe");
    atteseFinePulita(risultato);
    auto comeScritto = [](const std::string& testo) { return programmaWindows() ? conCrLf(testo) : testo; };
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), comeScritto(riga("AA1")));
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), comeScritto(intestazione));
    // Rows written by the other platform load the same.
    scriviTutto("IT01/inRiparazione.csv", programmaWindows() ? riga("BB2") : conCrLf(riga("BB2")));
    Risultato dopo = esegui("aIT01\nxe");
    EXPECT_EQ(dopo.errori, "");
    EXPECT_EQ(dopo.uscita, menu(0) + apertura + aperta("IT01") + menu(1));
}

// The delivered file as a spreadsheet or an editor saves it: its bytes stay
// as they are, and the next row goes on a line of its own, with the line
// break the file's lines have.
TEST_F(Programma, ConsegnateSalvateDaUnFoglioDiCalcolo) {
    const std::string nuova = rigaConsegnata().substr(0, rigaConsegnata().size() - 1);
    const std::string vecchia = "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11";
    struct Caso {
        const char* nome;
        std::string prima, dopo;
    } casi[] = {
        {"ultima riga senza a capo", conCrLf(intestazione) + vecchia,
         conCrLf(intestazione) + vecchia + "\r\n" + nuova + "\r\n"},
        {"solo CR", "Marca;Modello\r" + vecchia + "\r", "Marca;Modello\r" + vecchia + "\r" + nuova + "\r"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", riga("AA1", true));
        scriviTutto("IT01/riparate.csv", caso.prima);
        Risultato risultato = esegui("aIT01\nx2AA1\n01/06/11\nxe");
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + domandeParte +
                                        "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(0));
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), caso.dopo);
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
    }
}

TEST_F(Programma, VisualizzatoreDelleConsegnate) {
    RICHIEDE(Bisogno::xdgOpen);
    std::filesystem::create_directory("bin");
    const std::string registro = cartella.percorso() + "/argomenti";
    scriviTutto("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> " + registro + "\n");
    std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
    Opzioni conVisualizzatore;
    const char* path = getenv("PATH");
    conVisualizzatore.variabili = {"PATH=" + cartella.percorso() + "/bin:" + (path ? path : "")};

    std::string attesi;
    for (std::string piva : {"IT01", "IT 01", "-x", "$(touch preso)"}) {
        SCOPED_TRACE(piva);
        Risultato risultato = esegui("a" + piva + "\nx5e", conVisualizzatore);
        atteseFinePulita(risultato);
        // The menu comes back at once, without a key pause.
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta(piva) + menu(0) + banner + menu(0));
        attesi += "1|" + cartella.percorso() + "/" + piva + "/riparate.csv|";
    }
    for (int attesa = 0; attesa < 500 && leggiDati(registro).size() < attesi.size(); ++attesa)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(leggiDati(registro), attesi);
    EXPECT_FALSE(std::filesystem::exists("preso"));

    // No viewer, or one that cannot open the file and says so at once with
    // its status: the program says so, with the file's whole path, and
    // shows the delivered cars itself; then a key.
    scriviTutto("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    scriviTutto("IT01/riparate.csv", intestazione + rigaConsegnata());
    Opzioni senza;
    senza.variabili = {"PATH=" + cartella.percorso() + "/vuota"};
    for (const Opzioni& opzioni : {senza, conVisualizzatore}) {
        Risultato risultato = esegui("aIT01\nx5xe", opzioni);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                        "\n\n\t\aimpossibile aprire " + cartella.percorso() + "/IT01/riparate.csv" +
                                        "\n\n\tAuto consegnate\n\n\n\tConsegna n.0\n\tMarca         : Fiat"
                                        "\n\tModello       : Punto\n\tAlimentazione : benzina\n\tCilindrata    : 1200"
                                        "\n\tCavalli       : 60\n\tDifetto       : freni\n\tData arrivo   : 12/05/11"
                                        "\n\tData uscita   : 01/06/11" + menu(0));
    }
}

// A FIFO, a device or a socket in place of a data file is refused at once,
// never waited on; the lock goes with the workshop that could not be
// opened, and the run goes on.
TEST_F(Programma, DatiCheNonSonoFileRifiutatiSubito) {
    RICHIEDE(Bisogno::fileSpeciali);
    const std::string nonLetto = "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv: non e' un file";
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
    } casi[] = {
        {"FIFO", [] { ASSERT_EQ(mkfifo("IT01/inRiparazione.csv", 0666), 0); }},
        {"/dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "IT01/inRiparazione.csv"); }},
        {"/dev/null", [] { std::filesystem::create_symlink("/dev/null", "IT01/inRiparazione.csv"); }},
        {"socket", [] {
             int presa = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un indirizzo{};
             indirizzo.sun_family = AF_UNIX;
             std::strcpy(indirizzo.sun_path, "IT01/inRiparazione.csv");
             ASSERT_EQ(bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo), 0);
             close(presa);
         }},
        {"cartella", [] { std::filesystem::create_directory("IT01/inRiparazione.csv"); }},
    };
    Opzioni breve;
    breve.secondi = 10;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        caso.prepara();
        Risultato risultato = esegui("aIT01\nx1xe", breve);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + nonLetto + menu(0) + rifiuto + menu(0));
        // Nothing holds the workshop: a second program gets as far.
        EXPECT_EQ(esegui("aIT01\nxe", breve).uscita, menu(0) + apertura + nonLetto + menu(0));
    }
    // A delivered file that is a FIFO: the workshop opens, the hand-back
    // cannot write it, and nothing waits.
    preparaOfficina("IT01", riga("AA1", true));
    ASSERT_EQ(mkfifo("IT01/riparate.csv", 0666), 0);
    Risultato risultato = esegui("aIT01\nx2AA1\n01/06/11\nxe", breve);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + domandeParte +
                                    "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv: "
                                    "non e' un file\n\tauto non consegnata!!" + menu(1));
    // A link to a regular file works as the file does.
    std::filesystem::remove("IT01/riparate.csv");
    scriviTutto("altrove.csv", intestazione);
    std::filesystem::create_symlink("../altrove.csv", "IT01/riparate.csv");
    EXPECT_NE(esegui("aIT01\nx2AA1\n01/06/11\nxe", breve).uscita.find("Auto consegnata!!"), std::string::npos);
    EXPECT_EQ(leggiTutto("altrove.csv"), intestazione + rigaConsegnata());
}

// A linked in-repair file, on either platform: the link stays, and the
// file it points to gets the change, in its own folder.
TEST_F(Programma, InRiparazioneCollegatoRestaUnCollegamento) {
    std::filesystem::create_directories("chiavetta");
    std::filesystem::create_directory("IT01");
    scriviTutto("chiavetta/auto.csv", riga("AA1", true));
    std::filesystem::create_symlink("../chiavetta/auto.csv", "IT01/inRiparazione.csv");
    Risultato risultato = esegui("aIT01\nx" + arrivo("BB2") + "2AA1\n01/06/11\nxe");
    atteseFinePulita(risultato);
    EXPECT_NE(risultato.uscita.find("Auto consegnata!!"), std::string::npos) << risultato.uscita;
    EXPECT_TRUE(std::filesystem::is_symlink("IT01/inRiparazione.csv"));
    EXPECT_EQ(leggiDati("chiavetta/auto.csv"), riga("BB2"));
    EXPECT_EQ(elencaCartella("chiavetta"), std::vector<std::string>{"auto.csv"});
}

TEST_F(Programma, ConsegneImpossibiliDaScrivere) {
    preparaOfficina("IT01", riga("AA1", true));
    std::filesystem::create_directory("IT01/riparate.csv");
    Risultato risultato = esegui("aIT01\nx2AA1\n01/06/11\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + domandeParte +
                                    "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file "
                                    "IT01/riparate.csv: non e' un file\n\tauto non consegnata!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", true));
}

// A spreadsheet holds a file open, shared for reading only: the change is
// refused with the cause, and once the spreadsheet lets go the same change
// simply works, once. The delivered file for a hand-back, the in-repair
// file for an arrival.
TEST_F(Programma, FileApertoInUnFoglioDiCalcolo) {
    RICHIEDE(Bisogno::fileTenutoAperto);
    const char* tieniAperto = std::getenv("OFFICINA_TIENI_APERTO");
    const std::string aperto = ": il file e' aperto in un altro programma: chiudilo e riprova";
    preparaOfficina("IT01", conCrLf(riga("AA1", true) + riga("BB2")));
    scriviTutto("IT01/riparate.csv", conCrLf(intestazione));
    Opzioni lenta;
    lenta.secondi = 120;
    Processo officina(lenta);
    officina.scrivi("aIT01\nx");
    ASSERT_TRUE(officina.aspetta("Auto in officina : 2", 60000)) << officina.uscita();
    struct Caso {
        const char* file;
        std::string ingresso, rifiuto, riuscita;
    } casi[] = {
        {"IT01\\riparate.csv", "2AA1\n01/06/11\n",
         "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv" + aperto + "\n\tauto non consegnata!!",
         "\n\n\tauto pronta\n\n\tAuto consegnata!!"},
        {"IT01\\inRiparazione.csv", arrivo("CC3").substr(0, arrivo("CC3").size() - 1),
         "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + aperto + "\n\tauto non aggiunta!!",
         "\n\n\tAuto aggiunta!!"},
    };
    // The output as the Windows program writes it: CR LF, and "\\" in paths.
    auto comeScritto = [](std::string testo) {
        std::string risultato;
        for (char c : testo) risultato += c == '\n' ? "\r\n" : c == '/' ? "\\" : std::string(1, c);
        return risultato;
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.file);
        Opzioni foglio = lenta;
        foglio.comando = "wine " + std::string(tieniAperto) + " " + caso.file;
        Processo tiene(foglio);
        ASSERT_TRUE(tiene.aspetta("aperto", 60000));
        officina.scrivi(caso.ingresso);
        ASSERT_TRUE(officina.aspetta(comeScritto(caso.rifiuto), 60000)) << officina.uscita();
        tiene.chiudiIngresso();
        EXPECT_EQ(tiene.attendi(60000).codice, 0);
        officina.scrivi("x" + caso.ingresso);
        ASSERT_TRUE(officina.aspetta(comeScritto(caso.riuscita), 60000)) << officina.uscita();
        officina.scrivi("x");
    }
    officina.scrivi("e");
    officina.chiudiIngresso();
    Risultato conclusione = officina.attendi(60000);
    EXPECT_EQ(conclusione.codice, 0);
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), conCrLf(intestazione + rigaConsegnata()));
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("BB2") + riga("CC3")));
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

// A spreadsheet holds the in-repair file through a hand-back: the row is on
// disk, so the car is delivered; leaving says that the next opening
// completes it; the operator then corrects the row's exit date in the
// delivered file, and the next opening completes the hand-back all the
// same, without undoing or doubling it.
TEST_F(Programma, ConsegnaConInRiparazioneApertoInUnFoglioDiCalcolo) {
    RICHIEDE(Bisogno::fileTenutoAperto);
    const char* tieniAperto = std::getenv("OFFICINA_TIENI_APERTO");
    preparaOfficina("IT01", conCrLf(riga("AA1", true) + riga("BB2")));
    scriviTutto("IT01/riparate.csv", conCrLf(intestazione));
    Opzioni lenta;
    lenta.secondi = 120;
    Opzioni foglio = lenta;
    foglio.comando = "wine " + std::string(tieniAperto) + " IT01\\inRiparazione.csv";
    Processo tiene(foglio);
    ASSERT_TRUE(tiene.aspetta("aperto", 60000));
    Processo officina(lenta);
    officina.scrivi("aIT01\nx2AA1\n01/06/11\nxe");
    officina.chiudiIngresso();
    Risultato conclusione = officina.attendi(60000);
    EXPECT_EQ(conclusione.codice, 0);
    EXPECT_NE(conclusione.uscita.find("\n\n\tauto pronta\n\n\tAuto consegnata!!"), std::string::npos) << conclusione.uscita;
    EXPECT_EQ(conclusione.errori,
              "\n\n\t\ala consegna in sospeso sara' completata alla prossima apertura dell'officina!!");
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), conCrLf(intestazione + rigaConsegnata()));
    scriviTutto("IT01/riparate.csv", conCrLf(intestazione + rigaConsegnata("02/06/11")));
    tiene.chiudiIngresso();
    EXPECT_EQ(tiene.attendi(60000).codice, 0);
    Risultato dopo = esegui("aIT01\nxe", lenta);
    EXPECT_EQ(dopo.codice, 0);
    EXPECT_EQ(dopo.uscita, menu(0) + apertura + aperta("IT01") + menu(1));
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("BB2")));
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), conCrLf(intestazione + rigaConsegnata("02/06/11")));
    EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
}

// A workshop moved to the other platform with a hand-back left half done
// is completed there: a record kept as done by the Windows program, whose
// in-repair file a spreadsheet held, by the Linux program; one under way,
// its row appended when the Linux program was killed, by the Windows one.
// Neither program's save is another's edit: the car leaves the in-repair
// file, which keeps its CR LF, and its row is there once.
TEST_F(Programma, ConsegnaAMetaSpostataSullAltraPiattaforma) {
    RICHIEDE(Bisogno::fileTenutoAperto);
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
    const char* tieniAperto = std::getenv("OFFICINA_TIENI_APERTO");
    Opzioni lenta;
    lenta.secondi = 120;
    Opzioni suLinux = lenta;
    suLinux.comando = programmaPosix();
    {
        SCOPED_TRACE("da Windows a Linux");
        preparaOfficina("IT01", conCrLf(riga("AA1", true) + riga("BB2")));
        scriviTutto("IT01/riparate.csv", conCrLf(intestazione));
        Opzioni foglio = lenta;
        foglio.comando = "wine " + std::string(tieniAperto) + " IT01\\inRiparazione.csv";
        Processo tiene(foglio);
        ASSERT_TRUE(tiene.aspetta("aperto", 60000));
        Risultato consegna = esegui("aIT01\nx2AA1\n01/06/11\nxe", lenta);
        EXPECT_NE(consegna.uscita.find("Auto consegnata!!"), std::string::npos) << consegna.uscita;
        tiene.chiudiIngresso();
        EXPECT_EQ(tiene.attendi(60000).codice, 0);
        ASSERT_TRUE(std::filesystem::exists("IT01/inRiparazione.csv.consegnata"));
        Risultato dopo = esegui("aIT01\nxe", suLinux);
        EXPECT_EQ(dopo.codice, 0);
        EXPECT_EQ(dopo.errori, "");
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("BB2")));
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), conCrLf(intestazione + rigaConsegnata()));
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        std::filesystem::remove_all("IT01");
    }
    {
        SCOPED_TRACE("da Linux a Windows");
        preparaOfficina("IT01", riga("AA1", true) + riga("BB2"));
        scriviTutto("IT01/riparate.csv", intestazione);
        scriviTutto("ingresso", "aIT01\nx2AA1\n01/06/11\nxe");
        // The first rename of the session is the record's, once the row is on disk.
        const std::string comando = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null "
                                    "-e inject=rename:signal=SIGKILL:when=1 " +
                                    programmaPosix() + " < ingresso > /dev/null 2>&1";
        const int stato = system(comando.c_str());
        ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 128 + SIGKILL) << stato;
        ASSERT_TRUE(std::filesystem::exists("IT01/inRiparazione.csv.consegna"));
        ASSERT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + rigaConsegnata());
        Risultato dopo = esegui("aIT01\nxe", lenta);
        EXPECT_EQ(dopo.codice, 0);
        EXPECT_EQ(dopo.errori, "");
        EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), conCrLf(riga("BB2")));
        EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + rigaConsegnata());
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
}

}  // namespace

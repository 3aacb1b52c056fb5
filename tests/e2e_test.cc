// The built program, driven through pipes and a pseudo-terminal, compared
// byte for byte with what the operator must see.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "supporto.h"
#include "processo.h"

namespace {

const std::string banner = schermoTitolo();
const std::string rifiuto = "\n\n\t\aDevi prima aprire un'officina !!";
const std::string dataErrata = "\t\aformato data non valido!!Ripeti!\n\t";
std::string menu(int auto_) { return schermoMenu(auto_); }

const std::string apertura = banner + "\n\n\tApertura officina\n\n\n\n\tInserisci la partita iva : ";
std::string aperta(const std::string& piva) { return "\n\tOfficina aperta!!\n\n\t" + piva; }

const std::string domandeArrivo = banner + "\n\n\t\tNuova auto in arrivo\n\n" +
                                  "\n\tmarca : \tmodello : \talimentazione : \ttarga : "
                                  "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): ";
const std::string domandeParte = banner + "\n\n\tinserisci la targa dell'auto da ritirare : " +
                                 "\tinserisci la data (gg/mm/aa): ";
const std::string domandaPreparata = banner + "\n\n\tinserisci la targa dell'auto preparata : ";

// Key "1" with the seven fields and the date, then the key pause.
std::string arrivo(const std::string& targa, const std::string& marca = "Fiat",
                   const std::string& data = "12/05/11") {
    return tastiArrivo(targa, marca, data) + "x";
}

std::string scheda(int numero, const std::string& targa, bool pronta, const std::string& marca = "Fiat") {
    return "\n\tAuto n." + std::to_string(numero) + "\n\tMarca         : " + marca +
           "\n\tModello       : Punto\n\tAlimentazione : benzina\n\tTarga         : " + targa +
           "\n\tCilindrata    : 1200\n\tCavalli       : 60\n\tDifetto       : freni"
           "\n\tData arrivo   : 12/05/11\n\tStato         : " + (pronta ? "pronta" : "in riparazione");
}

// A data file as the POSIX program writes it: the Windows one ends its rows
// with CR LF, which the test of that program checks on its own.
std::string leggiDati(const std::string& percorso) {
    std::string testo = leggiTutto(percorso);
    return programmaWindows() ? senzaCrLf(testo) : testo;
}

class Programma : public ::testing::Test {
protected:
    void preparaOfficina(const std::string& piva, const std::string& inRiparazione) {
        std::filesystem::create_directory(piva);
        scriviTutto(piva + "/inRiparazione.csv", inRiparazione);
    }

    CartellaProva cartella;
};

void atteseFinePulita(const Risultato& risultato) {
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.segnale, 0);
    EXPECT_EQ(risultato.codice, 0);
}

// ------------------------------------------------------------ the shell

TEST_F(Programma, AvvioEUscita) {
    Risultato risultato = esegui("e");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0));
    EXPECT_EQ(risultato.errori, "");
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(Programma, FineDellIngressoInOgniAttesa) {
    struct Caso {
        const char* dove;
        std::string ingresso;
        std::string uscita;
    } casi[] = {
        {"menu", "", menu(0)},
        {"pausa", "1", menu(0) + rifiuto},
        {"partita iva", "a", menu(0) + apertura},
        {"partita iva a meta'", "aIT0", menu(0) + apertura},
        {"pausa dopo l'apertura", "aIT01\n", menu(0) + apertura + aperta("IT01")},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        Risultato risultato = esegui(caso.ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, caso.uscita);
    }
    EXPECT_FALSE(std::filesystem::exists("IT0"));
}

TEST_F(Programma, TastiPrimaDiAprireRifiutati) {
    Risultato risultato = esegui("1x2x3x4x5xe");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 5; ++volte) atteso += menu(0) + rifiuto;
    EXPECT_EQ(risultato.uscita, atteso + menu(0));
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(Programma, AltriTastiRidisegnanoIlMenu) {
    Risultato risultato = esegui("AE06 \n\x1b\xE0" "e");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 9; ++volte) atteso += menu(0);
    EXPECT_EQ(risultato.uscita, atteso);
}

TEST_F(Programma, AperturaDiUnaNuovaOfficina) {
    Risultato risultato = esegui("aIT01\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(Programma, AperturaConAutoGiaPresentiESecondaApertura) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true));
    Risultato risultato = esegui("aIT01\r\nxaxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) +
                                    "\n\n\t\aOfficina gia' aperta" + menu(2));
}

TEST_F(Programma, PartitaIvaNonValidaSiRipete) {
    Risultato risultato = esegui("a\n.\n..\nIT/01\nIT\\01\nIT\x01\n/tmp\nIT01\nxe");
    atteseFinePulita(risultato);
    std::string ripeti;
    for (int volte = 0; volte < 7; ++volte) ripeti += "\t\apartita iva non valida!!Ripeti!\n\t";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + ripeti + aperta("IT01") + menu(0));
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
}

TEST_F(Programma, FileNonCompatibile) {
    preparaOfficina("IT01", riga("AA1") + "rotta\n");
    Risultato risultato = esegui("aIT01\nkx4xe");
    atteseFinePulita(risultato);
    std::vector<std::string> nomi = elencaCartella("IT01");
    ASSERT_EQ(nomi.size(), 4u);
    const std::string copia = "IT01/" + nomi[0];
    EXPECT_EQ(leggiDati(copia), riga("AA1") + "rotta\n");
    EXPECT_EQ(risultato.errori, "\n\t\afile non compatibile!!\n\tcopia del file salvata in : " + copia);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                    "\n\n\tAuto in officina\n\n" + menu(0));
}

TEST_F(Programma, CartellaImpossibileLasciaChiusa) {
    scriviTutto("IT01", "");
    Risultato risultato = esegui("aIT01\nx1xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura +
                                    "\n\n\t\aimpossibile creare IT01: c'e' gia' un file con questo nome" + menu(0) +
                                    rifiuto + menu(0));
}

TEST_F(Programma, SecondoProgrammaRifiutato) {
    if (programmaWindows())
        GTEST_SKIP() << "the first program is held open on a POSIX terminal; the Windows lock has a unit test";
    preparaOfficina("IT01", riga("AA1"));
    const std::string inUso = "\n\n\t\aofficina gia' in uso in un altro programma!!";
    {
        Terminale primo;
        ASSERT_TRUE(primo.aspetta("scelta : "));
        ASSERT_TRUE(primo.rispondi("a", "partita iva : "));
        ASSERT_TRUE(primo.rispondi("IT01\n", "Officina aperta!!"));

        Risultato secondo = esegui("aIT01\nxe");
        atteseFinePulita(secondo);
        EXPECT_EQ(secondo.uscita, menu(0) + apertura + inUso + menu(0));
        // Killed outright: the system lets go of the lock.
        primo.segnala(SIGKILL);
        primo.attendi();
    }
    Risultato terzo = esegui("aIT01\nxe");
    EXPECT_EQ(terzo.uscita, menu(0) + apertura + aperta("IT01") + menu(1));
}

TEST_F(Programma, RiscritturaOltreIlLimiteDelDisco) {
    if (programmaWindows()) GTEST_SKIP() << "RLIMIT_FSIZE is a POSIX limit";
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
    if (programmaWindows()) GTEST_SKIP() << "RLIMIT_FSIZE is a POSIX limit";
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

// --------------------------------------------------- movements and lists

TEST_F(Programma, ListaDelleAuto) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true, "Lancia"));
    Risultato risultato = esegui("aIT01\nx4xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + banner +
                                    "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false) +
                                    scheda(1, "BB2", true, "Lancia") + menu(2));
}

TEST_F(Programma, VisualizzatoreDelleConsegnate) {
    if (programmaWindows()) GTEST_SKIP() << "xdg-open is the POSIX viewer; the Windows one is tested by ConsoleWindows";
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
    if (programmaWindows()) GTEST_SKIP() << "FIFOs, devices and sockets in the POSIX file system";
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

// ---------------------------------------------------------- the dialogs

TEST_F(Programma, UnaGiornataInOfficina) {
    const std::string giornata = "aIT01\nx" + arrivo("AA1", "Alfa") + arrivo("BB2", "Bmw") +
                                 arrivo("CC3", "Citroen") + "4x" + "3BB2\nx" + "2AA1\n20/05/11\nx" +
                                 "3CC3\nx" + "2CC3\n21/05/11\nx" + "e";
    Risultato risultato = esegui(giornata);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.errori, "");
    EXPECT_EQ(risultato.uscita,
              menu(0) + apertura + aperta("IT01") + menu(0) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(1) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(2) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(3) +
              banner + "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false, "Alfa") +
              scheda(1, "BB2", false, "Bmw") + scheda(2, "CC3", false, "Citroen") + menu(3) +
              domandaPreparata + "\n\n\tAuto preparata!!" + menu(3) +
              domandeParte + "\n\n\tl'auto non e' pronta" + menu(3) +
              domandaPreparata + "\n\n\tAuto preparata!!" + menu(3) +
              domandeParte + "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(2));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Alfa") + riga("BB2", true, "Bmw"));
    EXPECT_EQ(leggiDati("IT01/riparate.csv"),
              intestazione + rigaConsegnata("21/05/11", "Citroen"));

    // The next morning the same cars are there.
    Risultato dopo = esegui("aIT01\nx4xe");
    EXPECT_EQ(dopo.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + banner +
                               "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false, "Alfa") +
                               scheda(1, "BB2", true, "Bmw") + menu(2));
}

TEST_F(Programma, DateAccettateERifiutate) {
    struct Caso {
        std::string righe;  // the lines typed at the date prompt
        int rifiuti;
        std::string data;   // the date stored
    } casi[] = {
        {"12/05/11\n", 0, "12/05/11"},
        {"12-05-11\n", 0, "12-05-11"},
        {"99.99.99\n", 0, "99.99.99"},
        {"1/5/2011\n12/05/11\n", 1, "12/05/11"},
        {"12/5/11\n12/05/11\n", 1, "12/05/11"},
        {"\n12/05/11\n", 1, "12/05/11"},
        {"ab/cd/ef\n12/05/11\n", 1, "12/05/11"},
        {"12/05/11 \n12/05/11\n", 1, "12/05/11"},
        {"12;05;11\n12/05/11\n", 1, "12/05/11"},
        {"\n\nx\n31/12/99\n", 3, "31/12/99"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.righe);
        CartellaProva altra;
        Risultato risultato =
            esegui("aIT01\nx1Fiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n" + caso.righe + "xe");
        atteseFinePulita(risultato);
        std::string rifiuti;
        for (int volte = 0; volte < caso.rifiuti; ++volte) rifiuti += dataErrata;
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeArrivo +
                                        rifiuti + "\n\n\tAuto aggiunta!!" + menu(1));
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Fiat", caso.data));
    }
}

TEST_F(Programma, RigheVuoteSaltateESpaziTenuti) {
    Risultato risultato =
        esegui("aIT01\nx1\n\nFiat\n\nPunto\n\r\nbenzina\n  \n\n1200\n60\n\n\xE0 destra\n12/05/11\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeArrivo +
                                    "\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "Fiat;Punto;benzina;1200;  ;60;\xE0 destra;12/05/11;0\n");
}

TEST_F(Programma, PuntoEVirgolaRifiutato) {
    Risultato risultato = esegui("aIT01\nx1Fi;at\nFiat\nPunto\nbenzina\n;\nAA1\n1200\n60\nfreni\n12/05/11\nxe");
    atteseFinePulita(risultato);
    const std::string ripeti = "\t\ail carattere ';' non e' ammesso!!Ripeti!\n\t";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                    "\n\n\t\tNuova auto in arrivo\n\n\n\tmarca : " + ripeti +
                                    "\tmodello : \talimentazione : \ttarga : " + ripeti +
                                    "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): "
                                    "\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1"));
}

// Bytes that the files and the terminal cannot carry are refused in every
// typed line, as the ";" is, and the line is asked again: in a field, in a
// date's separator, in a plate.
TEST_F(Programma, CaratteriDiControlloRifiutati) {
    const std::string controllo = "\t\ail carattere di controllo non e' ammesso!!Ripeti!\n\t";
    const std::string casi[] = {std::string(1, '\0'), "\x01", "\x1b", "\x1a", "\x1f", "\x7f", "\r"};
    for (const std::string& byte : casi) {
        SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(byte[0])));
        CartellaProva altra;
        const std::string ingresso = "aIT01\nx1Fi" + byte + "at\nFiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12" + byte +
                                     "05/11\n12/05/11\nx3AA" + byte + "1\nAA1\nx2AA1\n01" + byte +
                                     "06/11\n01/06/11\nxe";
        Risultato risultato = esegui(ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita,
                  menu(0) + apertura + aperta("IT01") + menu(0) + banner + "\n\n\t\tNuova auto in arrivo\n\n" +
                      "\n\tmarca : " + controllo +
                      "\tmodello : \talimentazione : \ttarga : \tcilindrata : \tcavalli : \tdifetto : "
                      "\tdata di arrivo (gg/mm/aa): " + controllo + "\n\n\tAuto aggiunta!!" + menu(1) +
                      domandaPreparata + controllo + "\n\n\tAuto preparata!!" + menu(1) + domandeParte + controllo +
                      "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(0));
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
        EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione + rigaConsegnata());
    }
    // Input that ends while the line is asked again ends the run.
    Risultato finito = esegui("aIT01\nx1Fi\x01" "at\n");
    atteseFinePulita(finito);
    const std::string fine = "\tmarca : " + controllo;
    EXPECT_EQ(finito.uscita.substr(finito.uscita.size() - fine.size()), fine);
    // The tab is plain text.
    Risultato tab = esegui("aIT01\nx1Fiat\tPunto\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12/05/11\nxe");
    EXPECT_NE(tab.uscita.find("Auto aggiunta!!"), std::string::npos);
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Fiat\tPunto"));
}

TEST_F(Programma, TargaGiaPresenteRifiutataDopoTuttiIValori) {
    if (programmaWindows())
        GTEST_SKIP() << "the locales are the POSIX program's; the Windows console's are tested by ConsoleWindows";
    preparaOfficina("IT01", riga("AA1"));
    for (const auto& [locale, a] : {std::pair<std::string, std::string>{"LC_ALL=C", "\xE0"},
                                    {"LC_ALL=C.UTF-8", "\xC3\xA0"}}) {
        SCOPED_TRACE(locale);
        Opzioni opzioni;
        opzioni.variabili = {locale};
        Risultato risultato = esegui("aIT01\nx" + arrivo("AA1", "Altra") + "e", opzioni);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + domandeArrivo +
                                        "\n\n\timpossibile aggiungere un'auto gi" + a +
                                        " presente in officina!!" + menu(1));
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1"));
    }
}

TEST_F(Programma, ConsegnaDiUnAutoAssenteChiedeLaData) {
    Risultato risultato = esegui("aIT01\nx2\nZZ9\nxx\n01/01/11\nx3zz9\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeParte +
                                    dataErrata + "\n\n\tL'auto non e' in officina!!" + menu(0) +
                                    domandaPreparata + "\n\n\tL'auto non e' in officina!!" + menu(0));
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(Programma, FineDellIngressoNeiDialoghi) {
    const std::string iniziale = riga("AA1", true);
    struct Caso {
        const char* dove;
        std::string ingresso;
    } casi[] = {
        {"arrivo, marca", "1"},
        {"arrivo, difetto", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\n"},
        {"arrivo, difetto a meta'", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfre"},
        {"arrivo, data", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfreni\n"},
        {"arrivo, data errata", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfreni\n1/1/1\n"},
        {"consegna, targa", "2\n\n"},
        {"consegna, data", "2AA1\n"},
        {"consegna, data a meta'", "2AA1\n01/01/1"},
        {"preparata, targa", "3"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        preparaOfficina("IT01", iniziale);
        Risultato risultato = esegui("aIT01\nx" + caso.ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), iniziale);
        EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
    }
}

// ------------------------------------------------------ on a terminal

TEST_F(Programma, SulTerminaleTastiSenzaEcoERigheConEco) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
    std::filesystem::create_directory("IT01");
    Terminale terminale;
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    EXPECT_EQ(terminale.uscita().rfind("\x1b[H\x1b[2J\r\n\tBrenvago", 0), 0u) << terminale.uscita();
    // While the key is awaited the terminal is in raw mode.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(terminale.impostazioni().c_lflag & ICANON);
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

// Input that does not block (a pipe whose writer is late, a terminal left
// so by another program) is waited on, never taken for its end.
TEST_F(Programma, IngressoCheNonBloccaSiAspetta) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX descriptor flag";
    Opzioni opzioni;
    opzioni.ingressoNonBloccante = true;
    Processo processo(opzioni);
    ASSERT_TRUE(processo.aspetta("scelta : "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    processo.scrivi("aIT01\n");
    ASSERT_TRUE(processo.aspetta("IT01"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    processo.scrivi("xe");
    processo.chiudiIngresso();
    Risultato risultato = processo.attendi(10000);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0));
}

TEST_F(Programma, SulTerminaleISegnaliRipristinanoLeImpostazioni) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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

}  // namespace

namespace {

// A field stored with escape sequences (a file written elsewhere) is shown
// on a terminal with a visible stand-in for each control byte, so that it
// cannot hide the cursor or switch the character set; through a pipe the
// same screen holds the bytes as stored.
TEST_F(Programma, SulTerminaleICaratteriDiControlloSiVedono) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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

// ------------------------------------------------ typing at a terminal

// Keys as a terminal sends them.
const std::string sinistra = "\x1b[D", destra = "\x1b[C", inizio = "\x1b[H", fine = "\x1b[F", canc = "\x1b[3~",
                  su = "\x1b[A", giu = "\x1b[B", indietro = "\x7f", ctrlA = "\x01", ctrlE = "\x05", ctrlK = "\x0b",
                  ctrlU = "\x15", ctrlW = "\x17", ctrlC = "\x03";

// Today, as the date prompts offer it.
std::string oggiComeData() {
    char data[16];
    std::time_t adesso = std::time(nullptr);
    std::strftime(data, sizeof data, "%d/%m/%y", std::localtime(&adesso));
    return data;
}

Opzioni terminaleUtf8() {
    Opzioni opzioni;
    opzioni.variabili = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm"};
    return opzioni;
}

// The program on a UTF-8 terminal with workshop IT01 open, at its menu.
class AlBanco {
public:
    explicit AlBanco(const Opzioni& opzioni = terminaleUtf8()) : terminale((std::filesystem::create_directory("IT01"), opzioni)) {
        EXPECT_TRUE(terminale.aspetta("scelta : "));
        EXPECT_TRUE(terminale.rispondi("a", "partita iva : "));
        EXPECT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
        EXPECT_TRUE(terminale.rispondi("x", "scelta : "));
    }
    // Types a piece at a time, as fingers do, each piece as one write.
    void digita(const std::vector<std::string>& tasti) {
        for (const std::string& tasto : tasti) {
            terminale.scrivi(tasto);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    bool aspetta(const std::string& testo) { return terminale.aspetta(testo); }
    // Leaves from the menu; false when the run did not end well.
    bool esci() {
        terminale.scrivi("e");
        Risultato risultato = terminale.attendi();
        return !risultato.scaduto && risultato.codice == 0 && terminale.comeAllInizio();
    }
    Terminale terminale;
};

// An arrival from the make prompt on, `modello` typed as keys; the date as
// offered.
std::vector<std::string> arrivoConModello(const std::vector<std::string>& modello, const std::string& targa = "AA1") {
    std::vector<std::string> tasti = {"1", "Fiat\n"};
    tasti.insert(tasti.end(), modello.begin(), modello.end());
    for (const std::string& campo : std::vector<std::string>{"\n", "benzina\n", targa + "\n", "1200\n", "60\n", "freni\n", "\n"})
        tasti.push_back(campo);
    return tasti;
}

std::string colonna(const std::string& riga, int quale) {
    size_t da = 0;
    for (int i = 0; i < quale; ++i) da = riga.find(';', da) + 1;
    return riga.substr(da, riga.find(';', da) - da);
}

// Fixing a typo the usual way: every editing key of a good console, on
// the model's line, then the model as stored.
TEST_F(Programma, AlTerminaleOgniTastoDiModifica) {
    if (programmaWindows()) GTEST_SKIP() << "line editing on Linux; the Windows console has its own";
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

// A key typed as soon as the offered date shows edits it, on a machine slow
// to hand the terminal to the line editor as on a fast one.
TEST_F(Programma, AlTerminaleTastiAppenaCompareLaData) {
    if (programmaWindows()) GTEST_SKIP() << "line editing on Linux; the Windows console has its own";
    Opzioni lenta = terminaleUtf8();
    lenta.variabili.push_back(std::string("LD_PRELOAD=") + OFFICINA_PAUSA_TERMINALE);
    lenta.variabili.push_back("OFFICINA_PAUSE_FATTE=" + (std::filesystem::current_path() / "pause").string());
    // The pause is loaded ahead of the sanitizers' runtime.
    lenta.variabili.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    AlBanco banco(lenta);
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
    EXPECT_EQ(std::count(pause.begin(), pause.end(), '\n'), 9);
}

// Up and Down go through the answers given at prompts of the same kind in
// this run, and only those.
TEST_F(Programma, AlTerminaleSuEGiuPerOgniDomanda) {
    if (programmaWindows()) GTEST_SKIP() << "line editing on Linux; the Windows console has its own";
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
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_NE(banco.terminale.uscita().find('\a', prima), std::string::npos);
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
// and after Enter the answer is the one typed. A tab that comes past the
// line editor (a whole line typed during a key wait) is refused.
TEST_F(Programma, AlTerminaleTabSenzaNienteDaCompletare) {
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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
        {"parte, nessuna auto pronta", riga("AA1"), {"2", "A\tA1\n", "\t\n"}, "l'auto non e' pronta", 2,
         riga("AA1"), ""},
        {"preparata, la targa completata", riga("AA1"), {"3", "AA1\t\n"}, "Auto preparata!!", 0, riga("AA1", true),
         ""},
        {"preparata, nessuna in riparazione", riga("AA1", true), {"3", "A\tA1\n"}, "Auto preparata!!", 1,
         riga("AA1", true), ""},
        // The refusal rings the bell once.
        {"una riga intera arrivata durante il tasto", "", {"1K\tia\n", "Kia\n", "Rio\n", "gpl\n", "KI123\n",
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
        const bool rifiutata = visto.find("il carattere di tabulazione non e' ammesso!!Ripeti!") != std::string::npos;
        EXPECT_EQ(rifiutata, caso.tasti[0].size() > 1) << visto;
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
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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

std::string autoConDifettiLunghi(int quante);
std::string visibile(const std::string& testo);

// Ctrl-C at every wait for one key but the menu's is never fatal: at the
// pause after an action, at the end of keys 4 and 5, and at the lists'
// paging line it goes back to the menu, with the files as they were; at
// the question of a new workshop it leaves the opening, as a dialog.
TEST_F(Programma, AlTerminaleCtrlCInOgniAttesaDiUnTasto) {
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
    std::string cinqueConsegne = intestazione;
    for (int i = 0; i < 5; ++i) cinqueConsegne += rigaConsegnata("0" + std::to_string(i + 1) + "/06/11");
    struct Caso {
        const char* nome;
        std::string riparazione, riparate;
        std::vector<std::string> tasti;
        std::string attesa;  // on the screen when the key is awaited
    } casi[] = {
        {"la pausa dopo un'azione", riga("AA1"), intestazione, {"3", "ZZ\n"}, "L'auto non e' in officina!!"},
        {"la riga delle pagine del tasto 4", autoConDifettiLunghi(3), intestazione, {"4"}, "altre 2 auto"},
        {"la fine del tasto 4", riga("AA1"), intestazione, {"4"}, "Stato         : in riparazione"},
        {"la riga delle pagine del tasto 5", "", cinqueConsegne, {"5"}, "altre 4 consegne"},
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
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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

// At 60, 80 and 120 columns every line the program writes fits the window,
// broken at spaces (the question of a new workshop, the banner, Tab's list),
// and the paging line is cut to one row, as less cuts its own.
TEST_F(Programma, AlTerminaleOgniRigaNellaLarghezza) {
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
    preparaOfficina("IT01", autoConDifettiLunghi(22));
    // Workshops enough for Tab's list to take more than a line.
    for (int numero = 10; numero < 22; ++numero) preparaOfficina("ZZ00000000" + std::to_string(numero), "");
    const std::string domanda =
        "non c'e' un'officina con la partita iva IT0: crearla? (s per crearla, un altro tasto per riscriverla)";
    const std::string pagine = "\t-- altre 21 auto: un tasto per continuare, q per smettere --";
    for (unsigned short colonne : {60, 80, 120}) {
        SCOPED_TRACE(std::to_string(colonne) + " colonne");
        Opzioni opzioni = terminaleUtf8();
        opzioni.colonne = colonne;
        Terminale terminale(opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        ASSERT_TRUE(terminale.rispondi("ZZ\t", "00000000"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(terminale.rispondi("\t", "ZZ0000000021"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(terminale.rispondi(ctrlU + "IT0\n", "riscriverla) "));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(terminale.rispondi("n", "partita iva : "));
        ASSERT_TRUE(terminale.rispondi("IT01\n", "\tIT01"));
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        ASSERT_TRUE(terminale.rispondi("4", "-- altre 21 auto:"));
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
        const std::string inizioDellaDomanda = "        -- altre 21 auto:";
        auto trovata = std::find_if(righe.begin(), righe.end(),
                                    [&](const std::string& riga) { return riga.rfind(inizioDellaDomanda, 0) == 0; });
        ASSERT_NE(trovata, righe.end()) << tutte;
        const std::string intera = righeDelloSchermo(pagine)[0];
        EXPECT_EQ(*trovata, intera.substr(0, std::min<size_t>(intera.size(), colonne - 1u)));
    }
    // The last car left: "altra 1 auto".
    CartellaProva altra;
    preparaOfficina("IT01", autoConDifettiLunghi(2));
    AlBanco banco;
    banco.digita({"4"});
    ASSERT_TRUE(banco.aspetta("\t-- altra 1 auto: un tasto per continuare, q per smettere --"));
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
    if (programmaWindows()) GTEST_SKIP() << "xdg-open and ENAMETOOLONG; the Windows shell's words are tested by ConsoleWindows";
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

// Both date prompts offer today's date, already typed: Enter takes it, and
// it can be edited like any line.
TEST_F(Programma, AlTerminaleLaDataDiOggiProposta) {
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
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
    if (programmaWindows()) GTEST_SKIP() << "the Windows console is tested by ConsoleWindows";
    // The file also holds a Windows-1252 byte: one all in UTF-8 would stay
    // so, and take what is typed in UTF-8.
    preparaOfficina("IT01", riga("VECCHIA", false, "Citro\xC3\xABn", "12/05/11", "\xE0 destra"));
    Opzioni alta = terminaleUtf8();
    alta.righe = 40;
    AlBanco banco(alta);
    banco.digita({"1", "Fiat\n", "Punto\n", "benzina\n", "AA1\n", "1200\n", "60\n", "pi\xC3\xB9 \xE6\x97\xA5\n"});
    ASSERT_TRUE(banco.aspetta("un carattere non si puo' salvare nei file!!Ripeti!"));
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

// ------------------------------------------------ reading at a terminal

// Cars whose fault is long enough to wrap.
std::string autoConDifettiLunghi(int quante) {
    std::string file;
    for (int i = 0; i < quante; ++i)
        file += "Fiat;Punto;benzina;1200;AA" + std::to_string(i) +
                ";60;la spia della batteria si accende quando il motore e' freddo e poi si spegne dopo qualche "
                "minuto di marcia;12/05/11;0\n";
    return file;
}

// The list screen on a terminal pages as more does: each screenful holds
// whole cars, from car 0, a line says how many remain and what the keys do,
// and is cleared before the next; "q" stops, back to the menu at once.
// The window's size is read again at each list. Long values wrap at a
// space, under their column.
TEST_F(Programma, AlTerminaleLaListaAPagine) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
    preparaOfficina("IT01", autoConDifettiLunghi(22));
    const std::string domanda = " auto: un tasto per continuare, q per smettere --";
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
        EXPECT_LT(schermo.rfind("Stato         : in riparazione"), schermo.find(prima));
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
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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
    ASSERT_TRUE(banco.aspetta("altre 4 consegne: un tasto per continuare, q per smettere --"));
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
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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

// ------------------------------------------- the Windows console, under Wine

// On a pseudo-terminal Wine gives officina.exe a real console, which draws
// with cursor moves: its text is compared without escapes and blanks.

// The last of the raw output, with control bytes spelled out, for a failure.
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

class ConsoleWindows : public Programma {
protected:
    void SetUp() override {
        if (!programmaWindows()) GTEST_SKIP() << "the Windows program's console, run under Wine";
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
        {"2", "ritirare : "},
        {"KI\t123\r", "KI123 inserisci la data (gg/mm/aa): "},
        {"\t\r", "l'auto non e' pronta"},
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
        {"4", "-- altre 5 auto"},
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

// In a console window 60 columns wide the question of a new workshop is
// broken at spaces, and the paging line is cut to one row: its end never
// shows, as a second row would.
TEST_F(ConsoleWindows, RigheNellaLarghezzaDellaFinestra) {
    std::string righe;
    for (int numero = 0; numero < 6; ++numero) righe += riga("AB" + std::to_string(numero), false);
    preparaOfficina("IT01", conCrLf(righe));
    Opzioni opzioni;
    opzioni.secondi = 120;
    opzioni.colonne = 60;
    Terminale terminale(opzioni);
    ASSERT_TRUE(consoleWindowsPronta(terminale)) << visibile(terminale.uscita());
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        {"IT0\r", "un altro tasto per riscriverla)"},
        {"n", "Inserisci la partita iva : "},
        {"IT01\r", "Officina aperta!! IT01"},
        {"x", "scelta : "},
        {"4", "-- altre 5 auto: un tasto per continuare, q per sm"},
        {"q", "scelta : "},
    };
    for (const auto& [tasti, atteso] : passi) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminale.scrivi(tasti);
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    EXPECT_EQ(senzaSpazi(terminale.uscita()).find("smettere"), std::string::npos) << visibile(terminale.uscita());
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
    const std::string pausa = " auto: un tasto per continuare, q per smettere --";
    const std::pair<std::string, std::string> passi[] = {
        {"a", "Inserisci la partita iva : "},
        {"IT01\r", "Officina aperta!! IT01"},
        {"x", "scelta : "},
        {"4", "Auto n.0 Marca : Fiat"},
        {"", "Targa : AB0"},
        {"", "Stato : in riparazione -- altre 5" + pausa},
        {" ", "Auto n.1"},
        {"", "Stato : in riparazione Auto n.2"},
        {"", "Targa : AB2"},
        {"", "Stato : in riparazione -- altre 3" + pausa},
        // q stops: no car 3 follows (checked below), and the menu is back.
        {"q", "Auto in officina : 6"},
    };
    for (const auto& [tasti, atteso] : passi) {
        if (!tasti.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            terminale.scrivi(tasti);
        }
        ASSERT_TRUE(terminale.aspettaSenzaSpazi(atteso)) << atteso << "\n" << visibile(terminale.uscita());
    }
    const std::string visto = senzaSpazi(terminale.uscita());
    EXPECT_EQ(visto.find(senzaSpazi("Auto n.3")), std::string::npos) << visibile(terminale.uscita());
    terminale.scrivi("e");
    Risultato risultato = terminale.attendi(30000);
    EXPECT_FALSE(risultato.scaduto);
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
        {"Citt\xC3\xA0\r", "Citt\xC3\xA0 modello : "},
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

// A spreadsheet holds a file open, shared for reading only: the change is
// refused with the cause, and once the spreadsheet lets go the same change
// simply works, once. The delivered file for a hand-back, the in-repair
// file for an arrival.
TEST_F(Programma, FileApertoInUnFoglioDiCalcolo) {
    if (!programmaWindows()) GTEST_SKIP() << "Windows keeps others from writing a file held open; POSIX does not";
    const char* tieniAperto = std::getenv("OFFICINA_TIENI_APERTO");
    if (tieniAperto == nullptr) GTEST_SKIP() << "OFFICINA_TIENI_APERTO names the program that holds a file open";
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
    if (!programmaWindows()) GTEST_SKIP() << "Windows keeps others from writing a file held open; POSIX does not";
    const char* tieniAperto = std::getenv("OFFICINA_TIENI_APERTO");
    if (tieniAperto == nullptr) GTEST_SKIP() << "OFFICINA_TIENI_APERTO names the program that holds a file open";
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

// Key 5 hands the delivered file to the shell's "open" verb: a stand-in
// registered for .csv in this Wine prefix records what it was given.
TEST_F(ConsoleWindows, Tasto5ApreLeConsegnateConLaShell) {
    const char* finto = std::getenv("OFFICINA_APRI_FINTO");
    if (finto == nullptr || *finto == '\0') GTEST_SKIP() << "OFFICINA_APRI_FINTO names no stand-in program";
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

namespace {

// Every byte that reaches the terminal from a file, a folder name, the
// working directory or a Tab list is shown with its controls visible, C1
// included: in a locale of single bytes, where 0x9B and 0x9D are the 8-bit
// CSI and OSC, and on a UTF-8 terminal, where U+009B is.
TEST_F(Programma, AlTerminaleNessunControlloDaFileOCartelle) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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
    // one folder left, the name completed and opened.
    std::filesystem::remove_all("IT\x9b" "01");
    std::filesystem::remove_all("IT\x9d" "02");
    preparaOfficina("IT\xC2\x9B" "03", "");
    Opzioni utf8 = terminaleUtf8();
    for (bool elenca : {true, false}) {
        SCOPED_TRACE(elenca ? "elenco" : "completata");
        if (!elenca) std::filesystem::remove_all("IT01");
        Terminale terminale(utf8);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        ASSERT_TRUE(terminale.rispondi("a", "partita iva : "));
        const size_t prima = terminale.uscita().size();
        if (elenca) {
            terminale.scrivi("IT\t");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_TRUE(terminale.rispondi("\t", "IT01  IT\xEF\xBF\xBD" "03  ")) << visibile(terminale.uscita());
            ASSERT_TRUE(terminale.rispondi("01\n", "Officina aperta!!"));
        } else {
            ASSERT_TRUE(terminale.rispondi("IT\t\n", "Officina aperta!!\r\n\r\n\tIT\xEF\xBF\xBD" "03"))
                << visibile(terminale.uscita());
        }
        ASSERT_TRUE(terminale.rispondi("x", "scelta : "));
        terminale.scrivi("e");
        atteseFinePulita(terminale.attendi());
        const std::string dopo = terminale.uscita().substr(prima);
        // What the line editor echoes of the typed line is its own.
        const size_t aperta = dopo.find("Officina aperta!!");
        EXPECT_EQ(dopo.find("\xC2\x9B", elenca ? 0 : aperta), std::string::npos) << visibile(dopo);
    }
}

}  // namespace

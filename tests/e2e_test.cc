// The built program, driven through pipes and a pseudo-terminal, compared
// byte for byte with what the operator must see.

#include <cstring>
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

class E2eTest : public ::testing::Test {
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

TEST_F(E2eTest, AvvioEUscita) {
    Risultato risultato = esegui("e");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0));
    EXPECT_EQ(risultato.errori, "");
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(E2eTest, FineDellIngressoInOgniAttesa) {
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

TEST_F(E2eTest, TastiPrimaDiAprireRifiutati) {
    Risultato risultato = esegui("1x2x3x4x5xe");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 5; ++volte) atteso += menu(0) + rifiuto;
    EXPECT_EQ(risultato.uscita, atteso + menu(0));
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(E2eTest, AltriTastiRidisegnanoIlMenu) {
    Risultato risultato = esegui("AE06 \n\x1b\xE0" "e");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 9; ++volte) atteso += menu(0);
    EXPECT_EQ(risultato.uscita, atteso);
}

TEST_F(E2eTest, AperturaDiUnaNuovaOfficina) {
    Risultato risultato = esegui("aIT01\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(E2eTest, AperturaConAutoGiaPresentiESecondaApertura) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true));
    Risultato risultato = esegui("aIT01\r\nxaxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) +
                                    "\n\n\t\aOfficina gia' aperta" + menu(2));
}

TEST_F(E2eTest, PartitaIvaNonValidaSiRipete) {
    Risultato risultato = esegui("a\n.\n..\nIT/01\nIT\\01\nIT\x01\n/tmp\nIT01\nxe");
    atteseFinePulita(risultato);
    std::string ripeti;
    for (int volte = 0; volte < 7; ++volte) ripeti += "\t\apartita iva non valida!!Ripeti!\n\t";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + ripeti + aperta("IT01") + menu(0));
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
}

TEST_F(E2eTest, FileNonCompatibile) {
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

TEST_F(E2eTest, CartellaImpossibileLasciaChiusa) {
    scriviTutto("IT01", "");
    Risultato risultato = esegui("aIT01\nx1xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura +
                                    "\n\n\t\aimpossibile creare IT01: c'e' gia' un file con questo nome" + menu(0) +
                                    rifiuto + menu(0));
}

TEST_F(E2eTest, SecondoProgrammaRifiutato) {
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

TEST_F(E2eTest, RiscritturaOltreIlLimiteDelDisco) {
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

TEST_F(E2eTest, ConsegnaOltreIlLimiteDelDisco) {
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

TEST_F(E2eTest, RigheDeiFileComeLaPiattaforma) {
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
// as they are, and the next row goes on a line of its own.
TEST_F(E2eTest, ConsegnateSalvateDaUnFoglioDiCalcolo) {
    const std::string aCapo = programmaWindows() ? "\r\n" : "\n";
    const std::string nuova = programmaWindows() ? conCrLf(rigaConsegnata()) : rigaConsegnata();
    const std::string vecchia = "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11";
    struct Caso {
        const char* nome;
        std::string prima, dopo;
    } casi[] = {
        {"ultima riga senza a capo", conCrLf(intestazione) + vecchia, conCrLf(intestazione) + vecchia + aCapo + nuova},
        {"solo CR", "Marca;Modello\r" + vecchia + "\r", "Marca;Modello\r" + vecchia + "\r" + nuova},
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

TEST_F(E2eTest, ListaDelleAuto) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true, "Lancia"));
    Risultato risultato = esegui("aIT01\nx4xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + banner +
                                    "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false) +
                                    scheda(1, "BB2", true, "Lancia") + menu(2));
}

TEST_F(E2eTest, VisualizzatoreDelleConsegnate) {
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

    Opzioni senza;
    senza.variabili = {"PATH=" + cartella.percorso() + "/vuota"};
    Risultato risultato = esegui("aIT01\nx5xe", senza);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                    "\n\n\t\aimpossibile aprire IT01/riparate.csv" + menu(0));
}

// A FIFO, a device or a socket in place of a data file is refused at once,
// never waited on; the lock goes with the workshop that could not be
// opened, and the run goes on.
TEST_F(E2eTest, DatiCheNonSonoFileRifiutatiSubito) {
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

TEST_F(E2eTest, ConsegneImpossibiliDaScrivere) {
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

TEST_F(E2eTest, UnaGiornataInOfficina) {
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

TEST_F(E2eTest, DateAccettateERifiutate) {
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

TEST_F(E2eTest, RigheVuoteSaltateESpaziTenuti) {
    Risultato risultato =
        esegui("aIT01\nx1\n\nFiat\n\nPunto\n\r\nbenzina\n  \n\n1200\n60\n\n\xE0 destra\n12/05/11\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeArrivo +
                                    "\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "Fiat;Punto;benzina;1200;  ;60;\xE0 destra;12/05/11;0\n");
}

TEST_F(E2eTest, PuntoEVirgolaRifiutato) {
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
TEST_F(E2eTest, CaratteriDiControlloRifiutati) {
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

TEST_F(E2eTest, TargaGiaPresenteRifiutataDopoTuttiIValori) {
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

TEST_F(E2eTest, ConsegnaDiUnAutoAssenteChiedeLaData) {
    Risultato risultato = esegui("aIT01\nx2\nZZ9\nxx\n01/01/11\nx3zz9\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeParte +
                                    dataErrata + "\n\n\tL'auto non e' in officina!!" + menu(0) +
                                    domandaPreparata + "\n\n\tL'auto non e' in officina!!" + menu(0));
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(E2eTest, FineDellIngressoNeiDialoghi) {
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

TEST_F(E2eTest, SulTerminaleTastiSenzaEcoERigheConEco) {
    if (programmaWindows()) GTEST_SKIP() << "a POSIX terminal; the Windows console is tested by ConsoleWindows";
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
    EXPECT_TRUE(terminale.impostazioni().c_lflag & ICANON);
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
TEST_F(E2eTest, IngressoCheNonBloccaSiAspetta) {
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

TEST_F(E2eTest, SulTerminaleISegnaliRipristinanoLeImpostazioni) {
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
TEST_F(E2eTest, SulTerminaleICaratteriDiControlloSiVedono) {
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

class ConsoleWindows : public E2eTest {
protected:
    void SetUp() override {
        if (!programmaWindows()) GTEST_SKIP() << "the Windows program's console, run under Wine";
    }
};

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
        {"60\r", "60"}, {"freni\r", "freni"}, {"12/05/11\r", "12/05/11"},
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
TEST_F(E2eTest, FileApertoInUnFoglioDiCalcolo) {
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
    Risultato fine = officina.attendi(60000);
    EXPECT_EQ(fine.codice, 0);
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
TEST_F(E2eTest, ConsegnaConInRiparazioneApertoInUnFoglioDiCalcolo) {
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
    Risultato fine = officina.attendi(60000);
    EXPECT_EQ(fine.codice, 0);
    EXPECT_NE(fine.uscita.find("\n\n\tauto pronta\n\n\tAuto consegnata!!"), std::string::npos) << fine.uscita;
    EXPECT_EQ(fine.errori,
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

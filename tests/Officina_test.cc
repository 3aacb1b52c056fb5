#include "Officina.h"

#include <filesystem>
#include <random>
#include <gtest/gtest.h>

#include "consegna.h"
#include "supporto.h"

namespace {

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";

// One case of a table: a directory of its own holding workshop IT01 with this
// in-repair file, and a register not yet opened.
struct OfficinaDaAprire {
    explicit OfficinaDaAprire(const std::string& inRiparazione, const std::string& tasti = "") {
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, inRiparazione);
        ambiente.ingresso = tasti;
    }
    CartellaProva cartella;
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

class OfficinaTest : public ::testing::Test {
protected:
    // Opens workshop IT01 with this in-repair file already stored.
    void apriCon(const std::string& contenuto) {
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, contenuto);
        ASSERT_TRUE(officina.crea("IT01"));
        ambiente.prendiUscita();
    }

    std::string stato() const { return officina.stato(); }

    CartellaProva cartella;
    AmbienteProva ambiente;
    RegistroProva officina{ambiente};
};

// ---------------------------------------------------------------- opening

TEST_F(OfficinaTest, NuovaOfficinaCreaCartellaEFile) {
    EXPECT_TRUE(officina.crea("IT01"));
    EXPECT_EQ(ambiente.uscita, "");
    EXPECT_EQ(ambiente.errori, "");
    EXPECT_EQ(officina.getPiva(), "IT01");
    EXPECT_EQ(officina.numeroAuto(), 0);
    EXPECT_EQ(leggiTutto(riparazione), "");
    EXPECT_EQ(leggiTutto(riparate), intestazione);
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

TEST_F(OfficinaTest, OfficinaEsistenteLasciaRiparateECaricaInOrdine) {
    std::filesystem::create_directory("IT01");
    const std::string consegnate = intestazione + "vecchia;riga\r\nsenza fine";
    scriviTutto(riparate, consegnate);
    apriCon(riga("CC3") + riga("AA1", true) + riga("BB2"));
    EXPECT_EQ(leggiTutto(riparate), consegnate);
    EXPECT_EQ(stato(), "CC3:0 AA1:1 BB2:0 ");
}

TEST_F(OfficinaTest, ColonneVannoAiCampiGiusti) {
    apriCon("Alfa;147;gpl;1900;ZZ999ZZ;150;cinghia;01/02/03;0\n");
    ASSERT_EQ(officina.numeroAuto(), 1);
    const Auto& car = officina.elenco[0];
    EXPECT_EQ(car.getMarca(), "Alfa");
    EXPECT_EQ(car.getModello(), "147");
    EXPECT_EQ(car.getAlimentazione(), "gpl");
    EXPECT_EQ(car.getCilindrata(), "1900");
    EXPECT_EQ(car.getTarga(), "ZZ999ZZ");
    EXPECT_EQ(car.getCavalli(), "150");
    EXPECT_EQ(car.getDifetto(), "cinghia");
    EXPECT_EQ(car.getDataArrivo(), "01/02/03");
    EXPECT_FALSE(car.getStato());
}

TEST_F(OfficinaTest, RigheCheSiCaricano) {
    struct Caso {
        const char* nome;
        std::string file;
        std::string atteso;  // as stato() gives it
    } casi[] = {
        {"stato 1", "a;b;c;d;T1;f;g;h;1\n", "T1:1 "},
        {"stato vuoto", "a;b;c;d;T1;f;g;h;\n", "T1:1 "},
        {"stato con altri ;", "a;b;c;d;T1;f;g;h;0;0\n", "T1:1 "},
        {"stato 0", "a;b;c;d;T1;f;g;h;0\n", "T1:0 "},
        {"stato 0 con spazio", "a;b;c;d;T1;f;g;h;0 \n", "T1:1 "},
        {"CR LF", "a;b;c;d;T1;f;g;h;0\r\na;b;c;d;T2;f;g;h;1\r\n", "T1:0 T2:1 "},
        {"ultima riga senza a capo", "a;b;c;d;T1;f;g;h;1\na;b;c;d;T2;f;g;h;0", "T1:1 T2:0 "},
        {"ultima riga senza a capo con CR", "a;b;c;d;T1;f;g;h;0\r", "T1:0 "},
        {"targhe ripetute", "a;b;c;d;T1;f;g;h;0\nz;y;x;w;T1;v;u;t;1\n", "T1:0 T1:1 "},
        {"file vuoto", "", ""},
        {"campi vuoti", ";;;;;;;;0\n", ":0 "},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file);
        EXPECT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.registro.stato(), caso.atteso);
        EXPECT_EQ(banco.ambiente.errori, "");
        // The same from files in memory, read a few bytes at a time, so that
        // every row is split between pieces.
        FileMemoria memoria;
        memoria.file[riparazione] = caso.file;
        AmbienteProva inMemoria(memoria);
        RegistroProva registro(inMemoria);
        EXPECT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(registro.stato(), caso.atteso);
        EXPECT_EQ(inMemoria.errori, "");
    }
}

TEST_F(OfficinaTest, FileGrandeLettoAPezzi) {
    // Far larger than one piece read, so that rows straddle the pieces.
    std::string contenuto;
    for (int i = 0; i < 20000; ++i) contenuto += riga("T" + std::to_string(i), i % 3 == 0);
    contenuto += "a;b;c;d;ULTIMA;f;g;h;0";
    apriCon(contenuto);
    ASSERT_EQ(officina.numeroAuto(), 20001);
    EXPECT_EQ(officina.elenco[12345].getTarga(), "T12345");
    EXPECT_TRUE(officina.elenco[12345].getStato());
    EXPECT_EQ(officina.elenco[20000].getTarga(), "ULTIMA");
    EXPECT_TRUE(officina.salvaInRiparazione());
    EXPECT_EQ(leggiTutto(riparazione), contenuto + "\n");
}

TEST_F(OfficinaTest, ByteOltre127RestanoDati) {
    apriCon("Citro\xEBn;C3;elettrica;0;\xE0\xE8;80;perdita d'olio \xE0 destra;31/12/99;0\n");
    ASSERT_EQ(officina.numeroAuto(), 1);
    EXPECT_EQ(officina.elenco[0].getMarca(), "Citro\xEBn");
    EXPECT_EQ(officina.elenco[0].getTarga(), "\xE0\xE8");
    EXPECT_EQ(officina.elenco[0].getDifetto(), "perdita d'olio \xE0 destra");
}

TEST_F(OfficinaTest, RiscritturaRiproduceIlFile) {
    const std::string contenuto = riga("AA1") + "Lancia;Y;benzina;1100;BB2;;\xE0;01/01/01;1\n" +
                                  ";;;;;;;;0\n";
    apriCon(contenuto);
    EXPECT_TRUE(officina.salvaInRiparazione());
    EXPECT_EQ(leggiTutto(riparazione), contenuto);
    // CR LF and a missing last line break are written back in the standard form.
    OfficinaDaAprire crlf("a;b;c;d;T1;f;g;h;0\r\na;b;c;d;T2;f;g;h;1");
    ASSERT_TRUE(crlf.registro.crea("IT01"));
    EXPECT_TRUE(crlf.registro.salvaInRiparazione());
    EXPECT_EQ(leggiTutto(riparazione), "a;b;c;d;T1;f;g;h;0\na;b;c;d;T2;f;g;h;1\n");
}

TEST_F(OfficinaTest, FileNonCompatibile) {
    struct Caso {
        const char* nome;
        std::string file;
    } casi[] = {
        {"riga vuota in mezzo", riga("AA1") + "\n" + riga("BB2")},
        {"riga vuota in fondo", riga("AA1") + riga("BB2") + "\n"},
        {"sette ; nella prima riga", "a;b;c;d;T1;f;g;h\n" + riga("BB2")},
        {"sette ; nell'ultima riga", riga("AA1") + "a;b;c;d;T1;f;g;h\n"},
        {"testo qualunque", "ciao\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file, "xy");
        const auto aperti = elencaCartella("/proc/self/fd").size();
        EXPECT_TRUE(banco.registro.crea("IT01"));  // still opens, with an empty list
        // The reading that stopped at the bad row let go of the file: only the lock is held.
        EXPECT_EQ(elencaCartella("/proc/self/fd").size(), aperti + 1);
        EXPECT_EQ(banco.registro.numeroAuto(), 0);
        EXPECT_EQ(banco.ambiente.uscita, "");
        // The copy beside the file holds the exact bytes.
        std::vector<std::string> nomi = elencaCartella("IT01");
        ASSERT_EQ(nomi.size(), 4u);
        std::string copia = "IT01/" + nomi[0];
        EXPECT_EQ(nomi[0].rfind("inRiparazione-", 0), 0u) << nomi[0];
        EXPECT_EQ(leggiTutto(copia), caso.file);
        EXPECT_EQ(banco.ambiente.errori,
                  "\n\t\afile non compatibile!!\n\tcopia del file salvata in : " + copia);
        // One key was awaited, and the original stays until the next change.
        EXPECT_EQ(banco.ambiente.leggiTasto(), 'y');
        EXPECT_EQ(leggiTutto(riparazione), caso.file);
    }
}

TEST_F(OfficinaTest, CopieSuccessiveNonSiSovrascrivono) {
    std::filesystem::create_directory("IT01");
    for (int volta = 0; volta < 3; ++volta) {
        AmbienteProva ambienteVolta;
        RegistroProva registro(ambienteVolta);
        scriviTutto(riparazione, "rotta " + std::to_string(volta) + "\n");
        ASSERT_TRUE(registro.crea("IT01"));
    }
    std::vector<std::string> copie;
    for (const auto& nome : elencaCartella("IT01"))
        if (nome.rfind("inRiparazione-", 0) == 0) copie.push_back(leggiTutto("IT01/" + nome));
    std::sort(copie.begin(), copie.end());
    EXPECT_EQ(copie, (std::vector<std::string>{"rotta 0\n", "rotta 1\n", "rotta 2\n"}));
}

TEST_F(OfficinaTest, CopiaImpossibileLasciaChiusa) {
    std::filesystem::create_directory("IT01");
    scriviTutto(riparazione, "rotta\n");
    ambiente.guasto = [](const std::string& chiamata, const std::string& percorso) {
        return chiamata == "creaFile" && percorso.find("inRiparazione-") != std::string::npos
                   ? guastoDelDisco
                   : Esito(Esito::Ok);
    };
    EXPECT_FALSE(officina.crea("IT01"));
    EXPECT_EQ(ambiente.uscita.rfind("\n\n\t\aimpossibile creare IT01/inRiparazione-", 0), 0u)
        << ambiente.uscita;
    EXPECT_EQ(ambiente.errori, "\n\t\afile non compatibile!!");
    EXPECT_EQ(officina.getPiva(), "");
    EXPECT_EQ(leggiTutto(riparazione), "rotta\n");
}

TEST_F(OfficinaTest, CreazioniImpossibiliLascianoChiusa) {
    struct Caso {
        const char* chiamata;
        const char* percorso;
        std::string messaggio;
    } casi[] = {
        {"creaCartella", "IT01", "\n\n\t\aimpossibile creare IT01" + perGuastoDelDisco},
        {"bloccaFile", "IT01/officina.blocco", "\n\n\t\aimpossibile creare IT01/officina.blocco" + perGuastoDelDisco},
        {"creaFile", "IT01/riparate.csv", "\n\n\t\aimpossibile creare IT01/riparate.csv" + perGuastoDelDisco},
        {"creaFile", "IT01/inRiparazione.csv",
         "\n\n\t\aimpossibile creare IT01/inRiparazione.csv" + perGuastoDelDisco},
        {"leggiFile", "IT01/inRiparazione.csv",
         "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv" + perGuastoDelDisco},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso);
        CartellaProva altra;
        AmbienteProva ambienteCaso;
        RegistroProva registro(ambienteCaso);
        ambienteCaso.guasto = [&](const std::string& chiamata, const std::string& percorso) {
            return chiamata == caso.chiamata && percorso == caso.percorso ? guastoDelDisco : Esito(Esito::Ok);
        };
        EXPECT_FALSE(registro.crea("IT01"));
        EXPECT_EQ(ambienteCaso.uscita, caso.messaggio);
        EXPECT_EQ(registro.getPiva(), "");
        // Once the fault is gone the workshop opens, and the lock was let go.
        ambienteCaso.guasto = nullptr;
        ambienteCaso.prendiUscita();
        EXPECT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(ambienteCaso.uscita, "");
        EXPECT_EQ(registro.getPiva(), "IT01");
    }
}

// Whoever calls it, the opening refuses a VAT number that cannot name a
// plain directory here, and touches nothing.
TEST_F(OfficinaTest, PartitaIvaNonValidaRifiutataDallApertura) {
    for (const std::string piva : {"", ".", "..", "a/b", "../IT01", "a\x1b" "b"}) {
        SCOPED_TRACE(piva);
        EXPECT_FALSE(officina.crea(piva));
        EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\apartita iva non valida!!");
        EXPECT_EQ(officina.getPiva(), "");
    }
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(OfficinaTest, FileAlPostoDellaCartellaODirectoryAlPostoDelFile) {
    scriviTutto("IT01", "un file");
    EXPECT_FALSE(officina.crea("IT01"));
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile creare IT01: c'e' gia' un file con questo nome");
    EXPECT_EQ(leggiTutto("IT01"), "un file");

    std::filesystem::create_directories("IT02/inRiparazione.csv");
    EXPECT_FALSE(officina.crea("IT02"));
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\t\aimpossibile leggere il file IT02/inRiparazione.csv: non e' un file");
}

TEST_F(OfficinaTest, SecondoProgrammaSullaStessaOfficina) {
    std::filesystem::create_directory("IT01");
    scriviTutto(riparazione, riga("AA1"));
    auto prima = std::make_unique<RegistroProva>(ambiente);
    ASSERT_TRUE(prima->crea("IT01"));
    AmbienteProva altroAmbiente;
    RegistroProva seconda(altroAmbiente);
    EXPECT_FALSE(seconda.crea("IT01"));
    EXPECT_EQ(altroAmbiente.prendiUscita(), "\n\n\t\aofficina gia' in uso in un altro programma!!");
    EXPECT_EQ(seconda.numeroAuto(), 0);
    EXPECT_EQ(seconda.getPiva(), "");
    // Once the first has let go, the second may open it.
    prima.reset();
    EXPECT_TRUE(seconda.crea("IT01"));
    EXPECT_EQ(altroAmbiente.prendiUscita(), "");
    EXPECT_EQ(seconda.numeroAuto(), 1);
}

// ------------------------------------------------------------- movements

TEST_F(OfficinaTest, TabellaDegliStati) {
    struct Caso {
        const char* nome;
        int presente;  // -1 absent, 0 under repair, 1 ready
        std::string operazione;
        std::string messaggio;
        bool risultato;
        std::string dopo;  // list afterwards
        std::string consegnate;
    } casi[] = {
        {"arriva assente", -1, "arriva", "", false, "ZZ0:0 XX9:0 ", ""},
        {"arriva in riparazione", 0, "arriva", "", true, "ZZ0:0 XX9:0 ", ""},
        {"arriva pronta", 1, "arriva", "", true, "ZZ0:0 XX9:1 ", ""},
        {"preparata assente", -1, "preparata", "\n\n\tL'auto non e' in officina!!", false,
         "ZZ0:0 ", ""},
        {"preparata in riparazione", 0, "preparata", "\n\n\tAuto preparata!!", true,
         "ZZ0:0 XX9:1 ", ""},
        {"preparata pronta", 1, "preparata", "\n\n\tAuto preparata!!", true, "ZZ0:0 XX9:1 ", ""},
        {"parte assente", -1, "parte", "\n\n\tL'auto non e' in officina!!", false, "ZZ0:0 ", ""},
        {"parte in riparazione", 0, "parte", "\n\n\tl'auto non e' pronta", false, "ZZ0:0 XX9:0 ",
         ""},
        {"parte pronta", 1, "parte", "\n\n\tauto pronta\n\n\tAuto consegnata!!", false, "ZZ0:0 ",
         rigaConsegnata("20/06/11")},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::string file = riga("ZZ0");
        if (caso.presente >= 0) file += riga("XX9", caso.presente == 1);
        OfficinaDaAprire banco(file);
        RegistroProva& registro = banco.registro;
        AmbienteProva& ambienteCaso = banco.ambiente;
        ASSERT_TRUE(registro.crea("IT01"));

        bool risultato = false;
        if (caso.operazione == "arriva") risultato = registro.arriva(macchina("XX9", false, "Nuova"));
        if (caso.operazione == "preparata") risultato = registro.preparata(soloTarga("XX9"));
        if (caso.operazione == "parte") registro.parte(soloTarga("XX9"), "20/06/11");
        if (caso.operazione != "parte") {
            EXPECT_EQ(risultato, caso.risultato);
        }
        EXPECT_EQ(ambienteCaso.uscita, caso.messaggio);

        const std::string dopo = registro.stato();
        std::string attesoFile;
        for (const Auto& car : registro.elenco) attesoFile += riga(car.getTarga(), car.getStato(), car.getMarca());
        EXPECT_EQ(dopo, caso.dopo);
        EXPECT_EQ(leggiTutto(riparazione), attesoFile);
        EXPECT_EQ(leggiTutto(riparate), intestazione + caso.consegnate);
        EXPECT_EQ(registro.inRiparazione(soloTarga("XX9")), caso.dopo.find("XX9:0 ") != std::string::npos);
        EXPECT_EQ(registro.pronta(soloTarga("XX9")), caso.dopo.find("XX9:1 ") != std::string::npos);
    }
}

TEST_F(OfficinaTest, ArrivoRifiutatoNonToccaIlFile) {
    apriCon(riga("AA1"));
    EXPECT_TRUE(officina.arriva(Auto("x", "y", "z", "AA1", "1", "2", "3", "4", true)));
    EXPECT_EQ(stato(), "AA1:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1"));
    // A plate in another letter case is another car, appended at the end.
    EXPECT_FALSE(officina.arriva(macchina("aa1")));
    EXPECT_EQ(stato(), "AA1:0 aa1:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1") + riga("aa1"));
}

TEST_F(OfficinaTest, DueAutoConLaStessaTargaSiUsaLaPrima) {
    apriCon(riga("AA1", false, "Prima") + riga("AA1", true, "Seconda"));
    EXPECT_FALSE(officina.inRiparazione(soloTarga("aa1")));
    EXPECT_TRUE(officina.inRiparazione(soloTarga("AA1")));
    EXPECT_TRUE(officina.pronta(soloTarga("AA1")));
    // The first is under repair: it cannot go, although the second is ready.
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tl'auto non e' pronta");
    EXPECT_TRUE(officina.preparata(soloTarga("AA1")));
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(leggiTutto(riparate),
              intestazione + rigaConsegnata("01/01/01", "Prima"));
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true, "Seconda"));
}

TEST_F(OfficinaTest, ConsegnaDellaPrimaDiTre) {
    apriCon(riga("AA1", true, "Alfa") + riga("BB2", false, "Bmw") + riga("CC3", true, "Citroen"));
    officina.parte(soloTarga("AA1"), "30/06/11");
    officina.parte(soloTarga("CC3"), "01/07/11");
    EXPECT_EQ(stato(), "BB2:0 ");
    EXPECT_EQ(leggiTutto(riparate),
              intestazione + rigaConsegnata("30/06/11", "Alfa") +
                  rigaConsegnata("01/07/11", "Citroen"));
    EXPECT_EQ(leggiTutto(riparazione), riga("BB2", false, "Bmw"));

    OfficinaDaAprire banco(riga("AA1", true) + riga("BB2") + riga("CC3"));
    RegistroProva& tre = banco.registro;
    AmbienteProva& ambienteTre = banco.ambiente;
    ASSERT_TRUE(tre.crea("IT01"));
    tre.parte(soloTarga("AA1"), "30/06/11");
    ambienteTre.prendiUscita();
    tre.visualizzaInRiparazione();
    EXPECT_EQ(ambienteTre.uscita, "\n\n\tAuto in officina\n\n\n\tAuto n.0" +
                                      macchina("BB2").toString() + "\n\tAuto n.1" +
                                      macchina("CC3").toString());
}

TEST_F(OfficinaTest, OgniCambioScriveEsattamenteLaLista) {
    // Many changes in a row, in random order and places: after each one the
    // file is the list, row for row.
    apriCon(riga("AA1", true) + "Lancia;Y;gpl;1100;BB2;;\xE0;01/01/01;0\n" + riga("CC3"));
    std::mt19937 caso(7);
    for (int passo = 0; passo < 300; ++passo) {
        std::string targa = "T" + std::to_string(caso() % 12);
        switch (caso() % 3) {
            case 0: officina.arriva(Auto("M" + std::string(caso() % 20, 'x'), "", "d", targa, "1", "", "lungo difetto " + targa, "02/02/02", caso() % 2)); break;
            case 1: officina.preparata(soloTarga(targa)); break;
            default: officina.parte(soloTarga(caso() % 4 ? targa : "AA1"), "03/03/03"); break;
        }
        std::string atteso;
        for (const Auto& car : officina.elenco)
            atteso += car.getMarca() + ";" + car.getModello() + ";" + car.getAlimentazione() + ";" +
                      car.getCilindrata() + ";" + car.getTarga() + ";" + car.getCavalli() + ";" +
                      car.getDifetto() + ";" + car.getDataArrivo() + ";" + (car.getStato() ? "1" : "0") + "\n";
        ASSERT_EQ(leggiTutto(riparazione), atteso) << "passo " << passo;
    }
}

TEST_F(OfficinaTest, ListaVuotaEDiPiuAuto) {
    apriCon("");
    officina.visualizzaInRiparazione();
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tAuto in officina\n\n");
    officina.preparata(soloTarga("AA1"));
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\tL'auto non e' in officina!!\n\n\tL'auto non e' in officina!!");

    officina.arriva(macchina("AA1"));
    officina.arriva(Auto("Lancia", "Ypsilon", "metano", "BB2", "900", "85", "specchietto",
                         "03/04/11", true));
    officina.visualizzaInRiparazione();
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\tAuto in officina\n\n"
              "\n\tAuto n.0"
              "\n\tMarca         : Fiat\n\tModello       : Punto\n\tAlimentazione : benzina"
              "\n\tTarga         : AA1\n\tCilindrata    : 1200\n\tCavalli       : 60"
              "\n\tDifetto       : freni\n\tData arrivo   : 12/05/11"
              "\n\tStato         : in riparazione"
              "\n\tAuto n.1"
              "\n\tMarca         : Lancia\n\tModello       : Ypsilon\n\tAlimentazione : metano"
              "\n\tTarga         : BB2\n\tCilindrata    : 900\n\tCavalli       : 85"
              "\n\tDifetto       : specchietto\n\tData arrivo   : 03/04/11"
              "\n\tStato         : pronta");
}

TEST_F(OfficinaTest, ListaLungaUscitaAPezziUgualeAllaIntera) {
    apriCon("");
    std::string atteso = "\n\n\tAuto in officina\n\n";
    for (int i = 0; i < 2000; ++i) {
        Auto car = macchina("T" + std::to_string(i));
        officina.elenco.push_back(car);
        atteso += "\n\tAuto n." + std::to_string(i) + car.toString();
    }
    officina.visualizzaInRiparazione();
    EXPECT_EQ(ambiente.uscita, atteso);
}

TEST_F(OfficinaTest, CambioNonSalvatoNonSiFa) {
    apriCon(riga("AA1"));
    ambiente.guasto = [](const std::string& chiamata, const std::string&) {
        return chiamata == "sostituisciFile" ? guastoDelDisco : Esito(Esito::Ok);
    };
    const std::string avviso = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + perGuastoDelDisco;
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    EXPECT_TRUE(officina.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(), avviso + "\n\tauto non aggiunta!!");
    EXPECT_FALSE(officina.preparata(soloTarga("AA1")));
    EXPECT_EQ(ambiente.prendiUscita(), avviso + "\n\tauto non preparata!!");
    EXPECT_EQ(stato(), "AA1:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1"));
    // The same changes, once they can be stored.
    ambiente.guasto = nullptr;
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    EXPECT_FALSE(officina.cambioNonSalvato());
    EXPECT_TRUE(officina.preparata(soloTarga("AA1")));
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tAuto preparata!!");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true) + riga("BB2"));
}

TEST_F(OfficinaTest, ConsegnataNonScrittaRestaInOfficina) {
    apriCon(riga("AA1", true) + riga("BB2"));
    const std::string prima = leggiTutto(riparazione);
    // A directory standing where the delivered file should be.
    std::filesystem::remove(riparate);
    std::filesystem::create_directory(riparate);
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv: non e' un file"
              "\n\tauto non consegnata!!");
    EXPECT_EQ(stato(), "AA1:1 BB2:0 ");
    EXPECT_EQ(leggiTutto(riparazione), prima);
}

TEST_F(OfficinaTest, ConsegnaNonSalvataLasciaTuttoComEra) {
    const std::string nonSalvato = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + perGuastoDelDisco;
    const std::string nonScritto = "\n\n\t\aimpossibile scrivere il file IT01/riparate.csv" + perGuastoDelDisco;
    struct Caso {
        const char* chiamata;
        std::string avviso;
    } casi[] = {
        {"leggiTratto", nonScritto},  // the delivered file's end cannot be read
        {"creaFile", nonSalvato},     // the pending in-repair content
        {"accodaFile", nonScritto},   // the row
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.chiamata);
        OfficinaDaAprire banco(riga("AA1", true) + riga("BB2"));
        ASSERT_TRUE(banco.registro.crea("IT01"));
        const std::string prima = leggiTutto(riparazione);
        const std::string consegne = leggiTutto(riparate);
        bool fallita = false;
        banco.ambiente.guasto = [&](const std::string& chiamata, const std::string&) {
            fallita = fallita || chiamata == caso.chiamata;
            return chiamata == caso.chiamata ? guastoDelDisco : Esito(Esito::Ok);
        };
        banco.ambiente.prendiUscita();
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_TRUE(fallita);
        EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta" + caso.avviso + "\n\tauto non consegnata!!");
        EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
        EXPECT_EQ(leggiTutto(riparazione), prima);
        EXPECT_EQ(leggiTutto(riparate), consegne);
        EXPECT_EQ(elencaCartella("IT01"),
                  fileOfficina);
        // Once the file can be written the same hand-back goes through.
        banco.ambiente.guasto = nullptr;
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
        EXPECT_EQ(leggiTutto(riparazione), riga("BB2"));
        EXPECT_EQ(leggiTutto(riparate), consegne + rigaConsegnata("01/01/01"));
    }
}

// Once its row is on disk the hand-back has happened, even when the
// pending content cannot be renamed into place: it is, before any later
// change writes the in-repair file; until then no change is made.
TEST_F(OfficinaTest, ConsegnaConLaRinominaGuastaEAvvenuta) {
    apriCon(riga("AA1", true) + riga("BB2"));
    int rinomineRifiutate = 0;
    ambiente.guasto = [&](const std::string& chiamata, const std::string&) {
        if (chiamata != "rinominaFile") return Esito(Esito::Ok);
        ++rinomineRifiutate;
        return guastoDelDisco;
    };
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_EQ(stato(), "BB2:0 ");
    EXPECT_EQ(leggiTutto(riparate), intestazione + rigaConsegnata("01/01/01"));
    // Still refused: no change is made over the pending file.
    EXPECT_FALSE(officina.arriva(macchina("CC3")));
    EXPECT_TRUE(officina.cambioNonSalvato());
    EXPECT_FALSE(officina.preparata(soloTarga("BB2")));
    const std::string rifiuto = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + perGuastoDelDisco;
    EXPECT_EQ(ambiente.prendiUscita(), rifiuto + "\n\tauto non aggiunta!!" + rifiuto + "\n\tauto non preparata!!");
    EXPECT_EQ(rinomineRifiutate, 3);
    EXPECT_EQ(stato(), "BB2:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true) + riga("BB2"));
    // Once the rename goes through, so does the change.
    ambiente.guasto = nullptr;
    EXPECT_FALSE(officina.arriva(macchina("CC3")));
    EXPECT_FALSE(officina.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(), "");
    EXPECT_EQ(leggiTutto(riparazione), riga("BB2") + riga("CC3"));
    EXPECT_EQ(leggiTutto(riparate), intestazione + rigaConsegnata("01/01/01"));
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

// Whatever stands in the delivered file stays byte for byte: a row saved
// without its line break (as many editors save), CR line breaks only, a
// header alone. The new row goes on a line of its own.
TEST_F(OfficinaTest, LeConsegnatePrimaRestanoComeSono) {
    const std::string consegnata = rigaConsegnata("01/01/01");
    const std::string intera = intestazione + "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
    struct Caso {
        const char* nome;
        std::string prima, dopo;
    } casi[] = {
        {"intera", intera, intera + consegnata},
        {"ultima riga senza a capo", intera + "Opel;Cor", intera + "Opel;Cor\n" + consegnata},
        {"riga lunga senza a capo", intera + std::string(20000, 'x'), intera + std::string(20000, 'x') + "\n" + consegnata},
        {"solo CR", "Marca;Modello\rOpel;Corsa\r", "Marca;Modello\rOpel;Corsa\r" + consegnata},
        {"CR LF", conCrLf(intera), conCrLf(intera) + consegnata},
        {"intestazione senza a capo", "Marca;Mod", "Marca;Mod\n" + consegnata},
        {"vuoto: l'intestazione si rimette all'apertura", "", intestazione + consegnata},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(riga("AA1", true) + riga("BB2", true));
        scriviTutto(riparate, caso.prima);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_EQ(banco.ambiente.uscita, "\n\n\tauto pronta\n\n\tAuto consegnata!!");
        EXPECT_EQ(leggiTutto(riparate), caso.dopo);
        // Emptied or removed during the session: made again with its header.
        scriviTutto(riparate, "");
        banco.registro.parte(soloTarga("BB2"), "01/01/01");
        EXPECT_EQ(leggiTutto(riparate), intestazione + consegnata);
        EXPECT_EQ(leggiTutto(riparazione), "");
    }
    OfficinaDaAprire sparito(riga("AA1", true));
    ASSERT_TRUE(sparito.registro.crea("IT01"));
    std::filesystem::remove(riparate);
    sparito.registro.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(sparito.ambiente.uscita, "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_EQ(leggiTutto(riparate), intestazione + consegnata);
}

// A hand-back interrupted after its pending file was written is settled at
// the next opening by the record that the pending file's name carries: the
// length before, the length and the checksum of the appended bytes.
TEST_F(OfficinaTest, ConsegnaInterrottaDecisaDallaRegistrazione) {
    const std::string prima = riga("AA1", true) + riga("BB2");
    const std::string consegnata = rigaConsegnata("01/01/01");
    const std::string conZero = "Fiat;Pun" + std::string(1, '\0') + "to;benzina;1200;60;freni;12/05/11;01/01/01\n";
    // Longer than the row, so that it cannot be taken for a torn one.
    const std::string aMano = "Lancia;Ypsilon;metano;1200;70;cambio rumoroso;01/01/11;02/01/11\n";
    const std::string dopo = riga("BB2");
    struct Caso {
        const char* nome;
        std::string scritta;    // the row the hand-back appended
        std::string consegne;   // riparate.csv as the crash left it
        std::string riparazione, riparateDopo;
    } casi[] = {
        {"riga non scritta", consegnata, intestazione, prima, intestazione},
        {"riga a meta'", consegnata, intestazione + consegnata.substr(0, 20), prima, intestazione},
        {"riga di zeri", consegnata, intestazione + std::string(consegnata.size(), '\0'), prima, intestazione},
        {"seconda meta' di zeri", consegnata, intestazione + consegnata.substr(0, 25) + std::string(26, '\0'), prima,
         intestazione},
        {"riga intera", consegnata, intestazione + consegnata, dopo, intestazione + consegnata},
        {"riga intera con uno zero", conZero, intestazione + conZero, dopo, intestazione + conZero},
        {"riga intera e una aggiunta a mano", consegnata, intestazione + consegnata + aMano, dopo,
         intestazione + consegnata + aMano},
        {"riga a meta' e una aggiunta a mano", consegnata, intestazione + consegnata.substr(0, 20) + aMano, prima,
         intestazione + consegnata.substr(0, 20) + aMano},
        {"un'altra riga al suo posto", consegnata, intestazione + aMano, prima, intestazione + aMano},
        {"file accorciato a mano", consegnata, "Marca;Modello\n", prima, "Marca;Modello\n"},
        {"file sparito", consegnata, "", prima, intestazione},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(prima);
        if (caso.nome != std::string("file sparito")) scriviTutto(riparate, caso.consegne);
        const Registrazione registrazione = Registrazione::di(intestazione.size(), caso.scritta);
        scriviTutto(registrazione.nomeSospesa(riparazione), dopo);
        scriviTutto(riparazione + ".tmp", "avanzo");
        scriviTutto("IT01/riparate.csv.tmp", "avanzo");
        ASSERT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.ambiente.uscita, "");
        EXPECT_EQ(leggiTutto(riparazione), caso.riparazione);
        EXPECT_EQ(leggiTutto(riparate), caso.riparateDopo);
        EXPECT_EQ(banco.registro.numeroAuto(), caso.riparazione == prima ? 2 : 1);
        EXPECT_EQ(elencaCartella("IT01"),
                  fileOfficina);
    }
}

// Names that are not a record the program writes are not its own: nothing
// is renamed over the in-repair file and nothing is cut.
TEST_F(OfficinaTest, NomiCheNonSonoUnaRegistrazioneRestano) {
    const std::string crc = "0123abcd";
    const std::string nomi[] = {
        "inRiparazione.csv.consegna-0",  // the earlier form
        "inRiparazione.csv.consegna-79",
        "inRiparazione.csv.consegna-79-51",
        "inRiparazione.csv.consegna-79-51-" + crc + "x",
        "inRiparazione.csv.consegna-79-51-0123ABCD",
        "inRiparazione.csv.consegna-079-51-" + crc,
        "inRiparazione.csv.consegna-79-0-" + crc,
        "inRiparazione.csv.consegna--79-51-" + crc,
        "inRiparazione.csv.consegna-79-51-0123abc",
        "inRiparazione.csv.consegna-99999999999999999999-51-" + crc,
    };
    for (const std::string& nome : nomi) {
        SCOPED_TRACE(nome);
        EXPECT_FALSE(Registrazione::daNome(nome).has_value());
        OfficinaDaAprire banco(riga("AA1", true));
        scriviTutto(riparate, intestazione);
        scriviTutto("IT01/" + nome, "");
        ASSERT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.registro.numeroAuto(), 1);
        EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true));
        EXPECT_EQ(leggiTutto(riparate), intestazione);
        EXPECT_EQ(leggiTutto("IT01/" + nome), "");
    }
    // The program's own names, read back.
    const Registrazione registrazione{79, 51, 0x0123abcd};
    auto letta = Registrazione::daNome("inRiparazione.csv.consegna-79-51-" + crc);
    ASSERT_TRUE(letta.has_value());
    EXPECT_EQ(letta->lunghezzaPrima, 79u);
    EXPECT_EQ(letta->lunghezza, 51u);
    EXPECT_EQ(letta->crc, 0x0123abcdu);
    EXPECT_EQ(registrazione.nomeSospesa("IT01/inRiparazione.csv"), "IT01/inRiparazione.csv.consegna-79-51-" + crc);
    auto zero = Registrazione::daNome("inRiparazione.csv.consegna-0-1-00000000");
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->lunghezzaPrima, 0u);
    // The checksum is CRC-32 as everyone computes it.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
}

TEST_F(OfficinaTest, VisualizzatoreDelleConsegnate) {
    apriCon("");
    EXPECT_TRUE(officina.visualizzaRiparate());
    EXPECT_EQ(ambiente.prendiUscita(), "");
    ambiente.visualizzatorePresente = false;
    EXPECT_FALSE(officina.visualizzaRiparate());
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile aprire IT01/riparate.csv");
    EXPECT_EQ(ambiente.documentiAperti,
              (std::vector<std::string>{"IT01/riparate.csv", "IT01/riparate.csv"}));
}

}  // namespace

#include "Officina.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <chrono>
#include <fstream>
#include <random>
#include <gtest/gtest.h>

#include "consegna.h"
#include "guasti_posix.h"
#include "supporto.h"

namespace {

using campi::Campo;

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";

class Registro : public ::testing::Test {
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

TEST_F(Registro, NuovaOfficinaCreaCartellaEFile) {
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

TEST_F(Registro, OfficinaEsistenteLasciaRiparateECaricaInOrdine) {
    std::filesystem::create_directory("IT01");
    const std::string consegnate = intestazione + "vecchia;riga\r\nsenza fine";
    scriviTutto(riparate, consegnate);
    apriCon(riga("CC3") + riga("AA1", true) + riga("BB2"));
    EXPECT_EQ(leggiTutto(riparate), consegnate);
    EXPECT_EQ(stato(), "CC3:0 AA1:1 BB2:0 ");
}

TEST_F(Registro, ColonneVannoAiCampiGiusti) {
    apriCon("Alfa;147;gpl;1900;ZZ999ZZ;150;cinghia;01/02/03;0\n");
    ASSERT_EQ(officina.numeroAuto(), 1);
    const Auto& car = officina.elenco[0];
    EXPECT_EQ(car.testo(Campo::Marca), "Alfa");
    EXPECT_EQ(car.testo(Campo::Modello), "147");
    EXPECT_EQ(car.testo(Campo::Alimentazione), "gpl");
    EXPECT_EQ(car.testo(Campo::Cilindrata), "1900");
    EXPECT_EQ(car.testo(Campo::Targa), "ZZ999ZZ");
    EXPECT_EQ(car.testo(Campo::Cavalli), "150");
    EXPECT_EQ(car.testo(Campo::Difetto), "cinghia");
    EXPECT_EQ(car.testo(Campo::DataArrivo), "01/02/03");
    EXPECT_FALSE(car.getStato());
}

// Rows that load, and what stderr says of them: a row that would be written
// otherwise (a state other than "0" or "1": a note added in a spreadsheet)
// is kept in an exact copy of the file, named at opening, before anything
// can overwrite it. Line breaks may be LF, CR LF or CR alone, as a
// spreadsheet's "CSV (Macintosh)" saves them.
TEST_F(Registro, RigheCheSiCaricano) {
    struct Caso {
        const char* nome;
        std::string file;
        std::string atteso;  // as stato() gives it
        bool copia;          // the list does not give the file back
    } casi[] = {
        {"stato 1", "a;b;c;d;T1;f;g;h;1\n", "T1:1 ", false},
        {"stato vuoto", "a;b;c;d;T1;f;g;h;\n", "T1:1 ", true},
        {"stato con altri ;", "a;b;c;d;T1;f;g;h;0;cliente avvisato\n", "T1:0 ", true},
        {"stato 1 con altri ;", "a;b;c;d;T1;f;g;h;1;cliente avvisato\n", "T1:1 ", true},
        {"stato 0", "a;b;c;d;T1;f;g;h;0\n", "T1:0 ", false},
        {"stato 0 con spazio", "a;b;c;d;T1;f;g;h;0 \n", "T1:1 ", true},
        {"CR LF", "a;b;c;d;T1;f;g;h;0\r\na;b;c;d;T2;f;g;h;1\r\n", "T1:0 T2:1 ", false},
        {"solo CR", "a;b;c;d;T1;f;g;h;0\ra;b;c;d;T2;f;g;h;1\ra;b;c;d;T3;f;g;h;0\r", "T1:0 T2:1 T3:0 ", false},
        // Rewritten with the first row's line break.
        {"a capo misti", "a;b;c;d;T1;f;g;h;0\ra;b;c;d;T2;f;g;h;1\r\na;b;c;d;T3;f;g;h;0\n", "T1:0 T2:1 T3:0 ",
         true},
        {"ultima riga senza a capo", "a;b;c;d;T1;f;g;h;1\na;b;c;d;T2;f;g;h;0", "T1:1 T2:0 ", false},
        {"ultima riga senza a capo con CR", "a;b;c;d;T1;f;g;h;0\r", "T1:0 ", false},
        {"targhe ripetute", "a;b;c;d;T1;f;g;h;0\nz;y;x;w;T1;v;u;t;1\n", "T1:0 T1:1 ", false},
        {"file vuoto", "", "", false},
        {"campi vuoti", ";;;;;;;;0\n", ":0 ", false},
        // Lines that are no row, as vim, nano, a spreadsheet's cleared cells
        // or Windows' last CR LF leave them: no car, kept in the copy.
        {"riga vuota in mezzo", "a;b;c;d;T1;f;g;h;0\n\na;b;c;d;T2;f;g;h;1\n", "T1:0 T2:1 ", true},
        {"riga vuota in fondo", "a;b;c;d;T1;f;g;h;0\n\n", "T1:0 ", true},
        {"CR LF vuoto in fondo", "a;b;c;d;T1;f;g;h;0\r\n\r\n", "T1:0 ", true},
        {"riga vuota in testa", "\na;b;c;d;T1;f;g;h;0\n", "T1:0 ", true},
        {"celle svuotate", "a;b;c;d;T1;f;g;h;0\n;;;;;;;;\na;b;c;d;T2;f;g;h;1\n", "T1:0 T2:1 ", true},
        {"celle svuotate tra virgolette", "a;b;c;d;T1;f;g;h;0\n\"\";\"\";;;;;;;\n", "T1:0 ", true},
        {"spazi soli", "a;b;c;d;T1;f;g;h;0\n  \t \n", "T1:0 ", true},
        {"solo righe vuote", "\n\r\n;;;;\n", "", true},
        // A value that an older version wrote unquoted, beginning with a
        // quote, and a later one ending with one: each line is the row it is.
        {"virgolette che inghiottirebbero righe",
         "Fiat;Punto;benzina;1200;T1;60;\"non parte;12/05/11;1\n"
         "Opel;Astra;diesel;1600;T2;90;freni;13/05/11;0\n"
         "Alfa;147;benzina;1600;T3;100;cerchi 17\";14/05/11;0\n",
         "T1:1 T2:0 T3:0 ", true},
        // A spreadsheet's multi-line cell stays one value.
        {"cella su due righe", "a;b;c;d;T1;f;\"freni\nolio\";h;0\n", "T1:0 ", false},
    };
    const std::string avviso =
        "\n\t\ail file ha righe che non si possono riscrivere uguali!!\n\tcopia del file salvata in : ";
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file);
        EXPECT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.registro.stato(), caso.atteso);
        EXPECT_EQ(banco.ambiente.uscita, "");
        std::vector<std::string> nomi = elencaCartella("IT01");
        if (caso.copia) {
            ASSERT_EQ(nomi.size(), 4u);
            EXPECT_EQ(nomi[0].rfind("inRiparazione-", 0), 0u) << nomi[0];
            EXPECT_EQ(banco.ambiente.errori, avviso + "IT01/" + nomi[0]);
            EXPECT_EQ(leggiTutto("IT01/" + nomi[0]), caso.file);
        } else {
            EXPECT_EQ(banco.ambiente.errori, "");
            EXPECT_EQ(nomi, fileOfficina);
        }
        // The same from files in memory, read in pieces of 1 to 13 bytes in
        // turn, so that rows straddle the pieces; a CR LF falls across two
        // only where a piece happens to end on its CR.
        FileMemoria memoria;
        memoria.file[riparazione] = caso.file;
        AmbienteProva inMemoria(memoria);
        RegistroProva registro(inMemoria);
        EXPECT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(registro.stato(), caso.atteso);
        EXPECT_EQ(inMemoria.errori.empty(), !caso.copia);
    }
}

// Sizes the reading treats apart: a small file, read in one piece and kept
// from that reading; about 200 KiB, one piece of the platform's reading but
// too large to keep, so read again; far larger than a piece, so that rows
// straddle the pieces. Each opens with every car.
TEST_F(Registro, FileGrandeLettoAPezzi) {
    for (int quante : {100, 4000, 20000}) {
        SCOPED_TRACE(std::to_string(quante) + " auto");
        std::string contenuto;
        for (int i = 0; i < quante; ++i) contenuto += riga("T" + std::to_string(i), i % 3 == 0);
        contenuto += "a;b;c;d;ULTIMA;f;g;h;0";
        if (quante == 4000) {
            ASSERT_GT(contenuto.size(), 150u << 10);
            ASSERT_LT(contenuto.size(), 250u << 10);
        }
        OfficinaDaAprire banco(contenuto);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        const RegistroProva& registro = banco.registro;
        ASSERT_EQ(registro.numeroAuto(), quante + 1);
        EXPECT_EQ(registro.elenco[quante / 2].testo(Campo::Targa), "T" + std::to_string(quante / 2));
        EXPECT_EQ(registro.elenco[quante / 2].getStato(), quante / 2 % 3 == 0);
        EXPECT_EQ(registro.elenco[quante].testo(Campo::Targa), "ULTIMA");
        EXPECT_TRUE(banco.registro.riscrivi().ok());
        EXPECT_EQ(leggiTutto(riparazione), contenuto + "\n");
    }
}

TEST_F(Registro, ByteOltre127RestanoDati) {
    apriCon("Citro\xEBn;C3;elettrica;0;\xE0\xE8;80;perdita d'olio \xE0 destra;31/12/99;0\n");
    ASSERT_EQ(officina.numeroAuto(), 1);
    EXPECT_EQ(officina.elenco[0].testo(Campo::Marca), "Citro\xEBn");
    EXPECT_EQ(officina.elenco[0].testo(Campo::Targa), "\xE0\xE8");
    EXPECT_EQ(officina.elenco[0].testo(Campo::Difetto), "perdita d'olio \xE0 destra");
}

TEST_F(Registro, RiscritturaRiproduceIlFile) {
    const std::string contenuto = riga("AA1") + "Lancia;Y;benzina;1100;BB2;;\xE0;01/01/01;1\n" +
                                  ";;;;;;;;0\n";
    apriCon(contenuto);
    EXPECT_TRUE(officina.riscrivi().ok());
    EXPECT_EQ(leggiTutto(riparazione), contenuto);
    // The file's line break is kept, and a missing last one is written.
    OfficinaDaAprire crlf("a;b;c;d;T1;f;g;h;0\r\na;b;c;d;T2;f;g;h;1");
    ASSERT_TRUE(crlf.registro.crea("IT01"));
    EXPECT_TRUE(crlf.registro.riscrivi().ok());
    EXPECT_EQ(leggiTutto(riparazione), "a;b;c;d;T1;f;g;h;0\r\na;b;c;d;T2;f;g;h;1\r\n");
}

TEST_F(Registro, FileNonCompatibile) {
    struct Caso {
        const char* nome;
        std::string file;
    } casi[] = {
        {"sette ; nella prima riga", "a;b;c;d;T1;f;g;h\n" + riga("BB2")},
        {"sette ; nell'ultima riga", riga("AA1") + "a;b;c;d;T1;f;g;h\n"},
        {"testo qualunque", "ciao\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file, "xy");
        const auto aperti = elencaCartella("/proc/self/fd").size();
        EXPECT_TRUE(banco.registro.crea("IT01"));  // still opens, with an empty list
        // The reading that stopped at the bad row let go of the file: only the
        // lock is held, on its file and on the folder.
        EXPECT_EQ(elencaCartella("/proc/self/fd").size(), aperti + 2);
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

// A file that a spreadsheet saved in UTF-8 after reading its Windows-1252
// letters as UTF-8 holds U+FFFD where they were: the opening says which
// file and how many rows, and loads it all the same. A BOM, or a letter
// of Windows-1252 that begins as U+FFFD does (0xEF, "i" with diaeresis),
// is no such mark.
TEST_F(Registro, LetterePerseDetteAllApertura) {
    const std::string perse = "\xEF\xBF\xBD";
    const struct {
        const char* nome;
        std::string inRiparazione, riparate, errori;
    } casi[] = {
        {"nell'officina", riga("AA1", false, "Citro" + perse + "n") + riga("BB2") + riga("CC3", true, "Citro" + perse + "n"),
         intestazione,
         "\n\t\ail file IT01/inRiparazione.csv ha 2 righe con lettere perse (U+FFFD): e' stato salvato con un altro "
         "set di caratteri. Correggile a mano, o rimetti una copia di prima; per aprirlo in un foglio di calcolo "
         "importalo con il set di caratteri Europa occidentale (Windows-1252)"},
        {"nelle consegnate", riga("AA1"), intestazione + rigaConsegnata("01/06/11", "Citro" + perse + "n"),
         "\n\t\ail file IT01/riparate.csv ha 1 riga con lettere perse (U+FFFD)"},
        {"il BOM", "\xEF\xBB\xBF" + riga("AA1", false, "Citro\xC3\xABn"), "\xEF\xBB\xBF" + intestazione, ""},
        {"una i con la dieresi", riga("AA1", false, "Ta\xEFs"), intestazione + rigaConsegnata("01/06/11", "\xEF"), ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.inRiparazione);
        scriviTutto(riparate, caso.riparate);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.ambiente.errori.substr(0, caso.errori.size()), caso.errori);
        EXPECT_EQ(banco.ambiente.errori.empty(), caso.errori.empty()) << banco.ambiente.errori;
        EXPECT_EQ(banco.registro.numeroAuto(), static_cast<int>(std::count(caso.inRiparazione.begin(),
                                                                           caso.inRiparazione.end(), '\n')));
    }
}

TEST_F(Registro, CopieSuccessiveNonSiSovrascrivono) {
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

TEST_F(Registro, CopiaImpossibileLasciaChiusa) {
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

TEST_F(Registro, CreazioniImpossibiliLascianoChiusa) {
    // Memory that runs out before the delivered file can be told empty or
    // not: its header is neither trusted nor written.
    const Esito senzaMemoria(Esito::Errore, Causa::MemoriaEsaurita, ENOMEM);
    struct Caso {
        const char* chiamata;
        const char* percorso;
        std::string messaggio;
        Esito guasto = guastoDelDisco;
    } casi[] = {
        {"creaCartella", "IT01", "\n\n\t\aimpossibile creare IT01" + perGuastoDelDisco},
        {"bloccaFile", "IT01/officina.blocco", "\n\n\t\aimpossibile creare IT01/officina.blocco" + perGuastoDelDisco},
        {"creaFile", "IT01/riparate.csv", "\n\n\t\aimpossibile creare IT01/riparate.csv" + perGuastoDelDisco},
        {"creaFile", "IT01/inRiparazione.csv",
         "\n\n\t\aimpossibile creare IT01/inRiparazione.csv" + perGuastoDelDisco},
        {"leggiTratto", "IT01/inRiparazione.csv",
         "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv" + perGuastoDelDisco},
        {"leggiTratto", "IT01/riparate.csv",
         "\n\n\t\aimpossibile leggere il file IT01/riparate.csv: memoria insufficiente",
         senzaMemoria},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso);
        CartellaProva altra;
        AmbienteProva ambienteCaso;
        RegistroProva registro(ambienteCaso);
        ambienteCaso.guasto = [&](const std::string& chiamata, const std::string& percorso) {
            return chiamata == caso.chiamata && percorso == caso.percorso ? caso.guasto : Esito(Esito::Ok);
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
TEST_F(Registro, PartitaIvaNonValidaRifiutataDallApertura) {
    for (const std::string piva : {"", ".", "..", "a/b", "../IT01", "a\x1b" "b"}) {
        SCOPED_TRACE(piva);
        EXPECT_FALSE(officina.crea(piva));
        EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\apartita iva non valida!!");
        EXPECT_EQ(officina.getPiva(), "");
    }
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(Registro, FileAlPostoDellaCartellaODirectoryAlPostoDelFile) {
    scriviTutto("IT01", "un file");
    EXPECT_FALSE(officina.crea("IT01"));
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile creare IT01: c'e' gia' un file con questo nome");
    EXPECT_EQ(leggiTutto("IT01"), "un file");

    std::filesystem::create_directories("IT02/inRiparazione.csv");
    EXPECT_FALSE(officina.crea("IT02"));
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\t\aimpossibile leggere il file IT02/inRiparazione.csv: non e' un file");
}

TEST_F(Registro, SecondoProgrammaSullaStessaOfficina) {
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

// The lock holds while the workshop is open: the lock file removed by hand
// (or by a clean-up, a sync tool) lets no second program in, and the first
// makes it again before its next change.
TEST_F(Registro, FileDiBloccoRimossoNonFaEntrareUnSecondo) {
    apriCon(riga("AA1"));
    ASSERT_TRUE(std::filesystem::remove("IT01/officina.blocco"));
    AmbienteProva altroAmbiente;
    RegistroProva seconda(altroAmbiente);
    EXPECT_FALSE(seconda.crea("IT01"));
    EXPECT_EQ(altroAmbiente.prendiUscita(), "\n\n\t\aofficina gia' in uso in un altro programma!!");
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    EXPECT_FALSE(officina.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(), "");
    EXPECT_TRUE(std::filesystem::exists("IT01/officina.blocco"));
    EXPECT_FALSE(seconda.crea("IT01"));
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1") + riga("BB2"));
}

// The workshop's folder moved or renamed while it is open: the first program
// notices before its next change and refuses it, and never writes into the
// folder that now has the name, even a workshop a second program made there.
TEST_F(Registro, CartellaSpostataMentreApertaRifiutaICambi) {
    const std::string spostata =
        "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv: la cartella dell'officina e' stata spostata o "
        "rinominata: riavvia il programma";
    apriCon(riga("AA1", true));
    std::filesystem::rename("IT01", "IT01-vecchia");
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    EXPECT_TRUE(officina.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(), spostata + "\n\tauto non aggiunta!!");
    EXPECT_FALSE(std::filesystem::exists("IT01"));
    // A second program makes a new workshop of that name and adds a car.
    AmbienteProva altroAmbiente;
    RegistroProva seconda(altroAmbiente);
    ASSERT_TRUE(seconda.crea("IT01"));
    EXPECT_FALSE(seconda.arriva(macchina("CC3")));
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_FALSE(officina.preparata(soloTarga("AA1")));
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta" + spostata + "\n\tauto non consegnata!!" + spostata +
                                           "\n\tauto non preparata!!");
    EXPECT_EQ(leggiTutto(riparazione), riga("CC3"));
    EXPECT_EQ(leggiTutto(riparate), intestazione);
    EXPECT_EQ(leggiTutto("IT01-vecchia/inRiparazione.csv"), riga("AA1", true));
}

// A data file that links into another workshop, or onto a stick: the
// folder it lives in is locked too, so two programs never rewrite one
// file, and a stick swapped meanwhile is never written over.
TEST_F(Registro, CollegamentiAltroveBloccati) {
    std::filesystem::create_directory("IT01");
    std::filesystem::create_directory("IT02");
    scriviTutto(riparazione, riga("AA1", true));
    std::filesystem::create_symlink("../IT01/inRiparazione.csv", "IT02/inRiparazione.csv");
    for (bool primaLAltra : {false, true}) {
        SCOPED_TRACE(primaLAltra ? "prima IT02" : "prima IT01");
        AmbienteProva suo, altro;
        RegistroProva propria(suo), collegata(altro);
        RegistroProva& prima = primaLAltra ? collegata : propria;
        RegistroProva& seconda = primaLAltra ? propria : collegata;
        AmbienteProva& ambienteSeconda = primaLAltra ? suo : altro;
        ASSERT_TRUE(prima.crea(primaLAltra ? "IT02" : "IT01"));
        EXPECT_FALSE(seconda.crea(primaLAltra ? "IT01" : "IT02"));
        EXPECT_EQ(ambienteSeconda.prendiUscita(), "\n\n\t\aofficina gia' in uso in un altro programma!!");
        prima.rilascia();
        EXPECT_TRUE(seconda.crea(primaLAltra ? "IT01" : "IT02")) << ambienteSeconda.uscita;
        seconda.rilascia();
    }
    // Nothing is made in the folder linked into.
    EXPECT_EQ(elencaCartella("IT02"), (std::vector<std::string>{"inRiparazione.csv", "officina.blocco", "riparate.csv"}));

    // The stick swapped for another while the workshop is open.
    std::filesystem::create_directory("chiavetta");
    std::filesystem::create_directory("IT03");
    scriviTutto("chiavetta/auto.csv", riga("AA1", true));
    std::filesystem::create_symlink("../chiavetta/auto.csv", "IT03/inRiparazione.csv");
    ASSERT_TRUE(officina.crea("IT03")) << ambiente.uscita;
    std::filesystem::rename("chiavetta", "chiavetta-prima");
    std::filesystem::create_directory("chiavetta");
    scriviTutto("chiavetta/auto.csv", riga("ZZ9"));
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    EXPECT_TRUE(officina.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile salvare il file IT03/inRiparazione.csv: la cartella "
                                       "dell'officina e' stata spostata o rinominata: riavvia il programma"
                                       "\n\tauto non aggiunta!!");
    EXPECT_EQ(leggiTutto("chiavetta/auto.csv"), riga("ZZ9"));
    EXPECT_EQ(leggiTutto("chiavetta-prima/auto.csv"), riga("AA1", true));
}

// Whether a name of the workshop is a link cannot be told: it may link into
// a folder that another program has, so the workshop stays closed, saying
// why.
TEST_F(Registro, CollegamentoNonVerificabileLasciaChiusa) {
    const std::pair<std::string, std::string> casi[] = {
        {"IT01/officina.blocco", "impossibile leggere la cartella IT01/officina.blocco"},
        {riparazione, "impossibile leggere il file " + riparazione},
        {riparate, "impossibile leggere il file " + riparate},
    };
    for (const auto& [nome, messaggio] : casi) {
        SCOPED_TRACE(nome);
        CartellaProva suaCartella;
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, riga("AA1", true));
        scriviTutto(riparate, intestazione);
        AmbienteProva suo;
        bool scattato = false;
        suo.guasto = [&](const std::string& chiamata, const std::string& percorso) {
            if (chiamata != "cartellaVera" || percorso != nome) return Esito(Esito::Ok);
            scattato = true;
            return guastoDelDisco;
        };
        RegistroProva registro(suo);
        EXPECT_FALSE(registro.crea("IT01"));
        EXPECT_TRUE(scattato);
        EXPECT_EQ(suo.prendiUscita(), "\n\n\t\a" + messaggio + perGuastoDelDisco);
        EXPECT_EQ(registro.getPiva(), "");
        EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true));
    }
}

// A data file open in LibreOffice has its lock file beside it: a change
// that writes that file is refused with the cause, as where the platform
// says another program holds the file, and nothing is written; the lock
// file is left exactly as it was. Once the spreadsheet has closed it (and
// removed its lock), the same change goes through.
TEST_F(Registro, FileApertoInUnFoglioDiCalcoloRifiutaIlCambio) {
    const std::string aperto = ": il file e' aperto in un altro programma: chiudilo e riprova";
    // LibreOffice's own lock: user, host, who and when.
    const std::string suoBlocco = ",operatore,banco,18.12.2026 08:30,file:///home/operatore/.config/libreoffice/4;";
    const std::string prima = riga("AA1", true) + riga("BB2");
    struct Caso {
        const char* nome;
        std::string file;  // the data file the spreadsheet has open
        std::function<void(RegistroProva&)> cambio;
        std::string rifiuto, riuscita;
        std::string riparazioneDopo, riparateDopo;
    } casi[] = {
        {"un arrivo, in riparazione aperto", riparazione,
         [](RegistroProva& r) { EXPECT_FALSE(r.arriva(macchina("CC3"))); },
         "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + aperto + "\n\tauto non aggiunta!!", "",
         prima + riga("CC3"), intestazione},
        {"un'auto pronta, in riparazione aperto", riparazione, [](RegistroProva& r) { r.preparata(soloTarga("BB2")); },
         "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + aperto + "\n\tauto non preparata!!",
         "\n\n\tAuto preparata!!", riga("AA1", true) + riga("BB2", true), intestazione},
        {"una consegna, in riparazione aperto", riparazione,
         [](RegistroProva& r) { r.parte(soloTarga("AA1"), "01/06/11"); },
         "\n\n\tauto pronta\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + aperto +
             "\n\tauto non consegnata!!",
         "\n\n\tauto pronta\n\n\tAuto consegnata!!", riga("BB2"), intestazione + rigaConsegnata("01/06/11")},
        {"una consegna, le consegnate aperte", riparate,
         [](RegistroProva& r) { r.parte(soloTarga("AA1"), "01/06/11"); },
         "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv" + aperto +
             "\n\tauto non consegnata!!",
         "\n\n\tauto pronta\n\n\tAuto consegnata!!", riga("BB2"), intestazione + rigaConsegnata("01/06/11")},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva propria;
        AmbienteProva suo;
        RegistroProva registro(suo);
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, prima);
        ASSERT_TRUE(registro.crea("IT01"));
        suo.prendiUscita();
        const std::string bloccoDelFoglio = "IT01/.~lock." + caso.file.substr(5) + "#";
        scriviTutto(bloccoDelFoglio, suoBlocco);
        const auto tempo = std::filesystem::last_write_time(bloccoDelFoglio);
        caso.cambio(registro);
        EXPECT_EQ(suo.prendiUscita(), caso.rifiuto);
        EXPECT_EQ(leggiTutto(riparazione), prima);
        EXPECT_EQ(leggiTutto(riparate), intestazione);
        EXPECT_EQ(leggiTutto(bloccoDelFoglio), suoBlocco);
        EXPECT_EQ(std::filesystem::last_write_time(bloccoDelFoglio), tempo);
        // A lock for another name, or in another folder, is no lock of these.
        std::filesystem::rename(bloccoDelFoglio, "IT01/.~lock.altro.csv#");
        caso.cambio(registro);
        EXPECT_EQ(suo.prendiUscita(), caso.riuscita);
        EXPECT_EQ(leggiTutto(riparazione), caso.riparazioneDopo);
        EXPECT_EQ(leggiTutto(riparate), caso.riparateDopo);
        EXPECT_EQ(leggiTutto("IT01/.~lock.altro.csv#"), suoBlocco);
    }
}

// The lock file removed while the workshop is open may have let another
// program in: before the next change the data file is compared byte for
// byte, even where its length and time say it is as it was.
TEST_F(Registro, BloccoRipresoControllaIFile) {
    apriCon(riga("AA1", true) + riga("BB2"));
    ASSERT_TRUE(std::filesystem::remove("IT01/officina.blocco"));
    const auto tempo = std::filesystem::last_write_time(riparazione);
    {
        std::fstream file(riparazione, std::ios::binary | std::ios::in | std::ios::out);
        file << "Opel";
    }
    std::filesystem::last_write_time(riparazione, tempo);
    EXPECT_FALSE(officina.arriva(macchina("CC3")));
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\t\ail file IT01/inRiparazione.csv e' stato cambiato da un altro programma: le auto sono state rilette");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true, "Opel") + riga("BB2") + riga("CC3"));
}

// Two workshops whose data files link into one folder that is no
// workshop (a stick's, a shared one), which has no lock file to lock:
// that folder's own lock keeps a second program out, as it keeps out
// another kind of program that holds it. Where the folder is a
// workshop's, its lock file is locked too: a program that holds only
// that (one under Wine, or over a network share, where folders take no
// flock) keeps this one out as well. Nothing is made there.
TEST_F(Registro, CartellaCollegataBloccataAncheDaAltriProgrammi) {
    std::filesystem::create_directory("condivisa");
    scriviTutto("condivisa/uno.csv", riga("AA1", true));
    scriviTutto("condivisa/due.csv", riga("BB2"));
    for (const char* piva : {"IT01", "IT02"}) std::filesystem::create_directory(piva);
    std::filesystem::create_symlink("../condivisa/uno.csv", riparazione);
    std::filesystem::create_symlink("../condivisa/due.csv", "IT02/inRiparazione.csv");
    const std::string inUso = "\n\n\t\aofficina gia' in uso in un altro programma!!";
    {
        AmbienteProva suo, altro;
        RegistroProva primo(suo), secondo(altro);
        ASSERT_TRUE(primo.crea("IT01")) << suo.uscita;
        EXPECT_FALSE(secondo.crea("IT02"));
        EXPECT_EQ(altro.prendiUscita(), inUso);
        primo.rilascia();
        EXPECT_TRUE(secondo.crea("IT02")) << altro.uscita;
    }
    EXPECT_EQ(elencaCartella("condivisa"), (std::vector<std::string>{"due.csv", "uno.csv"}));
    // What the other program holds: the folder's flock, or a record lock
    // on the lock file alone.
    const struct Altro {
        const char* nome;
        const char* percorso;
        int modo;
        AltroProgramma::Presa presa;
    } altri[] = {{"la cartella", "condivisa", O_RDONLY | O_DIRECTORY, AltroProgramma::Flock},
                 {"il file di blocco", "condivisa/officina.blocco", O_RDWR, AltroProgramma::Record}};
    scriviTutto("condivisa/officina.blocco", "");
    for (const Altro& tiene : altri) {
        SCOPED_TRACE(tiene.nome);
        AmbienteProva suo;
        RegistroProva registro(suo);
        {
            const AltroProgramma altro(tiene.percorso, tiene.modo, tiene.presa);
            ASSERT_TRUE(altro.preso());
            EXPECT_FALSE(registro.crea("IT01"));
            EXPECT_EQ(suo.prendiUscita(), inUso);
        }
        EXPECT_TRUE(registro.crea("IT01")) << suo.uscita;
    }
    EXPECT_EQ(elencaCartella("condivisa"), (std::vector<std::string>{"due.csv", "officina.blocco", "uno.csv"}));
}

// A data file that is a symbolic link (to a folder on a stick, or shared):
// the link stays, and the file it points to is changed, atomically, in its
// own folder. A link to a file that is not there keeps the workshop closed,
// with why, and is never taken for an empty workshop.
TEST_F(Registro, CollegamentiSimbolici) {
    std::filesystem::create_directories("altrove");
    std::filesystem::create_directory("IT01");
    scriviTutto("altrove/auto.csv", riga("AA1", true));
    scriviTutto("altrove/consegne.csv", intestazione);
    std::filesystem::create_symlink("../altrove/auto.csv", riparazione);
    std::filesystem::create_symlink("../altrove/consegne.csv", riparate);
    ASSERT_TRUE(officina.crea("IT01")) << ambiente.uscita;
    EXPECT_FALSE(officina.arriva(macchina("BB2")));
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_TRUE(std::filesystem::is_symlink(riparazione));
    EXPECT_TRUE(std::filesystem::is_symlink(riparate));
    EXPECT_EQ(leggiTutto("altrove/auto.csv"), riga("BB2"));
    EXPECT_EQ(leggiTutto("altrove/consegne.csv"), intestazione + rigaConsegnata("01/01/01"));
    EXPECT_EQ(elencaCartella("altrove"), (std::vector<std::string>{"auto.csv", "consegne.csv"}));
    EXPECT_EQ(elencaCartella("IT01"), fileOfficina);

    const std::string interrotto = ": collegamento a un file che non c'e' (chiavetta non inserita?)";
    for (const char* quale : {"IT02/inRiparazione.csv", "IT02/riparate.csv"}) {
        SCOPED_TRACE(quale);
        std::filesystem::remove_all("IT02");
        std::filesystem::create_directory("IT02");
        std::filesystem::create_symlink("../chiavetta/dati.csv", quale);
        AmbienteProva altroAmbiente;
        RegistroProva altra(altroAmbiente);
        EXPECT_FALSE(altra.crea("IT02"));
        EXPECT_EQ(altroAmbiente.prendiUscita(), "\n\n\t\aimpossibile leggere il file " + std::string(quale) + interrotto);
        EXPECT_TRUE(std::filesystem::is_symlink(quale));
        EXPECT_FALSE(std::filesystem::exists("chiavetta"));
    }
}

// ------------------------------------------------------------- movements

TEST_F(Registro, TabellaDegliStati) {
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
        for (const Auto& car : registro.elenco)
            attesoFile += riga(car.testo(Campo::Targa), car.getStato(), car.testo(Campo::Marca));
        EXPECT_EQ(dopo, caso.dopo);
        EXPECT_EQ(leggiTutto(riparazione), attesoFile);
        EXPECT_EQ(leggiTutto(riparate), intestazione + caso.consegnate);
        EXPECT_EQ(registro.inRiparazione(soloTarga("XX9")), caso.dopo.find("XX9:0 ") != std::string::npos);
        EXPECT_EQ(registro.pronta(soloTarga("XX9")), caso.dopo.find("XX9:1 ") != std::string::npos);
    }
}

TEST_F(Registro, ArrivoRifiutatoNonToccaIlFile) {
    apriCon(riga("AA1"));
    EXPECT_TRUE(officina.arriva(conCampi({{Campo::Marca, "x"}, {Campo::Targa, "AA1"}, {Campo::Difetto, "3"}}, true)));
    EXPECT_EQ(stato(), "AA1:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1"));
    // A plate in another letter case is another car, appended at the end.
    EXPECT_FALSE(officina.arriva(macchina("aa1")));
    EXPECT_EQ(stato(), "AA1:0 aa1:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1") + riga("aa1"));
}

TEST_F(Registro, DueAutoConLaStessaTargaSiUsaLaPrima) {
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

TEST_F(Registro, ConsegnaDellaPrimaDiTre) {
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

TEST_F(Registro, OgniCambioScriveEsattamenteLaLista) {
    // Many changes in a row, in random order and places: after each one the
    // file is the list, row for row.
    apriCon(riga("AA1", true) + "Lancia;Y;gpl;1100;BB2;;\xE0;01/01/01;0\n" + riga("CC3"));
    std::mt19937 caso(7);
    for (int passo = 0; passo < 300; ++passo) {
        std::string targa = "T" + std::to_string(caso() % 12);
        switch (caso() % 3) {
            case 0: {
                const std::string marca = "M" + std::string(caso() % 20, 'x'), difetto = "lungo difetto " + targa;
                officina.arriva(conCampi({{Campo::Marca, marca}, {Campo::Alimentazione, "d"}, {Campo::Targa, targa},
                                          {Campo::Cilindrata, "1"}, {Campo::Difetto, difetto},
                                          {Campo::DataArrivo, "02/02/02"}},
                                         caso() % 2));
                break;
            }
            case 1: officina.preparata(soloTarga(targa)); break;
            default: officina.parte(soloTarga(caso() % 4 ? targa : "AA1"), "03/03/03"); break;
        }
        std::string atteso;
        for (const Auto& car : officina.elenco) {
            for (Campo campo : {Campo::Marca, Campo::Modello, Campo::Alimentazione, Campo::Cilindrata, Campo::Targa,
                                Campo::Cavalli, Campo::Difetto, Campo::DataArrivo})
                atteso += car.testo(campo) + ";";
            atteso += car.getStato() ? "1\n" : "0\n";
        }
        ASSERT_EQ(leggiTutto(riparazione), atteso) << "passo " << passo;
    }
}

TEST_F(Registro, ListaVuotaEDiPiuAuto) {
    apriCon("");
    officina.visualizzaInRiparazione();
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tAuto in officina\n\n");
    officina.preparata(soloTarga("AA1"));
    officina.parte(soloTarga("AA1"), "01/01/01");
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\tL'auto non e' in officina!!\n\n\tL'auto non e' in officina!!");

    officina.arriva(macchina("AA1"));
    officina.arriva(conCampi({{Campo::Marca, "Lancia"}, {Campo::Modello, "Ypsilon"}, {Campo::Alimentazione, "metano"},
                              {Campo::Targa, "BB2"}, {Campo::Cilindrata, "900"}, {Campo::Cavalli, "85"},
                              {Campo::Difetto, "specchietto"}, {Campo::DataArrivo, "03/04/11"}},
                             true));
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

// More than one piece of the screen's output (1 MiB): the pieces, put
// together, are the whole screen.
TEST_F(Registro, ListaLungaUscitaAPezziUgualeAllaIntera) {
    apriCon("");
    std::string atteso = "\n\n\tAuto in officina\n\n";
    for (int i = 0; i < 6000; ++i) {
        Auto car = macchina("T" + std::to_string(i));
        officina.elenco.accoda(car);
        atteso += "\n\tAuto n." + std::to_string(i) + car.toString();
    }
    ASSERT_GT(atteso.size(), size_t{1} << 20);
    ambiente.scritture = 0;
    officina.visualizzaInRiparazione();
    EXPECT_GT(ambiente.scritture, 1);
    EXPECT_EQ(ambiente.uscita, atteso);
}

TEST_F(Registro, CambioNonSalvatoNonSiFa) {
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

TEST_F(Registro, ConsegnataNonScrittaRestaInOfficina) {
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

TEST_F(Registro, ConsegnaNonSalvataLasciaTuttoComEra) {
    const std::string nonScritto = "\n\n\t\aimpossibile scrivere il file IT01/riparate.csv" + perGuastoDelDisco;
    struct Caso {
        const char* chiamata;
        std::string percorso;
        std::string avviso;
    } casi[] = {
        {"leggiTratto", riparate, nonScritto},  // the delivered file's end cannot be read
        {"creaFile", riparazione + ".consegna",  // the record
         "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv.consegna" + perGuastoDelDisco},
        {"accodaFile", riparate, nonScritto},  // the row
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.chiamata);
        OfficinaDaAprire banco(riga("AA1", true) + riga("BB2"));
        ASSERT_TRUE(banco.registro.crea("IT01"));
        const std::string prima = leggiTutto(riparazione);
        const std::string consegne = leggiTutto(riparate);
        bool fallita = false;
        banco.ambiente.guasto = [&](const std::string& chiamata, const std::string& percorso) {
            bool questa = chiamata == caso.chiamata && percorso == caso.percorso;
            fallita = fallita || questa;
            return questa ? guastoDelDisco : Esito(Esito::Ok);
        };
        banco.ambiente.prendiUscita();
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_TRUE(fallita);
        EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta" + caso.avviso + "\n\tauto non consegnata!!");
        EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
        EXPECT_EQ(leggiTutto(riparazione), prima);
        EXPECT_EQ(leggiTutto(riparate), consegne);
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        // Once the file can be written the same hand-back goes through.
        banco.ambiente.guasto = nullptr;
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
        EXPECT_EQ(leggiTutto(riparazione), riga("BB2"));
        EXPECT_EQ(leggiTutto(riparate), consegne + rigaConsegnata("01/01/01"));
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
}

// A file saved by someone else while the program has the workshop open (a
// spreadsheet's save by rename, an editor's in place, even of the same
// length with its time put back, which only the status-change time tells
// on a file system with fine times) is read again before the next change,
// which is then made on what is there: nothing they wrote is overwritten.
// Where the rows moved, keys 3 and 2 change the car named, not the one now
// where it was.
TEST_F(Registro, FileCambiatoMentreApertoSiRilegge) {
    const std::string avviso =
        "\n\n\t\ail file IT01/inRiparazione.csv e' stato cambiato da un altro programma: le auto sono state rilette";
    // Times without a fraction of a millisecond, as FAT keeps them: within
    // a tick only the bytes can tell. A whole second a minute ahead, as a
    // stick written by a machine whose clock runs fast shows it: still
    // within the tick however long the case takes.
    auto alSecondo = [](const std::string& percorso) {
        const auto avanti = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1);
        std::filesystem::last_write_time(percorso, std::chrono::floor<std::chrono::seconds>(avanti));
    };
    auto stessaLunghezzaStessaOra = [] {
        const auto tempo = std::filesystem::last_write_time(riparazione);
        std::fstream file(riparazione, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(0);
        file << "Opel";
        file.close();
        std::filesystem::last_write_time(riparazione, tempo);
    };
    // Saved by a rename, as a spreadsheet saves.
    auto salvato = [](const std::string& contenuto) {
        return [contenuto] {
            scriviTutto(riparazione + ".nuovo", contenuto);
            std::filesystem::rename(riparazione + ".nuovo", riparazione);
        };
    };
    const auto arrivoDiCC3 = [](RegistroProva& registro) { EXPECT_FALSE(registro.arriva(macchina("CC3"))); };
    struct Caso {
        const char* nome;
        std::function<void()> modifica;
        std::string dopo;  // inRiparazione.csv after the change
        std::function<void(RegistroProva&)> cambio;
        std::string detto;        // what the change says
        std::string consegnate;   // the rows the delivered file gains
        bool alSecondo = true;
    } casi[] = {
        {"un'auto aggiunta, salvato per rinomina", salvato(riga("AA1", true) + riga("BB2") + riga("ZZ9")),
         riga("AA1", true) + riga("BB2") + riga("ZZ9") + riga("CC3"), arrivoDiCC3, avviso, ""},
        {"una nota scritta al suo posto",
         [] {
             std::ofstream file(riparazione, std::ios::binary | std::ios::app);
             file << riga("ZZ9");
         },
         riga("AA1", true) + riga("BB2") + riga("ZZ9") + riga("CC3"), arrivoDiCC3, avviso, ""},
        {"stessa lunghezza e stessa ora", stessaLunghezzaStessaOra,
         riga("AA1", true, "Opel") + riga("BB2") + riga("CC3"), arrivoDiCC3, avviso, ""},
        {"stessa lunghezza e stessa ora, al nanosecondo", stessaLunghezzaStessaOra,
         riga("AA1", true, "Opel") + riga("BB2") + riga("CC3"), arrivoDiCC3, avviso, "", false},
        {"una riga in cima, poi il tasto 3", salvato(riga("ZZ9") + riga("AA1", true) + riga("BB2") + riga("CC3")),
         riga("ZZ9") + riga("AA1", true) + riga("BB2", true) + riga("CC3"),
         [](RegistroProva& registro) { EXPECT_TRUE(registro.preparata(soloTarga("BB2"))); },
         avviso + "\n\n\tAuto preparata!!", ""},
        {"una riga in cima, poi il tasto 2",
         salvato(riga("ZZ9", true, "Opel") + riga("AA1", true) + riga("BB2") + riga("CC3")),
         riga("ZZ9", true, "Opel") + riga("BB2") + riga("CC3"),
         [](RegistroProva& registro) { registro.parte(soloTarga("AA1"), "01/06/11"); },
         avviso + "\n\n\tauto pronta\n\n\tAuto consegnata!!", rigaConsegnata("01/06/11")},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        AmbienteProva suo;
        RegistroProva registro(suo);
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, riga("AA1", true) + riga("BB2"));
        if (caso.alSecondo) alSecondo(riparazione);
        ASSERT_TRUE(registro.crea("IT01"));
        caso.modifica();
        caso.cambio(registro);
        EXPECT_EQ(suo.prendiUscita(), caso.detto);
        EXPECT_EQ(leggiTutto(riparazione), caso.dopo);
        EXPECT_EQ(leggiTutto(riparate), intestazione + caso.consegnate);
        EXPECT_EQ(registro.numeroAuto(), std::count(caso.dopo.begin(), caso.dopo.end(), '\n'));
        // As the program left it: nothing is read again.
        EXPECT_TRUE(registro.preparata(soloTarga("CC3")));
        EXPECT_EQ(suo.prendiUscita(), "\n\n\tAuto preparata!!");
    }
}

// Every answer that reads the list first looks at the file: a car added,
// set ready or removed in a spreadsheet meanwhile is answered for as the
// file has it now, at keys 1, 2 and 3, at their questions and on the list
// screen, and the operator is told the file was read again.
TEST_F(Registro, OgniRispostaSullElencoGuardaIlFile) {
    const std::string avviso =
        "\n\n\t\ail file IT01/inRiparazione.csv e' stato cambiato da un altro programma: le auto sono state rilette";
    const std::string salvato = riga("BB2", true) + riga("CC3", true) + riga("DD4");
    struct Caso {
        const char* nome;
        std::function<void(RegistroProva&)> fai;
        std::string uscita;  // after the warning
        std::string dopo;    // inRiparazione.csv afterwards
    } casi[] = {
        {"arriva un'auto tolta dal file",
         [](RegistroProva& r) { EXPECT_FALSE(r.arriva(macchina("AA1"))); }, "", salvato + riga("AA1")},
        {"arriva un'auto aggiunta al file", [](RegistroProva& r) { EXPECT_TRUE(r.arriva(macchina("DD4"))); }, "",
         salvato},
        {"parte un'auto pronta nel file", [](RegistroProva& r) { r.parte(soloTarga("BB2"), "01/01/01"); },
         "\n\n\tauto pronta\n\n\tAuto consegnata!!", riga("CC3", true) + riga("DD4")},
        {"parte un'auto aggiunta al file", [](RegistroProva& r) { r.parte(soloTarga("CC3"), "01/01/01"); },
         "\n\n\tauto pronta\n\n\tAuto consegnata!!", riga("BB2", true) + riga("DD4")},
        {"parte un'auto tolta dal file", [](RegistroProva& r) { r.parte(soloTarga("AA1"), "01/01/01"); },
         "\n\n\tL'auto non e' in officina!!", salvato},
        {"preparata un'auto aggiunta al file", [](RegistroProva& r) { EXPECT_TRUE(r.preparata(soloTarga("DD4"))); },
         "\n\n\tAuto preparata!!", riga("BB2", true) + riga("CC3", true) + riga("DD4", true)},
        {"in riparazione, nel file", [](RegistroProva& r) { EXPECT_TRUE(r.inRiparazione(soloTarga("DD4"))); }, "",
         salvato},
        {"pronta, nel file", [](RegistroProva& r) { EXPECT_TRUE(r.pronta(soloTarga("BB2"))); }, "", salvato},
        {"pronta, tolta dal file", [](RegistroProva& r) { EXPECT_FALSE(r.pronta(soloTarga("AA1"))); }, "", salvato},
        {"elenco", [](RegistroProva& r) { r.visualizzaInRiparazione(); }, "", salvato},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(riga("AA1", true) + riga("BB2"));
        ASSERT_TRUE(banco.registro.crea("IT01"));
        scriviTutto(riparazione + ".nuovo", salvato);
        std::filesystem::rename(riparazione + ".nuovo", riparazione);
        banco.ambiente.prendiUscita();
        caso.fai(banco.registro);
        std::string uscita = banco.ambiente.prendiUscita();
        ASSERT_TRUE(uscita.starts_with(avviso)) << uscita;
        uscita.erase(0, avviso.size());
        if (std::string(caso.nome) == "elenco") {
            EXPECT_NE(uscita.find("CC3"), std::string::npos) << uscita;
            EXPECT_EQ(uscita.find("AA1"), std::string::npos) << uscita;
        } else {
            EXPECT_EQ(uscita, caso.uscita);
        }
        EXPECT_EQ(leggiTutto(riparazione), caso.dopo);
        // Read once: the next answer finds the file as the program left it.
        EXPECT_EQ(banco.registro.pronta(soloTarga("ZZ9")), false);
        EXPECT_EQ(banco.ambiente.prendiUscita(), "");
    }
}

// A fingerprint the program does not know is never taken for the file's:
// when reading a file saved meanwhile fails after its fingerprint was
// taken, the list is not the file's, and the next change reads it again
// instead of writing what the list holds over it.
TEST_F(Registro, ImprontaNonNotaNonVaPerUguale) {
    OfficinaDaAprire banco(riga("AA1", true) + riga("BB2"));
    ASSERT_TRUE(banco.registro.crea("IT01"));
    scriviTutto(riparazione + ".nuovo", riga("AA1", true) + riga("BB2") + riga("ZZ9"));
    std::filesystem::rename(riparazione + ".nuovo", riparazione);
    // The content is read twice: to tell it changed, then to load it; the
    // loading fails.
    int letture = 0;
    banco.ambiente.guasto = [&](const std::string& chiamata, const std::string& percorso) {
        if (chiamata != "leggiTratto" || percorso != riparazione) return Esito(Esito::Ok);
        return ++letture == 2 ? guastoDelDisco : Esito(Esito::Ok);
    };
    banco.ambiente.prendiUscita();
    EXPECT_FALSE(banco.registro.arriva(macchina("CC3")));
    EXPECT_TRUE(banco.registro.cambioNonSalvato());
    EXPECT_EQ(letture, 2);
    EXPECT_NE(banco.ambiente.prendiUscita().find("impossibile leggere il file IT01/inRiparazione.csv"),
              std::string::npos);
    EXPECT_FALSE(banco.registro.arriva(macchina("CC3")));
    EXPECT_FALSE(banco.registro.cambioNonSalvato());
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true) + riga("BB2") + riga("ZZ9") + riga("CC3"));
}

// A file system whose clock ticks every 10 ms (exFAT, some shares) may
// show a file saved twice within one tick with one fingerprint: times of
// whole milliseconds are taken for such a clock, and within two seconds
// the content tells.
TEST_F(Registro, OrologioDaDieciMillisecondi) {
    struct Orologio : SistemaFileInoltro {
        std::int64_t tempo = 0;
        Esito impronta(const std::string& p, Impronta& impronta) override {
            Esito esito = SistemaFileInoltro::impronta(p, impronta);
            impronta.modificato = impronta.cambiato = tempo;
            return esito;
        }
    } orologio;
    // Now, on the tick of 10 ms, and no whole second.
    const std::int64_t adesso = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    orologio.tempo = adesso / 1000000000 * 1000000000 + 120000000;
    AmbienteProva suo(orologio);
    RegistroProva registro(suo);
    std::filesystem::create_directory("IT01");
    scriviTutto(riparazione, riga("AA1", true) + riga("BB2"));
    ASSERT_TRUE(registro.crea("IT01"));
    // Saved in place within the tick: the same length, the same fingerprint.
    std::fstream file(riparazione, std::ios::binary | std::ios::in | std::ios::out);
    file << "Opel";
    file.close();
    EXPECT_FALSE(registro.arriva(macchina("CC3")));
    EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true, "Opel") + riga("BB2") + riga("CC3"));
}

// A change whose new file took its name, but whose folder could not be
// synced, is made and kept: the operator is told that it may not last a
// power cut, never that it was not made.
TEST_F(Registro, CambioAlSuoPostoNonSiDiceNonFatto) {
    struct NonDurevoli : SistemaFileInoltro {
        Esito sostituisciFile(const std::string& p, std::string_view contenuto, Impronta& scritto) override {
            Esito esito = sotto.sostituisciFile(p, contenuto, scritto);
            return esito.ok() ? Esito(Esito::NonDurevole, Causa::ErroreDelDisco, 5).su(p) : esito;
        }
        using SistemaFileInoltro::sostituisciFile;
    } file;
    ConsoleProva console;
    VisualizzatoreProva visualizzatore;
    RegistroProva registro(console, file, visualizzatore);
    std::filesystem::create_directory("IT01");
    scriviTutto(riparazione, riga("AA1", true) + riga("BB2"));
    ASSERT_TRUE(registro.crea("IT01"));
    const std::string avviso = "\n\n\t\ail file IT01/inRiparazione.csv e' salvato, ma potrebbe non reggere a "
                               "un'interruzione di corrente: errore del disco";
    EXPECT_FALSE(registro.arriva(macchina("CC3")));
    EXPECT_FALSE(registro.cambioNonSalvato());
    EXPECT_EQ(console.prendiUscita(), avviso);
    EXPECT_TRUE(registro.preparata(soloTarga("BB2")));
    EXPECT_EQ(console.prendiUscita(), avviso + "\n\n\tAuto preparata!!");
    registro.parte(soloTarga("AA1"), "01/06/11");
    EXPECT_EQ(console.prendiUscita(), "\n\n\tauto pronta" + avviso + "\n\n\tAuto consegnata!!");
    EXPECT_EQ(registro.stato(), "BB2:1 CC3:0 ");
    EXPECT_EQ(leggiTutto(riparazione), riga("BB2", true) + riga("CC3"));
    EXPECT_EQ(leggiTutto(riparate), intestazione + rigaConsegnata("01/06/11"));
}

// Once its row is on disk the hand-back has happened, even when the
// in-repair file refuses its rewrite (a spreadsheet holds it): a record of
// the program's own says so, and completes it before any later change,
// which is refused with the cause until then. No edit of the delivered
// file can undo it meanwhile; leaving says it will be completed.
TEST_F(Registro, ConsegnaConLaRiscritturaGuastaEAvvenuta) {
    const std::string rifiuto = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv" + perGuastoDelDisco;
    const std::string riavvia = "\n\n\t\aconsegna non confermata: riavvia il programma!!";
    for (bool ancheLaRinomina : {false, true}) {
        SCOPED_TRACE(ancheLaRinomina ? "e il record non si rinomina" : "il record si rinomina");
        OfficinaDaAprire banco(riga("AA1", true) + riga("BB2"));
        ASSERT_TRUE(banco.registro.crea("IT01"));
        int rifiutate = 0, rinomine = 0;
        banco.ambiente.guasto = [&](const std::string& chiamata, const std::string& percorso) {
            if (chiamata == "rinominaFile" && ancheLaRinomina) {
                ++rinomine;
                return guastoDelDisco;
            }
            if (chiamata != "sostituisciFile" || percorso != riparazione) return Esito(Esito::Ok);
            ++rifiutate;
            return guastoDelDisco;
        };
        banco.registro.parte(soloTarga("AA1"), "01/01/01");
        EXPECT_EQ(leggiTutto(riparate), intestazione + rigaConsegnata("01/01/01"));
        EXPECT_EQ(std::filesystem::exists(riparazione + ".consegnata"), !ancheLaRinomina);
        EXPECT_EQ(std::filesystem::exists(riparazione + ".consegna"), ancheLaRinomina);
        // Before the rewrite, to say the row is on disk, and after it failed.
        EXPECT_EQ(rinomine, ancheLaRinomina ? 2 : 0);
        if (ancheLaRinomina) {
            // Its row is on disk, but nothing of the program's own says it
            // is done: the operator is not told it is, no change is made,
            // and the next opening decides by the record.
            EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta" + rifiuto +
                                                         "\n\tconsegna non confermata: riavvia il programma!!");
            // Out of the list already, as the next opening will leave it.
            EXPECT_EQ(banco.registro.stato(), "BB2:0 ");
            banco.ambiente.guasto = nullptr;
            EXPECT_FALSE(banco.registro.arriva(macchina("CC3")));
            EXPECT_TRUE(banco.registro.cambioNonSalvato());
            EXPECT_EQ(banco.ambiente.prendiUscita(), riavvia + "\n\tauto non aggiunta!!");
            banco.registro.rilascia();
            AmbienteProva altro;
            RegistroProva riaperta(altro);
            ASSERT_TRUE(riaperta.crea("IT01"));
            EXPECT_EQ(riaperta.stato(), "BB2:0 ");
            EXPECT_EQ(leggiTutto(riparazione), riga("BB2"));
            EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
            continue;
        }
        EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
        EXPECT_EQ(banco.registro.stato(), "BB2:0 ");
        // Kept as done, an edit of its row cannot undo it.
        scriviTutto(riparate, intestazione + rigaConsegnata("02/01/01"));
        EXPECT_FALSE(banco.registro.arriva(macchina("CC3")));
        EXPECT_TRUE(banco.registro.cambioNonSalvato());
        EXPECT_FALSE(banco.registro.preparata(soloTarga("BB2")));
        EXPECT_EQ(banco.ambiente.prendiUscita(),
                  rifiuto + "\n\tauto non aggiunta!!" + rifiuto + "\n\tauto non preparata!!");
        EXPECT_EQ(rifiutate, 3);
        EXPECT_EQ(banco.registro.stato(), "BB2:0 ");
        EXPECT_EQ(leggiTutto(riparazione), riga("AA1", true) + riga("BB2"));
        banco.registro.esci();
        EXPECT_EQ(banco.ambiente.errori,
                  "\n\n\t\ala consegna in sospeso sara' completata alla prossima apertura dell'officina!!");
        banco.ambiente.errori.clear();
        // Once the rewrite goes through, so does the change.
        banco.ambiente.guasto = nullptr;
        EXPECT_FALSE(banco.registro.arriva(macchina("CC3")));
        EXPECT_FALSE(banco.registro.cambioNonSalvato());
        EXPECT_EQ(banco.ambiente.prendiUscita(), "");
        EXPECT_EQ(leggiTutto(riparazione), riga("BB2") + riga("CC3"));
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        banco.registro.esci();
        EXPECT_EQ(banco.ambiente.errori, "");
    }
}

// Whatever stands in the delivered file stays byte for byte: a row saved
// without its line break (as many editors save), CR line breaks only, a
// header alone. The new row goes on a line of its own.
TEST_F(Registro, LeConsegnatePrimaRestanoComeSono) {
    const std::string consegnata = rigaConsegnata("01/01/01");
    const std::string intera = intestazione + "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
    struct Caso {
        const char* nome;
        std::string prima, dopo;
    } casi[] = {
        {"intera", intera, intera + consegnata},
        {"ultima riga senza a capo", intera + "Opel;Cor", intera + "Opel;Cor\n" + consegnata},
        {"riga lunga senza a capo", intera + std::string(20000, 'x'), intera + std::string(20000, 'x') + "\n" + consegnata},
        // The new row ends as the file's last line does.
        {"solo CR", "Marca;Modello\rOpel;Corsa\r", "Marca;Modello\rOpel;Corsa\r" + consegnata.substr(0, consegnata.size() - 1) + "\r"},
        {"CR LF", conCrLf(intera), conCrLf(intera + consegnata)},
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

// Where a hand-back stops, as a crash would stop it: the file call after
// that point fails so that the program leaves everything to the next
// opening (an append it cannot tell landed, a record it could not rename).
enum class Fermata {
    PrimaDellaRiga,     // the record written, nothing appended
    DopoLaRiga,         // the row appended, the in-repair file not rewritten
    DopoLaRiscrittura,  // both done, the record (kept as done by then) still there
    Consegnata,         // the rewrite refused: the record kept as done
    Annullata,          // the append failed: the record kept as failed
};

// A hand-back of the car at that place of workshop IT01, which holds those
// files, stopped there; the register lets go of the workshop. `primaDi`
// edits the files once it is open, before the hand-back.
void consegnaFermata(const std::string& inRiparazione, const std::string& consegne, size_t posto, Fermata fermata,
                     const std::function<void()>& primaDi = {}) {
    std::filesystem::create_directories("IT01");
    scriviTutto(riparazione, inRiparazione);
    scriviTutto(riparate, consegne);
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01")) << ambiente.uscita;
    if (primaDi) primaDi();
    bool fermata_ = false;
    ambiente.guasto = [&](const std::string& chiamata, const std::string& percorso) {
        bool qui = false;
        Esito esito = guastoDelDisco;
        switch (fermata) {
            case Fermata::PrimaDellaRiga:
                qui = chiamata == "accodaFile";
                esito = Esito(Esito::Incerto, Causa::ErroreDelDisco, 5);
                break;
            case Fermata::DopoLaRiga:
                qui = (chiamata == "sostituisciFile" && percorso == riparazione) || chiamata == "rinominaFile";
                break;
            case Fermata::DopoLaRiscrittura: qui = chiamata == "rimuoviFile" && percorso.ends_with(".consegnata"); break;
            case Fermata::Consegnata: qui = chiamata == "sostituisciFile" && percorso == riparazione; break;
            case Fermata::Annullata:
                qui = chiamata == "accodaFile";
                esito = Esito(Esito::Troncato, Causa::ErroreDelDisco, 5);
                break;
        }
        fermata_ = fermata_ || qui;
        return qui ? esito : Esito(Esito::Ok);
    };
    registro.consegnaAlPosto(posto, "01/01/01");
    ASSERT_TRUE(fermata_);
    const char* record = fermata == Fermata::Consegnata || fermata == Fermata::DopoLaRiscrittura ? ".consegnata"
                         : fermata == Fermata::Annullata ? ".annullata"
                                                         : ".consegna";
    ASSERT_TRUE(std::filesystem::exists(riparazione + record));
}

void sostituisciNelFile(const std::string& percorso, const std::string& da, const std::string& a) {
    std::string testo = leggiTutto(percorso);
    for (size_t dove = 0; (dove = testo.find(da, dove)) != std::string::npos; dove += a.size())
        testo.replace(dove, da.size(), a);
    scriviTutto(percorso, testo);
}

void accodaAlFile(const std::string& percorso, const std::string& testo) {
    scriviTutto(percorso, leggiTutto(percorso) + testo);
}

const std::string consegnata = rigaConsegnata("01/01/01");
const std::string vecchia = "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
const std::string aMano = "Lancia;Ypsilon;metano;1200;70;cambio rumoroso;01/01/11;02/01/11\n";
const std::string conAA1 = riga("AA1", true) + riga("BB2");
const std::string senzaAA1 = riga("BB2");
const std::string corretta = riga("AA1", true, "Fiat", "12/05/11", "freni e frizione") + riga("BB2");

// What the settling tells standard error, for AA1 handed back on 01/01/01.
const std::string rimasta = "\n\t\aconsegna interrotta da controllare: l'auto AA1 (uscita 01/01/01) e' rimasta in "
                            "officina; guarda se il file IT01/riparate.csv ha gia' la sua riga";
const std::string rigaNelFile = "\n\t\aconsegna interrotta da controllare: la riga dell'auto AA1 (uscita 01/01/01) "
                                "e' nel file IT01/riparate.csv; guarda se l'auto e' ancora nel file "
                                "IT01/inRiparazione.csv";
const std::string rigaAggiunta = "\n\t\aconsegna interrotta da controllare: la riga dell'auto AA1 (uscita 01/01/01) "
                                 "e' stata aggiunta al file IT01/riparate.csv; guarda se ora c'e' due volte e se "
                                 "l'auto e' ancora nel file IT01/inRiparazione.csv";
const std::string aggiunta = "\n\t\aconsegna interrotta completata: l'auto AA1 (uscita 01/01/01) non era piu' nel "
                             "file IT01/inRiparazione.csv: la sua riga e' stata aggiunta al file IT01/riparate.csv";
const std::string tolta = "\n\t\aconsegna interrotta completata: l'auto AA1 (uscita 01/01/01) e' stata tolta dal "
                          "file IT01/inRiparazione.csv, salvato intanto da un altro programma\n\tcopia del file "
                          "salvata in : ";

// A hand-back interrupted after its record was written is settled at the
// next opening by the table of decisions: from the in-repair file's exact
// content (as before the hand-back, as it rewrites it) or, once saved
// meanwhile, the car counted by its values; from the recorded bytes where
// the delivered file ended, or its rows and the rows like the car's counted
// again. Each rule of the table, with the edits that may come between the
// crash and the opening (an editor's, a spreadsheet's save, the car's row
// deleted or corrected by hand, a row added), and the twins a workshop has.
// The car is in exactly one file, or in at least one and the operator is
// told which car, date and file to look at.
TEST_F(Registro, ConsegnaInterrottaDecisaDallaTabella) {
    const std::string consegne = intestazione + vecchia;
    const std::string pezzo = consegnata.substr(0, 20);
    auto inCrLf = [] { scriviTutto(riparazione, conCrLf(leggiTutto(riparazione))); };
    auto tolgoAA1 = [] { sostituisciNelFile(riparazione, riga("AA1", true), ""); };
    auto correggo = [] { sostituisciNelFile(riparazione, "AA1;60;freni;", "AA1;60;freni e frizione;"); };
    struct Caso {
        const char* nome;
        Fermata fermata;
        std::function<void()> modifica;
        std::string riparazioneDopo, riparateDopo;
        std::string errori = "";
        std::string riparazione = conAA1;
        std::string consegne = intestazione + vecchia;
        size_t posto = 0;
        std::function<void()> primaDi = {};
    } casi[] = {
        // A failed append: its piece only is cut back.
        {"annullata, un pezzo della riga", Fermata::Annullata, [&] { accodaAlFile(riparate, pezzo); }, conAA1,
         consegne},
        {"annullata, niente", Fermata::Annullata, [] {}, conAA1, consegne},
        {"annullata, poi una riga aggiunta a mano", Fermata::Annullata, [] { accodaAlFile(riparate, aMano); },
         conAA1, consegne + aMano, rimasta},
        // Kept as done.
        {"consegnata", Fermata::Consegnata, [] {}, senzaAA1, consegne + consegnata},
        {"consegnata, l'auto tolta a mano", Fermata::Consegnata, tolgoAA1, senzaAA1, consegne + consegnata},
        {"consegnata, l'auto tolta a mano, salvato con CR LF", Fermata::Consegnata, [&] { tolgoAA1(); inCrLf(); },
         conCrLf(senzaAA1), consegne + consegnata},
        {"consegnata, salvato con CR LF", Fermata::Consegnata, inCrLf, conCrLf(senzaAA1), consegne + consegnata,
         "copia"},
        {"consegnata, il difetto corretto", Fermata::Consegnata, correggo, corretta, consegne + consegnata,
         rigaNelFile},
        // Kept as done, its row gone from the delivered file meanwhile: a car
        // still in the in-repair file stays; one out of it gets its row again.
        {"consegnata, poi la sua riga tolta a mano", Fermata::Consegnata, [&] { scriviTutto(riparate, consegne); },
         conAA1, consegne, rimasta},
        {"consegnata, poi la sua riga accorciata a mano", Fermata::Consegnata,
         [&] { scriviTutto(riparate, consegne + pezzo); }, conAA1, consegne + pezzo, rimasta},
        {"riscritto, poi la sua riga tolta a mano", Fermata::DopoLaRiscrittura,
         [&] { scriviTutto(riparate, consegne); }, senzaAA1, consegne + consegnata, aggiunta},
        {"riscritto, poi la sua riga corretta a mano", Fermata::DopoLaRiscrittura,
         [] { sostituisciNelFile(riparate, ";freni;12/05/11", ";freno;12/05/11"); }, senzaAA1,
         consegne + rigaConsegnata("01/01/01").replace(27, 5, "freno") + consegnata, rigaAggiunta},
        // Under way, the row appended.
        {"riga scritta", Fermata::DopoLaRiga, [] {}, senzaAA1, consegne + consegnata},
        {"riga scritta, salvato con CR LF", Fermata::DopoLaRiga, inCrLf, conCrLf(senzaAA1), consegne + consegnata,
         "copia"},
        {"riga scritta, l'auto tolta a mano e salvato con CR LF", Fermata::DopoLaRiga, [&] { tolgoAA1(); inCrLf(); },
         conCrLf(senzaAA1), consegne + consegnata},
        {"riga scritta, il difetto corretto", Fermata::DopoLaRiga, correggo, corretta, consegne + consegnata,
         rigaNelFile},
        {"riscritto", Fermata::DopoLaRiscrittura, [] {}, senzaAA1, consegne + consegnata},
        {"riscritto, poi la riga corretta a mano", Fermata::DopoLaRiscrittura,
         [] { sostituisciNelFile(riparate, ";01/01/01", ";02/01/01"); }, senzaAA1,
         consegne + rigaConsegnata("02/01/01")},
        // Found by counting again: one row more, and one more like the car.
        {"riga scritta, salvato con le virgole", Fermata::DopoLaRiga, [] { sostituisciNelFile(riparate, ";", ","); },
         senzaAA1,
         "Marca,Modello,Alimentazione,Cilindrata,Cavalli,Difetto,Data arrivo,Data uscita\n"
         "Opel,Corsa,gpl,1000,55,luci,01/01/11,02/01/11\nFiat,Punto,benzina,1200,60,freni,12/05/11,01/01/01\n"},
        {"riga scritta, poi le righe in ordine", Fermata::DopoLaRiga,
         [&] { scriviTutto(riparate, intestazione + consegnata + vecchia); }, senzaAA1,
         intestazione + consegnata + vecchia},
        // Not appended.
        {"riga non scritta", Fermata::PrimaDellaRiga, [] {}, conAA1, consegne},
        {"riga non scritta, salvato con CR LF", Fermata::PrimaDellaRiga, inCrLf, conCrLf(conAA1), consegne},
        {"riga non scritta, l'auto tolta a mano", Fermata::PrimaDellaRiga, tolgoAA1, senzaAA1,
         consegne + consegnata, aggiunta},
        {"riga non scritta, l'auto tolta a mano e salvato con CR LF", Fermata::PrimaDellaRiga,
         [&] { tolgoAA1(); inCrLf(); }, conCrLf(senzaAA1), consegne + consegnata, aggiunta},
        {"riga non scritta, il difetto corretto", Fermata::PrimaDellaRiga, correggo, corretta,
         consegne + consegnata, rigaAggiunta},
        // A torn piece.
        {"riga a meta'", Fermata::PrimaDellaRiga, [&] { accodaAlFile(riparate, pezzo); }, conAA1, consegne},
        {"riga di zeri", Fermata::PrimaDellaRiga, [&] { accodaAlFile(riparate, std::string(consegnata.size(), '\0')); },
         conAA1, consegne},
        {"riga a meta', l'auto tolta a mano", Fermata::PrimaDellaRiga,
         [&] {
             accodaAlFile(riparate, pezzo);
             tolgoAA1();
         },
         senzaAA1, consegne + consegnata, aggiunta},
        {"riga a meta', il difetto corretto", Fermata::PrimaDellaRiga,
         [&] {
             accodaAlFile(riparate, pezzo);
             correggo();
         },
         corretta, consegne + consegnata, rigaAggiunta},
        // The delivered file cannot tell.
        {"riga non scritta, una aggiunta a mano", Fermata::PrimaDellaRiga, [] { accodaAlFile(riparate, aMano); },
         conAA1, consegne + aMano, rimasta},
        // Last week's row of an identical car is no row of this one.
        {"riga non scritta, una gemella della settimana scorsa e una aggiunta a mano", Fermata::PrimaDellaRiga,
         [] { accodaAlFile(riparate, aMano); }, conAA1, consegne + rigaConsegnata("20/12/00") + aMano, rimasta,
         conAA1, consegne + rigaConsegnata("20/12/00")},
        {"riga non scritta, una aggiunta a mano, l'auto tolta a mano", Fermata::PrimaDellaRiga,
         [&] {
             accodaAlFile(riparate, aMano);
             tolgoAA1();
         },
         senzaAA1, consegne + aMano + consegnata, rigaAggiunta},
        // Fewer rows than before, the row among them: it cannot tell.
        {"riga scritta, poi due righe tolte a mano", Fermata::DopoLaRiga,
         [&] { scriviTutto(riparate, "Marca;Modello\n" + consegnata); }, conAA1, "Marca;Modello\n" + consegnata,
         rimasta, conAA1, consegne + vecchia},
        // An emptied delivered file takes its header back with the row: the
        // recorded bytes stand where it ended, which was nowhere.
        {"riga scritta in un file svuotato", Fermata::DopoLaRiga, [] {}, senzaAA1, intestazione + consegnata, "",
         conAA1, consegne, 0, [] { scriviTutto(riparate, ""); }},
        // Two identical rows: the car's own place, and which of the two it
        // was in a file saved meanwhile.
        {"due righe uguali non vicine, la seconda", Fermata::DopoLaRiga, [] {}, conAA1, consegne + consegnata, "",
         conAA1 + riga("AA1", true), consegne, 2},
        {"due righe uguali non vicine, la seconda, salvato con CR LF", Fermata::DopoLaRiga, inCrLf, conCrLf(conAA1),
         consegne + consegnata, "copia", conAA1 + riga("AA1", true), consegne, 2},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva suaCartella;
        consegnaFermata(caso.riparazione, caso.consegne, caso.posto, caso.fermata, caso.primaDi);
        if (HasFatalFailure()) return;
        const std::string primaDellApertura = (caso.modifica(), leggiTutto(riparazione));
        AmbienteProva suo;
        RegistroProva registro(suo);
        ASSERT_TRUE(registro.crea("IT01")) << suo.uscita;
        EXPECT_EQ(suo.uscita, "");
        EXPECT_EQ(leggiTutto(riparazione), caso.riparazioneDopo);
        EXPECT_EQ(leggiTutto(riparate), caso.riparateDopo);
        std::vector<std::string> nomi = elencaCartella("IT01");
        if (caso.errori == "copia") {
            // The file saved meanwhile, kept as it was before the car left it.
            ASSERT_EQ(nomi.size(), 4u);
            EXPECT_EQ(suo.errori, tolta + "IT01/" + nomi[0]);
            EXPECT_EQ(leggiTutto("IT01/" + nomi[0]), primaDellApertura);
            nomi.erase(nomi.begin());
        } else {
            EXPECT_EQ(suo.errori, caso.errori);
        }
        EXPECT_EQ(nomi, fileOfficina);
        // The list is the file.
        EXPECT_EQ(comeScritta(registro.elenco), senzaCrLf(caso.riparazioneDopo));
    }
}

// At opening a record is looked for only where the folder's listing has
// it. A file system that ignores letter case (a FAT stick, Windows) may
// list its name otherwise: it is settled all the same.
TEST_F(Registro, RegistrazioneElencataConAltreMaiuscole) {
    struct ElencoInMaiuscolo : SistemaFileInoltro {
        Esito elencaCartella(const std::string& p, std::vector<std::string>& nomi) override {
            Esito elencata = SistemaFileInoltro::elencaCartella(p, nomi);
            for (std::string& nome : nomi)
                for (char& c : nome) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            return elencata;
        }
    };
    for (Fermata fermata : {Fermata::DopoLaRiga, Fermata::Consegnata}) {
        CartellaProva suaCartella;
        consegnaFermata(conAA1, intestazione, 0, fermata);
        ElencoInMaiuscolo maiuscole;
        AmbienteProva suo(maiuscole);
        RegistroProva registro(suo);
        ASSERT_TRUE(registro.crea("IT01")) << suo.uscita;
        EXPECT_EQ(suo.uscita, "");
        EXPECT_EQ(registro.stato(), "BB2:0 ");
        EXPECT_EQ(leggiTutto(riparazione), senzaAA1);
        EXPECT_EQ(leggiTutto(riparate), intestazione + consegnata);
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
}

// The rows of a delivered file that count for a hand-back: those holding
// any value, whatever the separator its header has, the quoting and the
// line breaks; a row of separators alone, or of empty quoted values, as a
// spreadsheet pads a file, holds none. Past the header, those like the car
// in every value but its two dates, whatever the file's encoding and line
// breaks.
TEST(Consegnate, ContanoLeRigheCheHannoQualcosaEQuelleComeLAuto) {
    const std::string virgole = "Marca,Modello,Alimentazione,Cilindrata,Cavalli,Difetto,Data arrivo,Data uscita\n";
    ValoriAuto fiat;
    const Auto macchinaFiat = macchina("AA1");
    for (campi::Campo campo : campi::tutti) fiat[campi::indice(campo)] = macchinaFiat.testo(campo);
    ValoriAuto accentata = fiat;
    accentata[campi::indice(campi::Campo::Difetto)] = "pi\xf9 rumore";
    const struct {
        const char* nome;
        std::string contenuto;
        std::uint64_t righe, simili;
        const ValoriAuto* valori = nullptr;
    } casi[] = {
        {"vuoto", "", 0, 0},
        {"intestazione", intestazione, 1, 0},
        {"due consegne", intestazione + rigaConsegnata("01/01/01") + rigaConsegnata("02/01/01"), 3, 2, &fiat},
        {"righe vuote e di soli separatori", intestazione + "\n;;;;;;;\n;\n" + rigaConsegnata() + ";;;;;;;", 2, 1,
         &fiat},
        {"valori vuoti tra virgolette", intestazione + "\"\";\"\";;;;;;\"\"\n" + rigaConsegnata(), 2, 1, &fiat},
        {"un solo valore", intestazione + ";;;;;x;;\n\"\";\"y\";;;;;;\n", 3, 0, &fiat},
        {"CR LF e CR", "Marca;Modello\r\n;\r\na;b\rc\r", 3, 0},
        {"separatore virgola", virgole + ",,,,,,,\n;;;;;;;\n,,,,,,,\n", 2, 0},
        {"altre date, tra virgolette", intestazione + "\"Fiat\";\"Punto\";benzina;1200;60;freni;12/05/2011;1/1/01\n",
         2, 1, &fiat},
        {"un'altra auto", intestazione + rigaConsegnata("01/01/01", "Opel"), 2, 0, &fiat},
        {"colonne in meno", intestazione + "Fiat;Punto;benzina;1200;60;freni;12/05/11\n", 2, 0, &fiat},
        {"in UTF-8", intestazione + "Fiat;Punto;benzina;1200;60;pi\xc3\xb9 rumore;12/05/11;01/01/01\n", 2, 1,
         &accentata},
        {"in Windows-1252", intestazione + "Fiat;Punto;benzina;1200;60;pi\xf9 rumore;12/05/11;01/01/01\n", 2, 1,
         &accentata},
        // A spreadsheet's column added in front, and the captions in another
        // order: the car's values are found under their captions.
        {"una colonna aggiunta davanti", "Importo;" + intestazione + "10;" + rigaConsegnata("01/01/01"), 2, 1, &fiat},
        {"didascalie in altro ordine",
         "Modello;Marca;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n"
         "Punto;Fiat;benzina;1200;60;freni;12/05/11;01/01/01\n",
         2, 1, &fiat},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        LetturaFile lettura(formato::File::Riparate);
        const Conteggio conteggio = contaConsegne(lettura, caso.contenuto, caso.valori);
        EXPECT_EQ(conteggio.righe, caso.righe);
        EXPECT_EQ(conteggio.simili, caso.simili);
    }
}

// A record that a text tool touched reads as written: other line breaks
// (git's core.autocrlf, an editor), a BOM, blanks at the ends of lines, a
// final Ctrl-Z; written by either platform, read by the other.
TEST(Registrazioni, UnaRegistrazioneResisteAgliStrumentiDiTesto) {
    Registrazione registrazione;
    registrazione.valori = {"Citro\xebn", "C3", "diesel", "AB 123;CD", "", "70", "spia \"motore\"\r\n%20", "12/05/11"};
    registrazione.dataUscita = "01/01/01";
    registrazione.lunghezzaPrima = 79;
    registrazione.righePrima = 4;
    registrazione.similiPrima = 1;
    registrazione.aggiunti = "\n" + rigaConsegnata("01/01/01") + "\x1a\t ";
    registrazione.inizioRiga = 1;
    registrazione.officinaPrima = {120, 0x0123456789abcdefu};
    registrazione.righeOfficina = 5;
    registrazione.uguali = 3;
    registrazione.primaDellAuto = 2;
    registrazione.posto = 4;
    const std::string testo = registrazione.testo();
    // Printable ASCII in lines, nothing at the ends of lines a tool strips.
    for (char c : testo) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    EXPECT_EQ(testo.find(" \n"), std::string::npos);
    auto conBlanchi = [](std::string t) {
        std::string risultato;
        for (char c : t) risultato += c == '\n' ? std::string(" \t\n") : std::string(1, c);
        return risultato;
    };
    for (const std::string& toccato : {testo, conCrLf(testo), "\xEF\xBB\xBF" + testo, conBlanchi(testo),
                                       testo + "\n\n", testo + "\x1a", testo.substr(0, testo.size() - 1)}) {
        const std::optional<Registrazione> letta = Registrazione::leggi(toccato);
        ASSERT_TRUE(letta.has_value()) << toccato;
        EXPECT_EQ(letta->valori, registrazione.valori);
        EXPECT_EQ(letta->dataUscita, "01/01/01");
        EXPECT_EQ(letta->aggiunti, registrazione.aggiunti);
        EXPECT_EQ(letta->lunghezzaPrima, 79u);
        EXPECT_EQ(letta->righePrima, 4u);
        EXPECT_EQ(letta->similiPrima, 1u);
        EXPECT_EQ(letta->inizioRiga, 1u);
        EXPECT_EQ(letta->officinaPrima, registrazione.officinaPrima);
        EXPECT_EQ(letta->righeOfficina, 5u);
        EXPECT_EQ(letta->uguali, 3u);
        EXPECT_EQ(letta->primaDellAuto, 2u);
        EXPECT_EQ(letta->posto, 4u);
    }
    // The checksum is CRC-32 as everyone computes it.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
}

// A record is believed only when it is exactly one the program writes,
// its checksum agreeing and every number within what the record itself
// holds: a byte changed inside a text (the checksum alone tells that), a
// number that wraps around, a car counted among fewer rows than come before
// it is not followed.
TEST(Registrazioni, CredutaSoloSeScrittaDalProgramma) {
    Registrazione buona = registrazioneDi("AA1");
    buona.lunghezzaPrima = 79;
    ASSERT_TRUE(Registrazione::leggi(buona.testo()).has_value());
    // The same with its checksum made again over what was changed.
    auto conSomma = [](std::string testo) {
        testo.erase(testo.rfind("crc "));
        char cifre[16];
        std::snprintf(cifre, sizeof cifre, "%08x", static_cast<unsigned>(crc32(testo)));
        return testo + "crc " + cifre + "\n";
    };
    auto cambiata = [&](const std::string& da, const std::string& a) {
        std::string testo = buona.testo();
        const size_t dove = testo.find(da);
        EXPECT_NE(dove, std::string::npos) << da;
        return conSomma(testo.replace(dove, da.size(), a));
    };
    EXPECT_TRUE(Registrazione::leggi(cambiata("=AA1", "=AB1")).has_value());
    const std::string lunga = std::to_string(UINT64_MAX - 3);
    for (const std::string& guasta : {
             cambiata("riparate 79 ", "riparate 079 "),
             cambiata("riparate 79 ", "riparate " + lunga + " "),
             cambiata("riparate 79 ", "riparate 18446744073709551616 "),
             cambiata("riparate 79 1 0", "riparate 79 1 2"),
             cambiata("aggiunti 0 ", "aggiunti 60 "),
             cambiata("officina 2 1 0 0", "officina 2 1 1 0"),
             cambiata("officina 2 1 0 0", "officina 2 3 0 0"),
             cambiata("officina 2 1 0 0", "officina 2 1 0 2"),
             cambiata("=AA1", "=A%1"),
             cambiata("=AA1", "=A\xe9"),
             cambiata("=AA1", "AA1"),
             cambiata("officina consegna 3", "officina consegna 4"),
         }) {
        EXPECT_FALSE(Registrazione::leggi(guasta).has_value()) << guasta;
    }
    // A byte flipped inside a text, the checksum as it was.
    std::string testo = buona.testo();
    testo[testo.find("=AA1") + 2] ^= 2;
    EXPECT_FALSE(Registrazione::leggi(testo).has_value()) << testo;
    for (const std::string& guasta : {std::string(), buona.testo().substr(0, 40), std::string(200, '\0')})
        EXPECT_FALSE(Registrazione::leggi(guasta).has_value());
}

// A record that cannot be followed (damaged, past its bounds, or an earlier
// build's) never crashes the opening nor locks the workshop out: its bytes
// are kept under another name, and the operator is told what it held, the
// car and its exit date, and whether its row is on disk. The car stays
// where the files have it.
TEST_F(Registro, RegistrazioneCheNonSiPuoSeguireMessaDaParte) {
    const Registrazione buona = registrazioneDi("AA1\x1b]0;titolo\a");
    std::string girata = buona.testo();
    girata[girata.find("=Fiat") + 2] ^= 1;
    // Earlier builds', checksummed as they wrote them; the lengths of the
    // second wrap around past 2^64, and add up.
    auto conSomma = [](std::string corpo) {
        char cifre[16];
        std::snprintf(cifre, sizeof cifre, "%08x", static_cast<unsigned>(crc32(corpo)));
        return corpo + cifre + "\n";
    };
    const std::string vecchiaSeconda =
        conSomma("officina consegna 2\n79\n1\n0\n1\n0\n3\n8\n18446744073709551615\n3\nAA101/01/01xy");
    const std::string vecchiaPrima = conSomma("officina consegna\n79\n0\n3\n50\nAA1" + rigaConsegnata("01/01/01"));
    const std::string perTutte = "\n\t\aregistrazione di una consegna non valida, messa da parte in IT01/";
    Registrazione altroPosto = buona;
    altroPosto.valori[campi::indice(campi::Campo::Targa)] = "AA1";
    altroPosto.officinaPrima = misura(conAA1);
    altroPosto.posto = 1;
    const struct {
        const char* nome;
        const char* suffisso;
        std::string testo;
        std::string detto;  // after the name of the copy
    } casi[] = {
        {"un byte cambiato", ".consegna", girata,
         ": l'auto AA1^[]0;titolo^G (uscita 01/01/01): guarda se il file IT01/riparate.csv ha la sua riga e se "
         "l'auto e' ancora nel file IT01/inRiparazione.csv"},
        {"un byte cambiato, consegnata", ".consegnata", girata,
         ": l'auto AA1^[]0;titolo^G (uscita 01/01/01): la sua riga e' nel file IT01/riparate.csv; guarda se e' "
         "ancora nel file IT01/inRiparazione.csv"},
        {"un byte cambiato, annullata", ".annullata", girata,
         ": l'auto AA1^[]0;titolo^G (uscita 01/01/01): la consegna non e' avvenuta; guarda se il file "
         "IT01/riparate.csv finisce con un pezzo della sua riga"},
        {"di una versione precedente", ".consegna", vecchiaSeconda,
         ": l'auto AA1 (uscita 01/01/01): guarda se il file IT01/riparate.csv ha la sua riga e se l'auto e' ancora "
         "nel file IT01/inRiparazione.csv"},
        {"della prima versione", ".consegnata", vecchiaPrima,
         ": l'auto AA1 (uscita ?): la sua riga e' nel file IT01/riparate.csv; guarda se e' ancora nel file "
         "IT01/inRiparazione.csv"},
        {"illeggibile", ".consegna", std::string(64, '\xff'),
         ": guarda i file IT01/riparate.csv e IT01/inRiparazione.csv"},
        // The file as before, but another car at the recorded place.
        {"un'altra auto al suo posto", ".consegnata", altroPosto.testo(),
         ": l'auto AA1 (uscita 01/01/01): la sua riga e' nel file IT01/riparate.csv; guarda se e' ancora nel file "
         "IT01/inRiparazione.csv"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva suaCartella;
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, conAA1);
        scriviTutto(riparate, intestazione + consegnata);
        scriviTutto(riparazione + caso.suffisso, caso.testo);
        AmbienteProva suo;
        suo.terminaleErrori = true;
        RegistroProva registro(suo);
        ASSERT_TRUE(registro.crea("IT01")) << suo.uscita;
        EXPECT_EQ(suo.uscita, "");
        EXPECT_EQ(registro.stato(), "AA1:1 BB2:0 ");
        EXPECT_EQ(leggiTutto(riparazione), conAA1);
        EXPECT_EQ(leggiTutto(riparate), intestazione + consegnata);
        std::vector<std::string> nomi = elencaCartella("IT01");
        ASSERT_EQ(nomi.size(), 4u);
        const std::string copia = nomi[1];
        EXPECT_TRUE(copia.starts_with(std::string("inRiparazione.csv") + caso.suffisso + "-")) << copia;
        EXPECT_EQ(leggiTutto("IT01/" + copia), caso.testo);
        EXPECT_EQ(suo.errori, perTutte + copia + caso.detto);
        nomi.erase(nomi.begin() + 1);
        EXPECT_EQ(nomi, fileOfficina);
    }
}

// A car taken out of an in-repair file saved meanwhile is taken out only
// once an exact copy of that file is on disk: without it, nothing changes,
// the workshop stays closed with why, and the next opening settles it.
TEST_F(Registro, ConsegnaInterrottaSenzaCopiaNonToccaIlFile) {
    consegnaFermata(conAA1, intestazione, 0, Fermata::DopoLaRiga);
    scriviTutto(riparazione, conCrLf(conAA1));
    ambiente.guasto = [](const std::string& chiamata, const std::string& percorso) {
        return chiamata == "creaFile" && percorso.starts_with("IT01/inRiparazione-") ? guastoDelDisco
                                                                                     : Esito(Esito::Ok);
    };
    EXPECT_FALSE(officina.crea("IT01"));
    EXPECT_TRUE(ambiente.prendiUscita().starts_with("\n\n\t\aimpossibile creare IT01/inRiparazione-"));
    EXPECT_EQ(leggiTutto(riparazione), conCrLf(conAA1));
    EXPECT_TRUE(std::filesystem::exists(riparazione + ".consegna"));
    ambiente.guasto = nullptr;
    ASSERT_TRUE(officina.crea("IT01"));
    EXPECT_EQ(leggiTutto(riparazione), conCrLf(senzaAA1));
    EXPECT_EQ(elencaCartella("IT01").size(), fileOfficina.size() + 1);
}

// Key 5 hands the delivered file to the viewer; when no viewer can open it,
// the program says so, with the file's whole path, and shows the delivered
// cars itself: one block each, the header's captions as labels, newest
// last; a row that does not split into the header's columns as it stands.
TEST_F(Registro, VisualizzatoreDelleConsegnate) {
    apriCon("");
    EXPECT_TRUE(officina.visualizzaRiparate());
    EXPECT_EQ(ambiente.prendiUscita(), "");
    ambiente.visualizzatorePresente = false;
    const std::string impossibile = "\n\n\t\aimpossibile aprire " + cartella.percorso() + "/IT01/riparate.csv";
    const std::string titolo = "\n\n\tAuto consegnate\n\n";
    const std::string blocco = "\n\tConsegna n.0\n\tMarca         : Fiat\n\tModello       : Punto"
                               "\n\tAlimentazione : benzina\n\tCilindrata    : 1200\n\tCavalli       : 60"
                               "\n\tDifetto       : freni\n\tData arrivo   : 12/05/11\n\tData uscita   : 01/06/11";
    struct Caso {
        const char* nome;
        std::string file, mostrato;
    } casi[] = {
        {"solo l'intestazione", intestazione, ""},
        {"una consegna", intestazione + rigaConsegnata(), blocco},
        {"una riga che non si divide", intestazione + rigaConsegnata() + "nota a mano\n",
         blocco + "\n\tConsegna n.1\n\tnota a mano"},
        {"solo CR, senza l'ultimo a capo", "Marca;Data\rOpel;01/01/11\rFiat;02/02/12",
         "\n\tConsegna n.0\n\tMarca         : Opel\n\tData          : 01/01/11"
         "\n\tConsegna n.1\n\tMarca         : Fiat\n\tData          : 02/02/12"},
        {"vuoto", "", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        scriviTutto(riparate, caso.file);
        EXPECT_FALSE(officina.visualizzaRiparate());
        EXPECT_EQ(ambiente.prendiUscita(), impossibile + titolo + caso.mostrato);
    }
    EXPECT_EQ(ambiente.documentiAperti.size(), 1u + std::size(casi));
    EXPECT_EQ(ambiente.documentiAperti[0], "IT01/riparate.csv");
}

// Every byte from a file or the working directory's name reaches a
// terminal through one rule: a control byte, C1 included, is shown and
// never sent; through a pipe the bytes are as stored. The list (key 4),
// and key 5 without a viewer, with the file's path and its rows, one that
// does not split into the header's columns too.
TEST_F(Registro, SulTerminaleOgniByteDaUnFileSiVede) {
    const std::string cartellaDiLavoro = "banco\x1b]0;x\x07\x9b";
    std::filesystem::create_directory(cartellaDiLavoro);
    std::filesystem::current_path(cartellaDiLavoro);
    const std::string marca = "X\x1b[?25l\x9b" "2J\x9d";
    apriCon(riga("AA1", false, marca));
    scriviTutto(riparate, intestazione + rigaConsegnata("01/06/11", marca) + "nota " + marca + "\n");
    ambiente.visualizzatorePresente = false;
    for (bool terminale : {false, true}) {
        SCOPED_TRACE(terminale ? "terminale" : "pipe");
        ambiente.terminale = terminale;
        const std::string mostrata = terminale ? "X^[[?25lM-^[2JM-^]" : marca;
        officina.visualizzaInRiparazione();
        EXPECT_EQ(ambiente.prendiUscita(),
                  "\n\n\tAuto in officina\n\n\n\tAuto n.0" + macchina("AA1", false, mostrata).toString());
        officina.visualizzaRiparate();
        const std::string percorso = cartella.percorso() + "/" + cartellaDiLavoro + "/IT01/riparate.csv";
        EXPECT_EQ(ambiente.prendiUscita(),
                  "\n\n\t\aimpossibile aprire " +
                      (terminale ? cartella.percorso() + "/banco^[]0;x^GM-^[/IT01/riparate.csv" : percorso) +
                      "\n\n\tAuto consegnate\n\n\n\tConsegna n.0\n\tMarca         : " + mostrata +
                      "\n\tModello       : Punto\n\tAlimentazione : benzina\n\tCilindrata    : 1200"
                      "\n\tCavalli       : 60\n\tDifetto       : freni\n\tData arrivo   : 12/05/11"
                      "\n\tData uscita   : 01/06/11\n\tConsegna n.1\n\tnota " + mostrata);
    }
}

// At opening the temporaries of the program's own files, left by a run
// that was interrupted, are removed; a name of anyone else's that merely
// ends in ".tmp" stays as it is, with its bytes.
TEST_F(Registro, AllAperturaSiTolgonoSoloITemporaneiDelProgramma) {
    std::filesystem::create_directory("IT01");
    const std::string nostri[] = {"inRiparazione.csv.tmp", "riparate.csv.tmp", "inRiparazione.csv.consegna.tmp",
                                  "inRiparazione.csv.consegnata.tmp", "inRiparazione-20110512-101010.csv.tmp"};
    const std::string altrui[] = {"nota.tmp", "foglio.xlsx.tmp", "~$riparate.csv.tmp", "copia di riparate.csv.tmp",
                                  ".tmp", "inRiparazione.csv.tmp.bak", "riparate.tmp"};
    for (const std::string& nome : nostri) scriviTutto("IT01/" + nome, "avanzo");
    for (const std::string& nome : altrui) scriviTutto("IT01/" + nome, "di altri: " + nome);
    ASSERT_TRUE(officina.crea("IT01"));
    EXPECT_EQ(ambiente.uscita, "");
    std::vector<std::string> attesi = fileOfficina;
    attesi.insert(attesi.end(), std::begin(altrui), std::end(altrui));
    std::sort(attesi.begin(), attesi.end());
    EXPECT_EQ(elencaCartella("IT01"), attesi);
    for (const std::string& nome : altrui) EXPECT_EQ(leggiTutto("IT01/" + nome), "di altri: " + nome);
}

}  // namespace

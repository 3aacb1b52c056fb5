#include "piattaforma.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "supporto.h"
#include "guasti_posix.h"

namespace {

SistemaFile& reale() { return Ambiente::predefinito().file; }

class Piattaforma : public ::testing::Test {
protected:
    GuastiAttivi guasti;
    CartellaProva cartella;
};

TEST_F(Piattaforma, NomiDiCartella) {
    struct Caso {
        std::string nome;
        bool valido;
    } casi[] = {
        {"01234567890", true},
        {"IT 0123", true},
        {"-rf", true},
        {"$(rm -rf x)", true},
        {"caf\xE8", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a\tb", false},
        {"a\x1b[2J", false},
        {"a\x7f", false},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(reale().nomeCartellaValido(caso.nome), caso.valido) << caso.nome;
}

TEST_F(Piattaforma, LeggiFile) {
    std::string contenuto;
    auto aggiungi = [&](std::string_view pezzo) { contenuto.append(pezzo); };
    EXPECT_EQ(reale().leggiFile("manca", aggiungi).tipo(), Esito::NonTrovato);
    std::string grande(3000000, 'x');
    grande[123456] = '\0';
    scriviTutto("grande", grande);
    EXPECT_EQ(reale().leggiFile("grande", aggiungi).tipo(), Esito::Ok);
    EXPECT_EQ(contenuto, grande);
    std::filesystem::create_directory("cartella");
    EXPECT_EQ(reale().leggiFile("cartella", aggiungi).tipo(), Esito::Errore);
}

TEST_F(Piattaforma, SostituisciFileAOgniPassoGuasto) {
    struct Caso {
        const char* passo;
        int ennesima;
        bool nuovo;  // whether the new content is in place after the failure
    } casi[] = {
        {"apri", 1, false},   {"scrivi", 1, false}, {"scrivi", 2, false},
        {"sincronizza", 1, false}, {"chiudi", 1, false}, {"rinomina", 1, false},
        {"apri", 2, true},  // the directory, after the rename
        {"sincronizza", 2, true},
    };
    for (int codice : {ENOSPC, EIO, EROFS}) {
        for (const auto& caso : casi) {
            SCOPED_TRACE(std::string(caso.passo) + " " + std::to_string(caso.ennesima) + " " +
                         std::strerror(codice));
            scriviTutto("dati.csv", "vecchio\n");
            guasta(caso.passo, caso.ennesima, codice, true);
            // In place, its folder not synced: said so, never as a failure;
            // either way the outcome names the call that failed.
            const Esito esito = reale().sostituisciFile("dati.csv", "nuovo contenuto\n");
            EXPECT_EQ(esito.tipo(), caso.nuovo ? Esito::NonDurevole : Esito::Errore);
            EXPECT_EQ(esito.chiamata(), caso.passo);
            EXPECT_EQ(esito.codice(), codice);
            EXPECT_TRUE(tuttiScattati());
            EXPECT_EQ(leggiTutto("dati.csv"), caso.nuovo ? "nuovo contenuto\n" : "vecchio\n");
            EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"dati.csv"});
            // Nothing is retried on the failed file: the next call writes anew.
            nessunGuasto();
            EXPECT_EQ(reale().sostituisciFile("dati.csv", "dopo\n").tipo(), Esito::Ok);
            EXPECT_EQ(leggiTutto("dati.csv"), "dopo\n");
        }
    }
}

// A file system that drops writes without a word: the new file's length
// gives it away, and the old content stays.
TEST_F(Piattaforma, ScrittureSparitePerseNonPassano) {
    scriviTutto("dati.csv", "vecchio\n");
    ::guasti.bugiarda = true;
    EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").tipo(), Esito::Errore);
    EXPECT_EQ(reale().creaFile("nuovo.csv", "intestazione\n").tipo(), Esito::Errore);
    ::guasti.bugiarda = false;
    EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\n");
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"dati.csv"});
}

TEST_F(Piattaforma, TemporaneoRimastoNonSiScriveMai) {
    // A run killed between a link and an unlink leaves the temporary name
    // as a second name of the data file; a stale copy is just in the way.
    for (bool collegato : {true, false}) {
        SCOPED_TRACE(collegato ? "secondo nome del file" : "file rimasto");
        scriviTutto("dati.csv", "vecchio\n");
        std::filesystem::remove("dati.csv.tmp");
        if (collegato) std::filesystem::create_hard_link("dati.csv", "dati.csv.tmp");
        else scriviTutto("dati.csv.tmp", "avanzo\n");
        guasta("scrivi", 1, EIO);
        EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").tipo(), Esito::Errore);
        EXPECT_TRUE(tuttiScattati());
        EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\n");
        nessunGuasto();
        if (collegato) std::filesystem::create_hard_link("dati.csv", "dati.csv.tmp");
        EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").tipo(), Esito::Ok);
        EXPECT_EQ(leggiTutto("dati.csv"), "nuovo\n");
        EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"dati.csv"});
    }
}

TEST_F(Piattaforma, AccodaFileGuastoLasciaIlFileComEra) {
    struct Caso {
        const char* passo;
        int ennesima;
    } casi[] = {{"apri", 1}, {"scrivi", 1}, {"scrivi", 2}, {"scrivi", 3}, {"sincronizza", 1}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(std::string(caso.passo) + " " + std::to_string(caso.ennesima));
        scriviTutto("riparate.csv", "intestazione\n");
        guasta(caso.passo, caso.ennesima, ENOSPC, true);
        const Esito esito = reale().accodaFile("riparate.csv", "una riga lunga abbastanza\n");
        EXPECT_EQ(esito.tipo(), Esito::Errore);
        EXPECT_EQ(esito.chiamata(), caso.passo);
        EXPECT_TRUE(tuttiScattati());
        EXPECT_EQ(leggiTutto("riparate.csv"), "intestazione\n");
    }
    // When the cut fails too, or its sync, the outcome says what may be
    // left: part of the bytes, or all of them not known to last.
    struct Doppio {
        const char* passo;
        int ennesima;
        const char* taglio;
        int volta;
        Esito::Tipo esito;
        std::string resta;
    } doppi[] = {
        {"scrivi", 2, "tronca", 1, Esito::Troncato, "intestazione\nuna riga lung"},
        {"scrivi", 2, "sincronizza", 1, Esito::Troncato, "intestazione\n"},
        {"sincronizza", 1, "tronca", 1, Esito::Incerto, "intestazione\nuna riga lunga abbastanza\n"},
        {"sincronizza", 1, "sincronizza", 2, Esito::Incerto, "intestazione\n"},
    };
    for (const auto& doppio : doppi) {
        SCOPED_TRACE(std::string(doppio.passo) + " e " + doppio.taglio);
        scriviTutto("riparate.csv", "intestazione\n");
        guasta(doppio.passo, doppio.ennesima, ENOSPC, true);
        aggiungiGuasto(doppio.taglio, doppio.volta, EIO);
        const Esito esito = reale().accodaFile("riparate.csv", "una riga lunga abbastanza\n");
        EXPECT_EQ(esito.tipo(), doppio.esito);
        // The failure told is the append's, not the cut's.
        EXPECT_EQ(esito.chiamata(), doppio.passo);
        EXPECT_EQ(esito.codice(), ENOSPC);
        EXPECT_TRUE(tuttiScattati());
        EXPECT_EQ(leggiTutto("riparate.csv"), doppio.resta);
    }
    // A close that fails after the sync loses nothing: the row is on disk.
    nessunGuasto();
    scriviTutto("riparate.csv", "intestazione\n");
    guasta("chiudi", 1, EIO);
    EXPECT_EQ(reale().accodaFile("riparate.csv", "a\n").tipo(), Esito::Ok);
    EXPECT_TRUE(tuttiScattati());
    EXPECT_EQ(reale().accodaFile("riparate.csv", "b\r\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("riparate.csv"), "intestazione\na\nb\r\n");
    // The append never makes a file.
    EXPECT_EQ(reale().accodaFile("manca.csv", "a\n").tipo(), Esito::NonTrovato);
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"riparate.csv"});
}

TEST_F(Piattaforma, CreaFileNonSovrascriveMai) {
    EXPECT_EQ(reale().creaFile("nuovo.csv", "intestazione\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "altro\n").tipo(), Esito::Esiste);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\n");
    EXPECT_EQ(reale().creaFile("vuoto.csv", "").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("vuoto.csv"), "");
    for (const char* passo : {"apri", "scrivi", "sincronizza", "collega"}) {
        SCOPED_TRACE(passo);
        guasta(passo, 1, EIO);
        EXPECT_EQ(reale().creaFile("guasto.csv", "intestazione\n").tipo(), Esito::Errore);
        EXPECT_TRUE(tuttiScattati());
        EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"nuovo.csv", "vuoto.csv"}));
    }
}

TEST_F(Piattaforma, CreaFileDoveIlSistemaRifiutaICollegamenti) {
    // exFAT, FAT and some network shares refuse hard links; some refuse a
    // rename that must not replace as well.
    struct Caso {
        const char* dove;
        std::vector<std::pair<const char*, int>> rifiuti;
    } casi[] = {
        {"senza collegamenti", {{"collega", EPERM}}},
        {"senza collegamenti ne' rinomina esclusiva", {{"collega", EOPNOTSUPP}, {"rinominaSenzaSostituire", EINVAL}}},
        {"senza nessuno dei due, ENOSYS", {{"collega", ENOTSUP}, {"rinominaSenzaSostituire", ENOSYS}}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        CartellaProva altra;
        auto arma = [&] {
            nessunGuasto();
            for (int volta = 1; volta <= 3; ++volta)
                for (const auto& [passo, codice] : caso.rifiuti) aggiungiGuasto(passo, volta, codice);
        };
        arma();
        EXPECT_EQ(reale().creaFile("riparate.csv", "intestazione\n").tipo(), Esito::Ok);
        EXPECT_TRUE(qualcunoScattato());
        EXPECT_EQ(leggiTutto("riparate.csv"), "intestazione\n");
        EXPECT_EQ(reale().creaFile("riparate.csv", "altro\n").tipo(), Esito::Esiste);
        // The name taken before the check, or between the check and the
        // naming (by another program, while the link is being refused), is
        // not replaced.
        scriviTutto("preso.csv", "di un altro\n");
        EXPECT_NE((reale().creaFile("preso.csv", "mio\n")).tipo(), Esito::Ok);
        EXPECT_EQ(leggiTutto("preso.csv"), "di un altro\n");
        nessunGuasto();
        aggiungiGuasto(caso.rifiuti[0].first, 1, caso.rifiuti[0].second,
                       [] { scriviTutto("conteso.csv", "di un altro\n"); });
        for (size_t i = 1; i < caso.rifiuti.size(); ++i) aggiungiGuasto(caso.rifiuti[i].first, 1, caso.rifiuti[i].second);
        EXPECT_EQ(reale().creaFile("conteso.csv", "mio\n").tipo(), Esito::Esiste);
        EXPECT_TRUE(tuttiScattati());
        EXPECT_EQ(leggiTutto("conteso.csv"), "di un altro\n");
        std::filesystem::remove("conteso.csv");
        // A failure on the way leaves no file behind: the temporary file's
        // write, or the last rename where the name was taken first.
        for (const char* passo : {"scrivi", "rinomina"}) {
            SCOPED_TRACE(passo);
            arma();
            aggiungiGuasto(passo, 1, ENOSPC);
            Esito esito = reale().creaFile("guasto.csv", "intestazione\n");
            bool rinominaUsata = caso.rifiuti.size() > 1;
            EXPECT_EQ(scattato(passo), std::string(passo) == "scrivi" || rinominaUsata);
            EXPECT_EQ(esito.tipo(), scattato(passo) ? Esito::Errore : Esito::Ok);
            if (esito.ok()) {
                EXPECT_EQ(leggiTutto("guasto.csv"), "intestazione\n");
            }
            std::filesystem::remove("guasto.csv");
            EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"preso.csv", "riparate.csv"}));
        }
    }
}

TEST_F(Piattaforma, OperazioniSuiFile) {
    std::vector<std::string> nomi;
    EXPECT_EQ(reale().elencaCartella("manca", nomi).tipo(), Esito::NonTrovato);
    scriviTutto("a.csv", "prima\nseconda\n");
    std::filesystem::create_directory("d");
    EXPECT_EQ(reale().elencaCartella(".", nomi).tipo(), Esito::Ok);
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"a.csv", "d"}));

    struct Tratto {
        std::uint64_t inizio, quanti;
        std::string atteso;
    } tratti[] = {
        {0, 5, "prima"}, {10, 4, "nda\n"}, {10, 100, "nda\n"}, {0, UINT64_MAX, "prima\nseconda\n"},
        {3, 0, ""},      {14, 1, ""},       {1000, 1, ""},
    };
    for (const auto& tratto : tratti) {
        std::string letto;
        EXPECT_EQ((reale().leggiTratto("a.csv", tratto.inizio, tratto.quanti,
                                      [&](std::string_view pezzo) { letto.append(pezzo); })).tipo(),
                  Esito::Ok);
        EXPECT_EQ(letto, tratto.atteso) << tratto.inizio << " " << tratto.quanti;
    }
    EXPECT_EQ(reale().leggiTratto("manca.csv", 0, 4, [](std::string_view) {}).tipo(), Esito::NonTrovato);
    // The length is the fingerprint's, which what is no file has none of.
    Impronta impronta;
    EXPECT_EQ(reale().impronta("a.csv", impronta).tipo(), Esito::Ok);
    EXPECT_EQ(impronta.lunghezza, 14u);
    EXPECT_EQ(reale().impronta("manca.csv", impronta).tipo(), Esito::NonTrovato);
    EXPECT_EQ(reale().impronta("d", impronta).causa(), Causa::NonUnFile);

    EXPECT_EQ(reale().troncaFile("a.csv", 6).tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("a.csv"), "prima\n");
    EXPECT_EQ(reale().troncaFile("manca.csv", 0).tipo(), Esito::NonTrovato);
    guasta("tronca", 1, EIO);
    EXPECT_EQ(reale().troncaFile("a.csv", 0).tipo(), Esito::Errore);
    EXPECT_TRUE(tuttiScattati());
    EXPECT_EQ(leggiTutto("a.csv"), "prima\n");
    nessunGuasto();

    scriviTutto("b.csv", "nuovo\n");
    for (bool durevole : {false, true}) {
        EXPECT_EQ(reale().rinominaFile("b.csv", "a.csv", durevole).tipo(), Esito::Ok);
        EXPECT_EQ(leggiTutto("a.csv"), "nuovo\n");
        scriviTutto("b.csv", "nuovo\n");
    }
    EXPECT_EQ(reale().rinominaFile("manca.csv", "a.csv", true).tipo(), Esito::NonTrovato);
    EXPECT_EQ(reale().rimuoviFile("b.csv").tipo(), Esito::Ok);
    EXPECT_EQ(reale().rimuoviFile("b.csv").tipo(), Esito::NonTrovato);
    EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"a.csv", "d"}));
}

TEST_F(Piattaforma, CartelleEBlocchi) {
    EXPECT_FALSE(reale().esisteCartella("IT01"));
    EXPECT_EQ(reale().creaCartella("IT01").tipo(), Esito::Ok);
    EXPECT_TRUE(reale().esisteCartella("IT01"));
    EXPECT_EQ(reale().creaCartella("IT01").tipo(), Esito::Esiste);
    scriviTutto("unfile", "");
    EXPECT_FALSE(reale().esisteCartella("unfile"));

    std::unique_ptr<Blocco> primo, secondo;
    EXPECT_EQ(reale().bloccaFile("IT01/officina.blocco", primo).tipo(), Esito::Ok);
    EXPECT_EQ(reale().bloccaFile("IT01/officina.blocco", secondo).tipo(), Esito::Occupato);
    EXPECT_EQ(secondo, nullptr);
    primo.reset();
    EXPECT_EQ(reale().bloccaFile("IT01/officina.blocco", secondo).tipo(), Esito::Ok);
    EXPECT_EQ(reale().bloccaFile("manca/officina.blocco", primo).tipo(), Esito::Errore);
}

// A signal that comes during a call (EINTR) only makes it again: the file
// is written and read whole, and the folder and the lock file are both
// locked.
TEST_F(Piattaforma, UnSegnaleFaSoloRifareLaChiamata) {
    // Whether another open file of that name can take a flock of it now.
    auto libero = [](const char* nome, int modo) {
        const int fd = ::open(nome, modo);
        const bool preso = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        return preso;
    };
    const struct Caso {
        const char* passo;
        int ennesima;  // the folder's flock is the first, the lock file's the second
    } casi[] = {{"apri", 1}, {"scrivi", 1}, {"leggiDa", 1}, {"bloccaIntero", 1}, {"bloccaIntero", 2}, {"bloccaTratto", 1}};
    std::filesystem::create_directory("IT01");
    for (const Caso& caso : casi) {
        SCOPED_TRACE(std::string(caso.passo) + " #" + std::to_string(caso.ennesima));
        scriviTutto("IT01/dati.csv", "vecchio\n");
        guasta(caso.passo, caso.ennesima, EINTR);
        std::unique_ptr<Blocco> blocco;
        if (std::string_view(caso.passo).starts_with("blocca")) {
            EXPECT_EQ(reale().bloccaFile("IT01/officina.blocco", blocco).tipo(), Esito::Ok);
            EXPECT_FALSE(libero("IT01", O_RDONLY | O_DIRECTORY));
            EXPECT_FALSE(libero("IT01/officina.blocco", O_RDWR));
        } else if (std::string_view(caso.passo) == "leggiDa") {
            std::string letto;
            EXPECT_EQ(reale().leggiFile("IT01/dati.csv", [&](std::string_view pezzo) { letto.append(pezzo); }).tipo(),
                      Esito::Ok);
            EXPECT_EQ(letto, "vecchio\n");
        } else {
            EXPECT_EQ(reale().sostituisciFile("IT01/dati.csv", "nuovo contenuto\n").tipo(), Esito::Ok);
            EXPECT_EQ(leggiTutto("IT01/dati.csv"), "nuovo contenuto\n");
        }
        EXPECT_TRUE(tuttiScattati());
    }
}

// Programs on a shared folder (Samba, NFS) and Windows programs under Wine
// lock with record locks, other programs of this kind with flock: another
// process holding either keeps the workshop closed.
TEST_F(Piattaforma, BloccoDiUnAltroProcesso) {
    for (const auto presa : {AltroProgramma::Record, AltroProgramma::Flock}) {
        SCOPED_TRACE(presa == AltroProgramma::Record ? "record lock" : "flock");
        std::unique_ptr<Blocco> blocco;
        {
            const AltroProgramma altro("officina.blocco", O_RDWR | O_CREAT, presa);
            ASSERT_TRUE(altro.preso());
            EXPECT_EQ(reale().bloccaFile("officina.blocco", blocco).tipo(), Esito::Occupato);
        }
        EXPECT_EQ(reale().bloccaFile("officina.blocco", blocco).tipo(), Esito::Ok);
        blocco.reset();
    }
}

TEST_F(Piattaforma, LimiteDiDimensioneDelFile) {
    // A child process, so that the limit does not touch the test runner.
    scriviTutto("dati.csv", "vecchio\n");
    pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        // No SIGXFSZ handling here: the platform turns it into a failed write.
        reale();
        struct rlimit limite = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limite);
        bool giusto = reale().sostituisciFile("dati.csv", std::string(10000, 'x')).tipo() == Esito::Errore &&
                      reale().accodaFile("dati.csv", std::string(10000, 'y')).tipo() == Esito::Errore;
        _exit(giusto ? 0 : 1);
    }
    int stato = 0;
    waitpid(figlio, &stato, 0);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\n");
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"dati.csv"});
}

TEST_F(Piattaforma, VisualizzatoreSenzaShell) {
    // A stand-in viewer first on PATH records the arguments it was given.
    std::filesystem::create_directory("bin");
    const std::string registro = cartella.percorso() + "/argomenti";
    scriviTutto("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                    registro + ".tmp\nmv " + registro + ".tmp " + registro + "\n");
    std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
    const char* vecchioPath = getenv("PATH");
    std::string path = vecchioPath ? vecchioPath : "";
    setenv("PATH", (cartella.percorso() + "/bin:" + path).c_str(), 1);

    for (std::string piva : {"IT 01", "-x", "$(touch preso)", "a'b\"c"}) {
        SCOPED_TRACE(piva);
        std::filesystem::remove(registro);
        EXPECT_TRUE(Ambiente::predefinito().visualizzatore.apriDocumento(piva + "/riparate.csv"));
        for (int attesa = 0; attesa < 500 && !std::filesystem::exists(registro); ++attesa)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(leggiTutto(registro), cartella.percorso() + "/" + piva + "/riparate.csv\n");
    }
    EXPECT_FALSE(std::filesystem::exists("preso"));

    setenv("PATH", (cartella.percorso() + "/vuota").c_str(), 1);
    EXPECT_FALSE(Ambiente::predefinito().visualizzatore.apriDocumento("IT01/riparate.csv"));
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

// The steps of an existing file, with steps of their own that fail where a
// case says: which steps are taken after a failure, when the file is
// closed, what an append that fails leaves, and which failure is told,
// the same for every platform that gives the steps.

#include "esistente.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Steps that only say they were taken, over a file in memory, and fail
// where asked: each failure with a code of its own, so that the outcome
// tells which was told.
class PassiFinti final : public esistente::Passi {
public:
    // The steps that fail: a name given n times fails the first n times.
    std::vector<std::string> guasti;
    bool manca = false;         // nothing has the name
    bool collegamento = false;  // the name is a link
    bool altro = false;         // what has the name is no file
    std::string contenuto = "0123456789";
    std::string fatti;  // the steps taken, in order
    bool aperto = false;

    Esito apri(esistente::Modo modo) override {
        static const char* const nomi[] = {"apri-impronta", "apri-lettura", "apri-scrittura", "apri-accodamento"};
        const char* nome = nomi[static_cast<int>(modo)];
        Esito esito = passo(nome);
        if (esito.ok() && manca) return Esito(Esito::NonTrovato, Causa::Nessuna, 2, nome);
        if (esito.ok() && altro) return Esito(Esito::Errore, Causa::Altra, 6, nome);
        aperto = esito.ok();
        return esito;
    }
    Esito collegato(bool& collegato) override {
        collegato = collegamento;
        return passo("collegato");
    }
    bool nonUnFile() override { return passo("nonUnFile").ok() && altro; }
    Esito controlla() override { return passo("controlla"); }
    Esito impronta(Impronta& impronta) override {
        impronta.lunghezza = contenuto.size();
        return passo("impronta");
    }
    Esito posiziona(std::uint64_t posizione) override {
        da = static_cast<size_t>(posizione);
        return passo("posiziona");
    }
    // Three bytes at a time, so that a read takes several.
    Esito leggi(char* dati, std::size_t quanti, std::size_t& letti) override {
        Esito esito = passo("leggi");
        if (!esito.ok()) return esito;
        letti = contenuto.copy(dati, std::min<std::size_t>(quanti, 3), std::min(da, contenuto.size()));
        da += letti;
        return esito;
    }
    // Half of the bytes reach the file before a failure.
    Esito scrivi(std::string_view dati) override {
        Esito esito = passo("scrivi");
        contenuto.append(esito.ok() ? dati : dati.substr(0, dati.size() / 2));
        return esito;
    }
    Esito svuota() override { return passo("svuota"); }
    Esito tronca(std::uint64_t lunghezza) override {
        Esito esito = passo("tronca");
        if (esito.ok()) contenuto.resize(static_cast<size_t>(lunghezza));
        return esito;
    }
    Esito chiudi() override {
        // Closed once, and only what was opened.
        EXPECT_TRUE(aperto);
        aperto = false;
        return passo("chiudi");
    }
    Esito risolvi() override {
        Esito esito = passo("risolvi");
        return esito.ok() && manca ? Esito(Esito::NonTrovato, Causa::Nessuna, 2, "risolvi") : esito;
    }

    // The code a step fails with, and its name as an outcome gives it.
    static int codiceDi(const std::string& nome) {
        for (size_t i = 0; i < std::size(passi); ++i)
            if (passi[i] == nome) return static_cast<int>(i) + 10;
        return 0;
    }
    static const char* nomeDi(const std::string& nome) { return passi[codiceDi(nome) - 10]; }

private:
    Esito passo(const std::string& nome) {
        fatti += fatti.empty() ? nome : " " + nome;
        const auto volte = std::count(guasti.begin(), guasti.end(), nome);
        if (volte > visti[nome]++) return Esito(Esito::Errore, Causa::ErroreDelDisco, codiceDi(nome), nomeDi(nome));
        return Esito::Ok;
    }
    static constexpr const char* passi[] = {
        "apri-impronta", "apri-lettura", "apri-scrittura", "apri-accodamento", "collegato", "nonUnFile",
        "controlla",     "impronta",     "posiziona",      "leggi",           "scrivi",    "svuota",
        "tronca",        "chiudi",       "risolvi"};
    std::map<std::string, long> visti;
    size_t da = 0;
};

// What a case expects of one call: the steps taken, the outcome, and which
// step's failure it tells, by its code (0: none) and its name.
struct Atteso {
    std::string fatti;
    Esito::Tipo tipo;
    int codice = 0;
    Causa causa = Causa::Nessuna;
    std::string chiamata = "";
};

void verifica(const PassiFinti& passi, const Esito& esito, const Atteso& atteso) {
    EXPECT_EQ(passi.fatti, atteso.fatti);
    EXPECT_EQ(esito.tipo(), atteso.tipo);
    EXPECT_EQ(esito.codice(), atteso.codice);
    EXPECT_EQ(esito.causa(), atteso.causa);
    EXPECT_EQ(esito.chiamata(), atteso.chiamata);
    // Whatever happened, nothing is left open.
    EXPECT_FALSE(passi.aperto);
}

Atteso guasto(std::string fatti, const char* passo) {
    return {std::move(fatti), Esito::Errore, PassiFinti::codiceDi(passo), Causa::ErroreDelDisco, passo};
}

// A name that is not there, a link to nothing, what is no file, and a
// check that cannot be made: the same for every mode, shown with reads.
TEST(Esistente, AperturaRifiutaCioCheNonEUnFile) {
    struct Caso {
        const char* nome;
        bool manca, collegamento, altro;
        std::vector<std::string> guasti;
        Atteso atteso;
    } casi[] = {
        {"letto", false, false, false, {}, {"apri-lettura controlla posiziona leggi chiudi", Esito::Ok}},
        {"non c'e'", true, false, false, {}, {"apri-lettura collegato", Esito::NonTrovato, 2, {}, "apri-lettura"}},
        {"collegamento a niente", true, true, false, {},
         {"apri-lettura collegato", Esito::Errore, 2, Causa::CollegamentoInterrotto, "apri-lettura"}},
        {"non si sa se e' un collegamento: lo si dice", true, false, false, {"collegato"},
         guasto("apri-lettura collegato", "collegato")},
        {"una cartella al suo posto", false, false, true, {},
         {"apri-lettura nonUnFile", Esito::Errore, 6, Causa::NonUnFile, "apri-lettura"}},
        {"non si apre", false, false, false, {"apri-lettura"}, guasto("apri-lettura nonUnFile", "apri-lettura")},
        {"aperto ma non un file: chiuso", false, false, false, {"controlla"},
         guasto("apri-lettura controlla chiudi", "controlla")},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.manca = caso.manca;
        passi.collegamento = caso.collegamento;
        passi.altro = caso.altro;
        passi.guasti = caso.guasti;
        passi.contenuto = "abcde";
        std::string letto;
        Esito esito = esistente::leggi(passi, 1, 3, [&](std::string_view pezzo) { letto.append(pezzo); });
        verifica(passi, esito, caso.atteso);
        EXPECT_EQ(letto, caso.atteso.tipo == Esito::Ok ? "bcd" : "");
    }
}

TEST(Esistente, LetturaATrattiEChiusaComunque) {
    struct Caso {
        const char* nome;
        std::uint64_t inizio, quanti;
        std::vector<std::string> guasti;
        std::string letto;
        Atteso atteso;
    } casi[] = {
        {"tutto, fino in fondo", 0, UINT64_MAX, {}, "0123456789",
         {"apri-lettura controlla leggi leggi leggi leggi leggi chiudi", Esito::Ok}},
        {"un tratto in mezzo", 4, 4, {}, "4567", {"apri-lettura controlla posiziona leggi leggi chiudi", Esito::Ok}},
        {"oltre la fine", 20, 4, {}, "", {"apri-lettura controlla posiziona leggi chiudi", Esito::Ok}},
        {"niente da leggere: solo aperto", 3, 0, {}, "", {"apri-lettura controlla chiudi", Esito::Ok}},
        {"la posizione", 4, 4, {"posiziona"}, "", guasto("apri-lettura controlla posiziona chiudi", "posiziona")},
        {"una lettura", 0, UINT64_MAX, {"leggi"}, "", guasto("apri-lettura controlla leggi chiudi", "leggi")},
        {"la chiusura non cambia cio' che si e' letto", 0, 5, {"chiudi"}, "01234",
         {"apri-lettura controlla leggi leggi chiudi", Esito::Ok}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.guasti = caso.guasti;
        std::string letto;
        Esito esito =
            esistente::leggi(passi, caso.inizio, caso.quanti, [&](std::string_view pezzo) { letto.append(pezzo); });
        verifica(passi, esito, caso.atteso);
        EXPECT_EQ(letto, caso.letto);
    }
    // What the callback throws (a row that does not load, memory) is passed
    // on, with the file closed.
    PassiFinti passi;
    struct Rifiuto {};
    EXPECT_THROW(esistente::leggi(passi, 0, UINT64_MAX, [](std::string_view) { throw Rifiuto{}; }), Rifiuto);
    EXPECT_EQ(passi.fatti, "apri-lettura controlla leggi chiudi");
    EXPECT_FALSE(passi.aperto);
}

TEST(Esistente, AccodamentoTagliaCioCheNonHaScritto) {
    const std::string aperto = "apri-accodamento controlla impronta ";
    struct Caso {
        const char* nome;
        std::vector<std::string> guasti;
        std::string resta;
        Atteso atteso;
    } casi[] = {
        {"accodato", {}, "0123456789riga", {aperto + "scrivi svuota chiudi", Esito::Ok}},
        {"non si apre", {"apri-accodamento"}, "0123456789", guasto("apri-accodamento nonUnFile", "apri-accodamento")},
        {"la lunghezza di prima: nulla si scrive", {"impronta"}, "0123456789",
         guasto(aperto + "chiudi", "impronta")},
        {"la scrittura: tagliato", {"scrivi"}, "0123456789", guasto(aperto + "scrivi tronca svuota chiudi", "scrivi")},
        {"il sync: tagliato", {"svuota"}, "0123456789", guasto(aperto + "scrivi svuota tronca svuota chiudi", "svuota")},
        // The sync fails for the cut too: nothing says it lasts.
        {"il sync e il taglio: tutto, forse", {"svuota", "tronca"}, "0123456789riga",
         {aperto + "scrivi svuota tronca chiudi", Esito::Incerto, PassiFinti::codiceDi("svuota"),
          Causa::ErroreDelDisco, "svuota"}},
        {"la scrittura e il taglio: un pezzo", {"scrivi", "tronca"}, "0123456789ri",
         {aperto + "scrivi tronca chiudi", Esito::Troncato, PassiFinti::codiceDi("scrivi"), Causa::ErroreDelDisco,
          "scrivi"}},
        {"la scrittura e il sync del taglio: un pezzo, forse", {"scrivi", "svuota"}, "0123456789",
         {aperto + "scrivi tronca svuota chiudi", Esito::Troncato, PassiFinti::codiceDi("scrivi"),
          Causa::ErroreDelDisco, "scrivi"}},
        {"la chiusura dopo il sync non cambia nulla", {"chiudi"}, "0123456789riga",
         {aperto + "scrivi svuota chiudi", Esito::Ok}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.guasti = caso.guasti;
        verifica(passi, esistente::accoda(passi, "riga"), caso.atteso);
        EXPECT_EQ(passi.contenuto, caso.resta);
    }
}

TEST(Esistente, TaglioDurevoleEImpronta) {
    const std::string aperto = "apri-scrittura controlla ";
    struct Caso {
        const char* nome;
        std::vector<std::string> guasti;
        Atteso atteso;
    } casi[] = {
        {"tagliato", {}, {aperto + "tronca svuota chiudi", Esito::Ok}},
        {"il taglio", {"tronca"}, guasto(aperto + "tronca chiudi", "tronca")},
        {"il sync", {"svuota"}, guasto(aperto + "tronca svuota chiudi", "svuota")},
        {"la chiusura dopo il sync non cambia nulla", {"chiudi"}, {aperto + "tronca svuota chiudi", Esito::Ok}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.guasti = caso.guasti;
        verifica(passi, esistente::tronca(passi, 4), caso.atteso);
    }
    PassiFinti passi;
    Impronta impronta;
    verifica(passi, esistente::impronta(passi, impronta), {"apri-impronta controlla impronta chiudi", Esito::Ok});
    EXPECT_EQ(impronta.lunghezza, 10u);
    PassiFinti cartella;
    cartella.altro = true;
    verifica(cartella, esistente::impronta(cartella, impronta),
             {"apri-impronta nonUnFile", Esito::Errore, 6, Causa::NonUnFile, "apri-impronta"});
}

// Where a name leads: what a replacement changes, and the folder a file is
// really in. A link is never taken for what it is not.
TEST(Esistente, DoveConduceUnNome) {
    struct Caso {
        const char* nome;
        bool risolto;  // risolto(), else bersaglio()
        bool manca, collegamento;
        std::vector<std::string> guasti;
        Atteso atteso;
    } casi[] = {
        {"non un collegamento: se stesso", false, false, false, {}, {"collegato", Esito::Ok}},
        {"non c'e' ancora: se stesso", false, true, false, {}, {"collegato", Esito::Ok}},
        {"un collegamento: il suo file", false, false, true, {}, {"collegato risolvi", Esito::Ok}},
        {"un collegamento a niente", false, true, true, {},
         {"collegato risolvi", Esito::Errore, 2, Causa::CollegamentoInterrotto, "risolvi"}},
        {"non si sa se e' un collegamento", false, false, false, {"collegato"}, guasto("collegato", "collegato")},
        {"non si sa dove conduce", false, false, true, {"risolvi"}, guasto("collegato risolvi", "risolvi")},
        {"la cartella vera", true, false, false, {}, {"risolvi", Esito::Ok}},
        {"la cartella vera di niente", true, true, false, {},
         {"risolvi collegato", Esito::NonTrovato, 2, {}, "risolvi"}},
        {"la cartella vera di un collegamento a niente", true, true, true, {},
         {"risolvi collegato", Esito::Errore, 2, Causa::CollegamentoInterrotto, "risolvi"}},
        {"la cartella vera che non si sa dire", true, false, false, {"risolvi"}, guasto("risolvi", "risolvi")},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.manca = caso.manca;
        passi.collegamento = caso.collegamento;
        passi.guasti = caso.guasti;
        verifica(passi, caso.risolto ? esistente::risolto(passi) : esistente::bersaglio(passi), caso.atteso);
    }
}

}  // namespace

// The steps of a new content, with steps of its own that fail where a
// case says: which steps are taken after a failure, what is removed, and
// which failure is told, the same for every platform that gives the steps.

#include "temporaneo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Steps that only say they were taken, and fail where asked: each failure
// with a code of its own, so that the outcome tells which was told.
class PassiFinti final : public temporaneo::Passi {
public:
    // Each name listed here makes passo return a disk error whose code is that step's place in
    // codiceDi's list, so an outcome shows which failure was told.
    std::vector<std::string> guasti;  // the steps that fail
    // While this is above zero, each apri that would succeed returns Esiste with code 100 and uses
    // one up; a case with 2 makes the open after the removal find the name taken again.
    int avanzi = 0;                   // how many times the temporary name is found taken
    // Step names joined by single spaces, compared whole with each case's expected sequence.
    std::string fatti;                // the steps taken, in order

    // True when the step fails, so a listed "esiste" failure reads as a file already holding the
    // name, not as an error.
    bool esiste() override { return passo("esiste").tipo() != Esito::Ok; }
    Esito apri() override {
        Esito esito = passo("apri");
        // Only an open that would succeed can find the name taken; a listed "apri" failure comes
        // back as a disk error instead.
        if (esito.ok() && avanzi > 0) {
            --avanzi;
            return Esito(Esito::Esiste, Causa::Altra, 100);
        }
        return esito;
    }
    Esito scrivi(std::string_view contenuto) override {
        // The text "contenuto" is nine bytes, which is why controllaLunghezza expects 9.
        EXPECT_EQ(contenuto, "contenuto");
        return passo("scrivi");
    }
    Esito svuota() override { return passo("svuota"); }
    Esito controllaLunghezza(std::uint64_t lunghezza) override {
        EXPECT_EQ(lunghezza, 9u);
        return passo("lunghezza");
    }
    Esito chiudi() override { return passo("chiudi"); }
    Esito rimuovi() override { return passo("rimuovi"); }
    Esito daiNome() override {
        Esito esito = passo("daiNome");
        // A listed failure here becomes a bare Esiste with no code and no cause, so the case where
        // the name was taken in the meantime expects Esiste, code 0 and Causa::Nessuna.
        return esito.ok() ? esito : Esito(Esito::Esiste);
    }
    Esito prendiPosto() override { return passo("prendiPosto"); }
    Esito sincronizzaCartella() override { return passo("cartella"); }

    // The code a step fails with.
    static int codiceDi(const std::string& nome) {
        // Place plus one is the code: "esiste" gives 1 and "cartella" gives 10; a name not listed
        // gives 0, the same as an outcome with no code.
        static const std::vector<std::string> passi = {"esiste", "apri",    "scrivi",  "svuota",      "lunghezza",
                                                       "chiudi", "rimuovi", "daiNome", "prendiPosto", "cartella"};
        for (size_t i = 0; i < passi.size(); ++i)
            if (passi[i] == nome) return static_cast<int>(i) + 1;
        return 0;
    }

private:
    Esito passo(const std::string& nome) {
        // A space goes before every name but the first, giving "esiste apri" and not " esiste
        // apri".
        fatti += fatti.empty() ? nome : " " + nome;
        for (const std::string& guasto : guasti)
            if (guasto == nome) return Esito(Esito::Errore, Causa::ErroreDelDisco, codiceDi(nome));
        return Esito::Ok;
    }
};

TEST(Temporaneo, OgniPassoCheFalliscePerCreareESostituire) {
    const std::string scritto = "apri scrivi svuota lunghezza chiudi";
    struct Caso {
        const char* nome;
        bool sostituisce;
        std::vector<std::string> guasti;
        int avanzi;
        std::string fatti;
        Esito::Tipo tipo;
        int codice;  // 0: none; else the step's whose failure is told
        // Error cases keep this default; cases that succeed, or end in Esiste, set Causa::Nessuna
        // explicitly.
        Causa causa = Causa::ErroreDelDisco;
    } casi[] = {
        {"creato", false, {}, 0, "esiste " + scritto + " daiNome cartella", Esito::Ok, 0, Causa::Nessuna},
        {"un file ha gia' il nome: nulla si scrive", false, {"esiste"}, 0, "esiste", Esito::Esiste, 0,
         Causa::Nessuna},
        {"un avanzo tolto prima, mai scritto", false, {}, 1, "esiste apri rimuovi " + scritto + " daiNome cartella",
         Esito::Ok, 0, Causa::Nessuna},
        {"un avanzo che non si toglie: il perche' della rimozione", false, {"rimuovi"}, 1, "esiste apri rimuovi",
         Esito::Errore, PassiFinti::codiceDi("rimuovi")},
        {"il nome ripreso intanto: un errore", false, {}, 2, "esiste apri rimuovi apri", Esito::Errore, 100,
         Causa::Altra},
        {"non si apre: nulla da togliere", false, {"apri"}, 0, "esiste apri", Esito::Errore,
         PassiFinti::codiceDi("apri")},
        {"la scrittura: chiuso e tolto", false, {"scrivi"}, 0, "esiste apri scrivi chiudi rimuovi", Esito::Errore,
         PassiFinti::codiceDi("scrivi")},
        {"il sync: chiuso e tolto", false, {"svuota"}, 0, "esiste apri scrivi svuota chiudi rimuovi", Esito::Errore,
         PassiFinti::codiceDi("svuota")},
        {"la lunghezza: chiuso e tolto", true, {"lunghezza"}, 0, scritto + " rimuovi", Esito::Errore,
         PassiFinti::codiceDi("lunghezza")},
        {"la chiusura: tolto", true, {"chiudi"}, 0, scritto + " rimuovi", Esito::Errore,
         PassiFinti::codiceDi("chiudi")},
        {"la scrittura e la chiusura: vale il primo", true, {"scrivi", "chiudi"}, 0, "apri scrivi chiudi rimuovi",
         Esito::Errore, PassiFinti::codiceDi("scrivi")},
        {"la rimozione dopo un guasto: vale il guasto", true, {"svuota", "rimuovi"}, 0,
         "apri scrivi svuota chiudi rimuovi", Esito::Errore, PassiFinti::codiceDi("svuota")},
        {"il nome preso intanto: tolto", false, {"daiNome"}, 0, "esiste " + scritto + " daiNome rimuovi",
         Esito::Esiste, 0, Causa::Nessuna},
        {"creato ma la cartella non dura: non fatto", false, {"cartella"}, 0,
         "esiste " + scritto + " daiNome cartella", Esito::Errore, PassiFinti::codiceDi("cartella")},
        {"sostituito", true, {}, 0, scritto + " prendiPosto cartella", Esito::Ok, 0, Causa::Nessuna},
        {"sostituito dopo un avanzo", true, {}, 1, "apri rimuovi " + scritto + " prendiPosto cartella", Esito::Ok, 0,
         Causa::Nessuna},
        {"lo spostamento: tolto, il vecchio resta", true, {"prendiPosto"}, 0, scritto + " prendiPosto rimuovi",
         Esito::Errore, PassiFinti::codiceDi("prendiPosto")},
        {"sostituito ma la cartella non dura: fatto, non durevole", true, {"cartella"}, 0,
         scritto + " prendiPosto cartella", Esito::NonDurevole, PassiFinti::codiceDi("cartella")},
    };
    // Each case gets a fresh PassiFinti, so recorded steps and leftovers never carry over from one
    // case to the next.
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        PassiFinti passi;
        passi.guasti = caso.guasti;
        passi.avanzi = caso.avanzi;
        // The expected sequences show that sostituisci never calls esiste, so the replacing cases
        // start at apri, while crea checks the name first.
        Esito esito = caso.sostituisce ? temporaneo::sostituisci(passi, "contenuto")
                                       : temporaneo::crea(passi, "contenuto");
        EXPECT_EQ(passi.fatti, caso.fatti);
        // Every step that fails was taken, and every taken name was found.
        for (const std::string& guasto : caso.guasti)
            EXPECT_NE((" " + passi.fatti + " ").find(" " + guasto + " "), std::string::npos) << guasto;
        // A leftover never consumed would mean an open the case planned for was never made.
        EXPECT_EQ(passi.avanzi, 0);
        EXPECT_EQ(esito.tipo(), caso.tipo);
        // The code tells which step's failure was kept; in the case where scrivi and chiudi both
        // fail, it must be scrivi's code 3, the first one.
        EXPECT_EQ(esito.codice(), caso.codice);
        EXPECT_EQ(esito.causa(), caso.causa);
    }
}

}  // namespace

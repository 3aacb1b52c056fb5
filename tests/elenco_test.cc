// The list and its file image, one object: every edit changes both in
// step, and an edit that runs out of memory changes neither.

#include "elenco.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>

#include "allocazioni.h"
#include "supporto.h"

namespace {

std::string targhe(const VetA& elenco) {
    std::string testo;
    for (const Auto& car : elenco)
        testo += car.testo(campi::Campo::Targa) + (car.getStato() ? ":1 " : ":0 ");
    return testo;
}

// A row read into the list as the loading reads it.
formato::Lettura leggi(VetA& elenco, std::string_view riga) {
    formato::Lettura lettura = formato::Lettura::NonCompatibile;
    righeInRiparazione(riga, [&](DivisoreRighe& divisore, const DivisoreRighe::Riga& letta) {
        lettura = elenco.leggi(divisore, letta);
    });
    return lettura;
}

VetA tre() {
    VetA elenco;
    elenco.accoda(macchina("AA1"));
    EXPECT_EQ(leggi(elenco, "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1"), formato::Lettura::Esatta);
    // Loads as ready, and is written as the writer writes it.
    EXPECT_EQ(leggi(elenco, "Opel;Corsa;gpl;1000;CC3;55;luci;01/01/11;x"), formato::Lettura::Diversa);
    return elenco;
}

TEST(Elenco, OgniModificaCambiaAutoERigheInsieme) {
    const struct {
        const char* nome;
        std::function<void(VetA&)> fai;
        std::string dopo;
    } casi[] = {
        {"caricate", [](VetA&) {}, "AA1:0 BB2:1 CC3:1 "},
        {"riga che non si carica", [](VetA& e) { EXPECT_EQ(leggi(e, "a;b;c"), formato::Lettura::NonCompatibile); },
         "AA1:0 BB2:1 CC3:1 "},
        {"accodata", [](VetA& e) { e.accoda(macchina("DD4", true)); }, "AA1:0 BB2:1 CC3:1 DD4:1 "},
        {"accodata e tolta", [](VetA& e) { e.accoda(macchina("DD4")); e.togliUltima(); }, "AA1:0 BB2:1 CC3:1 "},
        {"prima tolta", [](VetA& e) { e.togli(0); }, "BB2:1 CC3:1 "},
        {"in mezzo tolta", [](VetA& e) { e.togli(1); }, "AA1:0 CC3:1 "},
        {"ultima tolta", [](VetA& e) { e.togli(2); }, "AA1:0 BB2:1 "},
        {"tolta e rimessa", [](VetA& e) { e.rimetti(e.togli(1)); }, "AA1:0 BB2:1 CC3:1 "},
        {"pronta", [](VetA& e) { e.setStato(0, true); }, "AA1:1 BB2:1 CC3:1 "},
        {"in riparazione", [](VetA& e) { e.setStato(2, false); }, "AA1:0 BB2:1 CC3:0 "},
        {"tolta, poi pronta", [](VetA& e) { e.togli(0); e.setStato(1, false); }, "BB2:1 CC3:0 "},
        {"svuotata", [](VetA& e) { e.svuota("\n"); }, ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        VetA elenco = tre();
        caso.fai(elenco);
        EXPECT_EQ(targhe(elenco), caso.dopo);
        EXPECT_EQ(elenco.testo(), comeScritta(elenco));
    }
    VetA elenco = tre();
    EXPECT_EQ(elenco.trova(soloTarga("CC3")), 2u);
    EXPECT_EQ(elenco.trova(soloTarga("cc3")), VetA::nessuna);
}

// Each edit that allocates, with each of its allocations failing in turn:
// it throws before changing anything. The list is copied first, so that
// its vectors are full and the edit has to grow them.
TEST(Elenco, MemoriaEsauritaNonCambiaNulla) {
    const struct {
        const char* nome;
        std::function<void(VetA&)> fai;
    } casi[] = {
        {"accoda", [](VetA& e) { e.accoda(macchina("DD4")); }},
        {"leggi", [](VetA& e) { (void)leggi(e, "Fiat;Punto;benzina;1200;DD4;60;freni;12/05/11;0"); }},
        {"leggi una riga diversa", [](VetA& e) { (void)leggi(e, "Fiat;Punto;benzina;1200;DD4;60;freni;12/05/11;9"); }},
        {"togli", [](VetA& e) { e.togli(1); }},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        int falliti = 0;
        for (long ennesima = 1;; ++ennesima) {
            SCOPED_TRACE(ennesima);
            const VetA prima = tre();
            VetA elenco = prima;
            bool scattata = false;
            {
                AllocazioneCheFallisce fallisce(ennesima);
                try {
                    caso.fai(elenco);
                } catch (const std::bad_alloc&) {
                }
                scattata = fallisce.scattata();
            }
            if (!scattata) break;
            ++falliti;
            EXPECT_EQ(targhe(elenco), targhe(prima));
            EXPECT_EQ(elenco.testo(), prima.testo());
            EXPECT_EQ(elenco.testo(), comeScritta(elenco));
        }
        EXPECT_GT(falliti, 0);
    }
}

}  // namespace

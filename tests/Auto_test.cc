#include "Auto.h"
#include "presentazione.h"
#include "supporto.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using campi::Campo;

Auto esempio(const std::string& targa) { return macchina(targa); }

// A car is its plate, byte for byte; the other fields do not count.
TEST(Auto, UguaglianzaSoloPerTarga) {
    struct Caso {
        std::string targaA, targaB;
        bool altriCampiDiversi;
        bool uguali;
    } casi[] = {
        {"AB123CD", "AB123CD", true, true},
        {"AB123CD", "ab123cd", true, false},   // letter case matters
        {"AB123CD", "AB123CD ", true, false},  // so does a trailing space
        {"", "", true, true},
        {"AB123CD", "AB123CE", true, false},
        {"AB123CD", "XY987ZW", false, false},  // all else the same
    };
    for (const auto& caso : casi) {
        Auto a = esempio(caso.targaA);
        Auto b = caso.altriCampiDiversi
                     ? conCampi({{Campo::Marca, "Opel"}, {Campo::Modello, "Corsa"}, {Campo::Alimentazione, "diesel"},
                                 {Campo::Targa, caso.targaB}, {Campo::Cilindrata, "1300"}, {Campo::Cavalli, "75"},
                                 {Campo::Difetto, "frizione"}, {Campo::DataArrivo, "01/01/20"}},
                                true)
                     : esempio(caso.targaB);
        EXPECT_EQ(a == b, caso.uguali) << '"' << caso.targaA << "\" vs \"" << caso.targaB << '"';
    }
}

TEST(Auto, ToStringTuttiICampiInOrdine) {
    struct Caso {
        Auto macchina;
        std::string testo;
    } casi[] = {
        {esempio("AB123CD"),
         "\n\tMarca         : Fiat\n\tModello       : Punto\n\tAlimentazione : benzina"
         "\n\tTarga         : AB123CD\n\tCilindrata    : 1200\n\tCavalli       : 60"
         "\n\tDifetto       : freni\n\tData arrivo   : 12/05/11\n\tStato         : in riparazione"},
        {Auto(Auto::Testi{}, true),
         "\n\tMarca         : \n\tModello       : \n\tAlimentazione : "
         "\n\tTarga         : \n\tCilindrata    : \n\tCavalli       : "
         "\n\tDifetto       : \n\tData arrivo   : \n\tStato         : pronta"},
    };
    for (const auto& caso : casi) {
        EXPECT_EQ(caso.macchina.toString(), caso.testo);
        EXPECT_EQ(presentazione::lunghezzaAuto(caso.macchina, presentazione::Vista::ComeSalvato), caso.testo.size());
    }
}

// Each field's text has a place of its own: setting one changes it and no
// other, as testo() and testi() both see it, and only the plate changes
// which car it is.
TEST(Auto, OgniCampoIlSuoTesto) {
    const Auto prima = esempio("AB123CD");
    for (Campo campo : campi::tutti) {
        SCOPED_TRACE(std::string(campi::di(campo).etichetta));
        Auto macchina = prima;
        macchina.setTesto(campo, "nuovo");
        for (Campo altro : campi::tutti) {
            EXPECT_EQ(macchina.testo(altro), altro == campo ? "nuovo" : prima.testo(altro));
            EXPECT_EQ(macchina.testi()[campi::indice(altro)], macchina.testo(altro));
        }
        EXPECT_EQ(macchina == prima, campo != Campo::Targa);
    }
}

}  // namespace

#include "Auto.h"

#include <gtest/gtest.h>

namespace {

Auto esempio(std::string targa) {
    return Auto("Fiat", "Punto", "benzina", std::move(targa), "1200", "60", "freni", "12/05/11", false);
}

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
                     ? Auto("Opel", "Corsa", "diesel", caso.targaB, "1300", "75", "frizione", "01/01/20", true)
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
        {Auto("", "", "", "", "", "", "", "", true),
         "\n\tMarca         : \n\tModello       : \n\tAlimentazione : "
         "\n\tTarga         : \n\tCilindrata    : \n\tCavalli       : "
         "\n\tDifetto       : \n\tData arrivo   : \n\tStato         : pronta"},
    };
    for (const auto& caso : casi) {
        EXPECT_EQ(caso.macchina.toString(), caso.testo);
        EXPECT_EQ(caso.macchina.lunghezzaTesto(), caso.testo.size());
    }
}

TEST(Auto, SetDatiEGetterCopiano) {
    Auto macchina = esempio("AB123CD");
    Auto copia = macchina;
    macchina.setDati("a\xE0", "b", "c", "d", "e", "f", "g", "h", true);
    EXPECT_EQ(macchina.getMarca(), "a\xE0");
    EXPECT_EQ(macchina.getModello(), "b");
    EXPECT_EQ(macchina.getAlimentazione(), "c");
    EXPECT_EQ(macchina.getTarga(), "d");
    EXPECT_EQ(macchina.getCilindrata(), "e");
    EXPECT_EQ(macchina.getCavalli(), "f");
    EXPECT_EQ(macchina.getDifetto(), "g");
    EXPECT_EQ(macchina.getDataArrivo(), "h");
    EXPECT_TRUE(macchina.getStato());
    // The copy taken before is untouched.
    EXPECT_EQ(copia.getTarga(), "AB123CD");
    EXPECT_FALSE(copia.getStato());
}

}  // namespace

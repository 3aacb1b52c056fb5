#include "Auto.h"

#include <gtest/gtest.h>

namespace {

Auto esempio(std::string targa) {
    return Auto("Fiat", "Punto", "benzina", std::move(targa), "1200", "60", "freni",
                "12/05/11", false);
}

TEST(Auto, UguaglianzaSoloPerTarga) {
    struct Caso {
        std::string targaA, targaB;
        bool uguali;
    } casi[] = {
        {"AB123CD", "AB123CD", true},
        {"AB123CD", "ab123cd", false},   // letter case matters
        {"AB123CD", "AB123CD ", false},  // so does a trailing space
        {"", "", true},
        {"AB123CD", "AB123CE", false},
    };
    for (const auto& caso : casi) {
        Auto a = esempio(caso.targaA);
        Auto b("Opel", "Corsa", "diesel", caso.targaB, "1300", "75", "frizione", "01/01/20", true);
        EXPECT_EQ(a == b, caso.uguali) << '"' << caso.targaA << "\" vs \"" << caso.targaB << '"';
    }
}

TEST(Auto, DifferenzaSoloNellaTarga) {
    Auto a = esempio("AB123CD");
    Auto b = a;
    b.setTarga("XY987ZW");
    EXPECT_FALSE(a == b);
}

TEST(Auto, ToStringTuttiICampiInOrdine) {
    Auto macchina("Fiat", "Punto", "benzina", "AB123CD", "1200", "60", "freni", "12/05/11", false);
    EXPECT_EQ(macchina.toString(),
              "\n\tMarca         : Fiat"
              "\n\tModello       : Punto"
              "\n\tAlimentazione : benzina"
              "\n\tTarga         : AB123CD"
              "\n\tCilindrata    : 1200"
              "\n\tCavalli       : 60"
              "\n\tDifetto       : freni"
              "\n\tData arrivo   : 12/05/11"
              "\n\tStato         : in riparazione");
    macchina.setStato(true);
    EXPECT_EQ(macchina.toString().substr(macchina.toString().size() - 24),
              "\n\tStato         : pronta");
}

TEST(Auto, ToStringConTestiVuoti) {
    Auto vuota("", "", "", "", "", "", "", "", true);
    EXPECT_EQ(vuota.toString(),
              "\n\tMarca         : \n\tModello       : \n\tAlimentazione : "
              "\n\tTarga         : \n\tCilindrata    : \n\tCavalli       : "
              "\n\tDifetto       : \n\tData arrivo   : \n\tStato         : pronta");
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

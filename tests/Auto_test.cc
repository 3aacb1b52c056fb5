#include "Auto.h"
#include "presentazione.h"
#include "supporto.h"

#include <gtest/gtest.h>
#include <iterator>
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

// Each setter changes its own field and no other, as its getter and the
// field's place in the table both see it.
TEST(Auto, OgniSetterIlSuoCampo) {
    struct Caso {
        campi::Campo campo;
        void (Auto::*imposta)(std::string);
        std::string (Auto::*leggi)() const;
    } casi[] = {
        {campi::Campo::Marca, &Auto::setMarca, &Auto::getMarca},
        {campi::Campo::Modello, &Auto::setModello, &Auto::getModello},
        {campi::Campo::Alimentazione, &Auto::setAlimentazione, &Auto::getAlimentazione},
        {campi::Campo::Targa, &Auto::setTarga, &Auto::getTarga},
        {campi::Campo::Cilindrata, &Auto::setCilindrata, &Auto::getCilindrata},
        {campi::Campo::Cavalli, &Auto::setCavalli, &Auto::getCavalli},
        {campi::Campo::Difetto, &Auto::setDifetto, &Auto::getDifetto},
        {campi::Campo::DataArrivo, &Auto::setDataArrivo, &Auto::getDataArrivo},
    };
    static_assert(std::size(casi) == campi::numero);
    const Auto prima = esempio("AB123CD");
    for (const Caso& caso : casi) {
        SCOPED_TRACE(std::string(campi::di(caso.campo).etichetta));
        Auto macchina = prima;
        (macchina.*caso.imposta)("nuovo");
        EXPECT_EQ((macchina.*caso.leggi)(), "nuovo");
        for (campi::Campo altro : campi::tutti)
            EXPECT_EQ(macchina.testo(altro), altro == caso.campo ? "nuovo" : prima.testo(altro));
        EXPECT_EQ(macchina == prima, caso.campo != campi::Campo::Targa);
    }
}

}  // namespace

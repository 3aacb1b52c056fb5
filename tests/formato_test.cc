#include "formato.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <new>
#include <string>

#include "allocazioni.h"

#include "supporto.h"

namespace {

Auto vuota() { return Auto("", "", "", "", "", "", "", "", false); }

std::string rigaDi(const Auto& macchina) {
    std::string testo(Formato::lunghezzaRiga(macchina), '\0');
    char* fine = Formato::scriviRiga(testo.data(), macchina);
    EXPECT_EQ(fine, testo.data() + testo.size());
    return testo;
}

// Fields of every length the copy treats apart: empty, 1-3, 4-7, 8-16, more.
const Auto lunga("Alfa Romeo Giulietta Sprint", "", "gpl", "AB123CD", "1", "12", "frizione che slitta",
                 "12/05/11", true);

TEST(FormatoTest, RigaInRiparazioneScrittaERiletta) {
    struct Caso {
        Auto macchina;
        std::string riga;
    } casi[] = {
        {macchina("AA1"), "Fiat;Punto;benzina;1200;AA1;60;freni;12/05/11;0\n"},
        {lunga, "Alfa Romeo Giulietta Sprint;;gpl;1;AB123CD;12;frizione che slitta;12/05/11;1\n"},
        {vuota(), ";;;;;;;;0\n"},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.riga);
        EXPECT_EQ(rigaDi(caso.macchina), caso.riga);
        Auto letta = vuota();
        std::string_view senzaACapo(caso.riga.data(), caso.riga.size() - 1);
        ASSERT_EQ(Formato::leggiRiga(senzaACapo, letta), Formato::Lettura::Esatta);
        EXPECT_EQ(letta.toString(), caso.macchina.toString());
    }
}

TEST(FormatoTest, RigheCheSiCaricanoDiverse) {
    struct Caso {
        std::string riga;
        Formato::Lettura lettura;
        bool pronta;
        std::string ultimoCampo;  // the arrival date as loaded
    } casi[] = {
        {"a;b;c;d;T;f;g;h;1", Formato::Lettura::Esatta, true, "h"},
        {"a;b;c;d;T;f;g;h;0", Formato::Lettura::Esatta, false, "h"},
        {"a;b;c;d;T;f;g;h;", Formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;2", Formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;0;altro", Formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;;0", Formato::Lettura::Esatta, false, ""},
        {"a;b;c;d;T;f;g;h", Formato::Lettura::NonCompatibile, false, ""},
        {"", Formato::Lettura::NonCompatibile, false, ""},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.riga);
        Auto letta = vuota();
        ASSERT_EQ(Formato::leggiRiga(caso.riga, letta), caso.lettura);
        if (caso.lettura == Formato::Lettura::NonCompatibile) continue;
        EXPECT_EQ(letta.getStato(), caso.pronta);
        EXPECT_EQ(letta.getTarga(), "T");
        EXPECT_EQ(letta.getCilindrata(), "d");
        EXPECT_EQ(letta.getDataArrivo(), caso.ultimoCampo);
        // What it is written back as loads the same, and exactly.
        std::string scritta = rigaDi(letta);
        Auto riletta = vuota();
        EXPECT_EQ(Formato::leggiRiga(std::string_view(scritta).substr(0, scritta.size() - 1), riletta),
                  Formato::Lettura::Esatta);
        EXPECT_EQ(riletta.toString(), letta.toString());
    }
}

TEST(FormatoTest, RigaConsegnataSenzaTargaNeStato) {
    EXPECT_EQ(Formato::rigaRiparate(macchina("AA1", true), "01/06/11"), rigaConsegnata("01/06/11"));
    EXPECT_EQ(Formato::rigaRiparate(lunga, "30/06/11"),
              "Alfa Romeo Giulietta Sprint;;gpl;1;12;frizione che slitta;12/05/11;30/06/11\n");
    EXPECT_EQ(Formato::rigaRiparate(vuota(), ""), ";;;;;;;\n");
    EXPECT_EQ(Formato::intestazioneRiparate, intestazione);
}

// ------------------------------------------------------------- kept content

class ImmagineTest : public ::testing::Test {
protected:
    void SetUp() override {
        immagine.inizia(0, 0);
        immagine.accoda(macchina("AA1"));
        immagine.accodaLetta("Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1");
        immagine.accoda(macchina("CC3", true));
    }
    const std::string tre = riga("AA1") + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n" + riga("CC3", true);
    ImmagineFile immagine;
};

TEST_F(ImmagineTest, RigheAccodateComeLetteEScritte) {
    EXPECT_EQ(immagine.testo(), tre);
    EXPECT_EQ(std::count(immagine.testo().begin(), immagine.testo().end(), '\n'), 3);
    immagine.togliUltima();
    EXPECT_EQ(immagine.testo(), riga("AA1") + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n");
    immagine.accoda(macchina("DD4"));
    EXPECT_EQ(immagine.testo(), riga("AA1") + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n" + riga("DD4"));
}

TEST_F(ImmagineTest, StatoDiOgniRiga) {
    EXPECT_EQ(immagine.stato(0), '0');
    EXPECT_EQ(immagine.stato(1), '1');
    immagine.stato(0) = '1';
    immagine.stato(2) = '0';
    EXPECT_EQ(immagine.testo(), riga("AA1", true) + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n" + riga("CC3"));
}

TEST_F(ImmagineTest, RigaToltaERimessaInOgniPosizione) {
    const std::string righe[] = {riga("AA1"), "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n", riga("CC3", true)};
    for (size_t indice = 0; indice < 3; ++indice) {
        SCOPED_TRACE(indice);
        std::string tolta = immagine.togli(indice);
        EXPECT_EQ(tolta, righe[indice]);
        std::string resto;
        for (size_t altra = 0; altra < 3; ++altra)
            if (altra != indice) resto += righe[altra];
        EXPECT_EQ(immagine.testo(), resto);
        ASSERT_EQ(std::count(immagine.testo().begin(), immagine.testo().end(), '\n'), 2);
        // The row ends moved with it: the states are still where they were.
        EXPECT_EQ(immagine.stato(1), resto[resto.size() - 2]);
        immagine.rimetti(indice, tolta);
        EXPECT_EQ(immagine.testo(), tre);
        EXPECT_EQ(immagine.stato(2), '1');
        EXPECT_EQ(immagine.stato(0), '0');
    }
}

// Memory that runs out at any allocation of a row as read leaves the image
// as it was, and a row taken after it goes in whole. Rows of every length
// up to a few times the short-string room, so that one of them fills the
// text's room exactly and its line break is what asks for more.
TEST_F(ImmagineTest, MemoriaFinitaAccodandoUnaRigaLetta) {
    int fallite = 0;
    for (size_t lunghezza = 1; lunghezza <= 80; ++lunghezza) {
        const std::string letta(lunghezza, 'x');
        for (long ennesima = 1;; ++ennesima) {
            SCOPED_TRACE(std::to_string(lunghezza) + " byte, allocazione " + std::to_string(ennesima));
            ImmagineFile altra;
            altra.inizia(0, 0);
            altra.accodaLetta("prima");
            bool scattata = false;
            {
                AllocazioneCheFallisce fallisce(ennesima);
                try {
                    altra.accodaLetta(letta);
                } catch (const std::bad_alloc&) {
                }
                scattata = fallisce.scattata();
            }
            if (!scattata) {
                EXPECT_EQ(altra.testo(), "prima\n" + letta + "\n");
                break;
            }
            ++fallite;
            EXPECT_EQ(altra.testo(), "prima\n");
            altra.accodaLetta(letta);
            EXPECT_EQ(altra.testo(), "prima\n" + letta + "\n");
            EXPECT_EQ(altra.togli(1), letta + "\n");
            EXPECT_EQ(altra.testo(), "prima\n");
        }
    }
    EXPECT_GT(fallite, 0);
}

}  // namespace

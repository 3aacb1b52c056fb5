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

// ------------------------------------------------------------- rows

// Each row as "testo|a capo|campo,campo,...", the fields in brackets.
std::string righeDi(std::string_view testo, const std::vector<size_t>& tagli, char separatore = ';',
                    std::string* forma = nullptr) {
    DivisoreRighe divisore(separatore);
    std::string righe;
    auto prendi = [&](const DivisoreRighe::Riga& riga) {
        righe += std::string(riga.testo) + "|" + std::string(riga.aCapo) + "|";
        for (std::string_view campo : divisore.campi()) righe += "[" + std::string(campo) + "]";
        righe += "\n";
    };
    size_t da = 0;
    for (size_t taglio : tagli) {
        divisore.pezzo(testo.substr(da, taglio - da), prendi);
        da = taglio;
    }
    divisore.pezzo(testo.substr(da), prendi);
    divisore.fine(prendi);
    if (forma)
        *forma = std::string(divisore.bom() ? "bom " : "") + (divisore.ctrlZ() ? "ctrl-z " : "") + "primo " +
                 std::string(divisore.primoACapo()) + " ultimo " + std::string(divisore.ultimoACapo());
    return righe;
}

// Every case whole, cut in two at every byte, and a byte at a time: the
// pieces the file layer hands over may end anywhere, in a CR LF, in a BOM,
// inside quotes or right after a Ctrl-Z.
TEST(DivisoreRigheTest, RigheECampiComunqueTagliati) {
    const struct {
        const char* nome;
        std::string testo;
        std::string righe;
        char separatore = ';';
    } casi[] = {
        {"LF", "a;b\nc\n", "a;b|\n|[a][b]\nc|\n|[c]\n"},
        {"CR LF", "a;b\r\nc\r\n", "a;b|\r\n|[a][b]\nc|\r\n|[c]\n"},
        {"CR", "a;b\rc\r", "a;b|\r|[a][b]\nc|\r|[c]\n"},
        {"misti", "a\rb\r\nc\n\r", "a|\r|[a]\nb|\r\n|[b]\nc|\n|[c]\n|\r|[]\n"},
        {"ultima senza a capo", "a\nb;", "a|\n|[a]\nb;||[b][]\n"},
        {"vuoto", "", ""},
        {"una riga vuota", "\n", "|\n|[]\n"},
        {"virgolette", "\"a\";b\n", "\"a\";b|\n|[a][b]\n"},
        {"; tra virgolette", "\"freni; olio\";x\n", "\"freni; olio\";x|\n|[freni; olio][x]\n"},
        {"a capo tra virgolette", "\"uno\r\ndue\nt\rre\";x\r\ny\r\n",
         "\"uno\r\ndue\nt\rre\";x|\r\n|[uno\r\ndue\nt\rre][x]\ny|\r\n|[y]\n"},
        {"virgolette raddoppiate", "\"spia \"\"motore\"\" accesa\";\"\"\"\"\n",
         "\"spia \"\"motore\"\" accesa\";\"\"\"\"|\n|[spia \"motore\" accesa][\"]\n"},
        {"virgolette vuote e in fondo", "\"\";\"\"", "\"\";\"\"||[][]\n"},
        {"virgoletta in mezzo", "ab\"c;d\"\n", "ab\"c;d\"|\n|[ab\"c][d\"]\n"},
        {"chiusa e poi altro", "\"ab\"c;d\n", "\"ab\"c;d|\n|[\"ab\"c][d]\n"},
        {"chiusa, poi uno spazio", "\"ab\" ;d\n", "\"ab\" ;d|\n|[\"ab\" ][d]\n"},
        {"mai chiusa", "\"abc;d\ne\n", "\"abc;d|\n|[\"abc][d]\ne|\n|[e]\n"},
        {"mai chiusa, poi una ben fatta", "\"a;b\n\"c;d\";e\n",
         "\"a;b|\n|[\"a][b]\n\"c;d\";e|\n|[c;d][e]\n"},
        {"chiusa male dopo un a capo", "\"a\nb\"c\nd\n", "\"a|\n|[\"a]\nb\"c|\n|[b\"c]\nd|\n|[d]\n"},
        {"BOM", "\xEF\xBB\xBF" "a;b\n", "a;b|\n|[a][b]\n"},
        {"BOM e virgolette", "\xEF\xBB\xBF\"a\";b\n", "\"a\";b|\n|[a][b]\n"},
        {"BOM solo", "\xEF\xBB\xBF", ""},
        {"BOM non all'inizio", "a\n\xEF\xBB\xBF" "b\n", "a|\n|[a]\n\xEF\xBB\xBF" "b|\n|[\xEF\xBB\xBF" "b]\n"},
        {"mezzo BOM", "\xEF\xBB", "\xEF\xBB||[\xEF\xBB]\n"},
        {"Ctrl-Z in fondo", "a\r\n\x1a", "a|\r\n|[a]\n"},
        {"Ctrl-Z in fondo a una riga", "a;0\x1a", "a;0||[a][0]\n"},
        {"Ctrl-Z in mezzo", "a\x1a;b\n\x1a\n", "a\x1a;b|\n|[a\x1a][b]\n\x1a|\n|[\x1a]\n"},
        {"due Ctrl-Z in fondo", "a\n\x1a\x1a", "a|\n|[a]\n\x1a||[\x1a]\n"},
        {"virgola", "\"a,b\",c;d\n", "\"a,b\",c;d|\n|[a,b][c;d]\n", ','},
        {"tab", "a\t\"b\tc\"\n", "a\t\"b\tc\"|\n|[a][b\tc]\n", '\t'},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(righeDi(caso.testo, {}, caso.separatore), caso.righe);
        for (size_t taglio = 0; taglio <= caso.testo.size(); ++taglio)
            ASSERT_EQ(righeDi(caso.testo, {taglio}, caso.separatore), caso.righe) << "taglio a " << taglio;
        std::vector<size_t> ognuno;
        for (size_t taglio = 1; taglio < caso.testo.size(); ++taglio) ognuno.push_back(taglio);
        EXPECT_EQ(righeDi(caso.testo, ognuno, caso.separatore), caso.righe);
    }
}

TEST(DivisoreRigheTest, CosaSiVedeOltreLeRighe) {
    const struct {
        std::string testo;
        std::string forma;
    } casi[] = {
        {"a\nb\n", "primo \n ultimo \n"},
        {"a\r\nb\r", "primo \r\n ultimo \r"},
        {"\"x\ny\"\rb", "primo \r ultimo \r"},
        {"a", "primo  ultimo "},
        {"\xEF\xBB\xBF" "a\r\n\x1a", "bom ctrl-z primo \r\n ultimo \r\n"},
        {"a\x1a\n", "primo \n ultimo \n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.testo);
        for (size_t taglio = 0; taglio <= caso.testo.size(); ++taglio) {
            std::string forma;
            righeDi(caso.testo, {taglio}, ';', &forma);
            EXPECT_EQ(forma, caso.forma) << "taglio a " << taglio;
        }
    }
}

// Hostile text: quotes that open everywhere and close nowhere, or far
// away, split in pieces as the file layer reads them. Read in quadratic
// time any of these would not end within the test's time limit.
TEST(DivisoreRigheTest, TestoOstileInTempoLineare) {
    const std::string motivi[] = {"\"a\n", "\"", "\"\n", "\"\"\"\"x\n", "\"\"\"x;", ";\"", "\"\";\"a\r"};
    for (const std::string& motivo : motivi) {
        SCOPED_TRACE(motivo);
        std::string testo = "\"a\n";
        while (testo.size() < (8u << 20)) testo += motivo;
        DivisoreRighe divisore;
        size_t righe = 0, byte = 0, campi = 0;
        auto conta = [&](const DivisoreRighe::Riga& riga) {
            ++righe;
            byte += riga.testo.size() + riga.aCapo.size();
            campi += divisore.campi().size();
        };
        for (size_t da = 0; da < testo.size(); da += 1 << 18) divisore.pezzo(std::string_view(testo).substr(da, 1 << 18), conta);
        divisore.fine(conta);
        EXPECT_EQ(byte, testo.size());
        EXPECT_GT(righe, 0u);
        EXPECT_GE(campi, righe);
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
        {"a;b;c;d;T;f;g;h;0;altro", Formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;h;0;;;", Formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;h;1;", Formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;\"0\"", Formato::Lettura::Diversa, false, "h"},
        {"\"a\";\"b\";\"c\";\"d\";\"T\";\"f\";\"g\";\"h\";0", Formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;\"h;i\";0", Formato::Lettura::Esatta, false, "h;i"},
        {"a;b;c;d;T;f;g;\"h\"\"i\";0", Formato::Lettura::Esatta, false, "h\"i"},
        {"a;b;c;d;T;f;g;\"h\ni\";0", Formato::Lettura::Esatta, false, "h\ni"},
        {"a;b;c;d;T;f;g;h\"i;0", Formato::Lettura::Diversa, false, "h\"i"},
        {"a;b;c;d;T;f;g;\"h;0", Formato::Lettura::Diversa, false, "\"h"},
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

#include "formato.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <new>
#include <string>

#include "allocazioni.h"

#include "elenco.h"
#include "supporto.h"

namespace {

using campi::Campo;

Auto vuota() { return Auto(); }

// A row, without its line break, read into a car as the loading reads it.
formato::Lettura leggi(std::string_view riga, Auto& macchina) {
    formato::Lettura lettura = formato::Lettura::NonCompatibile;
    righeInRiparazione(riga, [&](DivisoreRighe& divisore, const DivisoreRighe::Riga& letta) {
        Auto::Testi testi;
        bool pronta = false;
        lettura = formato::leggiAuto(divisore, letta, testi, pronta);
        if (lettura != formato::Lettura::NonCompatibile) macchina = Auto(testi, pronta);
    });
    return lettura;
}

std::string rigaDi(const Auto& macchina) {
    std::string testo(formato::lunghezzaRiga(macchina), '\0');
    char* fine = formato::scriviRiga(testo.data(), macchina);
    EXPECT_EQ(fine, testo.data() + testo.size());
    return testo;
}

// Fields of every length the copy treats apart: empty, 1-3, 4-7, 8-16, more.
const Auto lunga = conCampi({{Campo::Marca, "Alfa Romeo Giulietta Sprint"}, {Campo::Alimentazione, "gpl"},
                             {Campo::Targa, "AB123CD"}, {Campo::Cilindrata, "1"}, {Campo::Cavalli, "12"},
                             {Campo::Difetto, "frizione che slitta"}, {Campo::DataArrivo, "12/05/11"}}, true);

TEST(Formato, RigaInRiparazioneScrittaERiletta) {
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
        ASSERT_EQ(leggi(senzaACapo, letta), formato::Lettura::Esatta);
        EXPECT_EQ(letta.toString(), caso.macchina.toString());
    }
}

// ------------------------------------------------------------- rows

// Each row as "testo|a capo|campo,campo,...", the fields in brackets.
std::string righeDi(std::string_view testo, const std::vector<size_t>& tagli, char separatore = ';',
                    std::string* forma = nullptr, size_t campiPerRiga = 0) {
    DivisoreRighe divisore(separatore, campiPerRiga);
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
TEST(DivisoreRighe, RigheECampiComunqueTagliati) {
    const struct {
        const char* nome;
        std::string testo;
        std::string righe;
        char separatore = ';';
        size_t campiPerRiga = 0;
    } casi[] = {
        {"LF", "a;b\nc\n", "a;b|\n|[a][b]\nc|\n|[c]\n"},
        {"CR LF", "a;b\r\nc\r\n", "a;b|\r\n|[a][b]\nc|\r\n|[c]\n"},
        {"CR", "a;b\rc\r", "a;b|\r|[a][b]\nc|\r|[c]\n"},
        {"misti", "a\rb\r\nc\n\rd", "a|\r|[a]\nb|\r\n|[b]\nc|\n|[c]\nd||[d]\n"},
        {"ultima senza a capo", "a\nb;", "a|\n|[a]\nb;||[b][]\n"},
        {"vuoto", "", ""},
        // A line that holds no value is no row.
        {"una riga vuota", "\n", ""},
        {"righe senza valori", "\na\r\n;;;\r \t;\n\"\";\"\"\nb\n", "a|\r\n|[a]\nb|\n|[b]\n"},
        {"un valore tra virgolette e' un valore", "\";\"\n\" \"\"\"\n", "\";\"|\n|[;]\n\" \"\"\"|\n|[ \"]\n"},
        {"virgolette", "\"a\";b\n", "\"a\";b|\n|[a][b]\n"},
        {"; tra virgolette", "\"freni; olio\";x\n", "\"freni; olio\";x|\n|[freni; olio][x]\n"},
        {"a capo tra virgolette", "\"uno\r\ndue\nt\rre\";x\r\ny\r\n",
         "\"uno\r\ndue\nt\rre\";x|\r\n|[uno\r\ndue\nt\rre][x]\ny|\r\n|[y]\n"},
        {"a capo tra virgolette dopo i primi campi", "ab;cd;\"e\nf\";g\nh\n",
         "ab;cd;\"e\nf\";g|\n|[ab][cd][e\nf][g]\nh|\n|[h]\n"},
        {"virgolette raddoppiate", "\"spia \"\"motore\"\" accesa\";\"\"\"\"\n",
         "\"spia \"\"motore\"\" accesa\";\"\"\"\"|\n|[spia \"motore\" accesa][\"]\n"},
        {"virgolette vuote e in fondo", "\"\";\"\";x;\"\"", "\"\";\"\";x;\"\"||[][][x][]\n"},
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
        // Rows of three fields: a quote that would join lines each a whole
        // row by itself opens nothing, and each line is read on its own (a
        // quote that closes on it still quotes); where a line is not whole,
        // or with no rule of whole rows, the quotes join the lines.
        {"righe intere tra virgolette", "a;b;\"c\n\"d\";e;f\ng;h;i\"\r\nj;k;l\n",
         "a;b;\"c|\n|[a][b][\"c]\n\"d\";e;f|\n|[d][e][f]\ng;h;i\"|\r\n|[g][h][i\"]\nj;k;l|\n|[j][k][l]\n", ';', 3},
        {"righe intere e una vuota tra virgolette", "a;b;\"c\n\nd;e;f\"\n",
         "a;b;\"c|\n|[a][b][\"c]\nd;e;f\"|\n|[d][e][f\"]\n", ';', 3},
        {"righe intere in fondo senza a capo", "a;b;\"c\rd;e;f\"", "a;b;\"c|\r|[a][b][\"c]\nd;e;f\"||[d][e][f\"]\n",
         ';', 3},
        {"una cella su due righe", "a;b;\"c\nd\";e\n", "a;b;\"c\nd\";e|\n|[a][b][c\nd][e]\n", ';', 3},
        {"una riga non intera", "a;b;\"c\nd;e\ng;h;i\"\n", "a;b;\"c\nd;e\ng;h;i\"|\n|[a][b][c\nd;e\ng;h;i]\n", ';', 3},
        {"senza la regola", "a;b;\"c\nd;e;f\"\n", "a;b;\"c\nd;e;f\"|\n|[a][b][c\nd;e;f]\n"},
        // Each value by its own lines: one that swallows whole rows parts
        // them, whatever a later value joins.
        {"ogni valore dalle sue righe", "a;b;\"c\nd;e;f\";\"g\nh\"\n",
         "a;b;\"c|\n|[a][b][\"c]\nd;e;f\";\"g|\n|[d][e][f\"][\"g]\nh\"|\n|[h\"]\n", ';', 3},
        {"un valore su due righe, poi uno che inghiotte", "a;\"b\nc\";\"d;e;f\ng;h;i\"\n",
         "a;\"b|\n|[a][\"b]\nc\";\"d;e;f|\n|[c\"][\"d][e][f]\ng;h;i\"|\n|[g][h][i\"]\n", ';', 3},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        auto righe = [&](const std::vector<size_t>& tagli) {
            return righeDi(caso.testo, tagli, caso.separatore, nullptr, caso.campiPerRiga);
        };
        EXPECT_EQ(righe({}), caso.righe);
        for (size_t taglio = 0; taglio <= caso.testo.size(); ++taglio)
            ASSERT_EQ(righe({taglio}), caso.righe) << "taglio a " << taglio;
        std::vector<size_t> ognuno;
        for (size_t taglio = 1; taglio < caso.testo.size(); ++taglio) ognuno.push_back(taglio);
        EXPECT_EQ(righe(ognuno), caso.righe);
    }
}

TEST(DivisoreRighe, CosaSiVedeOltreLeRighe) {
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
// away, so that what a quote means is known only many pieces later, with
// and without the rule of whole rows. Read in the pieces the file layer
// hands over, large and odd, it gives the rows and fields it gives read
// whole, every byte in a row or in a line that holds no value. (Its pace,
// linear in the text, is the benchmark's DivisoreOstile.)
TEST(DivisoreRighe, TestoOstileAPezziComeIntero) {
    const std::string motivi[] = {"\"a\n", "\"", "\"\n", "\"\"\"\"x\n", "\"\"\"x;", ";\"", "\"\";\"a\r",
                                  "a;\"b;c\n", "\"a;b;c\n\"\n"};
    for (size_t campiPerRiga : {size_t{0}, size_t{3}}) {
        for (const std::string& motivo : motivi) {
            SCOPED_TRACE(motivo + " a " + std::to_string(campiPerRiga) + " campi");
            std::string testo = "\"a\n";
            while (testo.size() < (256u << 10)) testo += motivo;
            const std::string intero = righeDi(testo, {}, ';', nullptr, campiPerRiga);
            for (size_t pezzo : {size_t{1} << 16, size_t{4093}}) {
                SCOPED_TRACE("pezzi di " + std::to_string(pezzo));
                std::vector<size_t> tagli;
                for (size_t taglio = pezzo; taglio < testo.size(); taglio += pezzo) tagli.push_back(taglio);
                EXPECT_TRUE(righeDi(testo, tagli, ';', nullptr, campiPerRiga) == intero);
            }
            // The rows come in order, each with its line break; between
            // them only what a line without values holds.
            DivisoreRighe divisore(';', campiPerRiga);
            size_t dove = 0;
            bool inOrdine = true;
            auto prendi = [&](const DivisoreRighe::Riga& riga) {
                // The last rows come from the splitter's own copy.
                const std::string intera = std::string(riga.testo) + std::string(riga.aCapo);
                const size_t inizio = riga.testo.data() >= testo.data() && riga.testo.data() < testo.data() + testo.size()
                                          ? static_cast<size_t>(riga.testo.data() - testo.data())
                                          : testo.find(intera, dove);
                inOrdine = inOrdine && inizio != std::string::npos && inizio >= dove &&
                           testo.find_first_not_of(";\"\r\n \t", dove) >= inizio &&
                           testo.compare(inizio + riga.testo.size(), riga.aCapo.size(), riga.aCapo) == 0;
                dove = inizio + riga.testo.size() + riga.aCapo.size();
            };
            divisore.pezzo(testo, prendi);
            divisore.fine(prendi);
            EXPECT_TRUE(inOrdine);
            EXPECT_GE(testo.find_first_not_of(";\"\r\n \t", dove), testo.size());
        }
    }
}

TEST(Formato, RigheCheSiCaricanoDiverse) {
    struct Caso {
        std::string riga;
        formato::Lettura lettura;
        bool pronta;
        std::string ultimoCampo;  // the arrival date as loaded
    } casi[] = {
        {"a;b;c;d;T;f;g;h;1", formato::Lettura::Esatta, true, "h"},
        {"a;b;c;d;T;f;g;h;0", formato::Lettura::Esatta, false, "h"},
        {"a;b;c;d;T;f;g;h;", formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;2", formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;0;altro", formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;h;0;;;", formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;h;1;", formato::Lettura::Diversa, true, "h"},
        {"a;b;c;d;T;f;g;h;\"0\"", formato::Lettura::Diversa, false, "h"},
        {"\"a\";\"b\";\"c\";\"d\";\"T\";\"f\";\"g\";\"h\";0", formato::Lettura::Diversa, false, "h"},
        {"a;b;c;d;T;f;g;\"h;i\";0", formato::Lettura::Esatta, false, "h;i"},
        {"a;b;c;d;T;f;g;\"h\"\"i\";0", formato::Lettura::Esatta, false, "h\"i"},
        {"a;b;c;d;T;f;g;\"h\ni\";0", formato::Lettura::Esatta, false, "h\ni"},
        {"a;b;c;d;T;f;g;h\"i;0", formato::Lettura::Diversa, false, "h\"i"},
        {"a;b;c;d;T;f;g;\"h;0", formato::Lettura::Diversa, false, "\"h"},
        {"a;b;c;d;T;f;g;;0", formato::Lettura::Esatta, false, ""},
        {"a;b;c;d;T;f;g;h", formato::Lettura::NonCompatibile, false, ""},
        {"", formato::Lettura::NonCompatibile, false, ""},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.riga);
        Auto letta = vuota();
        ASSERT_EQ(leggi(caso.riga, letta), caso.lettura);
        if (caso.lettura == formato::Lettura::NonCompatibile) continue;
        EXPECT_EQ(letta.getStato(), caso.pronta);
        EXPECT_EQ(letta.testo(Campo::Targa), "T");
        EXPECT_EQ(letta.testo(Campo::Cilindrata), "d");
        EXPECT_EQ(letta.testo(Campo::DataArrivo), caso.ultimoCampo);
        // What it is written back as loads the same, and exactly.
        std::string scritta = rigaDi(letta);
        Auto riletta = vuota();
        EXPECT_EQ(leggi(std::string_view(scritta).substr(0, scritta.size() - 1), riletta), formato::Lettura::Esatta);
        EXPECT_EQ(riletta.toString(), letta.toString());
    }
}

TEST(Formato, RigaConsegnataSenzaTargaNeStato) {
    // In the form the program writes a new file in.
    const formato::Forma nuovo;
    EXPECT_EQ(formato::rigaRiparate(macchina("AA1", true), "01/06/11", nuovo), rigaConsegnata("01/06/11"));
    EXPECT_EQ(formato::rigaRiparate(lunga, "30/06/11", nuovo),
              "Alfa Romeo Giulietta Sprint;;gpl;1;12;frizione che slitta;12/05/11;30/06/11\n");
    EXPECT_EQ(formato::rigaRiparate(vuota(), "", nuovo), ";;;;;;;\n");
    EXPECT_EQ(formato::intestazioneRiparate, intestazione);
}

// The delivered file's form from its content, read whole and cut in two at
// every byte: a UTF-8 sequence may straddle two pieces.
TEST(Formato, FormaDelleConsegnate) {
    const std::string intestazione = "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita";
    auto con = [&](char separatore) {
        std::string testo = intestazione;
        std::replace(testo.begin(), testo.end(), ';', separatore);
        return testo;
    };
    using C = formato::Codifica;
    const struct {
        const char* nome;
        std::string file;
        C codifica;
        char separatore;
        bool virgolette;
        std::string aCapo;
    } casi[] = {
        {"vuoto", "", C::Windows1252, ';', false, "\r\n"},
        {"del programma", intestazione + "\nFiat;\xE0\n", C::Windows1252, ';', false, "\n"},
        {"ASCII", intestazione + "\r\nFiat\r\n", C::Windows1252, ';', false, "\r\n"},
        {"UTF-8", intestazione + "\nCitro\xC3\xABn;\xE2\x82\xAC;\xF0\x9F\x9A\x97\n", C::Utf8, ';', false, "\n"},
        {"UTF-8 e un byte di Windows-1252", intestazione + "\n\xC3\xAB\xEB\n", C::Windows1252, ';', false, "\n"},
        {"UTF-8 tronco in fondo", intestazione + "\n\xC3\xAB\xE2\x82", C::Windows1252, ';', false, "\n"},
        {"UTF-8 troppo lungo", intestazione + "\n\xC3\xAB\xC0\x80\n", C::Windows1252, ';', false, "\n"},
        {"BOM", "\xEF\xBB\xBF" + intestazione + "\r\n\xEB\r\n", C::Utf8ConBom, ';', false, "\r\n"},
        {"virgola", con(',') + "\n", C::Windows1252, ',', false, "\n"},
        {"tab, solo CR", con('\t') + "\ra\tb\r", C::Windows1252, '\t', false, "\r"},
        {"virgolette", "\"Marca\";\"Modello\";\"Alimentazione\";\"Cilindrata\";\"Cavalli\";\"Difetto\";"
                       "\"Data arrivo\";\"Data uscita\"\n",
         C::Windows1252, ';', true, "\n"},
        {"otto campi con la virgola", "a,b,c,d,e,f,g,h\n", C::Windows1252, ',', false, "\n"},
        // Split into as many fields by two of them: ";" comes before ",",
        // and "," before tab.
        {"otto campi col ; e con la virgola", "a;b,c;d,e;f,g;h,i;j,k;l,m;n,o\n", C::Windows1252, ';', false, "\n"},
        {"otto campi con la virgola e col tab", "a,b\tc,d\te,f\tg,h\ti,j\tk,l\tm,n\to\n", C::Windows1252, ',',
         false, "\n"},
        {"didascalie altre", "a;b\n", C::Windows1252, ';', false, "\n"},
        // The last line break there is, the last line lacking one.
        {"l'ultima senza a capo", intestazione + "\r\nFiat\r\nOpel", C::Windows1252, ';', false, "\r\n"},
        // A line break inside quotes ends no row.
        {"a capo tra virgolette in fondo", intestazione + "\r\nFiat;\"a\nb\"", C::Windows1252, ';', false, "\r\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        for (size_t taglio = 0; taglio <= caso.file.size(); ++taglio) {
            SCOPED_TRACE(taglio);
            LetturaFile lettura(formato::File::Riparate);
            lettura.pezzo(std::string_view(caso.file).substr(0, taglio));
            lettura.pezzo(std::string_view(caso.file).substr(taglio));
            lettura.fine();
            const formato::Forma letta = lettura.forma("\r\n");
            EXPECT_EQ(letta.codifica, caso.codifica);
            EXPECT_EQ(letta.separatore, caso.separatore);
            EXPECT_EQ(letta.virgolette, caso.virgolette);
            EXPECT_EQ(letta.aCapo, caso.aCapo);
        }
    }
}

// The delivered file's columns found by its header's captions: a column
// added, inserted or padded, or the captions in another order, and each
// value of a new row goes under its caption, the other columns empty. A
// header without all the captions has the program's columns.
TEST(Formato, ColonneDelleConsegnateDalleDidascalie) {
    const Auto macchina = conCampi({{Campo::Marca, "Fiat"}, {Campo::Modello, "Punto"}, {Campo::Alimentazione, "gpl"},
                                    {Campo::Targa, "AA1"}, {Campo::Cilindrata, "1200"}, {Campo::Cavalli, "60"},
                                    {Campo::Difetto, "freni"}, {Campo::DataArrivo, "12/05/11"}},
                                   true);
    const struct {
        const char* nome;
        std::string intestazione, riga;
    } casi[] = {
        {"del programma", "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita",
         "Fiat;Punto;gpl;1200;60;freni;12/05/11;01/06/11\n"},
        {"una colonna in fondo", "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita;Importo",
         "Fiat;Punto;gpl;1200;60;freni;12/05/11;01/06/11;\n"},
        {"allargata dal foglio", "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita;;",
         "Fiat;Punto;gpl;1200;60;freni;12/05/11;01/06/11;;\n"},
        {"una colonna inserita", "Marca;Modello;Targa;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita",
         "Fiat;Punto;;gpl;1200;60;freni;12/05/11;01/06/11\n"},
        {"in un altro ordine", "Data uscita;Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo",
         "01/06/11;Fiat;Punto;gpl;1200;60;freni;12/05/11\n"},
        {"con la virgola e una in piu'", "Marca,Modello,Alimentazione,Cilindrata,Cavalli,Difetto,Data arrivo,Data uscita,Note",
         "Fiat,Punto,gpl,1200,60,freni,12/05/11,01/06/11,\n"},
        {"tra virgolette", "\"Note\";\"Marca\";\"Modello\";\"Alimentazione\";\"Cilindrata\";\"Cavalli\";\"Difetto\";"
                           "\"Data arrivo\";\"Data uscita\"",
         "\"\";\"Fiat\";\"Punto\";\"gpl\";\"1200\";\"60\";\"freni\";\"12/05/11\";\"01/06/11\"\n"},
        {"una didascalia diversa", "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Guasto;Data arrivo;Data uscita",
         "Fiat;Punto;gpl;1200;60;freni;12/05/11;01/06/11\n"},
        {"otto campi con la virgola", "a,b,c,d,e,f,g,h", "Fiat,Punto,gpl,1200,60,freni,12/05/11,01/06/11\n"},
        {"nove senza le didascalie", "a;b;c;d;e;f;g;h;i", "Fiat;Punto;gpl;1200;60;freni;12/05/11;01/06/11\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        LetturaFile lettura(formato::File::Riparate);
        lettura.pezzo(caso.intestazione + "\n");
        lettura.fine();
        const formato::Forma forma = lettura.forma("\n");
        const std::string riga = formato::rigaRiparate(macchina, "01/06/11", forma);
        EXPECT_EQ(riga, caso.riga);
        // Read back, each value is under its caption.
        DivisoreRighe divisore(forma.separatore);
        auto leggi = [&](const DivisoreRighe::Riga&) {
            EXPECT_EQ(forma.valore(divisore.campi(), 0), "Fiat");
            EXPECT_EQ(forma.valore(divisore.campi(), formato::didascalieRiparate.size() - 1), "01/06/11");
        };
        divisore.pezzo(riga, leggi);
        divisore.fine(leggi);
    }
}

// A delivered file with no row, as tools leave one "empty", takes the
// header before the next row, in the form its bytes give; one whose last
// line lacks its line break takes one first.
TEST(Formato, DavantiAllaRigaDelleConsegnate) {
    const std::string testa = "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita";
    const std::string bom = "\xEF\xBB\xBF";
    using C = formato::Codifica;
    const struct {
        const char* nome;
        std::string file, davanti;
        C codifica = C::Windows1252;
    } casi[] = {
        {"niente", "", testa + "\r\n"},
        {"il BOM solo", bom, testa + "\r\n", C::Utf8ConBom},
        {"un CR LF solo", "\r\n", testa + "\r\n"},
        {"un LF solo", "\n", testa + "\n"},
        {"righe senza valori", "\n;;;;;;;\n\"\";\n", testa + "\n"},
        {"senza valori e senza l'ultimo a capo", "\n;;;;;;;", "\n" + testa + "\n"},
        {"il BOM e un a capo", bom + "\n", testa + "\n", C::Utf8ConBom},
        {"l'intestazione", testa + "\n", ""},
        {"l'intestazione senza a capo", testa, "\r\n"},
        {"una riga senza a capo", testa + "\r\nFiat", "\r\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        LetturaFile lettura(formato::File::Riparate);
        lettura.pezzo(caso.file);
        lettura.fine();
        const formato::Forma forma = lettura.forma("\r\n");
        EXPECT_EQ(forma.codifica, caso.codifica);
        EXPECT_EQ(formato::davantiAllaRiga(caso.file, lettura, forma), caso.davanti);
    }
}

// The delivered row in each form: texts in the file's encoding, the
// separator, quotes where a value needs them or on every value.
TEST(Formato, RigaConsegnataNellaFormaDelFile) {
    const Auto macchina = conCampi({{Campo::Marca, "Citro\xEBn"}, {Campo::Modello, "C4"}, {Campo::Alimentazione, "gpl"},
                                    {Campo::Targa, "AA1"}, {Campo::Cilindrata, "1600"},
                                    {Campo::Difetto, "spia \"motore\"; pi\xF9"}, {Campo::DataArrivo, "12/05/11"}},
                                  true);
    const Auto giaUtf8 = conCampi({{Campo::Marca, "Citro\xC3\xABn"}, {Campo::Modello, "C4"},
                                   {Campo::Alimentazione, "gpl"}, {Campo::Targa, "AA1"}, {Campo::Cilindrata, "1600"},
                                   {Campo::Difetto, "a\nb"}, {Campo::DataArrivo, "12/05/11"}}, true);
    using C = formato::Codifica;
    const struct {
        const Auto& macchina;
        formato::Forma forma;
        std::string riga;
    } casi[] = {
        {macchina, {}, "Citro\xEBn;C4;gpl;1600;;\"spia \"\"motore\"\"; pi\xF9\";12/05/11;01/06/11\n"},
        {macchina, {C::Utf8, ',', false, "\r\n"},
         "Citro\xC3\xABn,C4,gpl,1600,,\"spia \"\"motore\"\"; pi\xC3\xB9\",12/05/11,01/06/11\r\n"},
        {macchina, {C::Utf8ConBom, '\t', true, "\r"},
         "\"Citro\xC3\xABn\"\t\"C4\"\t\"gpl\"\t\"1600\"\t\"\"\t\"spia \"\"motore\"\"; pi\xC3\xB9\"\t\"12/05/11\"\t\"01/06/11\"\r"},
        {giaUtf8, {C::Utf8, ';', false, "\n"}, "Citro\xC3\xABn;C4;gpl;1600;;\"a\nb\";12/05/11;01/06/11\n"},
        {giaUtf8, {}, "Citro\xEBn;C4;gpl;1600;;\"a\nb\";12/05/11;01/06/11\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.riga);
        EXPECT_EQ(formato::rigaRiparate(caso.macchina, "01/06/11", caso.forma), caso.riga);
    }
}

// A row's first value that begins as a BOM does is written quoted, so that
// it is read back whole once its row starts the file; read unquoted, in a
// row that does not start the file, the row is not as the writer writes it.
TEST(Formato, UnValoreCheIniziaComeUnBom) {
    {
        VetA elenco;
        elenco.inizia(3, 100);
        DivisoreRighe divisore;
        std::vector<formato::Lettura> letture;
        auto leggi = [&](const DivisoreRighe::Riga& riga) { letture.push_back(elenco.leggi(divisore, riga)); };
        divisore.pezzo("a;b;c;d;T1;f;g;h;0\n\xEF\xBB\xBFx;b;c;d;T2;\xEF\xBB\xBF;g;h;0\n"
                       "\"\xEF\xBB\xBFx\";b;c;d;T3;\xEF\xBB\xBF;g;h;0\n",
                       leggi);
        divisore.fine(leggi);
        using L = formato::Lettura;
        EXPECT_EQ(letture, (std::vector<L>{L::Esatta, L::Diversa, L::Esatta}));
        (void)elenco.togli(0);
        EXPECT_EQ(elenco.testo(), "\"\xEF\xBB\xBFx\";b;c;d;T2;\xEF\xBB\xBF;g;h;0\n\"\xEF\xBB\xBFx\";b;c;d;T3;\xEF\xBB\xBF;g;h;0\n");
    }
    const Auto macchina = conCampi({{Campo::Marca, "\xEF\xBB\xBF" "Fiat"}, {Campo::Targa, "T"}});
    VetA elenco;
    elenco.accoda(macchina);
    EXPECT_EQ(elenco.testo(), "\"\xEF\xBB\xBF" "Fiat\";;;;T;;;;0\n");
    VetA riletto;
    riletto.inizia(1, 100);
    DivisoreRighe divisore;
    auto leggi = [&](const DivisoreRighe::Riga& riga) { EXPECT_EQ(riletto.leggi(divisore, riga), formato::Lettura::Esatta); };
    divisore.pezzo(elenco.testo(), leggi);
    divisore.fine(leggi);
    ASSERT_EQ(riletto.size(), 1u);
    EXPECT_TRUE(stessiDati(riletto[0], macchina));
}

// ------------------------------------------------------------- spreadsheets

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";

// An in-repair file as the platform rewrites it: the Windows program
// writes its rows with CR LF also where the file had LF alone.
std::string comeLaScrive(const std::string& testo) {
    return Ambiente::predefinito().file.aCapo() == "\n" || testo.find('\r') != std::string::npos ? testo : conCrLf(testo);
}

// The in-repair file as spreadsheets save it: the bytes of each case are
// those LibreOffice 7.4 wrote (Italian settings: ";", Windows-1252, every
// column as Text) after opening the program's file, but where said. Each
// loads its cars with their states and values, gets its exact copy where
// the rewrite changes its bytes, and is rewritten in its own form.
TEST(FogliDiCalcolo, FileSalvatiDaUnFoglioDiCalcolo) {
    const std::string citroen = "Citro\xEBn;C3;diesel;1400;EF789GH;70;\"spia \"\"motore\"\" accesa\";13/05/11;1\n";
    const std::string salvato = "Fiat;Punto;benzina;1200;AB123CD;60;freni;12/05/11;0\n" + citroen +
                                "Lancia;Y;gpl;1100;GH456IJ;55;pi\xF9 rumore;14/05/11;0\n";
    const std::string inUtf8 = "Fiat;Punto;benzina;1200;AB123CD;60;freni;12/05/11;0\n"
                               "Citro\xC3\xABn;C3;diesel;1400;EF789GH;70;\"spia \"\"motore\"\" accesa\";13/05/11;1\n"
                               "Lancia;Y;gpl;1100;GH456IJ;55;pi\xC3\xB9 rumore;14/05/11;0\n";
    const std::string bom = "\xEF\xBB\xBF";
    struct Caso {
        const char* nome;
        std::string file;
        std::string difetti;    // each car's fault, then "|"
        std::string riscritto;  // the rewrite; empty: the file itself
        bool nonCompatibile = false;
    } casi[] = {
        {"salvato com'e': il \" tra virgolette", salvato, "freni|spia \"motore\" accesa|pi\xF9 rumore|", ""},
        {"virgolette su ogni cella di testo",
         "\"Fiat\";\"Punto\";\"benzina\";\"1200\";\"AB123CD\";\"60\";\"freni\";\"12/05/11\";\"0\"\n"
         "\"Citro\xEBn\";\"C3\";\"diesel\";\"1400\";\"EF789GH\";\"70\";\"spia \"\"motore\"\" accesa\";\"13/05/11\";\"1\"\n"
         "\"Lancia\";\"Y\";\"gpl\";\"1100\";\"GH456IJ\";\"55\";\"pi\xF9 rumore\";\"14/05/11\";\"0\"\n",
         "freni|spia \"motore\" accesa|pi\xF9 rumore|", salvato},
        // A note in a tenth column of the last car: every row gains a ";".
        {"righe allargate dalla nota di una",
         "Fiat;Punto;benzina;1200;AB123CD;60;freni;12/05/11;0;\n"
         "Citro\xEBn;C3;diesel;1400;EF789GH;70;\"spia \"\"motore\"\" accesa\";13/05/11;1;\n"
         "Lancia;Y;gpl;1100;GH456IJ;55;pi\xF9 rumore;14/05/11;0;cliente avvisato\n",
         "freni|spia \"motore\" accesa|pi\xF9 rumore|", salvato},
        {"un ; in una cella",
         "Fiat;Punto;benzina;1200;AB123CD;60;\"freni; olio\";12/05/11;0\n" + citroen +
             "Lancia;Y;gpl;1100;GH456IJ;55;pi\xF9 rumore;14/05/11;0\n",
         "freni; olio|spia \"motore\" accesa|pi\xF9 rumore|", ""},
        {"UTF-8", inUtf8, "freni|spia \"motore\" accesa|pi\xC3\xB9 rumore|", ""},
        // Not from LibreOffice: Excel's "CSV UTF-8" puts a BOM in front.
        {"UTF-8 con il BOM", bom + inUtf8, "freni|spia \"motore\" accesa|pi\xC3\xB9 rumore|", ""},
        // LibreOffice on Windows ends its lines so.
        {"CR LF", conCrLf(salvato), "freni|spia \"motore\" accesa|pi\xF9 rumore|", ""},
        // Not from LibreOffice: what old editors leave.
        {"un Ctrl-Z in fondo", salvato + "\x1a", "freni|spia \"motore\" accesa|pi\xF9 rumore|", salvato},
        {"con la virgola",
         "Fiat,Punto,benzina,1200,AB123CD,60,freni,12/05/11,0\n"
         "Citro\xEBn,C3,diesel,1400,EF789GH,70,\"spia \"\"motore\"\" accesa\",13/05/11,1\n"
         "Lancia,Y,gpl,1100,GH456IJ,55,pi\xF9 rumore,14/05/11,0\n",
         "", "", true},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file, "x");
        ASSERT_TRUE(banco.registro.crea("IT01"));
        std::string difetti;
        for (const Auto& macchina : banco.registro.elenco) difetti += macchina.testo(Campo::Difetto) + "|";
        EXPECT_EQ(difetti, caso.difetti);
        EXPECT_EQ(banco.registro.stato(), caso.nonCompatibile ? "" : "AB123CD:0 EF789GH:1 GH456IJ:0 ");
        std::vector<std::string> nomi = elencaCartella("IT01");
        const bool copia = caso.nonCompatibile || !caso.riscritto.empty();
        ASSERT_EQ(nomi.size(), copia ? 4u : 3u);
        if (copia) {
            EXPECT_EQ(leggiTutto("IT01/" + nomi[0]), caso.file);
            EXPECT_NE(banco.ambiente.errori.find(caso.nonCompatibile ? "file non compatibile!!"
                                                                     : "non si possono riscrivere uguali!!"),
                      std::string::npos);
        } else {
            EXPECT_EQ(banco.ambiente.errori, "");
        }
        if (caso.nonCompatibile) continue;
        ASSERT_TRUE(banco.registro.riscrivi().ok());
        const std::string riscritto = leggiTutto(riparazione);
        EXPECT_EQ(riscritto, comeLaScrive(caso.riscritto.empty() ? caso.file : caso.riscritto));
        // Rewritten, it loads the same and exactly.
        OfficinaDaAprire dopo(riscritto);
        ASSERT_TRUE(dopo.registro.crea("IT01"));
        EXPECT_EQ(dopo.ambiente.errori, "");
        ASSERT_EQ(dopo.registro.numeroAuto(), banco.registro.numeroAuto());
        for (size_t i = 0; i < dopo.registro.elenco.size(); ++i)
            EXPECT_TRUE(stessiDati(dopo.registro.elenco[i], banco.registro.elenco[i])) << i;
    }
}

// What is typed (Windows-1252, as the dialogs store it) goes into a file
// kept in UTF-8 in UTF-8; a value holding a quote is written quoted, and
// the file's BOM and line break stay.
TEST(FogliDiCalcolo, CioCheSiScriveVaNelFileComEra) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf8 = "Citro\xC3\xABn;C3;diesel;1400;EF789GH;70;freni;13/05/11;0\r\n";
    const Auto nuova = conCampi({{Campo::Marca, "Peugeot"}, {Campo::Modello, "208"}, {Campo::Alimentazione, "gpl"},
                                 {Campo::Targa, "NU001"}, {Campo::Cilindrata, "1200"}, {Campo::Cavalli, "75"},
                                 {Campo::Difetto, "spia \"motore\" pi\xF9 accesa"}, {Campo::DataArrivo, "15/05/11"}});
    struct Caso {
        const char* nome;
        std::string file, dopo;
    } casi[] = {
        {"Windows-1252", "Fiat;Punto;benzina;1200;AB123CD;60;pi\xF9;12/05/11;0\n",
         "Fiat;Punto;benzina;1200;AB123CD;60;pi\xF9;12/05/11;0\n"
         "Peugeot;208;gpl;1200;NU001;75;\"spia \"\"motore\"\" pi\xF9 accesa\";15/05/11;0\n"},
        {"UTF-8 con CR LF", utf8,
         utf8 + "Peugeot;208;gpl;1200;NU001;75;\"spia \"\"motore\"\" pi\xC3\xB9 accesa\";15/05/11;0\r\n"},
        {"UTF-8 con il BOM, solo CR", bom + "a;b;c;d;T1;f;\xC3\xA0;h;1\r",
         bom + "a;b;c;d;T1;f;\xC3\xA0;h;1\rPeugeot;208;gpl;1200;NU001;75;\"spia \"\"motore\"\" pi\xC3\xB9 accesa\";15/05/11;0\r"},
        {"solo il BOM", bom, bom + "Peugeot;208;gpl;1200;NU001;75;\"spia \"\"motore\"\" pi\xC3\xB9 accesa\";15/05/11;0\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco(caso.file);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        EXPECT_EQ(banco.ambiente.errori, "");
        EXPECT_FALSE(banco.registro.arriva(nuova));
        EXPECT_EQ(leggiTutto(riparazione), comeLaScrive(caso.dopo));
        banco.registro.parte(soloTarga("NU001"), "16/05/11");
        OfficinaDaAprire riaperta(comeLaScrive(caso.dopo));
        ASSERT_TRUE(riaperta.registro.crea("IT01"));
        EXPECT_EQ(riaperta.ambiente.errori, "");
        const size_t ultima = banco.registro.elenco.size() - 1;
        ASSERT_EQ(riaperta.registro.elenco.size(), ultima + 1);
        EXPECT_TRUE(stessiDati(riaperta.registro.elenco[ultima], banco.registro.elenco[ultima]));
    }
}

// The delivered file as spreadsheets save it (LibreOffice 7.4's bytes,
// but where said): the next row goes in the form the file has now, its
// encoding, separator, quoting and line break, so that it stays one table.
// The program reads it back so too.
TEST(FogliDiCalcolo, ConsegnaInOgniFormaDelleConsegnate) {
    const Auto macchina = conCampi({{Campo::Marca, "Citro\xEBn"}, {Campo::Modello, "C4"}, {Campo::Alimentazione, "gpl"},
                                    {Campo::Targa, "AA1"}, {Campo::Cilindrata, "1600"}, {Campo::Cavalli, "90"},
                                    {Campo::Difetto, "spia \"motore\"; pi\xF9 rumore"}, {Campo::DataArrivo, "12/05/11"}},
                                  true);
    const std::string utf8 = "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n"
                             "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n"
                             "Citro\xC3\xABn;C3;diesel;1400;70;\"spia \"\"motore\"\" accesa\";13/05/11;20/05/11\n";
    struct Caso {
        const char* nome;
        std::string file, riga;
    } casi[] = {
        {"salvato com'e'",
         "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n"
         "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n"
         "Citro\xEBn;C3;diesel;1400;70;\"spia \"\"motore\"\" accesa\";13/05/11;20/05/11\n",
         "Citro\xEBn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xF9 rumore\";12/05/11;01/06/11\n"},
        {"virgolette su ogni cella di testo",
         "\"Marca\";\"Modello\";\"Alimentazione\";\"Cilindrata\";\"Cavalli\";\"Difetto\";\"Data arrivo\";\"Data uscita\"\n"
         "\"Opel\";\"Corsa\";\"gpl\";\"1000\";\"55\";\"luci\";\"01/01/11\";\"02/01/11\"\n",
         "\"Citro\xEBn\";\"C4\";\"gpl\";\"1600\";\"90\";\"spia \"\"motore\"\"; pi\xF9 rumore\";\"12/05/11\";\"01/06/11\"\n"},
        {"UTF-8", utf8,
         "Citro\xC3\xABn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xC3\xB9 rumore\";12/05/11;01/06/11\n"},
        // Excel's "CSV UTF-8", on Windows.
        {"UTF-8 con il BOM", "\xEF\xBB\xBF" + conCrLf(utf8),
         "Citro\xC3\xABn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xC3\xB9 rumore\";12/05/11;01/06/11\r\n"},
        {"con la virgola",
         "Marca,Modello,Alimentazione,Cilindrata,Cavalli,Difetto,Data arrivo,Data uscita\n"
         "Opel,Corsa,gpl,1000,55,luci,01/01/11,02/01/11\n",
         "Citro\xEBn,C4,gpl,1600,90,\"spia \"\"motore\"\"; pi\xF9 rumore\",12/05/11,01/06/11\n"},
        {"con il tab",
         "Marca\tModello\tAlimentazione\tCilindrata\tCavalli\tDifetto\tData arrivo\tData uscita\n"
         "Opel\tCorsa\tgpl\t1000\t55\tluci\t01/01/11\t02/01/11\n",
         "Citro\xEBn\tC4\tgpl\t1600\t90\t\"spia \"\"motore\"\"; pi\xF9 rumore\"\t12/05/11\t01/06/11\n"},
        // LibreOffice on Windows ends its lines so; the last one is missing.
        {"CR LF, senza l'ultimo a capo", conCrLf(intestazione) + "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11",
         "\r\nCitro\xEBn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xF9 rumore\";12/05/11;01/06/11\r\n"},
        // A column added by hand at the end, every row padded to it by the
        // spreadsheet; and one inserted after the model.
        {"una colonna in piu'",
         "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita;Importo\n"
         "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11;120\n",
         "Citro\xEBn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xF9 rumore\";12/05/11;01/06/11;\n"},
        {"una colonna inserita",
         "Marca;Modello;Targa;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n"
         "Opel;Corsa;XY999;gpl;1000;55;luci;01/01/11;02/01/11\n",
         "Citro\xEBn;C4;;gpl;1600;90;\"spia \"\"motore\"\"; pi\xF9 rumore\";12/05/11;01/06/11\n"},
        // Blank lines, as an editor leaves them, are no rows.
        {"righe vuote", intestazione + "\nOpel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n\n;;;;;;;\n",
         "Citro\xEBn;C4;gpl;1600;90;\"spia \"\"motore\"\"; pi\xF9 rumore\";12/05/11;01/06/11\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco("");
        scriviTutto(riparate, caso.file);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        ASSERT_FALSE(banco.registro.arriva(macchina));
        banco.registro.parte(soloTarga("AA1"), "01/06/11");
        EXPECT_EQ(leggiTutto(riparate), caso.file + caso.riga);
        banco.ambiente.prendiUscita();
        banco.ambiente.visualizzatorePresente = false;
        EXPECT_FALSE(banco.registro.visualizzaRiparate());
        const std::string mostrato = banco.ambiente.prendiUscita();
        const bool inUtf8 = caso.riga.find("\xC3\xB9") != std::string::npos;
        EXPECT_NE(mostrato.find("\n\tMarca         : Opel\n\tModello       : Corsa"), std::string::npos) << mostrato;
        EXPECT_NE(mostrato.find(std::string("\n\tMarca         : Citro") + (inUtf8 ? "\xC3\xAB" : "\xEB") +
                                "n\n\tModello       : C4"),
                  std::string::npos)
            << mostrato;
        EXPECT_NE(mostrato.find(std::string("\n\tDifetto       : spia \"motore\"; pi") + (inUtf8 ? "\xC3\xB9" : "\xF9") +
                                " rumore\n\tData arrivo   : 12/05/11\n\tData uscita   : 01/06/11"),
                  std::string::npos)
            << mostrato;
    }
}

// A delivered file "empty" as tools leave it (Excel's "CSV UTF-8" of an
// empty sheet, a last CR LF, an LF) takes the header with the next row,
// in the form its bytes give, its BOM kept; the program lists that row.
TEST(FogliDiCalcolo, ConsegnateSenzaRigheRiprendonoLIntestazione) {
    const std::string testa = "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string aCapo(Ambiente::predefinito().file.aCapo());
    const struct {
        const char* nome;
        std::string file, aggiunto;
    } casi[] = {
        // No line break to follow: the platform's.
        {"il BOM solo", bom,
         testa + aCapo + "Citro\xC3\xABn;C4;gpl;1600;90;freni;12/05/11;01/06/11" + aCapo},
        {"un CR LF solo", "\r\n", testa + "\r\nCitro\xEBn;C4;gpl;1600;90;freni;12/05/11;01/06/11\r\n"},
        {"un LF solo", "\n", testa + "\nCitro\xEBn;C4;gpl;1600;90;freni;12/05/11;01/06/11\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        OfficinaDaAprire banco("");
        scriviTutto(riparate, caso.file);
        ASSERT_TRUE(banco.registro.crea("IT01"));
        ASSERT_FALSE(banco.registro.arriva(conCampi({{Campo::Marca, "Citro\xEBn"},
                                                     {Campo::Modello, "C4"},
                                                     {Campo::Alimentazione, "gpl"},
                                                     {Campo::Targa, "AA1"},
                                                     {Campo::Cilindrata, "1600"},
                                                     {Campo::Cavalli, "90"},
                                                     {Campo::Difetto, "freni"},
                                                     {Campo::DataArrivo, "12/05/11"}},
                                                    true)));
        banco.registro.parte(soloTarga("AA1"), "01/06/11");
        EXPECT_EQ(leggiTutto(riparate), caso.file + caso.aggiunto);
        banco.ambiente.prendiUscita();
        banco.ambiente.visualizzatorePresente = false;
        EXPECT_FALSE(banco.registro.visualizzaRiparate());
        const std::string mostrato = banco.ambiente.prendiUscita();
        EXPECT_NE(mostrato.find("\n\tConsegna n.0\n\tMarca         : Citro"), std::string::npos) << mostrato;
        EXPECT_EQ(mostrato.find("Consegna n.1"), std::string::npos) << mostrato;
    }
}

// ------------------------------------------------------------- kept content

class Immagine : public ::testing::Test {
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

TEST_F(Immagine, RigheAccodateComeLetteEScritte) {
    EXPECT_EQ(immagine.testo(), tre);
    EXPECT_EQ(std::count(immagine.testo().begin(), immagine.testo().end(), '\n'), 3);
    immagine.togliUltima();
    EXPECT_EQ(immagine.testo(), riga("AA1") + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n");
    immagine.accoda(macchina("DD4"));
    EXPECT_EQ(immagine.testo(), riga("AA1") + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n" + riga("DD4"));
}

TEST_F(Immagine, StatoDiOgniRiga) {
    EXPECT_EQ(immagine.stato(0), '0');
    EXPECT_EQ(immagine.stato(1), '1');
    immagine.stato(0) = '1';
    immagine.stato(2) = '0';
    EXPECT_EQ(immagine.testo(), riga("AA1", true) + "Lancia;Y;gpl;1100;BB2;;luci;01/01/01;1\n" + riga("CC3"));
}

TEST_F(Immagine, RigaToltaERimessaInOgniPosizione) {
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
TEST_F(Immagine, MemoriaFinitaAccodandoUnaRigaLetta) {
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

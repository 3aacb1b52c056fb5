// The terminal's page: lines broken at the window's width, the screen's
// last line followed and kept to be drawn again, and a list a screenful at
// a time.

#include "pagine.h"

#include <gtest/gtest.h>

#include "supporto.h"

namespace {

// What a terminal is sent so that every line fits its window: broken at a
// space, the next line indented as the broken one; a word longer than a
// line cut; escapes and the bell take no column; a text that goes on a
// line already begun is broken where that line stands. And the paging
// line cut to one row.
TEST(Pagine, OgniRigaNellaLarghezza) {
    struct Caso {
        const char* nome;
        std::vector<std::string> pezzi;  // written one after the other
        size_t larghezza;
        std::string atteso;
    } casi[] = {
        {"ci sta", {"\n\tuna riga corta"}, 80, "\n\tuna riga corta"},
        {"spezzata a uno spazio, rientrata",
         {"\n\n\t\anon c'e' un'officina con la partita iva IT0: crearla? (s per crearla, un altro tasto per "
          "riscriverla) "},
         60, "\n\n\t\anon c'e' un'officina con la partita iva IT0:\n\tcrearla? (s per crearla, un altro tasto per"
             "\n\triscriverla) "},
        {"gli spazi alla rottura tolti", {"\tabc" + std::string(20, ' ') + "defgh"}, 31, "\tabc\n\tdefgh"},
        {"rientro troppo largo", {"\t\t\tuno due tre quattro"}, 40, "\t\t\tuno due tre\nquattro"},
        {"una parola piu' lunga della riga", {"\t" + std::string(50, 'x')}, 31,
         "\t" + std::string(22, 'x') + "\n\t" + std::string(22, 'x') + "\n\t" + std::string(6, 'x')},
        {"sequenze e campanello senza colonne", {"\x1b[H\x1b[2J\t\a" + std::string(21, '1') + " 2"}, 31,
         "\x1b[H\x1b[2J\t\a" + std::string(21, '1') + "\n\t2"},
        {"su una riga gia' cominciata", {"\tscelta : ", std::string(15, 'a')}, 31,
         "\tscelta : \n\t" + std::string(15, 'a')},
        {"un a capo ricomincia", {"\t1234567890\n", "12345678901234567890"}, 21,
         "\t1234567890\n12345678901234567890"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        RigaSulTerminale riga;
        std::string scritto;
        for (const std::string& pezzo : caso.pezzi) scritto += aCapoAgliSpazi(pezzo, riga, caso.larghezza, false);
        EXPECT_EQ(scritto, caso.atteso);
    }
    // UTF-8: a character is one column, never cut in two.
    RigaSulTerminale riga;
    EXPECT_EQ(aCapoAgliSpazi("citt\xC3\xA0 citt\xC3\xA0", riga, 11, true), "citt\xC3\xA0\ncitt\xC3\xA0");
    const std::string domanda = "\t-- q: menu, un tasto: altre 21 auto --";
    EXPECT_EQ(suUnaRiga(domanda, 60), domanda);
    EXPECT_EQ(suUnaRiga(domanda, 40), domanda.substr(0, 32));
    EXPECT_EQ(suUnaRiga(domanda, 9), "\t");
}

// The screen's last line, as a line editor draws it again: what follows
// the last line break, on whatever pieces it was written in; the bell and
// the tabs of a prompt are its own.
TEST(Pagine, UltimaRigaDopoOgniPezzo) {
    struct Caso {
        const char* nome;
        std::string prima;  // the last line before
        std::vector<std::string> pezzi;
        std::string coda;
    } casi[] = {
        {"senza a capo", "", {"\tscelta : "}, "\tscelta : "},
        {"in piu' pezzi", "", {"\tmarca", " : "}, "\tmarca : "},
        {"dopo una riga cominciata", "\tmarca", {" : "}, "\tmarca : "},
        {"finita con un a capo", "\tscelta : ", {"\tAuto aggiunta!!\n"}, ""},
        {"piu' righe, l'ultima", "", {"\tuno\n\tdue\n\ttre : "}, "\ttre : "},
        {"una riga nuova dopo una cominciata", "", {"\tvecchia", "\n\tnuova : "}, "\tnuova : "},
        {"campanello e tabulazioni tenuti", "\tscelta : ", {"\n\n\t\aimpossibile: "}, "\t\aimpossibile: "},
        {"un pezzo vuoto", "", {"\tabc", ""}, "\tabc"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::string coda = caso.prima;
        for (const std::string& pezzo : caso.pezzi) seguiUltimaRiga(coda, pezzo);
        EXPECT_EQ(coda, caso.coda);
    }
}

// What both platforms write at a terminal: broken at the window's width as
// aCapoAgliSpazi breaks it, the line it leaves followed, a line read
// starting the next at its first column.
TEST(Pagine, ScritturaSulTerminale) {
    ScritturaSulTerminale scrittura;
    std::vector<std::string> mandati;
    auto manda = [&mandati](std::string_view testo) { mandati.emplace_back(testo); };
    const Console::Finestra finestra{24, 31};
    EXPECT_EQ(scrittura.scrivi("\tscelta : ", finestra, false, manda), true);
    EXPECT_EQ(scrittura.scrivi(std::string(15, 'a'), finestra, false, manda), true);
    EXPECT_EQ(mandati, (std::vector<std::string>{"\tscelta : ", "\n\t" + std::string(15, 'a')}));
    EXPECT_EQ(scrittura.ultimaRiga(), "\t" + std::string(15, 'a'));
    EXPECT_EQ(scrittura.scrivi("", finestra, false, manda), std::nullopt);
    EXPECT_EQ(scrittura.scrivi(" fine\n", finestra, false, manda), false);
    EXPECT_EQ(scrittura.ultimaRiga(), "");
    // No window known: as it stands.
    mandati.clear();
    EXPECT_EQ(scrittura.scrivi("\tscelta : " + std::string(40, 'b'), std::nullopt, false, manda), true);
    EXPECT_EQ(mandati, (std::vector<std::string>{"\tscelta : " + std::string(40, 'b')}));
    // After a line read the cursor is at the first column: nothing to break.
    scrittura.scrivi("\tinserisci la targa : ", finestra, false, manda);
    scrittura.rigaLetta();
    EXPECT_EQ(scrittura.ultimaRiga(), "");
    mandati.clear();
    EXPECT_EQ(scrittura.scrivi(std::string(25, 'c'), finestra, false, manda), true);
    EXPECT_EQ(mandati, (std::vector<std::string>{std::string(25, 'c')}));
}

// What the screen holds is kept as written: drawn again in another width
// it is broken anew, the line cut to one row is cut again, a cleared line
// and the rows that would scroll away are left out; a typed line shows
// after its prompt.
TEST(Pagine, LoSchermoRidisegnato) {
    ScritturaSulTerminale scrittura;
    scrittura.tieniLoSchermo();
    auto niente = [](std::string_view) {};
    const Console::Finestra larga{24, 80}, stretta{24, 31}, bassa{3, 31};
    scrittura.scrivi("\n\tmarca : ", larga, false, niente);
    scrittura.rigaLetta("Fiat");
    scrittura.scrivi("\tdifetto : ", larga, false, niente);
    scrittura.rigaLetta("la spia si accende quando fa freddo");
    scrittura.scrivi("\n", larga, false, niente);
    scrittura.scriviSuUnaRiga("\t-- q: menu, un tasto: altre 3 auto --", larga, niente);
    EXPECT_FALSE(scrittura.daRidisegnare(larga));
    EXPECT_TRUE(scrittura.daRidisegnare(stretta));
    EXPECT_EQ(scrittura.ridisegno(stretta, false),
              "\n\tmarca : Fiat\n\tdifetto : la spia si\n\taccende quando fa\n\tfreddo\n\n\t-- q: menu, un tasto: ");
    EXPECT_EQ(scrittura.rigaAttuale(), 6);
    EXPECT_EQ(scrittura.ultimaRiga(), "\t-- q: menu, un tasto: ");
    EXPECT_FALSE(scrittura.daRidisegnare(stretta));
    EXPECT_EQ(scrittura.ridisegno(bassa, false), "\tfreddo\n\n\t-- q: menu, un tasto: ");
    // The question answered and cleared: nothing of it is drawn again, nor
    // of whatever else was on its row.
    scrittura.rigaCancellata();
    EXPECT_EQ(scrittura.ridisegno(bassa, false), "\tfreddo\n\n");
    scrittura.scrivi("\tpoi cancellata", larga, false, niente);
    scrittura.rigaCancellata();
    EXPECT_EQ(scrittura.ridisegno(bassa, false), "\tfreddo\n\n");
    // Written for two windows, the screen is drawn again in either.
    scrittura.scrivi("\tfine", larga, false, niente);
    EXPECT_TRUE(scrittura.daRidisegnare(stretta));
    EXPECT_TRUE(scrittura.daRidisegnare(larga));
    // A cleared screen holds nothing, and needs nothing.
    scrittura.schermoPulito();
    EXPECT_EQ(scrittura.ridisegno(larga, false), "");
    EXPECT_EQ(scrittura.rigaAttuale(), 0);
    // Where the operator is not at the terminal nothing is kept.
    ScritturaSulTerminale senza;
    senza.scrivi("\tmarca : ", larga, false, niente);
    EXPECT_EQ(senza.ridisegno(larga, false), "");
}

}  // namespace

namespace {

// A terminal of a given window, where the operator sits, with the keys of
// a script.
class TerminaleProva : public ConsoleProva {
public:
    explicit TerminaleProva(Console::Finestra suaFinestra) : dimensioni(suaFinestra) {
        terminale = tastiera = true;
    }
    std::optional<Finestra> finestra() override { return dimensioni; }
    int rigaAttuale() override { return static_cast<int>(std::count(uscita.begin(), uscita.end(), '\n')); }
    void scriviSuUnaRiga(std::string_view testo) override {
        uscita += "<domanda>";
        scrivi(suUnaRiga(testo, static_cast<std::size_t>(dimensioni.colonne)));
    }
    void cancellaRiga() override { uscita += "<cancellata>"; }
    std::optional<char> leggiTastoInAttesa() override {
        auto tasto = ConsoleProva::leggiTastoInAttesa();
        if (tasto == 'R') dimensioni = {dimensioni.righe, 40};  // the window made narrower meanwhile
        return tasto;
    }
    Console::Finestra dimensioni;
};

// A car's block: its number, then its fields, one line each.
std::vector<std::string> blocco(int numero, int campi) {
    std::vector<std::string> righe = {"\n\tAuto n." + std::to_string(numero)};
    for (int campo = 0; campo < campi; ++campo) righe.push_back("\n\tcampo " + std::to_string(campo));
    return righe;
}

// The screenfuls the pager showed: what each holds, from the top of the
// screen or from a question's row, and the question it stopped at.
struct Schermata {
    int righe;  // the rows taken, the question's included
    std::string domanda;
};

std::vector<Schermata> schermate(const std::string& uscita) {
    std::vector<Schermata> tutte;
    std::size_t da = 0;
    for (;;) {
        const std::size_t domanda = uscita.find("<domanda>", da);
        const std::size_t fine = domanda == std::string::npos ? uscita.size() : domanda;
        const std::string testo = uscita.substr(da, fine - da);
        Schermata schermata{static_cast<int>(std::count(testo.begin(), testo.end(), '\n')) + 1, ""};
        if (domanda == std::string::npos) {
            tutte.push_back(schermata);
            return tutte;
        }
        const std::size_t cancellata = std::min(uscita.find("<cancellata>", domanda), uscita.size());
        schermata.domanda = uscita.substr(domanda + 9, cancellata - domanda - 9);
        tutte.push_back(schermata);
        da = std::min(cancellata + 12, uscita.size());
    }
}

// Every screenful fits the window, its last row the question's: a block
// that fits one goes whole on the next when it does not fit under what is
// there; a block taller than the window, or the first under a heading too
// tall for it, shows as much as fits, then the rest. After a question the
// next row takes the question's, cleared. "q" and Ctrl-C leave.
TEST(Pagine, OgniSchermataNellaFinestra) {
    using S = std::vector<std::pair<int, std::string>>;
    const std::string altre = "\t-- q: menu, un tasto: altre ", auto_ = " auto --";
    const std::string altra = "\t-- q: menu, un tasto: altra 1 auto --";
    struct Caso {
        const char* nome;
        Console::Finestra finestra;
        int intestazione;                  // rows above the list
        std::vector<int> campi;            // each block's fields
        std::string tasti;
        S attese;                          // each screenful's rows, and its question
        bool fine;                         // the list shown to its end
    } casi[] = {
        {"tutti in una schermata", {24, 80}, 5, {3, 3}, "", {{14, ""}}, true},
        {"il secondo blocco sulla schermata dopo", {12, 80}, 5, {3, 6}, " ", {{11, altra}, {7, ""}}, true},
        {"un blocco piu' alto della finestra", {6, 80}, 0, {12}, "  ", {{6, altra}, {6, altra}, {4, ""}}, true},
        // As more does: the rest of the screenful is filled first.
        {"un blocco piu' alto dopo un altro", {8, 80}, 0, {1, 12}, "  ", {{8, altra}, {8, altra}, {2, ""}}, true},
        {"il primo, sotto un'intestazione troppo alta", {12, 80}, 8, {6}, " ", {{12, altra}, {5, ""}}, true},
        {"la riga cortata, i tasti per primi", {12, 30}, 5, {3, 6}, " ", {{11, "\t-- q: menu, un tasto:"}, {7, ""}},
         true},
        {"q smette", {12, 80}, 5, {3, 6, 3}, "q", {{11, altre + "2" + auto_}}, false},
        {"Ctrl-C smette", {12, 80}, 5, {3, 6, 3}, "\x03", {{11, altre + "2" + auto_}}, false},
        {"fine dell'ingresso", {12, 80}, 5, {3, 6, 3}, "", {{11, altre + "2" + auto_}}, false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        TerminaleProva console(caso.finestra);
        console.ingresso = caso.tasti;
        console.uscita.assign(static_cast<std::size_t>(caso.intestazione), '\n');
        Pagine pagine(console, altre, auto_, "\t-- q: menu, un tasto: altra ", auto_);
        bool finita = true;
        try {
            for (std::size_t numero = 0; numero < caso.campi.size() && finita; ++numero)
                finita = pagine.mostra(blocco(static_cast<int>(numero), caso.campi[numero]),
                                       caso.campi.size() - numero - 1);
        } catch (const Abbandono&) {
            finita = false;
        }
        EXPECT_EQ(finita, caso.fine);
        S viste;
        for (const Schermata& schermata : schermate(console.uscita)) viste.emplace_back(schermata.righe, schermata.domanda);
        if (!caso.fine) viste.pop_back();  // what follows the last question is not a screenful
        EXPECT_EQ(viste, caso.attese) << console.uscita;
        for (const auto& [righe, domanda] : viste) EXPECT_LE(righe, caso.finestra.righe);
        // The row after a question is the question's own.
        EXPECT_EQ(console.uscita.find("<cancellata>\n"), std::string::npos) << console.uscita;
    }
}

// A window made narrower at a question: the line under way starts again,
// broken at the new width.
TEST(Pagine, LaFinestraCambiataDuranteLaDomanda) {
    TerminaleProva console({6, 80});
    console.ingresso = "R ";
    Pagine pagine(console, "\t-- altre ", " --", "\t-- altra ", " --");
    std::vector<std::string> righe = blocco(0, 3);
    righe.push_back("\n\tDifetto       : la spia della batteria si accende quando il motore e' freddo");
    ASSERT_TRUE(pagine.mostra(righe, 0));
    const std::string dopo = console.uscita.substr(console.uscita.rfind("<cancellata>") + 12);
    RigaSulTerminale nuova;
    EXPECT_EQ("\n" + dopo, aCapoAgliSpazi(righe.back(), nuova, 40, false));
    EXPECT_NE(dopo.find('\n'), std::string::npos);
}

}  // namespace

// What reaches a terminal of a stored text and of a car, in each view.

#include "presentazione.h"

#include <gtest/gtest.h>

#include "supporto.h"

namespace {

using campi::Campo;

using presentazione::Vista;

const Vista viste[] = {Vista::ComeSalvato, Vista::Terminale, Vista::TerminaleUtf8, Vista::Console1252};

// Each stored text as each view shows it: a pipe as stored; C0 and DEL
// visible on every terminal; C1 visible on a terminal of single bytes
// (0x80-0x9F), as the five bytes Windows-1252 leaves out on a Windows
// console, and as U+FFFD in UTF-8, where the stored Windows-1252 is shown
// in its encoding.
TEST(Presentazione, OgniTestoInOgniVista) {
    struct Caso {
        std::string salvato;
        std::string terminale, utf8, console1252;
    } casi[] = {
        {"Fiat", "Fiat", "Fiat", "Fiat"},
        {"tab\tok", "tab\tok", "tab\tok", "tab\tok"},
        {"x\x1b[2Jy\x7f", "x^[[2Jy^?", "x^[[2Jy^?", "x^[[2Jy^?"},
        {std::string("\0\x1f\x20\x7e", 4), "^@^_ ~", "^@^_ ~", "^@^_ ~"},
        // 8-bit CSI and OSC: controls on a terminal of single bytes; on a
        // Windows console 0x9B is a character, 0x9D none.
        {"\x9b" "2J", "M-^[2J", "\xE2\x80\xBA" "2J", "\x9b" "2J"},
        {"a\x9dz", "aM-^]z", "a\xEF\xBF\xBDz", "aM-^]z"},
        {"\x80 10", "M-^@ 10", "\xE2\x82\xAC 10", "\x80 10"},
        {"\x9f\xa0\xff", "M-^_\xa0\xff", "\xC5\xB8\xC2\xA0\xC3\xBF", "\x9f\xa0\xff"},
        {"pi\xF9", "pi\xF9", "pi\xC3\xB9", "pi\xF9"},
        // C1 as UTF-8, as the Linux program stored typed text before.
        {"\xC2\x9B" "2J\xC3\xA0", "\xC2M-^[2J\xC3\xA0", "\xEF\xBF\xBD" "2J\xC3\xA0", "\xC2\x9B" "2J\xC3\xA0"},
        {"", "", "", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.salvato);
        EXPECT_EQ(presentazione::mostrato(caso.salvato, Vista::ComeSalvato), caso.salvato);
        EXPECT_EQ(presentazione::mostrato(caso.salvato, Vista::Terminale), caso.terminale);
        EXPECT_EQ(presentazione::mostrato(caso.salvato, Vista::TerminaleUtf8), caso.utf8);
        EXPECT_EQ(presentazione::mostrato(caso.salvato, Vista::Console1252), caso.console1252);
    }
    // On a terminal no byte of a control reaches it, whatever the byte.
    for (int byte = 0; byte < 0x100; ++byte) {
        const std::string salvato(1, static_cast<char>(byte));
        const bool controllo = (byte < 0x20 && byte != '\t') || (byte >= 0x7F && byte < 0xA0);
        EXPECT_EQ(presentazione::mostrato(salvato, Vista::Terminale) == salvato, !controllo) << byte;
    }
}

// A car's text in each view: its length is told before it is written, so
// that the list screen writes it into a buffer of that size; wrapped for a
// window, its lines hold the same text.
TEST(Presentazione, UnAutoInOgniVista) {
    const Auto macchina = conCampi({{Campo::Marca, "X\x1b[?25l\x9b" "2J\x80"}, {Campo::Modello, "Punto"},
                                    {Campo::Alimentazione, "benzina"}, {Campo::Targa, "AA1"},
                                    {Campo::Cilindrata, "1200"}, {Campo::Cavalli, "60"},
                                    {Campo::Difetto, "freni\tdietro"}, {Campo::DataArrivo, "12/05/11"}}, true);
    for (Vista vista : viste) {
        SCOPED_TRACE(static_cast<int>(vista));
        const size_t lunghezza = presentazione::lunghezzaAuto(macchina, vista);
        std::string testo(lunghezza + 1, '#');
        char* fine = presentazione::scriviAuto(testo.data(), macchina, vista);
        EXPECT_EQ(static_cast<size_t>(fine - testo.data()), lunghezza);
        EXPECT_EQ(testo.back(), '#');
        testo.pop_back();
        EXPECT_EQ(testo.rfind("\n\tMarca         : " + presentazione::mostrato(macchina.testo(Campo::Marca), vista), 0),
                  0u);
        EXPECT_TRUE(testo.ends_with("\n\tStato         : pronta"));
        std::vector<std::string> righe;
        presentazione::righeAuto(righe, macchina, vista, 200);
        std::string unite;
        for (const std::string& riga : righe) unite += riga;
        EXPECT_EQ(unite, testo);
    }
    EXPECT_EQ(macchina.toString(),
              "\n\tMarca         : " + macchina.testo(Campo::Marca) +
                  "\n\tModello       : Punto\n\tAlimentazione : benzina\n\tTarga         : AA1"
                  "\n\tCilindrata    : 1200\n\tCavalli       : 60\n\tDifetto       : freni\tdietro"
                  "\n\tData arrivo   : 12/05/11\n\tStato         : pronta");
}

// The console's standard output chooses the view.
TEST(Presentazione, LaVistaDellaConsole) {
    struct Schermo : ConsoleProva {
        bool utf8 = false, cp1252 = false;
        bool uscitaUtf8() const override { return utf8; }
        bool uscita1252() const override { return cp1252; }
    };
    struct Caso {
        bool terminale, utf8, cp1252;
        Vista vista;
    } casi[] = {
        {false, false, false, Vista::ComeSalvato},  {false, true, false, Vista::ComeSalvato},
        {false, false, true, Vista::ComeSalvato},   {true, false, false, Vista::Terminale},
        {true, true, false, Vista::TerminaleUtf8},  {true, false, true, Vista::Console1252},
    };
    for (const auto& caso : casi) {
        Schermo schermo;
        schermo.terminale = caso.terminale;
        schermo.utf8 = caso.utf8;
        schermo.cp1252 = caso.cp1252;
        EXPECT_EQ(presentazione::vistaDi(schermo), caso.vista);
    }
}

// Standard error chooses its own: a Windows console when output goes to a
// file (`officina > log`) shows 0x80-0x9F as its letters, and a terminal
// of single bytes takes them for controls whatever output is.
TEST(Presentazione, LaVistaDegliErrori) {
    struct Schermo : ConsoleProva {
        bool uscitaConsole = false, erroreConsole = false;
        bool uscita1252() const override { return uscitaConsole; }
        bool errore1252() const override { return erroreConsole; }
    };
    struct Caso {
        bool errori, uscita1252, errore1252;
        Vista vista;
    } casi[] = {
        {false, false, true, Vista::ComeSalvato},
        {true, false, true, Vista::Console1252},
        {true, true, false, Vista::Terminale},
    };
    for (const auto& caso : casi) {
        Schermo schermo;
        schermo.terminaleErrori = caso.errori;
        schermo.uscitaConsole = caso.uscita1252;
        schermo.erroreConsole = caso.errore1252;
        EXPECT_EQ(presentazione::vistaErrori(schermo), caso.vista);
    }
}

}  // namespace

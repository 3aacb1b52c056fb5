// Texts between the files' Windows-1252 and a UTF-8 terminal.

#include "codifica.h"
#include "presentazione.h"

#include <gtest/gtest.h>

namespace {

// A stored field as a UTF-8 terminal shows it.
std::string alTerminaleUtf8(std::string_view salvato) {
    return presentazione::mostrato(salvato, presentazione::Vista::TerminaleUtf8);
}

TEST(Codifica, DaUnTerminaleUtf8AiFile) {
    struct Caso {
        std::string digitato;
        std::optional<std::string> salvato;
    } casi[] = {
        {"Fiat", std::string("Fiat")},
        {"pi\xC3\xB9", std::string("pi\xF9")},                          // ù
        {"caff\xC3\xA8 \xC3\xA0 ", std::string("caff\xE8 \xE0 ")},      // è, à
        {"\xE2\x82\xAC 10", std::string("\x80 10")},                    // € is 0x80
        {"\xE2\x80\x9C" "ok\xE2\x80\x9D", std::string("\x93ok\x94")},   // curly quotes
        {"\xC5\x93", std::string("\x9C")},                              // œ
        {"\xE6\x97\xA5", std::nullopt},                                 // 日: no such character
        {"\xF0\x9F\x98\x80", std::nullopt},                             // an emoji
        {"\xC4\x9B", std::nullopt},                                     // ě, Latin-2 only
        {"\xC2\x81", std::nullopt},                                     // a C1 control
        {"gi\xE0", std::string("gi\xE0")},                              // not UTF-8: bytes as typed
        {"a\xC3", std::string("a\xC3")},                                // a sequence cut short
        {"\xC0\xAF", std::string("\xC0\xAF")},                          // overlong, not UTF-8
        {"", std::string("")},
    };
    for (const auto& caso : casi) EXPECT_EQ(codifica::daUtf8(caso.digitato), caso.salvato) << caso.digitato;
}

TEST(Codifica, DaiFileAUnTerminaleUtf8) {
    struct Caso {
        std::string salvato, mostrato;
    } casi[] = {
        {"Fiat", "Fiat"},
        {"pi\xF9", "pi\xC3\xB9"},
        {"\x80 10", "\xE2\x82\xAC 10"},
        // Stored by the Linux program before: valid UTF-8 with a multi-byte
        // sequence, shown as it is.
        {"pi\xC3\xB9", "pi\xC3\xB9"},
        {"caff\xC3\xA8", "caff\xC3\xA8"},
        // A byte Windows-1252 has no character for, and a C1 control even in
        // UTF-8, are shown as the replacement character.
        {"a\x81z", "a\xEF\xBF\xBDz"},
        {"\xC2\x9B" "2J\xC3\xA0", "\xEF\xBF\xBD" "2J\xC3\xA0"},
        // Control bytes as a caret and a letter, either way.
        {"x\x1b[2Jy\x7f", "x^[[2Jy^?"},
        {"\xE0\x1b", "\xC3\xA0^["},
        {"tab\tok", "tab\tok"},
    };
    for (const auto& caso : casi) {
        EXPECT_EQ(alTerminaleUtf8(caso.salvato), caso.mostrato) << caso.salvato;
        EXPECT_EQ(codifica::lunghezzaUtf8(caso.salvato), caso.mostrato.size()) << caso.salvato;
    }
    // Every byte of the code page comes back from the terminal as itself.
    for (int byte = 0x20; byte < 0x100; ++byte) {
        if (byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
        std::string salvato(1, static_cast<char>(byte));
        EXPECT_EQ(codifica::daUtf8(alTerminaleUtf8(salvato)), salvato) << byte;
    }
}

// What is UTF-8 and what is not, at the edges of each rule: the shortest
// form of each length, surrogates, the end of Unicode, lead bytes past
// F4. A typed UTF-8 sequence is a character (none of these is one that
// Windows-1252 can hold, so the line is refused); bytes that are no UTF-8
// are kept as typed.
TEST(Codifica, LeRegoleDiUtf8) {
    struct Caso {
        std::string testo;
        bool utf8;
    } casi[] = {
        {"\xC2\x80", true},                        // U+0080, the first of two bytes
        {"\xC1\xBF", false},                       // U+007F in two: overlong
        {"\xC0\x80", false},
        {"\xE0\xA0\x80", true},                    // U+0800, the first of three
        {"\xE0\x9F\xBF", false},
        {"\xF0\x90\x80\x80", true},                // U+10000, the first of four
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\x9F\xBF", true},                    // U+D7FF, before the surrogates
        {"\xED\xA0\x80", false},                   // U+D800, a surrogate
        {"\xED\xBF\xBF", false},                   // U+DFFF
        {"\xEE\x80\x80", true},                    // U+E000, after them
        {"\xF4\x8F\xBF\xBF", true},                // U+10FFFF, the last
        {"\xF4\x90\x80\x80", false},               // past it
        {"\xF8\x88\x80\x80\x80", false},           // a lead byte of five
        {"\xF9\x80\x80\x80", false},
        {"\xFC\x84\x80\x80\x80\x80", false},       // of six
        {"\xFE\x80\x80\x80", false},
        {"\xFF\x80\x80\x80", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.testo);
        EXPECT_EQ(codifica::daUtf8(caso.testo), caso.utf8 ? std::nullopt : std::optional<std::string>(caso.testo));
        // Stored, a field that is UTF-8 is shown as it is; one that is not,
        // byte by byte as Windows-1252.
        if (caso.utf8 && caso.testo != "\xC2\x80") {
            EXPECT_EQ(alTerminaleUtf8(caso.testo), caso.testo);
        }
        if (!caso.utf8) {
            EXPECT_NE(alTerminaleUtf8(caso.testo), caso.testo);
        }
    }
}

// A text goes into a data file in the file's one encoding, whatever input
// it came from: a valid UTF-8 sequence is UTF-8, any other byte is
// Windows-1252, so that a line mixing the two is never encoded twice.
TEST(Codifica, NeiFileUnaSolaCodifica) {
    struct Caso {
        std::string testo, utf8, w1252;
    } casi[] = {
        {"Punto", "Punto", "Punto"},
        {"Pu\xE0nto", "Pu\xC3\xA0nto", "Pu\xE0nto"},                        // a Windows-1252 byte
        {"Pu\xC3\xA0nto", "Pu\xC3\xA0nto", "Pu\xE0nto"},                    // UTF-8 as typed
        {"\xC3\xA0\xE0", "\xC3\xA0\xC3\xA0", "\xE0\xE0"},                     // both in one line
        {"\xE0\xC3\xA0\x80", "\xC3\xA0\xC3\xA0\xE2\x82\xAC", "\xE0\xE0\x80"},
        {"\xE6\x97\xA5", "\xE6\x97\xA5", "\xE6\x97\xA5"},                    // no such byte in Windows-1252
        {"\x81", "\xC2\x81", "\x81"},                                       // a byte it leaves undefined
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC0\xAF"},                        // overlong: two bytes
        {"a\xC3", "a\xC3\x83", "a\xC3"},                                    // a sequence cut short
        {"", "", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.testo);
        EXPECT_EQ(codifica::inUtf8(caso.testo), caso.utf8);
        EXPECT_EQ(codifica::in1252(caso.testo), caso.w1252);
        // Once in a file's encoding, a text stays as it is there.
        EXPECT_EQ(codifica::inUtf8(caso.utf8), caso.utf8);
    }
}

}  // namespace

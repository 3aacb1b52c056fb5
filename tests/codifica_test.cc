// Texts between the files' Windows-1252 and a UTF-8 terminal.

#include "codifica.h"

#include <gtest/gtest.h>

namespace {

TEST(CodificaTest, DaUnTerminaleUtf8AiFile) {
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

TEST(CodificaTest, DaiFileAUnTerminaleUtf8) {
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
        EXPECT_EQ(codifica::perUtf8(caso.salvato), caso.mostrato) << caso.salvato;
        EXPECT_EQ(codifica::lunghezzaUtf8(caso.salvato), caso.mostrato.size()) << caso.salvato;
    }
    // Every byte of the code page comes back from the terminal as itself.
    for (int byte = 0x20; byte < 0x100; ++byte) {
        if (byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
        std::string salvato(1, static_cast<char>(byte));
        EXPECT_EQ(codifica::daUtf8(codifica::perUtf8(salvato)), salvato) << byte;
    }
}

}  // namespace

// Tab at a prompt: one candidate completes, several complete as far as they
// agree and a second Tab lists them, none rings the bell; a candidate the
// line cannot hold as it is is listed, never put in it.

#include "completamento.h"

#include <gtest/gtest.h>

namespace {

std::string uguale(std::string_view testo) { return std::string(testo); }

std::string targa(std::string_view testo) {
    std::string chiave;
    for (char c : testo)
        if (c != ' ' && c != '-') chiave += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return chiave;
}

// What a UTF-8 terminal's line holds: whole characters, no control byte.
std::size_t utf8(std::string_view testo) {
    std::size_t fatti = 0;
    while (fatti < testo.size()) {
        const auto byte = static_cast<unsigned char>(testo[fatti]);
        const std::size_t lunghezza = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (lunghezza == 0 || fatti + lunghezza > testo.size() || byte < 0x20) break;
        for (std::size_t seguito = 1; seguito < lunghezza; ++seguito)
            if ((static_cast<unsigned char>(testo[fatti + seguito]) & 0xC0) != 0x80) return fatti;
        fatti += lunghezza;
    }
    return fatti;
}

// What a line in the C locale holds: ASCII.
std::size_t ascii(std::string_view testo) {
    std::size_t fatti = 0;
    while (fatti < testo.size() && static_cast<unsigned char>(testo[fatti]) < 0x80) ++fatti;
    return fatti;
}

TEST(Completamento, UnoPiuNessuno) {
    using V = std::vector<std::string>;
    struct Caso {
        const char* nome;
        std::string digitato;
        V candidati;
        bool secondo;
        std::string testo;
        V elenco;
        bool campanello;
        std::function<std::string(std::string_view)> chiave;
        Digitabile digitabile = utf8;
    } casi[] = {
        {"uno", "ef 7", {"EF789GH"}, false, "EF789GH", {}, false, targa},
        {"nessuno", "ZZ", {}, false, "ZZ", {}, true, targa},
        {"nessuno, al secondo Tab", "ZZ", {}, true, "ZZ", {}, true, targa},
        {"piu', fin dove sono uguali", "ef", {"EF789GJ", "EF789GH"}, false, "EF789G", {}, false, targa},
        {"piu', gia' dove sono uguali", "EF789G", {"EF789GJ", "EF789GH"}, false, "EF789G", {}, true, targa},
        {"piu', al secondo Tab l'elenco", "EF789G", {"EF789GJ", "EF789GH"}, true, "EF789G", {"EF789GH", "EF789GJ"},
         false, targa},
        {"piu', scritti in altro modo", "ef 789 g", {"EF789GJ", "EF789GH"}, false, "ef 789 g", {}, true, targa},
        {"nessuna parte comune", "F", {"Fiat", "Ford"}, true, "F", {"Fiat", "Ford"}, false, uguale},
        // Two values that part inside a character agree only up to it.
        {"piu', diversi dentro un carattere", "Cit", {"Citro\xC3\xABn", "Citro\xC3\xA9n"}, false, "Citro", {}, false,
         uguale},
        {"piu', dentro un carattere, al secondo Tab", "Citro", {"Citro\xC3\xABn", "Citro\xC3\xA9n"}, true, "Citro",
         {"Citro\xC3\xA9n", "Citro\xC3\xABn"}, false, uguale},
        // A value the line cannot hold: as far as it can, then listed with the bell.
        {"uno che la riga non tiene, fin dove la tiene", "Ci", {"Citro\xEBn"}, false, "Citro", {}, false, uguale,
         ascii},
        {"uno che la riga non tiene, elencato", "Citro", {"Citro\xEBn"}, false, "Citro", {"Citro\xEBn"}, true, uguale,
         ascii},
        {"una cartella in Windows-1252 su UTF-8", "IT", {"IT\xE9" "01"}, false, "IT", {"IT\xE9" "01"}, true, uguale},
        {"un carattere di controllo", "ab", {"AB\x1b" "1"}, false, "ab", {"AB\x1b" "1"}, true, targa},
        {"uno che la tiene, uno no", "A", {"AB1", "AB\x1b" "2"}, false, "AB", {}, false, targa},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Completamento esito = completa(caso.digitato, caso.candidati, caso.secondo, caso.chiave, caso.digitabile);
        EXPECT_EQ(esito.testo, caso.testo);
        EXPECT_EQ(esito.elenco, caso.elenco);
        EXPECT_EQ(esito.campanello, caso.campanello);
    }
}

}  // namespace

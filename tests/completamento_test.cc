// Tab at a prompt: one candidate completes, several complete as far as they
// agree and a second Tab lists them, none rings the bell.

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
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Completamento esito = completa(caso.digitato, caso.candidati, caso.secondo, caso.chiave);
        EXPECT_EQ(esito.testo, caso.testo);
        EXPECT_EQ(esito.elenco, caso.elenco);
        EXPECT_EQ(esito.campanello, caso.campanello);
    }
}

}  // namespace

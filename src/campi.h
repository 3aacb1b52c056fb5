#ifndef OFFICINA_CAMPI_H
#define OFFICINA_CAMPI_H

// The car's fields, in one table: each text of a car in the record's order,
// with its caption on the list screen and in the delivered file's header,
// the prompt that asks for it at an arrival, its column in each data file,
// whether Tab completes it and whether it is a date. Everything else about
// a field (the record, the list screen, both files' columns and header, the
// arrival's prompts) is derived from here.

#include <array>
#include <cstddef>
#include <string_view>

namespace campi {

enum class Campo : std::size_t { Marca, Modello, Alimentazione, Targa, Cilindrata, Cavalli, Difetto, DataArrivo };

// How many texts a car has: its ready flag is not one of them.
inline constexpr std::size_t numero = static_cast<std::size_t>(Campo::DataArrivo) + 1;

constexpr std::size_t indice(Campo campo) { return static_cast<std::size_t>(campo); }

// A data file without a column for the field.
inline constexpr std::size_t senzaColonna = static_cast<std::size_t>(-1);

struct Descrizione {
    Campo campo;  // its place in the table, so that no row can change places unseen
    std::string_view etichetta;
    std::string_view domanda;
    std::size_t colonnaRiparazione;
    std::size_t colonnaRiparate;
    // Tab completes it from the cars present, as a spreadsheet's
    // AutoComplete does within a column.
    bool completato;
    // Asked after the other fields, with today's date offered and checked
    // for the form gg/mm/aa.
    bool data;
};

inline constexpr std::array<Descrizione, numero> tabella = {{
    {Campo::Marca, "Marca", "\n\tmarca : ", 0, 0, true, false},
    {Campo::Modello, "Modello", "\tmodello : ", 1, 1, true, false},
    {Campo::Alimentazione, "Alimentazione", "\talimentazione : ", 2, 2, true, false},
    {Campo::Targa, "Targa", "\ttarga : ", 4, senzaColonna, false, false},
    {Campo::Cilindrata, "Cilindrata", "\tcilindrata : ", 3, 3, false, false},
    {Campo::Cavalli, "Cavalli", "\tcavalli : ", 5, 4, false, false},
    {Campo::Difetto, "Difetto", "\tdifetto : ", 6, 5, false, false},
    {Campo::DataArrivo, "Data arrivo", "\tdata di arrivo (gg/mm/aa): ", 7, 6, false, true},
}};

constexpr const Descrizione& di(Campo campo) { return tabella[indice(campo)]; }

// Every field, in the record's order.
inline constexpr std::array<Campo, numero> tutti = [] {
    std::array<Campo, numero> elenco{};
    for (std::size_t i = 0; i < numero; ++i) elenco[i] = static_cast<Campo>(i);
    return elenco;
}();

// The table's rows are in the order of its fields, and no two fields share
// a column of a file.
constexpr bool tabellaInOrdine() {
    for (std::size_t i = 0; i < numero; ++i) {
        if (indice(tabella[i].campo) != i) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (tabella[i].colonnaRiparazione == tabella[j].colonnaRiparazione) return false;
            if (tabella[i].colonnaRiparate != senzaColonna && tabella[i].colonnaRiparate == tabella[j].colonnaRiparate)
                return false;
        }
        if (tabella[i].colonnaRiparazione >= numero) return false;
    }
    return true;
}
static_assert(tabellaInOrdine());

}  // namespace campi

#endif

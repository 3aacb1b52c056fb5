#ifndef OFFICINA_AUTO_H
#define OFFICINA_AUTO_H

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "campi.h"

// One car in the workshop's care. Every text is kept exactly as typed or read.
class Auto {
public:
    // A car with every text empty, under repair: an arrival fills it field
    // by field.
    Auto() = default;

    // Ready, or under repair.
    bool getStato() const { return stato; }
    void setStato(bool valore) { stato = valore; }

    // Each text by its field.
    const std::string& testo(campi::Campo campo) const { return valori[campi::indice(campo)]; }
    void setTesto(campi::Campo campo, std::string valore) { valori[campi::indice(campo)] = std::move(valore); }

    // A car is identified by its plate alone.
    bool operator==(const Auto& altra) const { return testo(campi::Campo::Targa) == altra.testo(campi::Campo::Targa); }

    // The texts in field order, seen without a copy, and all of them
    // assigned in place: the files' rows of a large workshop are written
    // and read without a string per field.
    using Testi = std::array<std::string_view, campi::numero>;
    // Both written out field by field at compile time, so that the
    // loader's row reader pays for no loop and no call.
    Testi testi() const { return viste(std::make_index_sequence<campi::numero>()); }
    void assegnaTesti(const Testi& nuovi) { assegna(nuovi, std::make_index_sequence<campi::numero>()); }
    // A car made straight from such texts, indexed by campi::Campo, with no
    // empty one first.
    Auto(const Testi& testi, bool pronta) : Auto(testi, pronta, std::make_index_sequence<campi::numero>()) {}

    // The display text, as a pipe gets it; presentazione.h has it for a
    // terminal too.
    std::string toString() const;

protected:
    template <std::size_t... campo>
    Testi viste(std::index_sequence<campo...>) const {
        return {std::string_view(valori[campo])...};
    }
    template <std::size_t... campo>
    Auto(const Testi& testi, bool pronta, std::index_sequence<campo...>)
        : valori{std::string(testi[campo])...}, stato(pronta) {}
    template <std::size_t... campo>
    void assegna(const Testi& nuovi, std::index_sequence<campo...>) {
        (valori[campo].assign(nuovi[campo]), ...);
    }
    // The texts, indexed by campi::Campo, and the ready flag.
    std::array<std::string, campi::numero> valori;
    bool stato = false;
};

#endif

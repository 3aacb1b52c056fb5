#ifndef OFFICINA_LETTORE_H
#define OFFICINA_LETTORE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Standard input as keys and lines, read a block at a time from whatever
// source the platform gives. End of input is final: once the source has
// given nothing, every later read gives nothing too.
class Lettore {
public:
    // Fills the buffer and returns how many bytes it put there; 0 at the end
    // of input or on an error that ends it.
    using Fonte = std::function<size_t(char* buffer, size_t capienza)>;

    explicit Lettore(Fonte suaFonte) : fonte(std::move(suaFonte)) {}

    std::optional<char> byte();
    // One byte, and nothing read past it: what follows stays in the source,
    // for another reader of it (a terminal's line editor).
    std::optional<char> unByte();
    // The byte just taken, which belongs to the next read: it goes back
    // where it was.
    void restituisci(char byte);
    // One line without its line break, nor the CR before it. A last line
    // without a line break is half-typed, and gives nothing. A line too long
    // for memory is skipped, and std::bad_alloc thrown.
    std::optional<std::string> riga();
    bool haDati() const { return inizio < fine; }
    // What is already read, taken out.
    std::string prendiDati();
    bool finito() const { return fineIngresso; }

private:
    bool riempi(size_t quanti = sizeof buffer);
    std::optional<std::string> rigaIntera();

    Fonte fonte;
    bool fineIngresso = false;
    char buffer[1 << 16];
    size_t inizio = 0;
    size_t fine = 0;
};

#endif

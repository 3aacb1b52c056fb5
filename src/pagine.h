#ifndef OFFICINA_PAGINE_H
#define OFFICINA_PAGINE_H

// A list on a terminal or a console window, a screenful at a time, as more
// does, and long values wrapped at a space under their column. Through a
// pipe none of it is used: the bytes go out as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "piattaforma.h"
#include "testi.h"

// A field on its lines for a window `colonne` wide: the label ("\t" and the
// caption padded, ": ") and the value, wrapped at a space when too long,
// each further line under the value's column. `utf8`: the value is in UTF-8,
// and a character takes one column whatever its bytes. Each line starts
// with a line break.
void righeDelCampo(std::vector<std::string>& righe, std::string_view etichetta, std::string_view valore,
                   std::size_t colonne, bool utf8);

// The label of a caption, as the list screen writes it: "\t", the caption
// padded to its width, ": ". Always this long, so that the car's own labels
// are built once, at compile time, by the same code.
inline constexpr std::size_t lunghezzaEtichetta = testi::larghezzaEtichetta + 3;
constexpr char* scriviEtichettaDi(char* destinazione, std::string_view didascalia) {
    *destinazione++ = '\t';
    for (std::size_t i = 0; i < testi::larghezzaEtichetta; ++i)
        *destinazione++ = i < didascalia.size() ? didascalia[i] : ' ';
    *destinazione++ = ':';
    *destinazione++ = ' ';
    return destinazione;
}
std::string etichettaDi(std::string_view didascalia);
// The column a value starts at: the label's tab takes it to column 8, and
// each of its other bytes is a column. A long value's further lines are
// indented to it.
inline constexpr std::size_t colonnaDelValore = 8 + lunghezzaEtichetta - 1;

class Pagine {
public:
    // What stops a screenful says how many blocks remain, after `prima`,
    // and what they are and what the keys do, in `dopo`.
    Pagine(Console& console, std::string_view prima, std::string_view dopo);

    // The block (its lines, each starting with a line break) on the screen,
    // whole: when it would not fit under what is there, the operator is
    // asked first, and the question cleared. False once the operator has
    // stopped with "q": nothing more is to be shown.
    bool mostra(const std::vector<std::string>& righe, std::size_t restanti);

private:
    Console& console;
    std::string prima, dopo;
    int usate;
    bool fermato = false;
};

#endif

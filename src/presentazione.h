#ifndef OFFICINA_PRESENTAZIONE_H
#define OFFICINA_PRESENTAZIONE_H

// What the operator sees of a stored text, and of a car: every byte that
// reaches a terminal from a file, a folder name, the working directory or
// a completion list goes through here. A pipe or a file gets the bytes as
// stored. On a terminal a control character that a file written elsewhere
// may hold (C0 but the tab, DEL, C1) is shown, never sent, so that it
// cannot drive the terminal: C0 and DEL as a caret and a letter ("^[" for
// ESC), C1 as "M-" and the same ("M-^[" for the byte 0x9B), as cat -v
// shows them, or as U+FFFD on a UTF-8 terminal, which shows the stored
// Windows-1252 in its own encoding as well.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "piattaforma.h"

namespace presentazione {

enum class Vista {
    ComeSalvato,    // a pipe or a file
    Terminale,      // a terminal of single bytes, which takes 0x80-0x9F for C1 controls
    TerminaleUtf8,  // a UTF-8 terminal
    // A Windows console in code page 1252, where 0x80-0x9F are characters
    // but the five that code page leaves out, read as C1.
    Console1252,
};

// The view of the console's standard output, and of its standard error.
Vista vistaDi(const Console& console);
Vista vistaErrori(const Console& console);

// A text as that view shows it.
std::string mostrato(std::string_view testo, Vista vista);

// The car's display text, its fields in the table's order under their
// labels, written straight into a buffer of lunghezzaAuto() bytes: the list
// screen of a large workshop builds no string per car.
std::size_t lunghezzaAuto(const Auto& macchina, Vista vista);
char* scriviAuto(char* destinazione, const Auto& macchina, Vista vista);
// The same for a terminal `colonne` wide, a line each (each starting with a
// line break), long values wrapped at a space under their column.
void righeAuto(std::vector<std::string>& righe, const Auto& macchina, Vista vista, std::size_t colonne);

// The values Tab lists, on lines of their own under the prompt, each as
// the view shows it with two spaces after it; within `larghezza` columns,
// broken between two (not broken for 0).
std::string candidatiElencati(const std::vector<std::string>& candidati, Vista vista, std::size_t larghezza);

}  // namespace presentazione

#endif

#ifndef OFFICINA_SCHERMATE_H
#define OFFICINA_SCHERMATE_H

// The register's two lists as the operator sees them: the cars present
// (key 4) and the delivered cars, when no viewer can show their file
// (key 5). Where the operator sits at the terminal they are paged and
// wrapped to the window; anywhere else they go out byte for byte as ever.

#include <string_view>

#include "elenco.h"
#include "piattaforma.h"

namespace schermate {

// Each car under its number, from 0, with every field and its state. A
// large workshop's list goes out in pieces, never built whole; at a
// terminal what was written since the screen was last cleared is kept, to
// draw it again.
void autoInOfficina(Console& console, const VetA& elenco);

// The delivered file's rows, newest last, one block each with the header's
// captions as labels; a row that does not split into the header's columns
// is shown as it stands. Every byte as the terminal shows text.
void consegnate(Console& console, std::string_view contenuto);

}  // namespace schermate

#endif

#ifndef OFFICINA_TEMPORANEO_H
#define OFFICINA_TEMPORANEO_H

// A new content is written to a temporary file beside its file, on disk
// and closed before it takes the file's name, and nothing of it is left
// when a step fails. The order of the steps, what is removed when one
// fails and which failure is told are decided here once; each platform
// gives only the steps' calls.

#include <cstdint>
#include <string_view>

#include "piattaforma.h"

namespace temporaneo {

// One file's steps, as a platform makes them: it holds the names (the
// temporary file's, the file's, its folder's) and the open file. A step
// that fails says so with an Errore, its cause and the platform's code,
// unless said otherwise; none throws.
class Passi {
public:
    // Whether a file, or a link, has the file's name already.
    virtual bool esiste() = 0;
    // Opens the temporary file for writing, as a new file: Esiste (with
    // the platform's cause and code) when a file has that name.
    virtual Esito apri() = 0;
    // Writes all of it to the file opened.
    virtual Esito scrivi(std::string_view contenuto) = 0;
    // Puts what was written on disk.
    virtual Esito svuota() = 0;
    // Whether the file opened holds `lunghezza` bytes, where the platform
    // can tell: a file system that loses writes without a word shows it
    // there.
    virtual Esito controllaLunghezza(std::uint64_t lunghezza) = 0;
    virtual Esito chiudi() = 0;
    // Removes the temporary file.
    virtual Esito rimuovi() = 0;
    // Gives the temporary file the file's name, never replacing a file
    // that has it: the platform's outcome then (Esiste, or an error).
    virtual Esito daiNome() = 0;
    // Moves the temporary file over the file, replacing it.
    virtual Esito prendiPosto() = 0;
    // Makes the folder's new name last; Ok at once where the move itself
    // already did.
    virtual Esito sincronizzaCartella() = 0;

protected:
    ~Passi() = default;
};

// Creates the file with this content, never replacing one: Esiste when a
// file is there. Told made only once its name lasts.
Esito crea(Passi& passi, std::string_view contenuto);

// Replaces the file's content: the old until the move, the new after it.
// NonDurevole when only the folder's sync failed: the new content is in
// place, and is never said not written.
Esito sostituisci(Passi& passi, std::string_view contenuto);

}  // namespace temporaneo

#endif

#ifndef OFFICINA_ESISTENTE_H
#define OFFICINA_ESISTENTE_H

// A file that is there: opened only when it is a file, its fingerprint,
// read whole or in a stretch, appended to (written, synced, cut back when
// that fails), cut durably, closed whatever leaves the read, and the file
// a link leads to. The order of the steps, what a failure leaves and
// which failure is told are decided here once; each platform gives only
// the steps' calls, as for a new content (temporaneo.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "piattaforma.h"

namespace esistente {

// What the file is opened for.
enum class Modo {
    Impronta,  // only what it is: nothing is read or written
    Lettura,
    Scrittura,
    Accodamento,  // every write at its end
};

// One file's steps, as a platform makes them: it holds the name and the
// open file. A step that fails says so with an Errore, its cause and the
// platform's code, unless said otherwise; none throws.
class Passi {
public:
    // Opens the file, never waiting on what is no file (a FIFO, a device):
    // NonTrovato when nothing has the name, or its link leads to nothing.
    virtual Esito apri(Modo modo) = 0;
    // Whether the name may lead to a file elsewhere: a symbolic link, to a
    // file there or not, or, where the platform cannot tell a link from a
    // file, any name that is there. False when nothing has the name.
    virtual Esito collegato(bool& collegato) = 0;
    // After an open that failed: whether what has the name is no file (a
    // folder, a device, a FIFO, a socket).
    virtual bool nonUnFile() = 0;
    // Whether what was opened is a file on a disk: Ok, or NonUnFile.
    virtual Esito controlla() = 0;
    // The fingerprint of the file opened, its length among it.
    virtual Esito impronta(Impronta& impronta) = 0;
    // Where the next read starts.
    virtual Esito posiziona(std::uint64_t posizione) = 0;
    // At most `quanti` bytes into `dati`, from where the last read ended:
    // `letti` says how many, 0 at the file's end.
    virtual Esito leggi(char* dati, std::size_t quanti, std::size_t& letti) = 0;
    // All of it, where the mode writes.
    virtual Esito scrivi(std::string_view dati) = 0;
    // Puts what was written on disk.
    virtual Esito svuota() = 0;
    // Cuts the file to that length.
    virtual Esito tronca(std::uint64_t lunghezza) = 0;
    // Lets go of what apri() took.
    virtual Esito chiudi() = 0;
    // Follows the name's links to the file at their end, which the steps
    // keep: NonTrovato when nothing is there.
    virtual Esito risolvi() = 0;

protected:
    ~Passi() = default;
};

// Opens the file for that, refusing what is no file: NonTrovato when it is
// not there, CollegamentoInterrotto for a link to nothing, NonUnFile for a
// folder, a device or a FIFO in its place. Open only when Ok. Where it
// cannot be told whether a name is a link, the failure to tell is told:
// a link is never taken for what it is not.
Esito apri(Passi& passi, Modo modo);

// The fingerprint of the file as it is now, refused as apri() refuses.
Esito impronta(Passi& passi, Impronta& impronta);

// Hands the bytes from `inizio` on, at most `quanti` of them, to `pezzo`
// in pieces, up to the file's end. The file is closed whatever leaves
// here, what `pezzo` throws too, which is passed on.
Esito leggi(Passi& passi, std::uint64_t inizio, std::uint64_t quanti,
            const std::function<void(std::string_view)>& pezzo);

// Appends exactly these bytes, durably. On failure whatever reached the
// file is cut off again (Errore); when even that fails, Troncato says that
// a part may be there, Incerto that all of them are but may not last. The
// failure told is the write's or the sync's, not the cut's.
Esito accoda(Passi& passi, std::string_view contenuto);

// Cuts the file to that length, durably.
Esito tronca(Passi& passi, std::uint64_t lunghezza);

// The file a name's content is in, which a replacement changes in its own
// folder: for a link, the file it leads to, which the steps then keep
// (CollegamentoInterrotto when it is not there); otherwise the name
// itself, also when nothing has it yet.
Esito bersaglio(Passi& passi);

// The file at the end of the name's links, the folders' too, which the
// steps then keep: NonTrovato when nothing has the name,
// CollegamentoInterrotto for a link to nothing.
Esito risolto(Passi& passi);

}  // namespace esistente

#endif

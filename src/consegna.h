#ifndef OFFICINA_CONSEGNA_H
#define OFFICINA_CONSEGNA_H

// A hand-back crosses two files as one step. It writes the next in-repair
// content to a pending file whose name is the commit record, appends its
// bytes to the delivered file, and renames the pending file into place. The
// appended, synced bytes are the commit: the record says exactly what they
// are, and is checked before it is believed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "piattaforma.h"

std::uint32_t crc32(std::string_view dati, std::uint32_t crc = 0);

// What a hand-back appends to the delivered file: where, how many bytes,
// and their CRC-32.
struct Registrazione {
    std::uint64_t lunghezzaPrima = 0;  // the delivered file's length before
    std::uint64_t lunghezza = 0;
    std::uint32_t crc = 0;

    static Registrazione di(std::uint64_t lunghezzaPrima, std::string_view aggiunti);
    // The pending file's name beside the in-repair file:
    // "inRiparazione.csv.consegna-N-L-cccccccc".
    std::string nomeSospesa(const std::string& fileRiparazione) const;
    // The record in a directory entry's name; nothing for a name that is
    // not exactly one the program writes.
    static std::optional<Registrazione> daNome(std::string_view nome);
};

// A file call of the settling that failed: the words of the message and
// the file.
struct Intoppo {
    const char* azione;  // "leggere il file", "salvare il file", "rimuovere il file"
    std::string percorso;
    Esito esito;
};

// Settles a pending file left by a hand-back, by its record alone. The
// register holds the workshop's lock.
std::optional<Intoppo> sistemaSospesa(SistemaFile& file, const std::string& sospesa,
                                      const Registrazione& registrazione,
                                      const std::string& fileRiparazione,
                                      const std::string& fileRiparate);

#endif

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

// A file call of the settling that failed: the words of the message, the
// file, and why.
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

class ImmagineFile;
class Auto;

// The hand-backs of the open workshop, and what a failed one leaves for
// this run to settle before any later change.
class Consegne {
public:
    Consegne(Console& console, SistemaFile& file) : console(console), file(file) {}

    // The two files of the workshop just opened; nothing is left to settle.
    void usa(const std::string& fileRiparazione, const std::string& fileRiparate);

    // A name found in the workshop directory at opening: a pending file of
    // an interrupted run is settled. False, with a message, when it cannot
    // be, and the workshop stays closed.
    bool sistemaAllApertura(const std::string& percorso, std::string_view nome);

    // Before any change: a pending file of a failed hand-back is renamed
    // into place or removed first, so that it never outlives a later change.
    // False, with a message, when it cannot be, or after a hand-back that
    // only the next opening can decide.
    bool cambioPossibile();

    enum class Risultato { Fatta, NonFatta, NonConfermata };
    // Hands back the car at that position of the kept content, with its
    // messages of failure; the caller says the rest.
    Risultato consegna(ImmagineFile& immagine, size_t indice, const Auto& macchina, const std::string& dataUscita);

private:
    Esito preparaRiparate(std::string& aggiunti, std::uint64_t& lunghezza);
    Esito tagliaTroncato();
    Risultato annulla(ImmagineFile& immagine, size_t indice, const std::string& tolta, const std::string& sospesa,
                      bool propria);

    Console& console;
    SistemaFile& file;
    std::string fileRiparazione;
    std::string fileRiparate;
    // A pending file of this run that could not be settled yet: renamed into
    // place when its hand-back happened, removed when it did not.
    std::string sospesa;
    bool sospesaAvvenuta = false;
    // Bytes of a failed append that could not be cut back.
    struct Tratto {
        std::uint64_t inizio, fine;
    };
    std::optional<Tratto> troncato;
    // A hand-back whose bytes may or may not last: only the next opening
    // can decide, so no further change is made.
    bool daRiaprire = false;
};

#endif

#ifndef OFFICINA_CONSEGNA_H
#define OFFICINA_CONSEGNA_H

// A hand-back crosses two files as one step, the way a write-ahead log
// makes one: first a record of what is about to be appended, kept in a file
// of the program's own and synced, then the append, then the in-repair
// file rewritten without the car. Whatever interrupts it, the record says
// everything that settling it needs, and the same table of decisions
// settles it at the next opening and before any later change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "piattaforma.h"

class Auto;
class VetA;

std::uint32_t crc32(std::string_view dati, std::uint32_t crc = 0);

// What a hand-back appends to the delivered file: where the file ended
// before, the exact bytes, where the row begins in them (after a line
// break, or the header, put in front of it), and the plate of the car.
struct Registrazione {
    std::uint64_t lunghezzaPrima = 0;
    std::string aggiunti;
    std::uint64_t inizioRiga = 0;
    std::string targa;

    // The record as its file holds it, checksummed; nothing for bytes that
    // are not exactly a record the program writes.
    std::string testo() const;
    static std::optional<Registrazione> leggi(std::string_view testo);
};

// How the delivered file stands against an unfinished record.
enum class Decisione {
    Avvenuta,     // the row is there: the car goes from the in-repair file
    NonAvvenuta,  // nothing of the row is there: the record goes
    DaTagliare,   // a torn piece of the row ends the file: cut back, then the record goes
    PezzoResta,   // a torn piece of the row, then bytes someone else wrote: they all stay
};
Decisione decidi(const Registrazione& registrazione, SistemaFile& file, const std::string& fileRiparate,
                 Esito& letto);

// The hand-backs of the open workshop.
class Consegne {
public:
    Consegne(Console& console, SistemaFile& file) : console(console), file(file) {}

    // The two files of the workshop just opened.
    void usa(const std::string& fileRiparazione, const std::string& fileRiparate);

    // The records found on disk settled by the table of decisions, the
    // list and its file with them: at opening (`apertura`), and before any
    // change. False, with a message, when one cannot be; the change is then
    // refused, or the workshop stays closed.
    bool sistema(VetA& elenco, bool apertura);
    // After a hand-back whose bytes may or may not last, no change is made
    // until the next opening decides it.
    bool daRiaprire() const { return nonConfermata; }
    // Whether a record is left for the next opening to settle.
    bool inSospeso();

    enum class Risultato { Fatta, NonFatta, NonConfermata };
    // Hands back the car at that position, with the messages of a failure;
    // the caller says the rest.
    Risultato consegna(VetA& elenco, size_t indice, const std::string& dataUscita);

private:
    Esito preparaRiparate(const Auto& macchina, const std::string& dataUscita, std::string& aggiunti,
                          std::uint64_t& lunghezza, std::uint64_t& inizioRiga);
    bool sistemaUna(const std::string& percorso, bool consegnata, VetA& elenco, bool apertura);
    bool togliDallOfficina(const std::string& targa, VetA& elenco, bool apertura);

    Console& console;
    SistemaFile& file;
    std::string fileRiparazione;
    std::string fileRiparate;
    // The record while the row is appended, and once the row is on disk
    // but the in-repair file could not be rewritten yet.
    std::string inCorso;
    std::string consegnata;
    bool nonConfermata = false;
};

#endif

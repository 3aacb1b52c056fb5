#ifndef OFFICINA_CONSEGNA_H
#define OFFICINA_CONSEGNA_H

// A hand-back crosses two files as one step, the way a write-ahead log
// makes one: first a record of what is about to be appended, kept in a file
// of the program's own and synced, then the append, then the in-repair
// file rewritten without the car. Whatever interrupts it, the record says
// everything that settling it needs, and the same table of decisions
// settles it at the next opening and before any later change. Both files
// are shared with people and spreadsheets, so the table decides only from
// what the program alone wrote, or from facts that no edit of a value
// changes: whether the car's own row is still in the in-repair file, and
// how many rows the delivered file has.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "piattaforma.h"

class Auto;
class VetA;

std::uint32_t crc32(std::string_view dati, std::uint32_t crc = 0);

// What a hand-back is about to do. In the delivered file: its length and
// its number of rows before, the exact bytes appended and where the row
// begins in them (after a line break, or the header, put in front of it).
// In the in-repair file: the car's row as the program wrote it, how many
// rows there are exactly like it (the car's own included) and how many of
// those come before the car's. The plate and the exit date name the car to
// the operator.
struct Registrazione {
    std::uint64_t lunghezzaPrima = 0;
    std::uint64_t righePrima = 0;
    std::string aggiunti;
    std::uint64_t inizioRiga = 0;
    std::string rigaOfficina;
    std::uint64_t uguali = 1;
    std::uint64_t primaDellAuto = 0;
    std::string targa;
    std::string dataUscita;

    // The record as its file holds it, checksummed; nothing for bytes that
    // are not exactly a record the program writes.
    std::string testo() const;
    static std::optional<Registrazione> leggi(std::string_view testo);
};

// The rows of a delivered file that hold anything, its header among them,
// as LetturaFile counts them.
std::uint64_t contaRighe(std::string_view contenuto);

// How the files stand against an unfinished record.
enum class Decisione {
    Finita,        // the car's row has left the in-repair file: nothing more to do
    Avvenuta,      // the row is in the delivered file: the car leaves the in-repair file
    NonAvvenuta,   // nothing of the row is there: the car stays
    DaTagliare,    // a torn piece of the row ends the file: cut back, and the car stays
    DaControllare, // the files cannot tell: the car stays, and the operator is told
};
// `inOfficina` is how many rows of the in-repair file are the recorded one,
// or nothing when that file could not be read as rows.
Decisione decidi(const Registrazione& registrazione, std::optional<std::uint64_t> inOfficina, bool consegnata,
                 std::string_view riparate, bool riparateC_e, bool accodamentoFallito = false);

// The hand-backs of the open workshop.
class Consegne {
public:
    Consegne(Console& suaConsole, SistemaFile& suoiFile) : console(suaConsole), file(suoiFile) {}

    // The two files of the workshop just opened.
    void usa(const std::string& fileRiparazione, const std::string& fileRiparate);

    // The records found on disk settled by the table of decisions, the
    // list and its file with them: at opening (`apertura`), and before any
    // change. The list is the in-repair file as it stands (`listaLetta`
    // false: the file did not load as rows). False, with a message, when
    // one cannot be; the change is then refused, or the workshop stays
    // closed. `riscritto` tells when the in-repair file was rewritten.
    // With the names the workshop's folder holds, listed under the lock, a
    // record that none of them is, whatever its letter case, is not looked
    // for.
    bool sistema(VetA& elenco, bool listaLetta, bool& riscritto, Impronta& scritto,
                 const std::vector<std::string>* nomi = nullptr);
    // After a hand-back whose bytes may or may not last, no change is made
    // until the next opening decides it.
    bool daRiaprire() const { return nonConfermata; }
    // A car the list no longer has is still in the in-repair file, whose
    // rewrite failed: the list must be read again from the file before the
    // next settling.
    bool listaDaRileggere() const { return sospesa; }
    // What the records left for the next opening will do there: complete
    // or decide a hand-back, or cut back the piece of one that failed.
    struct InSospeso {
        bool consegna = false;
        bool pezzo = false;
    };
    InSospeso inSospeso();

    enum class Risultato { Fatta, NonFatta, NonConfermata };
    // Hands back the car at that position, with the messages of a failure;
    // the caller says the rest. The in-repair file's fingerprint, once
    // rewritten, in `scritto`.
    Risultato consegna(VetA& elenco, size_t indice, const std::string& dataUscita, Impronta& scritto);

private:
    Esito leggiRiparate(std::string& contenuto, bool& c_e);
    void diNonConfermata(std::string_view azione, const Esito& esito);
    enum class Stato { InCorso, Consegnata, Annullata };
    bool sistemaUna(const std::string& percorso, Stato stato, VetA& elenco, bool listaLetta, bool& riscritto,
                    Impronta& scritto);
    bool togliDallOfficina(const Registrazione& registrazione, VetA& elenco, bool& riscritto, Impronta& scritto);

    Console& console;
    SistemaFile& file;
    std::string fileRiparazione;
    std::string fileRiparate;
    // The record while the row is appended, and once the row is on disk
    // but the in-repair file could not be rewritten yet.
    std::string fileInCorso;
    std::string fileConsegnata;
    std::string fileAnnullata;
    bool nonConfermata = false;
    bool sospesa = false;
    // The record's append failed in this run, a piece of it left, and the
    // record could not be renamed to say so.
    bool accodamentoFallito = false;
};

#endif

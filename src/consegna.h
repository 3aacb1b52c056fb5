#ifndef OFFICINA_CONSEGNA_H
#define OFFICINA_CONSEGNA_H

// A hand-back crosses two files as one step, the way a write-ahead log
// makes one: first a record of what is about to be done, kept in a file of
// the program's own and synced, then the row appended, then the in-repair
// file rewritten without the car. Whatever interrupts it, the record says
// everything that settling it needs, and one table of decisions settles it
// at the next opening and before any later change. Both files are shared
// with people and spreadsheets, and any save of either can fake what a
// row looks like: so the table decides only from an exact content the
// program wrote (the in-repair file's, by its measure; the row's bytes
// where the file ended) or from counts the record took and that are taken
// again now. When neither tells, the car stays, or its row goes in, so
// that it is in at least one file, and the operator is told which car,
// which date and which file to look at.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "campi.h"
#include "misura.h"
#include "piattaforma.h"

class Auto;
class LetturaFile;
class VetA;

std::uint32_t crc32(std::string_view dati, std::uint32_t crc = 0);

// The car's texts, in the fields' order.
using ValoriAuto = std::array<std::string, campi::numero>;

// What a hand-back is about to do.
struct Registrazione {
    // The car, as the in-repair file holds it, and its exit date.
    ValoriAuto valori;
    std::string dataUscita;
    // The delivered file before: its length; its rows that hold anything
    // (its header among them), and those with the car's values but for its
    // two dates, counted in the form its header tells; the exact bytes
    // appended, and where the row begins in them (after a line break, or
    // the header, put in front of it).
    std::uint64_t lunghezzaPrima = 0;
    std::uint64_t righePrima = 0;
    std::uint64_t similiPrima = 0;
    std::string aggiunti;
    std::uint64_t inizioRiga = 0;
    // The in-repair file before: its content, its rows, those with the
    // car's values (the car's own included; none when it had left it
    // already), how many of those come before the car's, and the car's
    // row's place.
    Contenuto officinaPrima;
    std::uint64_t righeOfficina = 0;
    std::uint64_t uguali = 0;
    std::uint64_t primaDellAuto = 0;
    std::uint64_t posto = 0;

    const std::string& targa() const { return valori[campi::indice(campi::Campo::Targa)]; }

    // The record as its file holds it: plain lines of printable ASCII that
    // a change of line breaks, a BOM or blanks at the ends of lines (git,
    // an editor) leave as they are, checksummed over its lines; nothing for
    // a text that is not such a record, or whose numbers do not agree with
    // each other.
    std::string testo() const;
    static std::optional<Registrazione> leggi(std::string_view testo);
};

// What a record's file still tells of its car when it is no record to
// follow (damaged, or an earlier build's): the plate and the exit date, as
// far as they can be read.
struct Indizi {
    std::string targa;
    std::string dataUscita;
    bool letti = false;
};
Indizi indiziDi(std::string_view testo);

// Two texts of the files are one value, whatever encoding and line breaks
// each file keeps them in. Most values differ at once, and a first byte
// of plain ASCII is the same in every encoding and line break: that is
// told here, inline, since a hand-back compares every car present.
bool stessoValoreAltrimenti(std::string_view uno, std::string_view altro);
inline bool stessoValore(std::string_view uno, std::string_view altro) {
    auto piano = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n'; };
    if (!uno.empty() && !altro.empty() && uno[0] != altro[0] && piano(uno[0]) && piano(altro[0])) return false;
    return uno == altro || stessoValoreAltrimenti(uno, altro);
}
bool stessaAuto(const Auto& macchina, const ValoriAuto& valori);

// A delivered file read once by `lettura`: its rows as LetturaFile counts
// them, and, after the header, those whose values are the car's but for its
// two dates (none asked without the car). The reading tells the file's form
// after it.
struct Conteggio {
    std::uint64_t righe = 0;
    std::uint64_t simili = 0;
};
Conteggio contaConsegne(LetturaFile& lettura, std::string_view contenuto, const ValoriAuto* valori = nullptr);

// A copy of a content under a name of its own: `base`, the date and time,
// a number when that is taken, `estensione`; never in place of a file.
// The name it took in `nome`.
Esito copiaConData(SistemaFile& file, const std::string& base, std::string_view estensione, std::string_view contenuto,
                   std::string& nome);
// An exact copy of the in-repair file, as it is now, in the workshop's
// folder: its name in `nome`, or, when none was made, what could not be
// done in `azione` (reading the file, or making the copy).
Esito copiaDellOfficina(SistemaFile& file, const std::string& cartella, const std::string& fileRiparazione,
                        std::string& nome, std::string_view& azione);

namespace consegne {

// The facts an unfinished record is settled by. What the record is: its
// name says, or this run, which saw its append fail.
enum class Genere : unsigned char {
    InCorso,     // written before the row was appended
    Consegnata,  // the row was on disk whole before the in-repair file was rewritten
    Annullata,   // the append failed, and the operator was told the car stays
};
// The car's delivered row.
enum class Riga : unsigned char {
    Accodata,     // the recorded bytes where the file ended, or one row more and one more like the car's
    NonAccodata,  // the rows, and those like the car's, as many as before
    Strappata,    // a torn piece of the recorded bytes ends the file: the program's own, to cut back
    NonSiSa,
};
// The car in the in-repair file.
enum class InOfficina : unsigned char {
    ComePrima,  // the file is the content before the hand-back, with the car
    Presente,   // saved meanwhile: as many rows with the car's values as before
    Assente,    // one fewer, and one row fewer in all (rewritten, or its row deleted); or gone before the hand-back
    NonSiSa,    // saved otherwise, or not readable as rows
};
struct Fatti {
    Genere genere;
    Riga riga;
    InOfficina inOfficina;
};

// What is done, in this order: the delivered file (a torn piece cut back,
// then the recorded row appended), the in-repair file, what the operator
// is told.
enum class SulleConsegnate : unsigned char { Niente, Taglia, Accoda, TagliaEAccoda };
enum class SullOfficina : unsigned char {
    Niente,
    TogliAlSuoPosto,  // the car's row, at its recorded place in the file as before
    TogliPerValori,   // from the file as saved meanwhile, after an exact copy of it
};
enum class Avviso : unsigned char {
    Nessuno,
    Tolta,             // the car taken out of the file saved meanwhile
    Aggiunta,          // its row appended, the car not in the in-repair file
    RimastaInOfficina, // the car stays; its row may be in the delivered file
    RigaNelFile,       // its row is in the delivered file; the car may still be in the in-repair file
    RigaAggiunta,      // its row appended, perhaps a second time; the car may still be in the in-repair file
};
struct Decisione {
    SulleConsegnate consegnate;
    SullOfficina officina;
    Avviso avviso;
    bool operator==(const Decisione&) const = default;
};

Decisione decidi(const Fatti& fatti);

// The facts, from the record and the files as they stand. `riparate` is
// nothing when the delivered file is missing; `elenco` nothing when the
// in-repair file did not load as rows.
Riga rigaDi(const Registrazione& registrazione, Genere genere, std::optional<std::string_view> riparate);
InOfficina inOfficinaDi(const Registrazione& registrazione, const Contenuto& ora, const VetA* elenco);

}  // namespace consegne

// The hand-backs of the open workshop.
class Consegne {
public:
    Consegne(Console& suaConsole, SistemaFile& suoiFile) : console(suaConsole), file(suoiFile) {}

    // The workshop just opened: its folder and its two files.
    void usa(const std::string& cartella, const std::string& fileRiparazione, const std::string& fileRiparate);

    // The in-repair file as the register has it: the list, whether it is the
    // file's rows (not when the file did not load), and the measure of the
    // file's content as the register last read it; nothing once it wrote
    // the list, which is then the content, measured only when a record
    // needs it.
    struct InRiparazione {
        VetA& elenco;
        bool letta;
        std::optional<Contenuto> contenuto;
    };
    // That measure: as read, or the list's text once it was written.
    static Contenuto misurato(const VetA& elenco, const std::optional<Contenuto>& contenuto);
    // The records found on disk settled by the table of decisions, the
    // list and its file with them: at opening, and before any change.
    // False, with a message, when one cannot be; the change is then
    // refused, or the workshop stays closed. `riscritto` tells when the
    // in-repair file was rewritten, and `scritto` is then its fingerprint.
    // With the names the workshop's folder holds, listed under the lock, a
    // record that none of them is, whatever its letter case, is not looked
    // for.
    bool sistema(const InRiparazione& officina, bool& riscritto, Impronta& scritto,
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
    // Hands back the car at that position of the list, whose file holds
    // `prima` now, with the messages of a failure; the caller says the
    // rest. The in-repair file's fingerprint, once rewritten, in `scritto`.
    Risultato consegna(VetA& elenco, size_t indice, const std::string& dataUscita, const Contenuto& prima,
                       Impronta& scritto);

private:
    Esito leggiRiparate(std::string& contenuto, bool& c_e);
    // The delivered part of a record for the car, as the delivered file
    // stands (made again with its header when it is missing or empty).
    Esito preparaRiga(Registrazione& registrazione, std::string& contenuto);
    // The recorded row appended; false, with the message, when it failed.
    bool accoda(const Registrazione& registrazione);
    void diNonConfermata(std::string_view azione, const Esito& esito);
    bool sistemaUna(const std::string& percorso, consegne::Genere genere, const InRiparazione& officina, bool& riscritto,
                    Impronta& scritto);
    bool metteDaParte(const std::string& percorso, consegne::Genere genere, std::string_view testo);
    // `ora`: the in-repair file's content as it stands.
    bool completa(const std::string& percorso, const Registrazione& registrazione, const InRiparazione& officina,
                  const Contenuto& ora);
    bool togliDallOfficina(const Registrazione& registrazione, consegne::SullOfficina come, VetA& elenco,
                           bool& riscritto, Impronta& scritto);
    void avvisa(consegne::Avviso avviso, const Registrazione& registrazione);
    // A value from a file or a record, as standard error shows it.
    std::string mostrato(std::string_view valore) const;

    Console& console;
    SistemaFile& file;
    std::string cartella;
    std::string fileRiparazione;
    std::string fileRiparate;
    // The record while the row is appended, once it is on disk but the
    // in-repair file could not be rewritten yet, and once the append failed.
    std::string fileInCorso;
    std::string fileConsegnata;
    std::string fileAnnullata;
    bool nonConfermata = false;
    bool sospesa = false;
    // The record while the row is appended is a failed append's: its rename
    // to say so failed too.
    bool inCorsoAnnullata = false;
};

#endif

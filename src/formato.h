#ifndef OFFICINA_FORMATO_H
#define OFFICINA_FORMATO_H

// The two data files, byte for byte.
//
// inRiparazione.csv holds one row per car present, nine fields separated
// by ";" and a line break:
//     marca;modello;alimentazione;cilindrata;targa;cavalli;difetto;dataArrivo;stato
// The displacement comes before the plate. The state is "0" for a car under
// repair and "1" for one ready; any other text loads as ready.
//
// riparate.csv holds a header and then one row per car handed back: the
// same fields without the plate and the state, then the exit date.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "campi.h"
#include "codifica.h"
#include "divisore.h"
#include "testi.h"

namespace colonneDeiFile {

// The fields in the order of a data file's columns, from the fields' table.
template <std::size_t campi::Descrizione::*colonna, std::size_t quante>
constexpr std::array<std::size_t, quante> ordine() {
    std::array<std::size_t, quante> campiInOrdine{};
    for (std::size_t campo = 0; campo < campi::numero; ++campo)
        if (campi::tabella[campo].*colonna != campi::senzaColonna) campiInOrdine[campi::tabella[campo].*colonna] = campo;
    return campiInOrdine;
}

constexpr std::size_t colonneRiparate() {
    std::size_t quante = 0;
    for (const campi::Descrizione& campo : campi::tabella) quante += campo.colonnaRiparate != campi::senzaColonna;
    return quante;
}

// The delivered file's captions: its columns' in their order, then the
// exit date's.
inline constexpr std::array<std::string_view, colonneRiparate() + 1> didascalie = [] {
    std::array<std::string_view, colonneRiparate() + 1> testi{};
    std::size_t punto = 0;
    for (std::size_t campo : ordine<&campi::Descrizione::colonnaRiparate, colonneRiparate()>())
        testi[punto++] = campi::tabella[campo].etichetta;
    testi[punto] = testi::etichettaUscita;
    return testi;
}();

// Its header: the captions separated by ";", and a line break.
constexpr std::size_t lunghezzaIntestazione() {
    std::size_t lunghezza = 0;
    for (std::string_view didascalia : didascalie) lunghezza += didascalia.size() + 1;
    return lunghezza;
}

inline constexpr std::array<char, lunghezzaIntestazione()> intestazione = [] {
    std::array<char, lunghezzaIntestazione()> testo{};
    std::size_t punto = 0;
    for (std::string_view didascalia : didascalie) {
        for (char c : didascalia) testo[punto++] = c;
        testo[punto] = punto + 1 == testo.size() ? '\n' : ';';
        ++punto;
    }
    return testo;
}();

}  // namespace colonneDeiFile

namespace formato {

// The workshop directory's files.
inline constexpr std::string_view nomeRiparazione = "inRiparazione.csv";
inline constexpr std::string_view nomeRiparate = "riparate.csv";
inline constexpr std::string_view nomeBlocco = "officina.blocco";
// A copy of an in-repair file that could not be read: this, the date and
// ".csv".
inline constexpr std::string_view prefissoCopia = "inRiparazione-";
// A hand-back's record beside the in-repair file: while the row is being
// appended, and once it is on disk but the in-repair file could not be
// rewritten yet.
inline constexpr std::string_view suffissoInCorso = ".consegna";
inline constexpr std::string_view suffissoConsegnata = ".consegnata";
// And once its append failed, a piece of it perhaps left, which the
// operator was told is not a hand-back.
inline constexpr std::string_view suffissoAnnullata = ".annullata";

inline constexpr std::string_view intestazioneRiparate{colonneDeiFile::intestazione.data(),
                                                       colonneDeiFile::intestazione.size()};
inline constexpr auto didascalieRiparate = colonneDeiFile::didascalie;
// The in-repair file's columns: the texts in the order the table gives,
// then the state; and the delivered file's, the texts it has, then the
// exit date.
inline constexpr auto colonneRiparazione = colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparazione, campi::numero>();
inline constexpr auto colonneRiparate =
    colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparate, colonneDeiFile::colonneRiparate()>();

// Which of the two data files a text is.
enum class File { Riparazione, Riparate };

// How a data file is written, as a spreadsheet's save may have left it.
enum class Codifica {
    Windows1252,  // what the program writes
    Utf8,         // valid UTF-8 with a multi-byte sequence, and nothing else
    Utf8ConBom,   // the same after a BOM (Excel's "CSV UTF-8")
};
// The delivered file's columns as the program writes them: its captions'
// order, each in the column of its own number.
inline constexpr std::array<std::size_t, didascalieRiparate.size()> postiDelProgramma = [] {
    std::array<std::size_t, didascalieRiparate.size()> posti{};
    for (std::size_t didascalia = 0; didascalia < posti.size(); ++didascalia) posti[didascalia] = didascalia;
    return posti;
}();

struct Forma {
    Codifica codifica = Codifica::Windows1252;
    char separatore = ';';
    bool virgolette = false;        // every value quoted, not only those that need it
    std::string_view aCapo = "\n";  // "\n", "\r\n" or "\r"
    // The delivered file's: the column each caption heads in its header,
    // whatever their order and whatever columns were added, and how many
    // columns a row of it has.
    std::array<std::size_t, didascalieRiparate.size()> posti = postiDelProgramma;
    std::size_t colonne = didascalieRiparate.size();

    // The value under a caption in a row's fields; empty where the row
    // is too short to have it.
    std::string_view valore(const std::vector<std::string_view>& campi, std::size_t didascalia) const {
        return posti[didascalia] < campi.size() ? campi[posti[didascalia]] : std::string_view();
    }
};

// The in-repair row of the car, with that line break, written straight
// into a buffer of lunghezzaRiga() bytes. A value holding ";", a quote
// or a line break is quoted.
size_t lunghezzaRiga(const Auto& macchina, size_t aCapo = 1);
char* scriviRiga(char* destinazione, const Auto& macchina, std::string_view aCapo = "\n");

enum class Lettura {
    Esatta,          // the row is what scriviRiga writes for the car
    Diversa,         // it loads, but would be written otherwise
    NonCompatibile,  // fewer than nine fields
};
// A row of the in-repair file as the splitter hands it out, into the
// texts and the ready flag of a car yet to be made, valid while the row is
// being handed out: the state is the ninth field, "0" under repair;
// Esatta when the row's bytes are what scriviRiga writes for the car (the
// line break aside). Nothing is set for a row that does not load.
Lettura leggiAuto(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto::Testi& testi, bool& pronta);

// The delivered row of the car, in the file's form: its texts in its
// encoding, each under its caption and the other columns empty, its
// separator, quoted where needed or always, ended by its line break.
std::string rigaRiparate(const Auto& macchina, std::string_view dataUscita, const Forma& forma);

}  // namespace formato

// One reading of a data file, in the pieces the file layer reads it in: its
// rows, split by DivisoreRighe, go to the callback with the splitter that
// gives their fields, and what is seen besides them gives the file's form
// and its count of rows once the text is over. The delivered file's first
// row is its header, which is not handed out: its separator splits the
// rows after it.
class LetturaFile {
public:
    explicit LetturaFile(formato::File quale)
        : file(quale), divisore(divisoreDi(quale)), intestazioneDaLeggere(quale == formato::File::Riparate) {}

    // The splitter of that file's rows: a line of it is a whole row by
    // itself when it has the fields the program writes in it.
    static DivisoreRighe divisoreDi(formato::File quale);

    // `riga(DivisoreRighe&, const DivisoreRighe::Riga&)`, for each row.
    template <class F>
    void pezzo(std::string_view testo, F&& riga) {
        utf8.pezzo(testo);
        if (!cercaSostituti) guardaSostituti(testo);
        divisore.pezzo(testo, [&](const DivisoreRighe::Riga& letta) {
            if (prendi(letta)) riga(divisore, letta);
        });
    }
    template <class F>
    void fine(F&& riga) {
        divisore.fine([&](const DivisoreRighe::Riga& letta) {
            if (prendi(letta)) riga(divisore, letta);
        });
    }
    void pezzo(std::string_view testo) { pezzo(testo, nessunaRiga); }
    void fine() { fine(nessunaRiga); }

    // The file's form: a BOM, or valid UTF-8 with a multi-byte sequence and
    // nothing else, gives its encoding. The in-repair file has ";" and
    // quotes only where a value needs them; its rows are written back with
    // its first row's line break, `aCapo`, the platform's, where that is
    // LF alone or there is none. The delivered file's
    // separator is the one (";", "," or tab, in that order) that splits its
    // header into the captions, or else the first that splits it into as
    // many fields; its values are all quoted when its header's first is;
    // its line break is the one its last row that has one ends with,
    // `aCapo` when none has. Its columns are found by the header's
    // captions, more of them allowed, in any order; a header without them
    // all has the program's. An empty text gives the form the program
    // writes.
    formato::Forma forma(std::string_view aCapo) const;
    // The rows, the header among them: a count that value edits, another
    // separator, other line breaks, quoting and sorting all keep. And the
    // lines that are no row (empty, blank, separators alone).
    std::uint64_t righe() const { return conValori; }
    std::uint64_t senzaValori() const { return divisore.senzaValori(); }
    // The delivered file's header, split at its separator.
    const std::vector<std::string>& didascalie() const { return intestazione; }
    // The rows that hold U+FFFD, the mark of a save in another character
    // set, whose letters it replaced.
    std::uint64_t conSostituti() const { return sostituti; }
    // A Ctrl-Z ended the text, and the first row's line break.
    bool ctrlZ() const { return divisore.ctrlZ(); }
    std::string_view primoACapo() const { return divisore.primoACapo(); }

private:
    static constexpr auto nessunaRiga = [](DivisoreRighe&, const DivisoreRighe::Riga&) {};
    // Counts the row, and tells whether it goes to the callback.
    bool prendi(const DivisoreRighe::Riga& riga) {
        ++conValori;
        if (cercaSostituti && riga.testo.find("\xEF\xBF\xBD") != std::string_view::npos) ++sostituti;
        if (intestazioneDaLeggere) {
            leggiIntestazione(riga.testo);
            return false;
        }
        return true;
    }
    void leggiIntestazione(std::string_view testa);
    // Rows are looked at for U+FFFD only from the first piece that holds
    // its first byte on, a BOM aside: most files have none.
    void guardaSostituti(std::string_view testo) {
        const size_t da = primoPezzo && testo.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        primoPezzo = false;
        cercaSostituti = std::memchr(testo.data() + da, 0xEF, testo.size() - da) != nullptr;
    }

    formato::File file;
    DivisoreRighe divisore;
    codifica::ControlloUtf8 utf8;
    std::uint64_t conValori = 0;
    std::uint64_t sostituti = 0;
    bool cercaSostituti = false;
    bool primoPezzo = true;
    bool intestazioneDaLeggere;
    char separatore = ';';
    bool virgolette = false;
    std::array<std::size_t, formato::didascalieRiparate.size()> posti = formato::postiDelProgramma;
    std::size_t colonne = formato::didascalieRiparate.size();
    std::vector<std::string> intestazione;
};

namespace formato {

// What goes before a new row appended to the delivered file `contenuto`,
// read whole by `lettura`, in the form `forma`: a line break when its last
// line lacks one (a BOM alone is no line); and the header, in that form,
// when it holds no row (nothing, a BOM, lines without values).
std::string davantiAllaRiga(std::string_view contenuto, const LetturaFile& lettura, const Forma& forma);
// The delivered file's header, with that line break.
std::string intestazioneCon(std::string_view aCapo);

}  // namespace formato

// The in-repair file as the list would be written, with where each row
// ends: the file image that VetA keeps in step with its cars. An edit that
// runs out of memory throws before it changes anything.
class ImmagineFile {
public:
    // Empty and ready to be filled with about this many bytes and rows; the
    // file begins with `testa` (a BOM, or nothing) and its rows end with
    // `aCapo`.
    void inizia(size_t quantiByte, size_t righe, std::string_view testa = {}, std::string_view aCapo = "\n");
    // Empty again, its memory given back.
    void dimentica(std::string_view fine);

    // A row read from the file that formato::leggiAuto found Esatta, without
    // its line break, which the image's is.
    void accodaLetta(std::string_view riga);
    void accoda(const Auto& macchina);
    void togliUltima() noexcept;
    // The row at that position, taken out; rimetti puts it back without
    // allocating, since the room it took is still there.
    std::string togli(size_t indice);
    void rimetti(size_t indice, const std::string& riga) noexcept;
    // The state byte of the row at that position.
    char& stato(size_t indice) { return contenuto[fini[indice] - aCapo.size() - 1]; }

    std::string_view testo() const { return contenuto; }
    std::string_view riga(size_t indice) const {
        return std::string_view(contenuto).substr(inizio(indice), fini[indice] - inizio(indice));
    }

private:
    size_t inizio(size_t indice) const { return indice == 0 ? testa : fini[indice - 1]; }
    // Room for one more row's end, made before the row goes in, so that
    // nothing can fail once it is there; the room grows geometrically.
    void spazioPerUnaRiga();

    std::string contenuto;
    std::vector<size_t> fini;
    size_t testa = 0;
    std::string_view aCapo = "\n";
};

#endif

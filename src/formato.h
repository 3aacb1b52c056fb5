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

// The delivered file's header: the captions in its column order, then the
// exit date's, separated by ";".
constexpr std::size_t lunghezzaIntestazione() {
    std::size_t lunghezza = testi::etichettaUscita.size() + 1;
    for (const campi::Descrizione& campo : campi::tabella)
        if (campo.colonnaRiparate != campi::senzaColonna) lunghezza += campo.etichetta.size() + 1;
    return lunghezza;
}

inline constexpr std::array<char, lunghezzaIntestazione()> intestazione = [] {
    std::array<char, lunghezzaIntestazione()> testo{};
    std::size_t punto = 0;
    auto aggiungi = [&](std::string_view parte, char dopo) {
        for (char c : parte) testo[punto++] = c;
        testo[punto++] = dopo;
    };
    for (std::size_t campo : ordine<&campi::Descrizione::colonnaRiparate, colonneRiparate()>())
        aggiungi(campi::tabella[campo].etichetta, ';');
    aggiungi(testi::etichettaUscita, '\n');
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
// The in-repair file's columns: the texts in the order the table gives,
// then the state; and the delivered file's, the texts it has, then the
// exit date.
inline constexpr auto colonneRiparazione = colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparazione, campi::numero>();
inline constexpr auto colonneRiparate =
    colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparate, colonneDeiFile::colonneRiparate()>();

// How a data file is written, as a spreadsheet's save may have left it.
enum class Codifica {
    Windows1252,  // what the program writes
    Utf8,         // valid UTF-8 with a multi-byte sequence, and nothing else
    Utf8ConBom,   // the same after a BOM (Excel's "CSV UTF-8")
};
struct Forma {
    Codifica codifica = Codifica::Windows1252;
    char separatore = ';';
    bool virgolette = false;        // every value quoted, not only those that need it
    std::string_view aCapo = "\n";  // "\n", "\r\n" or "\r"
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
// car: the state is the ninth field, "0" under repair; Esatta when the
// row's bytes are what scriviRiga writes for the car (the line break
// aside).
Lettura leggiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto& macchina);
// The same into the texts and the ready flag of a car yet to be made,
// valid while the row is being handed out; nothing is set for a row that
// does not load.
Lettura leggiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto::Testi& testi, bool& pronta);
// The same for one row, without its line break.
Lettura leggiRiga(std::string_view riga, Auto& macchina);

// The delivered file's form, from its whole content: a BOM, or valid
// UTF-8 with a multi-byte sequence and nothing else, gives its encoding;
// the separator is the one (";", "," or tab) that splits the header into
// the eight captions; its values are all quoted when its header's are;
// the line break is the one its last line ends with (the last there is),
// `aCapo` when there is none. An empty text gives the form the program
// writes.
Forma formaRiparate(std::string_view contenuto, std::string_view aCapo = "\n");

// The delivered row of the car, in the file's form: its texts in its
// encoding, its separator, quoted where needed or always, ended by its
// line break.
std::string rigaRiparate(const Auto& macchina, std::string_view dataUscita, const Forma& forma);
std::string rigaRiparate(const Auto& macchina, std::string_view dataUscita, std::string_view aCapo = "\n");

}  // namespace formato

// The delivered file's form, told from its content read in pieces, as
// formato::formaRiparate tells it.
class FormaRiparate {
public:
    void pezzo(std::string_view testo);
    formato::Forma forma(std::string_view aCapo = "\n") const;

private:
    codifica::ControlloUtf8 utf8;
    std::string intestazione;  // the first line, BOM included
    bool intestazioneFinita = false;
    char ultimoByte = '\0';
    std::string_view ultimoACapo;
};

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
    void dimentica();

    // A row read from the file that formato::leggiRiga found Esatta, without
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
    std::string_view fineRiga() const { return aCapo; }
    // How many rows are byte for byte `cercata`, and how many of those come
    // before the row at `prima`.
    struct Uguali {
        std::uint64_t quante = 0;
        std::uint64_t prima = 0;
    };
    Uguali uguali(std::string_view cercata, size_t prima = static_cast<size_t>(-1)) const;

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

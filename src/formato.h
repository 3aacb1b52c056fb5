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

// The rows of a data file, handed in as the pieces the file layer reads
// it in. A row ends at LF, CR LF or CR alone (also split between pieces),
// and its fields are separated by the given separator, quoted as a
// spreadsheet writes CSV: a field that is a well-formed quoted field
// ("..." with "" for one ", then the separator, the line break or the end)
// is its unquoted value, and a separator or a line break inside the quotes
// belongs to the value. A field that is not well formed (a bare " in the
// middle, an opening quote never closed) is read as it stands. A UTF-8 BOM
// at the start belongs to no row; a Ctrl-Z that is the text's last byte
// ends it. The work is linear in the text, whatever it holds; a file
// without CR or " is split at LF alone, at memchr's pace.
class DivisoreRighe {
public:
    struct Riga {
        std::string_view testo;  // the row's bytes as they stand, without its line break
        std::string_view aCapo;  // "\n", "\r\n", "\r", or empty for a last row without one
        bool virgolette;         // whether it holds a " anywhere
    };

    explicit DivisoreRighe(char separa = ';') : separatore(separa) {}

    // A piece of the text, then the end of it: `riga` is called with each
    // row as soon as it is whole. Within the call, campi() gives its fields.
    template <class F>
    void pezzo(std::string_view testo, F&& riga) {
        // A first piece long enough tells the BOM at once, and goes on as
        // any other.
        if (!testaVista && testa.empty() && testo.size() >= 3) {
            testaVista = true;
            conBom = testo.starts_with("\xEF\xBB\xBF");
            if (conBom) testo.remove_prefix(3);
        }
        // The common piece, with neither quote nor CR, nor a Ctrl-Z at its
        // end: its rows are handed out here, at memchr's pace, with no call
        // between the splitting and the reader.
        if (testaVista && !ctrlZSospeso && !testo.empty() && testo.back() != '\x1a' &&
            (stato == Stato::InizioCampo || stato == Stato::Campo) &&
            std::memchr(testo.data(), '"', testo.size()) == nullptr &&
            std::memchr(testo.data(), '\r', testo.size()) == nullptr) {
            // The row begun in the piece before ends at the first LF.
            if (!resto.empty()) {
                const void* lf = std::memchr(testo.data(), '\n', testo.size());
                if (lf == nullptr) {
                    aggiungi(testo, false, Ricevitore::di(riga));
                    return;
                }
                const size_t fino = static_cast<size_t>(static_cast<const char*>(lf) - testo.data()) + 1;
                resto.append(testo.substr(0, fino));
                finestra(resto, false, Ricevitore::di(riga));
                resto.clear();
                testo.remove_prefix(fino);
            }
            resto.assign(testo.substr(aLF(testo, riga)));
            return;
        }
        aggiungi(testo, false, Ricevitore::di(riga));
    }
    template <class F>
    void fine(F&& riga) {
        aggiungi({}, true, Ricevitore::di(riga));
    }
    // The fields of the row being handed out, unquoted: views valid until
    // the callback returns.
    const std::vector<std::string_view>& campi();
    // Whether that field of it is a well-formed quoted field.
    bool traVirgolette(size_t campo) const { return trattiValidi && campo < tratti.size() && tratti[campo].virgolette; }

    // What was told apart from the rows, once the text is over.
    bool bom() const { return conBom; }
    bool ctrlZ() const { return conCtrlZ; }
    // The line break of the first row, and of the last row that has one;
    // empty when none has.
    std::string_view primoACapo() const { return primo; }
    std::string_view ultimoACapo() const { return ultimo; }

    // The fields of one whole row (no line break inside quotes left open).
    static std::vector<std::string> dividi(std::string_view riga, char separatore = ';');

private:
    struct Ricevitore {
        void* contesto;
        void (*chiama)(void*, const Riga&);
        template <class F>
        static Ricevitore di(F& riga) {
            return {const_cast<void*>(static_cast<const void*>(&riga)),
                    [](void* oggetto, const Riga& letta) { (*static_cast<F*>(oggetto))(letta); }};
        }
    };
    enum class Stato { InizioCampo, Campo, Virgolette, DopoVirgoletta, Terminatore };
    // A field of the row being read: its bytes from `da` to `a`, relative to
    // the row's start; for a quoted one, the bytes inside the quotes.
    struct Tratto {
        size_t da, a;
        bool virgolette, doppie;
    };

    void aggiungi(std::string_view testo, bool fineTesto, Ricevitore riga);
    void elabora(std::string_view testo, bool fineTesto, Ricevitore riga);
    size_t finestra(std::string_view testo, bool fineTesto, Ricevitore riga);
    // Text without a quote or a CR: rows end at LF, fields at the
    // separator. What it returns is where the last row, unfinished, begins.
    template <class F>
    size_t aLF(std::string_view testo, F& riga) {
        const char* const base = testo.data();
        size_t inizio = 0;
        trattiValidi = false;
        while (const void* lf = std::memchr(base + inizio, '\n', testo.size() - inizio)) {
            const size_t fine = static_cast<size_t>(static_cast<const char*>(lf) - base);
            if (primo.empty()) primo = "\n";
            ultimo = "\n";
            rigaInizio = base + inizio;
            rigaLunghezza = fine - inizio;
            campiPronti = false;
            riga(Riga{std::string_view(rigaInizio, rigaLunghezza), ultimo, false});
            inizio = fine + 1;
        }
        return inizio;
    }
    void consegna(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga);

    char separatore;
    // Before the first bytes pass: up to three, to tell a BOM.
    std::string testa;
    bool testaVista = false;
    bool conBom = false;
    // A Ctrl-Z that ended the last piece, held back until more comes.
    bool ctrlZSospeso = false;
    bool conCtrlZ = false;
    std::string_view primo, ultimo;

    // The row being read, when it began in an earlier piece, and how far
    // into it the reading went.
    std::string resto;
    Stato stato = Stato::InizioCampo;
    size_t letto = 0;
    size_t inizioCampo = 0;
    bool doppie = false;
    bool conVirgolette = false;
    std::vector<Tratto> tratti;
    bool trattiValidi = false;

    // The row handed out, and its fields.
    const char* rigaInizio = nullptr;
    size_t rigaLunghezza = 0;
    bool campiPronti = false;
    std::vector<std::string_view> valori;
    std::string sciolti;
};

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

#ifndef OFFICINA_DIVISORE_H
#define OFFICINA_DIVISORE_H

// The rows and fields of a text written as a spreadsheet writes CSV: the
// one reader every data file, every count of its rows and every list of
// its fields goes through.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The rows of a text, handed in as the pieces the file layer reads it in.
// A row ends at LF, CR LF or CR alone (also split between pieces), and its
// fields are separated by the given separator, quoted as a spreadsheet
// writes CSV: a field that is a well-formed quoted field ("..." with "" for
// one ", then the separator, the line break or the end) is its unquoted
// value, and a separator or a line break inside the quotes belongs to the
// value. A field that is not well formed (a bare " in the middle, an
// opening quote never closed) is read as it stands. A UTF-8 BOM at the
// start belongs to no row; a Ctrl-Z that is the text's last byte ends it.
//
// What a row is, for every reader of the files: a line that holds no value
// (empty, blanks, separators alone, empty quoted values, as an editor or a
// spreadsheet's cleared cells leave it) is no row, and is only counted. A
// quoted value may span line breaks, as a spreadsheet's multi-line cell
// does; but where the lines it would join each hold a whole row by
// themselves (at least `campiPerRiga` fields, each line read on its own),
// it is an opening quote of an older file's value, never closed there, and
// each line is read as the row it is.
//
// The work is linear in the text, whatever it holds; a piece without CR or
// " is split at LF alone, at memchr's pace, with no call between the
// splitting and the reader.
class DivisoreRighe {
public:
    struct Riga {
        std::string_view testo;  // the row's bytes as they stand, without its line break
        std::string_view aCapo;  // "\n", "\r\n", "\r", or empty for a last row without one
        bool virgolette;         // whether it holds a " anywhere
    };

    explicit DivisoreRighe(char separa = ';', size_t campiPerRiga = 0)
        : separatore(separa), campiInteri(campiPerRiga) {}

    // A piece of the text, then the end of it: `riga` is called with each
    // row as soon as it is whole. Within the call, campi() gives its fields.
    template <class F>
    void pezzo(std::string_view testo, F&& riga) {
        if (!testaVista && !testaLetta(testo, false)) return;
        if (!testa.empty()) passaTesta(riga);
        passa(testo, riga);
    }
    template <class F>
    void fine(F&& riga) {
        if (!testaVista) {
            std::string_view niente;
            testaLetta(niente, true);
            if (!testa.empty()) passaTesta(riga);
        }
        conCtrlZ = ctrlZSospeso;
        ctrlZSospeso = false;
        elabora({}, true, riga);
    }

    // The fields of the row being handed out, unquoted: views valid until
    // the callback returns.
    const std::vector<std::string_view>& campi();
    // Whether that field of it is a well-formed quoted field.
    bool traVirgolette(size_t campo) const { return trattiValidi && campo < tratti.size() && tratti[campo].virgolette; }
    // The rows after the one being handed out are split at this separator.
    void usaSeparatore(char separa) { separatore = separa; }

    // What was told apart from the rows, once the text is over: the lines
    // that were no row, a BOM, a final Ctrl-Z.
    std::uint64_t senzaValori() const { return vuote; }
    bool bom() const { return conBom; }
    bool ctrlZ() const { return conCtrlZ; }
    // The line break of the first row, and of the last row that has one;
    // empty when none has.
    std::string_view primoACapo() const { return primo; }
    std::string_view ultimoACapo() const { return ultimo; }

    // The fields of one whole row (no line break inside quotes left open).
    static std::vector<std::string> dividi(std::string_view riga, char separatore = ';');

private:
    // The callback, for the reading that goes byte by byte: one indirect
    // call per row, where the bytes cost far more.
    struct Ricevitore {
        void* contesto;
        void (*chiama)(void*, const Riga&);
        template <class F>
        static Ricevitore di(F& riga) {
            return {const_cast<void*>(static_cast<const void*>(&riga)),
                    [](void* oggetto, const Riga& letta) { (*static_cast<F*>(oggetto))(letta); }};
        }
    };
    enum class Fase { InizioCampo, Campo, Virgolette, DopoVirgoletta, Terminatore };
    // A field of the row being read: its bytes from `da` to `a`, relative to
    // the row's start; for a quoted one, the bytes inside the quotes.
    struct Tratto {
        size_t da, a;
        bool virgolette, doppie;
    };

    // The first bytes, up to three, taken from `testo` until a BOM can be
    // told; false while they are too few. Bytes that are no BOM wait in
    // `testa`, to go before the rest.
    bool testaLetta(std::string_view& testo, bool fineTesto);
    template <class F>
    void passaTesta(F& riga) {
        std::string prima;
        prima.swap(testa);
        passa(prima, riga);
    }
    // A Ctrl-Z that ends a piece may be the text's last byte: it waits.
    template <class F>
    void passa(std::string_view parte, F& riga) {
        if (parte.empty()) return;
        if (ctrlZSospeso) {
            ctrlZSospeso = false;
            elabora("\x1a", false, riga);
        }
        if (parte.back() == '\x1a') {
            ctrlZSospeso = true;
            parte.remove_suffix(1);
        }
        elabora(parte, false, riga);
    }
    // The one way through: a row begun in an earlier piece waits in
    // `resto`; where it ends plainly in the new piece (no quote, no CR
    // before the LF), only its end is copied there. What follows goes at
    // LF alone when it has neither quote nor CR, byte by byte otherwise.
    template <class F>
    void elabora(std::string_view testo, bool fineTesto, F& riga) {
        if (!resto.empty()) {
            const size_t fino = fineTesto ? 0 : fineSemplice(testo);
            if (fino == 0) {
                resto.append(testo);
                resto.erase(0, scandisci(resto, fineTesto, Ricevitore::di(riga)));
                return;
            }
            resto.append(testo.substr(0, fino));
            scandisci(resto, false, Ricevitore::di(riga));
            resto.clear();
            testo.remove_prefix(fino);
        }
        if (testo.empty() && !fineTesto) return;
        const bool semplice = !fineTesto && std::memchr(testo.data(), '"', testo.size()) == nullptr &&
                              std::memchr(testo.data(), '\r', testo.size()) == nullptr;
        const size_t fatti = semplice ? aLF(testo, riga) : scandisci(testo, fineTesto, Ricevitore::di(riga));
        resto.assign(testo.substr(fatti));
    }
    // Where the row in `resto` ends in `testo`, past its LF, when nothing
    // before that needs the byte-by-byte reading; 0 otherwise.
    size_t fineSemplice(std::string_view testo) const;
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
            // Most rows begin with a value; only the others are looked at.
            if (rigaLunghezza > 0 && !bianco(rigaInizio[0])) riga(Riga{std::string_view(rigaInizio, rigaLunghezza), ultimo, false});
            else if (conValori()) riga(Riga{std::string_view(rigaInizio, rigaLunghezza), ultimo, false});
            else ++vuote;
            inizio = fine + 1;
        }
        return inizio;
    }
    size_t scandisci(std::string_view testo, bool fineTesto, Ricevitore riga);
    void daiRiga(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga);
    // A byte that is no value by itself, outside quotes.
    bool bianco(char c) const { return c == separatore || c == ' ' || c == '\t'; }
    // Whether the row being handed out holds a value.
    bool conValori() const;
    // The row from `inizio`, whose quotes join lines, and its line break:
    // handed out line by line when each line is a whole row.
    bool righeIntere(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga);

    char separatore;
    // How many fields a line must give by itself to be a whole row; 0: a
    // quoted value may always span lines.
    size_t campiInteri;
    std::uint64_t vuote = 0;
    // While the lines of a row that quotes join are looked at, each read
    // on its own: counted, then handed out. Each line's start in the row,
    // and how many lines up to it hold a value and are no whole row.
    enum class Righe { Unite, Contate, Divise };
    Righe righe = Righe::Unite;
    struct Linea {
        size_t inizio;
        size_t corte;
    };
    std::vector<Linea> linee;
    const char* inizioUnite = nullptr;
    size_t corte = 0;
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
    Fase fase = Fase::InizioCampo;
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

#endif

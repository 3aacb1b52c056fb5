/*
 * Turns stored text and car records into the bytes a given output shows: a Vista either copies
 * them as stored, re-encodes them as UTF-8, or replaces control characters with visible forms,
 * reading each byte as Latin-1 or as Windows-1252. Each writer has a length function that counts
 * the same way, so a caller sizes a buffer once and fills it in place, and the two must agree byte
 * for byte. vistaDi picks the view for standard output and vistaErrori for standard error, and the
 * public functions switch once on it into templates.
 */
#include "presentazione.h"

#include "campi.h"
#include "codifica.h"
#include "pagine.h"
#include "testi.h"
#include "copiatesto.h"

#include <array>
#include <cstring>

namespace presentazione {

namespace {

// ------------------------------------------------------------ one text

// The character a terminal of single bytes reads in a byte: the byte's own
// number (Latin-1, where 0x80-0x9F are C1), or Windows-1252's.
template <Vista vista>
char32_t letto(unsigned char byte) {
    // On a Windows console bytes 0x80-0x9F are printable Windows-1252 characters rather than C1
    // controls, so fewer of them are made visible there.
    if constexpr (vista == Vista::Console1252) return codifica::da1252(byte);
    else return byte;
}

bool daMostrare(char32_t punto) { return codifica::controllo(punto) || codifica::controlloC1(punto); }

template <Vista vista>
std::size_t lunghezzaValore(std::string_view valore) {
    // Must count exactly what scriviValore writes for the same view: mostratoDi allocates this
    // many bytes and the writer never checks the end.
    if constexpr (vista == Vista::ComeSalvato) {
        return valore.size();
    } else if constexpr (vista == Vista::TerminaleUtf8) {
        return codifica::lunghezzaUtf8(valore);
    } else {
        std::size_t lunghezza = 0;
        for (char c : valore) {
            const char32_t punto = letto<vista>(static_cast<unsigned char>(c));
            // A control shown visibly may take several bytes; any other byte passes through as it
            // is and counts one.
            lunghezza += daMostrare(punto) ? codifica::lunghezzaVisibile(punto) : 1;
        }
        return lunghezza;
    }
}

template <Vista vista>
char* scriviValore(char* destinazione, std::string_view valore) {
    if constexpr (vista == Vista::ComeSalvato) {
        return copiaTesto(destinazione, valore);
    } else if constexpr (vista == Vista::TerminaleUtf8) {
        return codifica::scriviUtf8(destinazione, valore);
    } else {
        for (char c : valore) {
            const char32_t punto = letto<vista>(static_cast<unsigned char>(c));
            if (daMostrare(punto)) destinazione = codifica::scriviVisibile(destinazione, punto);
            else *destinazione++ = c;
        }
        return destinazione;
    }
}

// One function per view, so that the loops of a long list pay for no
// choice per field.
template <Vista vista>
std::string mostratoDi(std::string_view valore) {
    // Sized first and filled in place: were the two functions to disagree, the text would keep
    // trailing zeros or the write would run past its end.
    std::string testo(lunghezzaValore<vista>(valore), '\0');
    scriviValore<vista>(testo.data(), valore);
    return testo;
}

// ------------------------------------------------------------ one car

// Each label is a line break, then the list screen's label of the caption:
// always the same length, so each one is copied without a call.
constexpr std::size_t lunghezzaACapo = 1 + lunghezzaEtichetta;
// A fixed run of bytes with no terminating zero, copied whole with memcpy.
struct Etichetta {
    char testo[lunghezzaACapo];
};

constexpr Etichetta etichettaACapo(std::string_view didascalia) {
    Etichetta etichetta{};
    etichetta.testo[0] = '\n';
    scriviEtichettaDi(etichetta.testo + 1, didascalia);
    return etichetta;
}

// The texts' labels in field order, then the state's.
constexpr std::array<Etichetta, campi::numero + 1> etichette = [] {
    // Built at compile time, one label per field and one more for the state, so lunghezzaAutoDi
    // counts etichette.size() labels.
    std::array<Etichetta, campi::numero + 1> tutte{};
    for (std::size_t campo = 0; campo < campi::numero; ++campo)
        tutte[campo] = etichettaACapo(campi::tabella[campo].etichetta);
    tutte.back() = etichettaACapo(testi::etichettaStato);
    return tutte;
}();

char* scriviEtichetta(char* destinazione, const Etichetta& etichetta) {
    std::memcpy(destinazione, etichetta.testo, lunghezzaACapo);
    return destinazione + lunghezzaACapo;
}

std::string_view statoDi(bool pronta) { return pronta ? testi::pronta : testi::inRiparazione; }

template <Vista vista>
std::size_t lunghezzaAutoDi(const Auto::Testi& valori, bool stato) {
    // Every label, the state's among them, costs lunghezzaACapo bytes; each value then adds its
    // shown length, and the state text its plain size.
    std::size_t lunghezza = etichette.size() * lunghezzaACapo + statoDi(stato).size();
    for (std::string_view valore : valori) lunghezza += lunghezzaValore<vista>(valore);
    return lunghezza;
}

template <Vista vista>
char* scriviAutoDi(char* destinazione, const Auto::Testi& valori, bool stato) {
    // Labels are taken by field position, so the values must come in the fields' order; the
    // state's label is always the last.
    for (std::size_t campo = 0; campo < valori.size(); ++campo)
        destinazione = scriviValore<vista>(scriviEtichetta(destinazione, etichette[campo]), valori[campo]);
    // The state text is copied unchanged in every view, as lunghezzaAutoDi counts it.
    return copiaTesto(scriviEtichetta(destinazione, etichette.back()), statoDi(stato));
}

}  // namespace

Vista vistaDi(const Console& console) {
    if (!console.uscitaSulTerminale()) return Vista::ComeSalvato;
    if (console.uscitaUtf8()) return Vista::TerminaleUtf8;
    // A terminal that is neither UTF-8 nor a Windows console reads each byte as its own number,
    // with 0x80-0x9F as C1 controls.
    return console.uscita1252() ? Vista::Console1252 : Vista::Terminale;
}

Vista vistaErrori(const Console& console) {
    if (!console.erroreSulTerminale()) return Vista::ComeSalvato;
    if (console.erroreUtf8()) return Vista::TerminaleUtf8;
    return console.errore1252() ? Vista::Console1252 : Vista::Terminale;
}

std::string mostrato(std::string_view testo, Vista vista) {
    switch (vista) {
        case Vista::Terminale: return mostratoDi<Vista::Terminale>(testo);
        case Vista::TerminaleUtf8: return mostratoDi<Vista::TerminaleUtf8>(testo);
        case Vista::Console1252: return mostratoDi<Vista::Console1252>(testo);
        case Vista::ComeSalvato: break;
    }
    // ComeSalvato, or any value outside the switch, gives the text back unchanged.
    return std::string(testo);
}

std::size_t lunghezzaAuto(const Auto& macchina, Vista vista) {
    switch (vista) {
        case Vista::Terminale: return lunghezzaAutoDi<Vista::Terminale>(macchina.testi(), macchina.getStato());
        case Vista::TerminaleUtf8: return lunghezzaAutoDi<Vista::TerminaleUtf8>(macchina.testi(), macchina.getStato());
        case Vista::Console1252: return lunghezzaAutoDi<Vista::Console1252>(macchina.testi(), macchina.getStato());
        case Vista::ComeSalvato: break;
    }
    return lunghezzaAutoDi<Vista::ComeSalvato>(macchina.testi(), macchina.getStato());
}

char* scriviAuto(char* destinazione, const Auto& macchina, Vista vista) {
    const Auto::Testi valori = macchina.testi();
    switch (vista) {
        case Vista::Terminale: return scriviAutoDi<Vista::Terminale>(destinazione, valori, macchina.getStato());
        case Vista::TerminaleUtf8: return scriviAutoDi<Vista::TerminaleUtf8>(destinazione, valori, macchina.getStato());
        case Vista::Console1252: return scriviAutoDi<Vista::Console1252>(destinazione, valori, macchina.getStato());
        case Vista::ComeSalvato: break;
    }
    return scriviAutoDi<Vista::ComeSalvato>(destinazione, valori, macchina.getStato());
}

// The labels skip the leading line break stored in each Etichetta; each field's shown text goes to
// righeDelCampo for the column width, with the state added last.
void righeAuto(std::vector<std::string>& righe, const Auto& macchina, Vista vista, std::size_t colonne) {
    const Auto::Testi valori = macchina.testi();
    const bool utf8 = vista == Vista::TerminaleUtf8;
    for (std::size_t campo = 0; campo < valori.size(); ++campo)
        righeDelCampo(righe, std::string_view(etichette[campo].testo + 1, lunghezzaEtichetta),
                      mostrato(valori[campo], vista), colonne, utf8);
    righeDelCampo(righe, std::string_view(etichette.back().testo + 1, lunghezzaEtichetta),
                  statoDi(macchina.getStato()), colonne, utf8);
}

// Candidates are joined by two spaces between two line breaks; a width of 0 leaves them unwrapped,
// any other wraps the list at spaces starting from a fresh RigaSulTerminale.
std::string candidatiElencati(const std::vector<std::string>& candidati, Vista vista, std::size_t larghezza) {
    std::string elenco = "\n";
    for (const std::string& candidato : candidati) elenco += mostrato(candidato, vista) + "  ";
    elenco += "\n";
    if (larghezza == 0) return elenco;
    RigaSulTerminale riga;
    return aCapoAgliSpazi(elenco, riga, larghezza, vista == Vista::TerminaleUtf8);
}

}  // namespace presentazione

// The record's own display text is the one a pipe gets.
std::string Auto::toString() const {
    // The same size-then-fill pairing in the ComeSalvato view: each value's stored bytes after its
    // label, and the state last.
    std::string testo(presentazione::lunghezzaAuto(*this, presentazione::Vista::ComeSalvato), '\0');
    presentazione::scriviAuto(testo.data(), *this, presentazione::Vista::ComeSalvato);
    return testo;
}

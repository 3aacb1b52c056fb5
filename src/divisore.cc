#include "divisore.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr std::string_view bomUtf8 = "\xEF\xBB\xBF";

std::string_view aCapoDi(const char* dove, size_t lunghezza) {
    if (lunghezza == 0) return {};
    if (lunghezza == 2) return "\r\n";
    return *dove == '\r' ? "\r" : "\n";
}

// The first byte of an 8-byte word equal to `c`, marked by its high bit
// (a borrow may mark bytes after it, never one before): the lowest mark,
// or none.
std::uint64_t primoUguale(std::uint64_t parola, char c) {
    constexpr std::uint64_t uni = 0x0101010101010101u;
    const std::uint64_t diversi = parola ^ (uni * static_cast<unsigned char>(c));
    return (diversi - uni) & ~diversi & (uni << 7);
}

// Where the next `c` is from `punto` on, or `n`. The fields are mostly a
// few bytes long: a library call for each costs more than looking at the
// eight bytes from where it begins.
size_t prossimo(const char* d, size_t punto, size_t n, char c) {
    // The lowest byte comes first in memory only where the machine is
    // little-endian; elsewhere the bytes are looked at one by one.
    if constexpr (std::endian::native == std::endian::little) {
        for (; punto + 8 <= n; punto += 8) {
            std::uint64_t parola;
            std::memcpy(&parola, d + punto, 8);
            if (const std::uint64_t uguale = primoUguale(parola, c))
                return punto + static_cast<size_t>(std::countr_zero(uguale)) / 8;
        }
    }
    while (punto < n && d[punto] != c) ++punto;
    return punto;
}

}  // namespace

// A first piece long enough tells the BOM at once, without a copy.
bool DivisoreRighe::testaLetta(std::string_view& testo, bool fineTesto) {
    if (testa.empty() && testo.size() >= bomUtf8.size()) {
        testaVista = true;
        conBom = testo.starts_with(bomUtf8);
        if (conBom) testo.remove_prefix(bomUtf8.size());
        return true;
    }
    const size_t presi = std::min(testo.size(), bomUtf8.size() - testa.size());
    testa.append(testo.substr(0, presi));
    testo.remove_prefix(presi);
    if (testa.size() < bomUtf8.size() && !fineTesto) return false;
    testaVista = true;
    conBom = testa == bomUtf8;
    if (conBom) std::string().swap(testa);
    return true;
}

size_t DivisoreRighe::fineSemplice(std::string_view testo) const {
    if (fase != Fase::Campo && fase != Fase::InizioCampo) return 0;
    const void* lf = std::memchr(testo.data(), '\n', testo.size());
    if (lf == nullptr) return 0;
    const size_t fino = static_cast<size_t>(static_cast<const char*>(lf) - testo.data()) + 1;
    if (std::memchr(testo.data(), '"', fino) != nullptr || std::memchr(testo.data(), '\r', fino) != nullptr) return 0;
    return fino;
}

// The rows of the text from the current row's start, read on from where
// the reading stopped; what it returns is where the row left unfinished
// begins.
size_t DivisoreRighe::scandisci(std::string_view testo, bool fineTesto, Ricevitore riga) {
    size_t inizio = 0;
    for (;;) {
        const char* const d = testo.data() + inizio;
        const size_t n = testo.size() - inizio;
        // A field opened with a quote and not well formed is read again
        // from its second byte, as it stands. That stays linear: reading
        // inside quotes stops at the first quote that is not doubled, and a
        // field opened again within what was read so begins with a run of
        // doubled quotes, which, read from its own first quote, ends that
        // field within the run, or (where the run held that first quote not
        // doubled) reads on past where the first reading stopped.
        auto comeSta = [&] {
            fase = Fase::Campo;
            letto = inizioCampo + 1;
        };
        bool finita = false;  // a row was handed out
        bool attende = false;  // a CR ends what there is: a LF may follow
        while (letto < n && !finita && !attende) {
            switch (fase) {
                case Fase::InizioCampo:
                    inizioCampo = letto;
                    if (d[letto] == '"') {
                        conVirgolette = true;
                        doppie = false;
                        fase = Fase::Virgolette;
                        ++letto;
                        break;
                    }
                    fase = Fase::Campo;
                    [[fallthrough]];
                case Fase::Campo: {
                    size_t punto = letto;
                    for (; punto < n; ++punto) {
                        const char c = d[punto];
                        if (c == separatore || c == '\n' || c == '\r') break;
                        conVirgolette |= c == '"';
                    }
                    letto = punto;
                    if (punto < n) {
                        tratti.push_back({inizioCampo, punto, false, false});
                        fase = Fase::Terminatore;
                    }
                    break;
                }
                case Fase::Virgolette: {
                    if (righe != Righe::Unite) {
                        // Each line on its own: a quote that does not close
                        // on it opens nothing.
                        size_t punto = letto;
                        while (punto < n && d[punto] != '"' && d[punto] != '\n' && d[punto] != '\r') ++punto;
                        if (punto < n && d[punto] != '"') {
                            comeSta();
                            break;
                        }
                        letto = punto;
                        if (punto == n) break;
                        ++letto;
                        fase = Fase::DopoVirgoletta;
                        break;
                    }
                    const void* virgoletta = std::memchr(d + letto, '"', n - letto);
                    if (virgoletta == nullptr) {
                        letto = n;
                        break;
                    }
                    letto = static_cast<size_t>(static_cast<const char*>(virgoletta) - d) + 1;
                    fase = Fase::DopoVirgoletta;
                    break;
                }
                case Fase::DopoVirgoletta: {
                    const char c = d[letto];
                    if (c == '"') {
                        doppie = true;
                        fase = Fase::Virgolette;
                        ++letto;
                    } else if (c == separatore || c == '\n' || c == '\r') {
                        tratti.push_back({inizioCampo + 1, letto - 1, true, doppie});
                        fase = Fase::Terminatore;
                    } else {
                        comeSta();
                    }
                    break;
                }
                case Fase::Terminatore: {
                    const char c = d[letto];
                    if (c == separatore) {
                        fase = Fase::InizioCampo;
                        ++letto;
                        break;
                    }
                    size_t aCapo = 1;
                    if (c == '\r' && letto + 1 == n && !fineTesto) {
                        attende = true;
                        break;
                    }
                    if (c == '\r' && letto + 1 < n && d[letto + 1] == '\n') aCapo = 2;
                    const size_t lunghezza = letto;
                    trattiValidi = true;
                    daiRiga(d, lunghezza, aCapo, riga);
                    inizio += lunghezza + aCapo;
                    finita = true;
                    break;
                }
            }
        }
        if (finita) continue;
        if (!fineTesto || attende) return inizio;
        // The end of the text ends the row.
        switch (fase) {
            case Fase::Virgolette:
                // No quote closes it.
                comeSta();
                continue;
            case Fase::DopoVirgoletta: tratti.push_back({inizioCampo + 1, letto - 1, true, doppie}); break;
            case Fase::Campo: tratti.push_back({inizioCampo, letto, false, false}); break;
            case Fase::InizioCampo:
                if (letto == 0) return testo.size();
                tratti.push_back({letto, letto, false, false});
                break;
            case Fase::Terminatore: break;
        }
        trattiValidi = true;
        daiRiga(d, n, 0, riga);
        return testo.size();
    }
}

void DivisoreRighe::daiRiga(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga) {
    rigaInizio = inizio;
    rigaLunghezza = lunghezza;
    campiPronti = false;
    auto avanti = [&] {
        fase = Fase::InizioCampo;
        letto = 0;
        tratti.clear();
        conVirgolette = false;
    };
    if (righe == Righe::Contate) {
        // Where the line begins, and how many lines so far hold a value
        // and are no whole row: a line that is no row neither joins nor
        // parts the others.
        corte += conValori() && tratti.size() < campiInteri;
        linee.push_back({static_cast<size_t>(inizio - inizioUnite), corte});
        avanti();
        return;
    }
    // Only quotes can hold a line break inside a row.
    if (righe == Righe::Unite && campiInteri > 0 && conVirgolette &&
        (std::memchr(inizio, '\n', lunghezza) != nullptr || std::memchr(inizio, '\r', lunghezza) != nullptr) &&
        righeIntere(inizio, lunghezza, aCapo, riga)) {
        avanti();
        return;
    }
    const std::string_view fine = aCapoDi(inizio + lunghezza, aCapo);
    if (!fine.empty()) {
        if (primo.empty()) primo = fine;
        ultimo = fine;
    }
    if (conValori()) riga.chiama(riga.contesto, Riga{std::string_view(inizio, lunghezza), fine, conVirgolette});
    else ++vuote;
    avanti();
}

// The row's lines are read once more each on its own, to count their
// fields. A quoted value that spans lines each a whole row by itself
// swallows them: then every line of the row is read on its own, the
// quotes of each closing on it or opening nothing, and handed out. The
// row as it was read is put back otherwise. Each value is judged by its
// own lines, and the lines of one a rewrite leaves out (past the fields
// the program writes) never hold those of another together.
bool DivisoreRighe::righeIntere(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga) {
    const std::vector<Tratto> unite = tratti;
    const bool virgolette = conVirgolette;
    const std::string_view testo(inizio, lunghezza + aCapo);
    tratti.clear();
    conVirgolette = false;
    fase = Fase::InizioCampo;
    letto = 0;
    righe = Righe::Contate;
    inizioUnite = inizio;
    corte = 0;
    linee.clear();
    scandisci(testo, true, riga);
    // The line a byte of the row is on.
    auto linea = [&](size_t posto) {
        return static_cast<size_t>(std::upper_bound(linee.begin(), linee.end(), posto,
                                                    [](size_t dove, const Linea& l) { return dove < l.inizio; }) -
                                   linee.begin()) -
               1;
    };
    bool inghiotte = false;
    for (const Tratto& tratto : unite) {
        if (!tratto.virgolette || inghiotte) continue;
        const size_t prima = linea(tratto.da - 1), ultima = linea(tratto.a);
        if (prima == ultima) continue;
        const size_t corteFinoA = prima == 0 ? 0 : linee[prima - 1].corte;
        inghiotte = linee[ultima].corte == corteFinoA;
    }
    if (inghiotte) {
        righe = Righe::Divise;
        scandisci(testo, true, riga);
    }
    righe = Righe::Unite;
    linee.clear();
    if (inghiotte) return true;
    tratti = unite;
    conVirgolette = virgolette;
    trattiValidi = true;
    rigaInizio = inizio;
    rigaLunghezza = lunghezza;
    campiPronti = false;
    return false;
}

// A row without a quote holds its values as they stand between the
// separators; a row with one, as its fields were read.
const std::vector<std::string_view>& DivisoreRighe::campi() {
    if (campiPronti) return valori;
    campiPronti = true;
    valori.clear();
    if (!trattiValidi || !conVirgolette) {
        // Kept apart from the members, which the stores might otherwise be
        // taken to change.
        const char* const d = rigaInizio;
        const size_t n = rigaLunghezza;
        const char c = separatore;
        for (size_t da = 0;;) {
            const size_t a = prossimo(d, da, n, c);
            valori.emplace_back(d + da, a - da);
            if (a == n) return valori;
            da = a + 1;
        }
    }
    // The values with "" for one " are written out first, so that the
    // views into them stay put.
    sciolti.clear();
    for (const Tratto& tratto : tratti) {
        if (!tratto.doppie) continue;
        for (size_t i = tratto.da; i < tratto.a; ++i) {
            sciolti += rigaInizio[i];
            if (rigaInizio[i] == '"') ++i;
        }
    }
    size_t punto = 0;
    for (const Tratto& tratto : tratti) {
        if (!tratto.doppie) {
            valori.emplace_back(rigaInizio + tratto.da, tratto.a - tratto.da);
            continue;
        }
        const size_t lunghezza = tratto.a - tratto.da - static_cast<size_t>(std::count(
                                     rigaInizio + tratto.da, rigaInizio + tratto.a, '"')) / 2;
        valori.emplace_back(sciolti.data() + punto, lunghezza);
        punto += lunghezza;
    }
    return valori;
}

// A value is anything but blanks: spaces and tabs, and the separators
// between the fields; inside quotes a separator is a value too, and "" for
// one " is something.
bool DivisoreRighe::conValori() const {
    if (!trattiValidi) {
        for (size_t i = 0; i < rigaLunghezza; ++i)
            if (!bianco(rigaInizio[i])) return true;
        return false;
    }
    for (const Tratto& tratto : tratti)
        for (size_t i = tratto.da; i < tratto.a; ++i) {
            const char c = rigaInizio[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && (c != separatore || tratto.virgolette)) return true;
        }
    return false;
}

std::vector<std::string> DivisoreRighe::dividi(std::string_view riga, char separatore) {
    DivisoreRighe divisore(separatore);
    std::vector<std::string> campi;
    bool prima = true;
    auto prendi = [&](const Riga&) {
        if (!prima) return;
        prima = false;
        for (std::string_view campo : divisore.campi()) campi.emplace_back(campo);
    };
    divisore.pezzo(riga, prendi);
    divisore.fine(prendi);
    return campi;
}

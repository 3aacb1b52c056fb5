#include "formato.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "codifica.h"
#include "piattaforma.h"
#include "copiatesto.h"

// ------------------------------------------------------------- rows

namespace {

constexpr std::string_view bomUtf8 = "\xEF\xBB\xBF";

std::string_view aCapoDi(const char* dove, size_t lunghezza) {
    if (lunghezza == 0) return {};
    if (lunghezza == 2) return "\r\n";
    return *dove == '\r' ? "\r" : "\n";
}

}  // namespace

// A BOM is told by the first three bytes, however the pieces cut them.
void DivisoreRighe::aggiungi(std::string_view testo, bool fineTesto, Ricevitore riga) {
    auto passa = [&](std::string_view parte, bool ultima) {
        // A Ctrl-Z ending a piece may be the text's last byte: it waits.
        if (!parte.empty()) {
            if (ctrlZSospeso) {
                ctrlZSospeso = false;
                elabora("\x1a", false, riga);
            }
            if (parte.back() == '\x1a') {
                ctrlZSospeso = true;
                parte.remove_suffix(1);
            }
            if (!parte.empty()) elabora(parte, false, riga);
        }
        if (ultima) {
            conCtrlZ = ctrlZSospeso;
            ctrlZSospeso = false;
            elabora({}, true, riga);
        }
    };
    if (!testaVista) {
        size_t presi = std::min(testo.size(), bomUtf8.size() - testa.size());
        testa.append(testo.substr(0, presi));
        testo.remove_prefix(presi);
        if (testa.size() < bomUtf8.size() && !fineTesto) return;
        testaVista = true;
        conBom = testa == bomUtf8;
        if (!conBom) passa(testa, false);
        std::string().swap(testa);
    }
    passa(testo, fineTesto);
}

// A row begun in an earlier piece waits in `resto`. Where it ends plainly
// in the new piece (no quote, no CR before the LF), only its end is copied
// there; otherwise the whole piece is, and read on from where it stopped.
void DivisoreRighe::elabora(std::string_view testo, bool fineTesto, Ricevitore riga) {
    if (!resto.empty()) {
        const void* lf = fineTesto ? nullptr : std::memchr(testo.data(), '\n', testo.size());
        const size_t fino = lf ? static_cast<size_t>(static_cast<const char*>(lf) - testo.data()) + 1 : 0;
        if (lf && (stato == Stato::Campo || stato == Stato::InizioCampo) &&
            std::memchr(testo.data(), '"', fino) == nullptr && std::memchr(testo.data(), '\r', fino) == nullptr) {
            resto.append(testo.substr(0, fino));
            finestra(resto, false, riga);
            resto.clear();
            testo.remove_prefix(fino);
        } else {
            resto.append(testo);
            resto.erase(0, finestra(resto, fineTesto, riga));
            return;
        }
    }
    if (testo.empty() && !fineTesto) return;
    const bool piano = !fineTesto && std::memchr(testo.data(), '"', testo.size()) == nullptr &&
                       std::memchr(testo.data(), '\r', testo.size()) == nullptr;
    auto chiama = [riga](const Riga& letta) { riga.chiama(riga.contesto, letta); };
    const size_t fatti = piano ? aLF(testo, chiama) : finestra(testo, fineTesto, riga);
    resto.assign(testo.substr(fatti));
}

// The rows of the text from the current row's start, read on from where
// the reading stopped; what it returns is where the row left unfinished
// begins.
size_t DivisoreRighe::finestra(std::string_view testo, bool fineTesto, Ricevitore riga) {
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
            stato = Stato::Campo;
            letto = inizioCampo + 1;
        };
        bool finita = false;  // a row was handed out
        bool attende = false;  // a CR ends what there is: a LF may follow
        while (letto < n && !finita && !attende) {
            switch (stato) {
                case Stato::InizioCampo:
                    inizioCampo = letto;
                    if (d[letto] == '"') {
                        conVirgolette = true;
                        doppie = false;
                        stato = Stato::Virgolette;
                        ++letto;
                        break;
                    }
                    stato = Stato::Campo;
                    [[fallthrough]];
                case Stato::Campo: {
                    size_t punto = letto;
                    for (; punto < n; ++punto) {
                        const char c = d[punto];
                        if (c == separatore || c == '\n' || c == '\r') break;
                        conVirgolette |= c == '"';
                    }
                    letto = punto;
                    if (punto < n) {
                        tratti.push_back({inizioCampo, punto, false, false});
                        stato = Stato::Terminatore;
                    }
                    break;
                }
                case Stato::Virgolette: {
                    const void* virgoletta = std::memchr(d + letto, '"', n - letto);
                    if (virgoletta == nullptr) {
                        letto = n;
                        break;
                    }
                    letto = static_cast<size_t>(static_cast<const char*>(virgoletta) - d) + 1;
                    stato = Stato::DopoVirgoletta;
                    break;
                }
                case Stato::DopoVirgoletta: {
                    const char c = d[letto];
                    if (c == '"') {
                        doppie = true;
                        stato = Stato::Virgolette;
                        ++letto;
                    } else if (c == separatore || c == '\n' || c == '\r') {
                        tratti.push_back({inizioCampo + 1, letto - 1, true, doppie});
                        stato = Stato::Terminatore;
                    } else {
                        comeSta();
                    }
                    break;
                }
                case Stato::Terminatore: {
                    const char c = d[letto];
                    if (c == separatore) {
                        stato = Stato::InizioCampo;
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
                    consegna(d, lunghezza, aCapo, riga);
                    inizio += lunghezza + aCapo;
                    finita = true;
                    break;
                }
            }
        }
        if (finita) continue;
        if (!fineTesto || attende) return inizio;
        // The end of the text ends the row.
        switch (stato) {
            case Stato::Virgolette:
                // No quote closes it.
                comeSta();
                continue;
            case Stato::DopoVirgoletta: tratti.push_back({inizioCampo + 1, letto - 1, true, doppie}); break;
            case Stato::Campo: tratti.push_back({inizioCampo, letto, false, false}); break;
            case Stato::InizioCampo:
                if (letto == 0) return testo.size();
                tratti.push_back({letto, letto, false, false});
                break;
            case Stato::Terminatore: break;
        }
        trattiValidi = true;
        consegna(d, n, 0, riga);
        return testo.size();
    }
}

void DivisoreRighe::consegna(const char* inizio, size_t lunghezza, size_t aCapo, Ricevitore riga) {
    const std::string_view fine = aCapoDi(inizio + lunghezza, aCapo);
    if (!fine.empty()) {
        if (primo.empty()) primo = fine;
        ultimo = fine;
    }
    rigaInizio = inizio;
    rigaLunghezza = lunghezza;
    campiPronti = false;
    riga.chiama(riga.contesto, Riga{std::string_view(inizio, lunghezza), fine, conVirgolette});
    stato = Stato::InizioCampo;
    letto = 0;
    tratti.clear();
    conVirgolette = false;
}

const std::vector<std::string_view>& DivisoreRighe::campi() {
    if (campiPronti) return valori;
    campiPronti = true;
    valori.clear();
    if (!trattiValidi || !conVirgolette) {
        std::string_view daDividere(rigaInizio, rigaLunghezza);
        for (;;) {
            const void* dove = std::memchr(daDividere.data(), separatore, daDividere.size());
            if (dove == nullptr) break;
            const size_t fino = static_cast<size_t>(static_cast<const char*>(dove) - daDividere.data());
            valori.push_back(daDividere.substr(0, fino));
            daDividere.remove_prefix(fino + 1);
        }
        valori.push_back(daDividere);
        return valori;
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

// ------------------------------------------------------------- formats

// The state is the in-repair file's last column.
static_assert(formato::colonneRiparazione.size() == std::tuple_size_v<decltype(std::declval<Auto>().testi())>);

namespace {

std::string inCodifica(std::string_view testo, formato::Codifica codifica) {
    if (codifica == formato::Codifica::Windows1252) return codifica::in1252(testo);
    return codifica::inUtf8(testo);
}

// A value that holds the separator, a quote or a line break is written
// quoted, its quotes doubled, so that every CSV reader reads it back
// exactly; every other value is written as it is.
constexpr std::array<bool, 256> speciali = [] {
    std::array<bool, 256> tabella{};
    tabella['"'] = tabella['\n'] = tabella['\r'] = true;
    return tabella;
}();

bool daVirgolettare(std::string_view valore, char separatore, bool primo = false) {
    // Nor would a BOM that begins a row's first value be part of it, when
    // the row comes to start the file.
    if (primo && valore.starts_with(bomUtf8)) return true;
    for (char c : valore)
        if (speciali[static_cast<unsigned char>(c)] || c == separatore) return true;
    return false;
}

size_t lunghezzaValore(std::string_view valore, char separatore, bool sempre, bool primo = false) {
    if (!sempre && !daVirgolettare(valore, separatore, primo)) return valore.size();
    return valore.size() + 2 + static_cast<size_t>(std::count(valore.begin(), valore.end(), '"'));
}

char* scriviValore(char* destinazione, std::string_view valore, char separatore, bool sempre, bool primo = false) {
    if (!sempre && !daVirgolettare(valore, separatore, primo)) return copiaTesto(destinazione, valore);
    *destinazione++ = '"';
    for (char c : valore) {
        *destinazione++ = c;
        if (c == '"') *destinazione++ = '"';
    }
    *destinazione++ = '"';
    return destinazione;
}

}  // namespace

size_t formato::lunghezzaRiga(const Auto& macchina, size_t aCapo) {
    // A ";" after each text, the state, the line break.
    size_t lunghezza = colonneRiparazione.size() + 1 + aCapo;
    const auto testi = macchina.testi();
    for (size_t campo : colonneRiparazione)
        lunghezza += lunghezzaValore(testi[campo], ';', false, campo == colonneRiparazione[0]);
    return lunghezza;
}

char* formato::scriviRiga(char* destinazione, const Auto& macchina, std::string_view aCapo) {
    const auto testi = macchina.testi();
    for (size_t campo : colonneRiparazione) {
        destinazione = scriviValore(destinazione, testi[campo], ';', false, campo == colonneRiparazione[0]);
        *destinazione++ = ';';
    }
    *destinazione++ = macchina.getStato() ? '1' : '0';
    return copiaTesto(destinazione, aCapo);
}

namespace {

// The first byte of an 8-byte word equal to `c`, marked by its high bit
// (a borrow may mark bytes after it, never one before): the lowest mark,
// or none.
std::uint64_t primoUguale(std::uint64_t parola, char c) {
    constexpr std::uint64_t uni = 0x0101010101010101u;
    const std::uint64_t diversi = parola ^ (uni * static_cast<unsigned char>(c));
    return (diversi - uni) & ~diversi & (uni << 7);
}

// Where the first separators of a row are, as many as `dove` holds; how
// many there are, up to that. The fields are mostly a few bytes long: a
// library call for each costs more than looking at the eight bytes from
// where it begins.
template <size_t quanti>
size_t separatori(std::string_view riga, char separatore, std::array<size_t, quanti>& dove) {
    const char* const d = riga.data();
    const size_t n = riga.size();
    size_t punto = 0;
    for (size_t trovati = 0; trovati < quanti; ++trovati) {
        // The lowest byte comes first in memory only where the machine is
        // little-endian; elsewhere the bytes are looked at one by one.
        if constexpr (std::endian::native == std::endian::little) {
            for (; punto + 8 <= n; punto += 8) {
                std::uint64_t parola;
                std::memcpy(&parola, d + punto, 8);
                if (const std::uint64_t uguale = primoUguale(parola, separatore)) {
                    punto += static_cast<size_t>(std::countr_zero(uguale)) / 8;
                    break;
                }
            }
        }
        while (punto < n && d[punto] != separatore) ++punto;
        if (punto >= n) return trovati;
        dove[trovati] = punto++;
    }
    return quanti;
}

}  // namespace

// The state is the ninth field: a spreadsheet pads every row with empty
// fields to the widest, and that must not make a car under repair ready.
formato::Lettura formato::leggiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto::Testi& testi,
                                    bool& pronta) {
    std::string_view stato;
    bool altri = false;  // fields after the state
    if (!riga.virgolette) {
        // Split here, the common case: with a million rows the list of
        // fields the splitter would make shows.
        std::array<size_t, colonneRiparazione.size()> fini;
        if (separatori(riga.testo, ';', fini) < fini.size()) return Lettura::NonCompatibile;
        size_t inizio = 0;
        for (size_t colonna = 0; colonna < colonneRiparazione.size(); ++colonna) {
            testi[colonneRiparazione[colonna]] = riga.testo.substr(inizio, fini[colonna] - inizio);
            inizio = fini[colonna] + 1;
        }
        const std::string_view resto = riga.testo.substr(inizio);
        const size_t separatore = resto.size() < 2 ? std::string_view::npos : resto.find(';');
        stato = resto.substr(0, separatore);
        altri = separatore != std::string_view::npos;
    } else {
        const std::vector<std::string_view>& campi = divisore.campi();
        if (campi.size() <= colonneRiparazione.size()) return Lettura::NonCompatibile;
        for (size_t colonna = 0; colonna < colonneRiparazione.size(); ++colonna)
            testi[colonneRiparazione[colonna]] = campi[colonna];
        stato = campi[colonneRiparazione.size()];
        altri = campi.size() > colonneRiparazione.size() + 1;
    }
    pronta = stato != "0";
    if (altri || (stato != "0" && stato != "1")) return Lettura::Diversa;
    if (!riga.virgolette) return riga.testo.starts_with(bomUtf8) ? Lettura::Diversa : Lettura::Esatta;
    // Quotes: exact only where the writer puts them, which is where a
    // value needs them, since a well-formed quoted field has one spelling.
    const std::vector<std::string_view>& campi = divisore.campi();
    for (size_t colonna = 0; colonna < campi.size(); ++colonna)
        if (divisore.traVirgolette(colonna) != daVirgolettare(campi[colonna], ';', colonna == 0))
            return Lettura::Diversa;
    return Lettura::Esatta;
}

formato::Lettura formato::leggiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto& macchina) {
    Auto::Testi testi;
    bool pronta = false;
    const Lettura lettura = leggiRiga(divisore, riga, testi, pronta);
    if (lettura == Lettura::NonCompatibile) return lettura;
    // Assigned in place: with a million rows every extra copy of a text shows.
    macchina.assegnaTesti(testi);
    macchina.setStato(pronta);
    return lettura;
}

formato::Lettura formato::leggiRiga(std::string_view riga, Auto& macchina) {
    DivisoreRighe divisore;
    Lettura lettura = Lettura::NonCompatibile;
    bool prima = true;
    auto leggi = [&](const DivisoreRighe::Riga& letta) {
        if (prima) lettura = leggiRiga(divisore, letta, macchina);
        prima = false;
    };
    divisore.pezzo(riga, leggi);
    divisore.fine(leggi);
    return lettura;
}

// The delivered row has the texts of its columns, a separator after each,
// and ends with the exit date.
std::string formato::rigaRiparate(const Auto& macchina, std::string_view dataUscita, const Forma& forma) {
    const auto testi = macchina.testi();
    std::array<std::string, colonneRiparate.size() + 1> valori;
    for (size_t colonna = 0; colonna < colonneRiparate.size(); ++colonna)
        valori[colonna] = inCodifica(testi[colonneRiparate[colonna]], forma.codifica);
    valori.back() = inCodifica(dataUscita, forma.codifica);
    size_t lunghezza = valori.size() - 1 + forma.aCapo.size();
    for (const std::string& valore : valori) lunghezza += lunghezzaValore(valore, forma.separatore, forma.virgolette);
    std::string riga(lunghezza, '\0');
    char* punto = riga.data();
    for (size_t colonna = 0; colonna < valori.size(); ++colonna) {
        if (colonna > 0) *punto++ = forma.separatore;
        punto = scriviValore(punto, valori[colonna], forma.separatore, forma.virgolette);
    }
    copiaTesto(punto, forma.aCapo);
    return riga;
}

std::string formato::rigaRiparate(const Auto& macchina, std::string_view dataUscita, std::string_view aCapo) {
    Forma forma;
    forma.aCapo = aCapo;
    return rigaRiparate(macchina, dataUscita, forma);
}

void FormaRiparate::pezzo(std::string_view testo) {
    if (testo.empty()) return;
    utf8.pezzo(testo);
    if (!intestazioneFinita) {
        // A header longer than this is no header of the program's.
        constexpr size_t massima = 4096;
        const size_t fine = testo.find_first_of("\r\n");
        intestazione.append(testo.substr(0, std::min(fine, massima - std::min(massima, intestazione.size()))));
        intestazioneFinita = fine != std::string_view::npos || intestazione.size() >= massima;
    }
    const size_t aCapo = testo.find_last_of("\r\n");
    if (aCapo != std::string_view::npos) {
        if (testo[aCapo] == '\r') ultimoACapo = "\r";
        else ultimoACapo = (aCapo > 0 ? testo[aCapo - 1] : ultimoByte) == '\r' ? "\r\n" : "\n";
    }
    ultimoByte = testo.back();
}

formato::Forma FormaRiparate::forma(std::string_view aCapo) const {
    formato::Forma forma;
    std::string_view testa = intestazione;
    if (testa.starts_with(bomUtf8)) {
        forma.codifica = formato::Codifica::Utf8ConBom;
        testa.remove_prefix(bomUtf8.size());
    } else if (utf8.utf8ConMultibyte()) {
        forma.codifica = formato::Codifica::Utf8;
    }
    forma.aCapo = ultimoACapo.empty() ? aCapo : ultimoACapo;
    if (testa.empty()) return forma;
    const std::vector<std::string> didascalie =
        DivisoreRighe::dividi(formato::intestazioneRiparate.substr(0, formato::intestazioneRiparate.size() - 1));
    char perNumero = '\0';  // the first that gives as many fields, should none give the captions
    for (char separatore : {';', ',', '\t'}) {
        const std::vector<std::string> campi = DivisoreRighe::dividi(testa, separatore);
        if (campi == didascalie) {
            perNumero = separatore;
            break;
        }
        if (campi.size() == didascalie.size() && perNumero == '\0') perNumero = separatore;
    }
    if (perNumero != '\0') forma.separatore = perNumero;
    forma.virgolette = testa.front() == '"';
    return forma;
}

formato::Forma formato::formaRiparate(std::string_view contenuto, std::string_view aCapo) {
    FormaRiparate forma;
    forma.pezzo(contenuto);
    return forma.forma(aCapo);
}

void ImmagineFile::inizia(size_t quantiByte, size_t righe, std::string_view inizio, std::string_view fine) {
    contenuto.clear();
    contenuto.reserve(std::max(quantiByte, inizio.size()));
    consigliaMemoriaGrande(contenuto.data(), contenuto.capacity());
    contenuto.assign(inizio);
    testa = inizio.size();
    aCapo = fine;
    fini.clear();
    fini.reserve(righe);
    consigliaMemoriaGrande(fini.data(), fini.capacity() * sizeof(size_t));
}

void ImmagineFile::dimentica() {
    std::string().swap(contenuto);
    std::vector<size_t>().swap(fini);
    testa = 0;
    aCapo = "\n";
}

void ImmagineFile::spazioPerUnaRiga() {
    if (fini.size() == fini.capacity()) fini.reserve(fini.capacity() * 2 + 16);
}

void ImmagineFile::accodaLetta(std::string_view riga) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.append(riga);
    try {
        if (aCapo.size() == 1) contenuto += aCapo[0];
        else contenuto.append(aCapo);
    } catch (...) {
        contenuto.resize(prima);
        throw;
    }
    fini.push_back(contenuto.size());
}

void ImmagineFile::accoda(const Auto& macchina) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.resize(prima + formato::lunghezzaRiga(macchina, aCapo.size()));
    formato::scriviRiga(contenuto.data() + prima, macchina, aCapo);
    fini.push_back(contenuto.size());
}

// Only a row of the same length can be the same: the lengths come from
// where the rows end, and the bytes are compared for those alone, so that
// a hand-back at 100,000 cars does not make a view of every row.
ImmagineFile::Uguali ImmagineFile::uguali(std::string_view cercata, size_t prima) const {
    Uguali trovate;
    const char* const testo = contenuto.data();
    size_t da = testa;
    for (size_t indice = 0; indice < fini.size(); ++indice) {
        const size_t a = fini[indice];
        if (a - da == cercata.size() && std::memcmp(testo + da, cercata.data(), cercata.size()) == 0) {
            ++trovate.quante;
            trovate.prima += indice < prima;
        }
        da = a;
    }
    return trovate;
}

void ImmagineFile::togliUltima() noexcept {
    fini.pop_back();
    contenuto.resize(inizio(fini.size()));
}

std::string ImmagineFile::togli(size_t indice) {
    size_t da = inizio(indice);
    size_t lunghezza = fini[indice] - da;
    std::string riga = contenuto.substr(da, lunghezza);
    contenuto.erase(da, lunghezza);
    fini.erase(fini.begin() + static_cast<std::ptrdiff_t>(indice));
    for (size_t i = indice; i < fini.size(); ++i) fini[i] -= lunghezza;
    return riga;
}

void ImmagineFile::rimetti(size_t indice, const std::string& riga) noexcept {
    size_t da = inizio(indice);
    contenuto.insert(da, riga);
    for (size_t i = indice; i < fini.size(); ++i) fini[i] += riga.size();
    fini.insert(fini.begin() + static_cast<std::ptrdiff_t>(indice), da + riga.size());
}

// The hand-back across the two files: its record, the facts and the table
// that settle an unfinished one, and the hand-back itself.

#include "consegna.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "Auto.h"
#include "codifica.h"
#include "elenco.h"
#include "formato.h"
#include "presentazione.h"
#include "testi.h"

namespace {

constexpr std::array<std::uint32_t, 256> tabellaCrc = [] {
    std::array<std::uint32_t, 256> tabella{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t valore = i;
        for (int bit = 0; bit < 8; ++bit) valore = (valore >> 1) ^ (valore & 1 ? 0xEDB88320u : 0u);
        tabella[i] = valore;
    }
    return tabella;
}();

// ------------------------------------------------------- the record's text

constexpr std::string_view intestazioneRegistrazione = "officina consegna 3";
// The records of earlier builds, which knew neither the in-repair file's
// content nor the car's values: a decision cannot rest on them, so they
// are set aside, with what they hold said.
constexpr std::string_view intestazioneSeconda = "officina consegna 2\n";
constexpr std::string_view intestazionePrima = "officina consegna\n";

// A byte of a text goes into the record as it is when it is printable
// ASCII, and as "%" and two hexadecimal digits otherwise, the "%" itself
// among them: no tool that edits text changes such a line. A value begins
// with "=", so that an empty one is a word all the same.
bool diretto(unsigned char byte) { return byte > 0x20 && byte < 0x7F && byte != '%'; }

void scriviValore(std::string& testo, std::string_view valore) {
    constexpr char cifre[] = "0123456789ABCDEF";
    testo += '=';
    for (char c : valore) {
        const auto byte = static_cast<unsigned char>(c);
        if (diretto(byte)) {
            testo += c;
            continue;
        }
        testo += '%';
        testo += cifre[byte >> 4];
        testo += cifre[byte & 0xF];
    }
}

int cifra(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool leggiValore(std::string_view parola, std::string& valore) {
    if (parola.empty() || parola[0] != '=') return false;
    valore.clear();
    for (size_t i = 1; i < parola.size(); ++i) {
        const auto byte = static_cast<unsigned char>(parola[i]);
        if (diretto(byte)) {
            valore += parola[i];
            continue;
        }
        if (byte != '%' || i + 2 >= parola.size() || cifra(parola[i + 1]) < 0 || cifra(parola[i + 2]) < 0)
            return false;
        valore += static_cast<char>(cifra(parola[i + 1]) * 16 + cifra(parola[i + 2]));
        i += 2;
    }
    return true;
}

// A decimal number without sign or leading zero, that fits.
bool leggiNumero(std::string_view parola, std::uint64_t& numero) {
    if (parola.empty() || (parola.size() > 1 && parola[0] == '0')) return false;
    const char* fine = parola.data() + parola.size();
    auto [dopo, errore] = std::from_chars(parola.data(), fine, numero);
    return errore == std::errc() && dopo == fine;
}

template <typename Numero>
std::string esadecimale(Numero valore) {
    constexpr char cifre[] = "0123456789abcdef";
    std::string testo(sizeof(Numero) * 2, '0');
    for (size_t i = testo.size(); i-- > 0; valore >>= 4) testo[i] = cifre[valore & 0xF];
    return testo;
}

bool leggiEsadecimale(std::string_view parola, std::uint64_t& valore) {
    if (parola.size() != 16) return false;
    valore = 0;
    for (char c : parola) {
        const int v = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= '0' && c <= '9' ? c - '0' : -1;
        if (v < 0) return false;
        valore = valore << 4 | static_cast<std::uint64_t>(v);
    }
    return true;
}

// The record's lines as a text tool may have left them: a BOM and a final
// Ctrl-Z set aside, each line without the CR and the blanks at its end,
// the empty lines at the end dropped.
std::vector<std::string_view> righeDi(std::string_view testo) {
    if (testo.starts_with("\xEF\xBB\xBF")) testo.remove_prefix(3);
    if (testo.ends_with('\x1a')) testo.remove_suffix(1);
    std::vector<std::string_view> righe;
    while (!testo.empty()) {
        const size_t fine = std::min(testo.find('\n'), testo.size());
        std::string_view riga = testo.substr(0, fine);
        while (!riga.empty() && (riga.back() == '\r' || riga.back() == ' ' || riga.back() == '\t'))
            riga.remove_suffix(1);
        righe.push_back(riga);
        testo.remove_prefix(std::min(fine + 1, testo.size()));
    }
    while (!righe.empty() && righe.back().empty()) righe.pop_back();
    return righe;
}

// The words of a line, one space between two; the first is its name.
std::vector<std::string_view> paroleDi(std::string_view riga) {
    std::vector<std::string_view> parole;
    for (;;) {
        const size_t spazio = riga.find(' ');
        parole.push_back(riga.substr(0, spazio));
        if (spazio == std::string_view::npos) return parole;
        riga.remove_prefix(spazio + 1);
    }
}

// The lines a record has, in order; the last, its checksum, follows them.
constexpr std::array<std::string_view, 7> nomiDelleRighe = {"", "auto", "uscita", "riparate", "aggiunti", "officina", "prima"};

// ------------------------------------------------------------- the files

// The car's values in a delivered row's columns but the two dates.
constexpr size_t colonneSenzaDate = formato::colonneRiparate.size() - 1;

// The bytes from the recorded end on are the first ones of the recorded
// bytes, a byte that reads as zero counting as any (a power cut lost its
// sector), and they are the program's own torn write: they stop inside the
// recorded values, or hold such a zero, or they are what is left of an
// append the program saw fail (`nostro`).
bool pezzoStrappato(const Registrazione& registrazione, std::string_view contenuto, bool nostro) {
    const std::string_view aggiunti = registrazione.aggiunti;
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    if (contenuto.size() <= inizio || contenuto.size() - inizio > aggiunti.size()) return false;
    const std::string_view pezzo = contenuto.substr(static_cast<size_t>(inizio));
    bool zero = false;
    for (size_t i = 0; i < pezzo.size(); ++i) {
        if (pezzo[i] == aggiunti[i]) continue;
        if (pezzo[i] != '\0') return false;
        zero = true;
    }
    size_t valori = aggiunti.size();
    while (valori > registrazione.inizioRiga && (aggiunti[valori - 1] == '\n' || aggiunti[valori - 1] == '\r'))
        --valori;
    return zero || pezzo.size() < valori || nostro;
}

// How many cars of the list have the car's values, and how many of those
// come before the one at `prima`.
struct Uguali {
    std::uint64_t quante = 0;
    std::uint64_t prima = 0;
};
Uguali ugualiNellaLista(const VetA& elenco, const ValoriAuto& valori, size_t prima = VetA::nessuna) {
    Uguali uguali;
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        if (!stessaAuto(elenco[indice], valori)) continue;
        ++uguali.quante;
        uguali.prima += indice < prima;
    }
    return uguali;
}

// The text a value is compared by: in UTF-8, its line breaks LF.
std::string comeConfrontato(std::string_view valore) {
    std::string testo = codifica::inUtf8(valore);
    std::string confrontato;
    confrontato.reserve(testo.size());
    for (size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] != '\r') {
            confrontato += testo[i];
            continue;
        }
        confrontato += '\n';
        if (i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
    }
    return confrontato;
}

// Whether a text reads the same in every encoding and with any line
// breaks: no byte past ASCII, no line break.
bool semplice(std::string_view valore) {
    return std::none_of(valore.begin(), valore.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n'; });
}

}  // namespace

std::uint32_t crc32(std::string_view dati, std::uint32_t crc) {
    crc = ~crc;
    for (char c : dati) crc = tabellaCrc[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool stessoValoreAltrimenti(std::string_view uno, std::string_view altro) {
    if (semplice(uno) && semplice(altro)) return false;
    return comeConfrontato(uno) == comeConfrontato(altro);
}

// The plate first: it tells most cars apart at once.
bool stessaAuto(const Auto& macchina, const ValoriAuto& valori) {
    if (!stessoValore(macchina.testo(campi::Campo::Targa), valori[campi::indice(campi::Campo::Targa)])) return false;
    for (campi::Campo campo : campi::tutti)
        if (campo != campi::Campo::Targa && !stessoValore(macchina.testo(campo), valori[campi::indice(campo)]))
            return false;
    return true;
}

Conteggio contaConsegne(LetturaFile& lettura, std::string_view contenuto, const ValoriAuto* valori) {
    Conteggio conteggio;
    auto una = [&](DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
        if (valori == nullptr) return;
        // Each value under its caption, wherever the header puts it. Most
        // rows are another car's: where the first caption heads the first
        // column, told by that value before the row is split.
        const formato::Forma forma = lettura.forma({});
        if (!riga.virgolette && forma.posti[0] == 0 &&
            !stessoValore(riga.testo.substr(0, riga.testo.find(forma.separatore)),
                          (*valori)[formato::colonneRiparate[0]]))
            return;
        const std::vector<std::string_view>& campi = divisore.campi();
        if (campi.size() < formato::colonneRiparate.size() + 1) return;
        for (size_t colonna = 0; colonna < colonneSenzaDate; ++colonna)
            if (!stessoValore(forma.valore(campi, colonna), (*valori)[formato::colonneRiparate[colonna]])) return;
        ++conteggio.simili;
    };
    lettura.pezzo(contenuto, una);
    lettura.fine(una);
    conteggio.righe = lettura.righe();
    return conteggio;
}

// "officina consegna 3", then a line each: the car's values, the exit
// date, the delivered file's length, rows and rows like the car's, the
// appended bytes with where the row begins in them, the in-repair file's
// rows, rows like the car's, those before it and its place, the in-repair
// file's content before; then the CRC-32 of those lines, each ended by LF.
std::string Registrazione::testo() const {
    std::string testo(intestazioneRegistrazione);
    testo += "\nauto";
    for (const std::string& valore : valori) {
        testo += ' ';
        scriviValore(testo, valore);
    }
    testo += "\nuscita ";
    scriviValore(testo, dataUscita);
    testo += "\nriparate " + std::to_string(lunghezzaPrima) + ' ' + std::to_string(righePrima) + ' ' +
             std::to_string(similiPrima);
    testo += "\naggiunti " + std::to_string(inizioRiga) + ' ';
    scriviValore(testo, aggiunti);
    testo += "\nofficina " + std::to_string(righeOfficina) + ' ' + std::to_string(uguali) + ' ' +
             std::to_string(primaDellAuto) + ' ' + std::to_string(posto);
    testo += "\nprima " + std::to_string(officinaPrima.lunghezza) + ' ' + esadecimale(officinaPrima.hash) + '\n';
    testo += "crc " + esadecimale(crc32(testo)) + '\n';
    return testo;
}

std::optional<Registrazione> Registrazione::leggi(std::string_view testo) {
    const std::vector<std::string_view> righe = righeDi(testo);
    if (righe.size() != nomiDelleRighe.size() + 1 || righe[0] != intestazioneRegistrazione) return std::nullopt;
    std::string corpo;
    for (size_t riga = 0; riga < nomiDelleRighe.size(); ++riga) corpo.append(righe[riga]).append("\n");
    if (righe.back() != "crc " + esadecimale(crc32(corpo))) return std::nullopt;
    std::array<std::vector<std::string_view>, nomiDelleRighe.size()> parole;
    for (size_t riga = 1; riga < nomiDelleRighe.size(); ++riga) {
        parole[riga] = paroleDi(righe[riga]);
        if (parole[riga][0] != nomiDelleRighe[riga]) return std::nullopt;
    }
    auto numeri = [&](size_t riga, std::initializer_list<std::uint64_t*> dove) {
        if (parole[riga].size() < dove.size() + 1) return false;
        size_t parola = 1;
        for (std::uint64_t* numero : dove)
            if (!leggiNumero(parole[riga][parola++], *numero)) return false;
        return true;
    };
    Registrazione letta;
    if (parole[1].size() != letta.valori.size() + 1) return std::nullopt;
    for (size_t campo = 0; campo < letta.valori.size(); ++campo)
        if (!leggiValore(parole[1][campo + 1], letta.valori[campo])) return std::nullopt;
    if (parole[2].size() != 2 || !leggiValore(parole[2][1], letta.dataUscita)) return std::nullopt;
    if (parole[3].size() != 4 || !numeri(3, {&letta.lunghezzaPrima, &letta.righePrima, &letta.similiPrima}))
        return std::nullopt;
    if (parole[4].size() != 3 || !numeri(4, {&letta.inizioRiga}) || !leggiValore(parole[4][2], letta.aggiunti))
        return std::nullopt;
    if (parole[5].size() != 5 ||
        !numeri(5, {&letta.righeOfficina, &letta.uguali, &letta.primaDellAuto, &letta.posto}))
        return std::nullopt;
    if (parole[6].size() != 3 || !numeri(6, {&letta.officinaPrima.lunghezza}) ||
        !leggiEsadecimale(parole[6][2], letta.officinaPrima.hash))
        return std::nullopt;
    // Every number within what the record itself holds and within what the
    // others allow: a row that begins inside the bytes and is not empty, an
    // end that the bytes do not carry past the largest length, no more cars
    // like this one than rows, the car among them.
    const bool dentro =
        !letta.aggiunti.empty() && letta.inizioRiga < letta.aggiunti.size() &&
        letta.lunghezzaPrima <= UINT64_MAX - letta.aggiunti.size() && letta.similiPrima <= letta.righePrima &&
        letta.uguali <= letta.righeOfficina &&
        (letta.uguali > 0 ? letta.primaDellAuto < letta.uguali && letta.posto < letta.righeOfficina
                          : letta.primaDellAuto == 0 && letta.posto == 0);
    if (!dentro) return std::nullopt;
    return letta;
}

// Each length taken only where the text still holds that many bytes.
Indizi indiziDi(std::string_view testo) {
    Indizi indizi;
    const std::vector<std::string_view> righe = righeDi(testo);
    if (!righe.empty() && righe[0] == intestazioneRegistrazione) {
        for (std::string_view riga : righe) {
            const std::vector<std::string_view> parole = paroleDi(riga);
            if (parole[0] == "auto" && parole.size() == campi::numero + 1)
                indizi.letti = leggiValore(parole[1 + campi::indice(campi::Campo::Targa)], indizi.targa);
            if (parole[0] == "uscita" && parole.size() == 2 && !leggiValore(parole[1], indizi.dataUscita))
                indizi.dataUscita = "?";
        }
        return indizi;
    }
    // An earlier build's: its numbers a line each, then its texts one after
    // another, the plate first; the second also knew the exit date.
    const bool seconda = testo.starts_with(intestazioneSeconda);
    if (!seconda && !testo.starts_with(intestazionePrima)) return indizi;
    testo.remove_prefix(seconda ? intestazioneSeconda.size() : intestazionePrima.size());
    std::array<std::uint64_t, 9> numeri{};
    const size_t quanti = seconda ? 9 : 4;
    for (size_t i = 0; i < quanti; ++i) {
        const size_t fine = testo.find('\n');
        if (fine == std::string_view::npos || !leggiNumero(testo.substr(0, fine), numeri[i])) return indizi;
        testo.remove_prefix(fine + 1);
    }
    const std::uint64_t targa = numeri[seconda ? 5 : 2];
    const std::uint64_t data = seconda ? numeri[6] : 0;
    if (targa > testo.size() || data > testo.size() - targa) return indizi;
    indizi.targa = testo.substr(0, static_cast<size_t>(targa));
    indizi.dataUscita = seconda ? std::string(testo.substr(static_cast<size_t>(targa), static_cast<size_t>(data))) : "?";
    indizi.letti = true;
    return indizi;
}

Esito copiaConData(SistemaFile& file, const std::string& base, std::string_view estensione, std::string_view contenuto,
                   std::string& nome) {
    const std::time_t adesso = std::time(nullptr);
    const std::tm* ora = std::localtime(&adesso);
    char data[32] = "";
    if (ora == nullptr || std::strftime(data, sizeof data, "%Y%m%d-%H%M%S", ora) == 0) data[0] = '\0';
    Esito copiata = Esito::Ok;
    for (int numero = 1; numero <= 1000; ++numero) {
        nome = base + data;
        if (numero > 1) nome += '-' + std::to_string(numero);
        nome += estensione;
        copiata = file.creaFile(nome, contenuto);
        if (copiata.tipo() != Esito::Esiste) break;
    }
    return copiata;
}

Esito copiaDellOfficina(SistemaFile& file, const std::string& cartella, const std::string& fileRiparazione,
                        std::string& nome, std::string_view& azione) {
    nome.clear();
    std::string contenuto;
    Esito letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) { contenuto.append(pezzo); });
    if (!letto.ok()) {
        azione = testi::leggereIlFile;
        return letto;
    }
    std::string copia;
    Esito copiata = copiaConData(file, cartella + file.separatore() + std::string(formato::prefissoCopia), ".csv",
                                 contenuto, copia);
    if (!copiata.ok()) {
        azione = testi::creare;
        return copiata;
    }
    nome = std::move(copia);
    return copiata;
}

// ------------------------------------------------------------ the facts

namespace consegne {

Riga rigaDi(const Registrazione& registrazione, Genere genere, std::optional<std::string_view> riparate) {
    const std::string_view contenuto = riparate.value_or(std::string_view());
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    const std::string_view aggiunti = registrazione.aggiunti;
    const bool annullata = genere == Genere::Annullata;
    // Only the program writes the recorded bytes where the file ended.
    if (!annullata && contenuto.size() >= inizio && contenuto.size() - inizio >= aggiunti.size() &&
        contenuto.substr(static_cast<size_t>(inizio), aggiunti.size()) == aggiunti)
        return Riga::Accodata;
    if (riparate && pezzoStrappato(registrazione, contenuto, annullata)) return Riga::Strappata;
    LetturaFile lettura(formato::File::Riparate);
    const Conteggio ora = contaConsegne(lettura, contenuto, &registrazione.valori);
    if (ora.righe == registrazione.righePrima && ora.simili == registrazione.similiPrima) return Riga::NonAccodata;
    if (!annullata && ora.righe > 0 && ora.righe - 1 == registrazione.righePrima && ora.simili > 0 &&
        ora.simili - 1 == registrazione.similiPrima)
        return Riga::Accodata;
    return Riga::NonSiSa;
}

InOfficina inOfficinaDi(const Registrazione& registrazione, const Contenuto& ora, const VetA* elenco) {
    if (ora == registrazione.officinaPrima)
        return registrazione.uguali == 0 ? InOfficina::Assente : elenco ? InOfficina::ComePrima : InOfficina::NonSiSa;
    if (elenco == nullptr) return InOfficina::NonSiSa;
    // Saved meanwhile: the car is found by its values, and counted.
    const std::uint64_t quante = ugualiNellaLista(*elenco, registrazione.valori).quante;
    if (registrazione.uguali == 0) return quante == 0 ? InOfficina::Assente : InOfficina::NonSiSa;
    if (quante == registrazione.uguali) return InOfficina::Presente;
    // One fewer like the car, and one row fewer in all: its row went. A
    // value of it corrected, or a car added as well, cannot tell.
    if (quante + 1 == registrazione.uguali && elenco->size() + 1 == registrazione.righeOfficina)
        return InOfficina::Assente;
    return InOfficina::NonSiSa;
}

// ------------------------------------------------------------ the table

namespace {

using G = Genere;
using R = Riga;
using O = InOfficina;
using C = SulleConsegnate;
using F = SullOfficina;
using A = Avviso;

// The facts a rule covers, one bit for each value.
template <typename... Valori>
constexpr unsigned quali(Valori... valori) {
    return ((1u << static_cast<unsigned>(valori)) | ...);
}
constexpr unsigned ogni = ~0u;

struct Regola {
    unsigned generi, righe, inOfficina;
    Decisione decisione;
};

// The first rule that covers the facts decides. Every car stays in at
// least one file: where the files cannot tell, the car stays, or its row
// goes in, and the operator is told which car, date and file to check.
constexpr Regola regole[] = {
    // A failed append, which the operator was told did not happen: only its
    // piece is the program's own, to cut back.
    {quali(G::Annullata), quali(R::Strappata), ogni, {C::Taglia, F::Niente, A::Nessuno}},
    {quali(G::Annullata), quali(R::NonAccodata), ogni, {C::Niente, F::Niente, A::Nessuno}},
    {quali(G::Annullata), ogni, ogni, {C::Niente, F::Niente, A::RimastaInOfficina}},
    // Kept as done, its row found still there: the car leaves the in-repair
    // file, unless it has left already.
    {quali(G::Consegnata), quali(R::Accodata), quali(O::Assente), {C::Niente, F::Niente, A::Nessuno}},
    {quali(G::Consegnata), quali(R::Accodata), quali(O::ComePrima), {C::Niente, F::TogliAlSuoPosto, A::Nessuno}},
    {quali(G::Consegnata), quali(R::Accodata), quali(O::Presente), {C::Niente, F::TogliPerValori, A::Tolta}},
    {quali(G::Consegnata), quali(R::Accodata), quali(O::NonSiSa), {C::Niente, F::Niente, A::RigaNelFile}},
    // Kept as done, but its row is gone from the delivered file, or cannot
    // be told there (deleted or changed by hand): a car that is in the
    // in-repair file stays; one that has left it gets its row again. What
    // looks like a torn piece of it is never cut: the row was whole on disk.
    {quali(G::Consegnata), ogni, quali(O::ComePrima, O::Presente), {C::Niente, F::Niente, A::RimastaInOfficina}},
    {quali(G::Consegnata), quali(R::NonAccodata), quali(O::Assente), {C::Accoda, F::Niente, A::Aggiunta}},
    {quali(G::Consegnata), ogni, ogni, {C::Accoda, F::Niente, A::RigaAggiunta}},
    // Under way, and its row appended: the car leaves the in-repair file.
    {quali(G::InCorso), quali(R::Accodata), quali(O::ComePrima), {C::Niente, F::TogliAlSuoPosto, A::Nessuno}},
    {quali(G::InCorso), quali(R::Accodata), quali(O::Presente), {C::Niente, F::TogliPerValori, A::Tolta}},
    {quali(G::InCorso), quali(R::Accodata), quali(O::Assente), {C::Niente, F::Niente, A::Nessuno}},
    {quali(G::InCorso), quali(R::Accodata), quali(O::NonSiSa), {C::Niente, F::Niente, A::RigaNelFile}},
    // Not appended: the car stays; gone from the in-repair file, or maybe
    // gone, it gets its row.
    {quali(G::InCorso), quali(R::NonAccodata), quali(O::ComePrima, O::Presente), {C::Niente, F::Niente, A::Nessuno}},
    {quali(G::InCorso), quali(R::NonAccodata), quali(O::Assente), {C::Accoda, F::Niente, A::Aggiunta}},
    {quali(G::InCorso), quali(R::NonAccodata), quali(O::NonSiSa), {C::Accoda, F::Niente, A::RigaAggiunta}},
    // A torn piece of the row: cut back, then as if not appended.
    {quali(G::InCorso), quali(R::Strappata), quali(O::ComePrima, O::Presente), {C::Taglia, F::Niente, A::Nessuno}},
    {quali(G::InCorso), quali(R::Strappata), quali(O::Assente), {C::TagliaEAccoda, F::Niente, A::Aggiunta}},
    {quali(G::InCorso), quali(R::Strappata), quali(O::NonSiSa), {C::TagliaEAccoda, F::Niente, A::RigaAggiunta}},
    // The delivered file cannot tell: a car that is there stays; one that
    // may be in no file gets its row, perhaps a second one.
    {quali(G::InCorso), quali(R::NonSiSa), quali(O::ComePrima, O::Presente), {C::Niente, F::Niente, A::RimastaInOfficina}},
    {quali(G::InCorso), quali(R::NonSiSa), quali(O::Assente, O::NonSiSa), {C::Accoda, F::Niente, A::RigaAggiunta}},
};

constexpr bool copre(const Regola& regola, const Fatti& fatti) {
    return (regola.generi >> static_cast<unsigned>(fatti.genere) & 1u) &&
           (regola.righe >> static_cast<unsigned>(fatti.riga) & 1u) &&
           (regola.inOfficina >> static_cast<unsigned>(fatti.inOfficina) & 1u);
}

// Every combination of facts is decided by some rule.
constexpr bool ogniCasoDeciso() {
    for (unsigned g = 0; g <= static_cast<unsigned>(G::Annullata); ++g)
        for (unsigned r = 0; r <= static_cast<unsigned>(R::NonSiSa); ++r)
            for (unsigned o = 0; o <= static_cast<unsigned>(O::NonSiSa); ++o) {
                const Fatti fatti{static_cast<G>(g), static_cast<R>(r), static_cast<O>(o)};
                if (std::none_of(std::begin(regole), std::end(regole),
                                 [&](const Regola& regola) { return copre(regola, fatti); }))
                    return false;
            }
    return true;
}
static_assert(ogniCasoDeciso());

}  // namespace

Decisione decidi(const Fatti& fatti) {
    for (const Regola& regola : regole)
        if (copre(regola, fatti)) return regola.decisione;
    return regole[std::size(regole) - 1].decisione;  // never: every case has its rule
}

}  // namespace consegne

// ------------------------------------------------------------- hand-backs

using namespace consegne;

void Consegne::usa(const std::string& suaCartella, const std::string& riparazione, const std::string& riparate) {
    cartella = suaCartella;
    fileRiparazione = riparazione;
    fileRiparate = riparate;
    fileInCorso = riparazione + std::string(formato::suffissoInCorso);
    fileConsegnata = riparazione + std::string(formato::suffissoConsegnata);
    fileAnnullata = riparazione + std::string(formato::suffissoAnnullata);
    nonConfermata = false;
    sospesa = false;
    inCorsoAnnullata = false;
}

namespace {

// Whether a folder's names hold the in-repair file's record of that
// suffix, as a file system that ignores letter case may show it.
bool elencata(const std::vector<std::string>& nomi, std::string_view suffisso) {
    auto minuscola = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto stessa = [&](std::string_view nome, std::string_view cercato) {
        return nome.size() == cercato.size() &&
               std::equal(nome.begin(), nome.end(), cercato.begin(),
                          [&](char a, char b) { return minuscola(a) == minuscola(b); });
    };
    const std::string_view radice = formato::nomeRiparazione;
    return std::any_of(nomi.begin(), nomi.end(), [&](const std::string& nome) {
        return nome.size() == radice.size() + suffisso.size() &&
               stessa(std::string_view(nome).substr(0, radice.size()), radice) &&
               stessa(std::string_view(nome).substr(radice.size()), suffisso);
    });
}

// The recorded place holds the car: the file as before, read as rows, is
// the list the record counted.
bool alSuoPosto(const Registrazione& registrazione, const VetA& elenco) {
    return registrazione.righeOfficina == elenco.size() && registrazione.posto < elenco.size() &&
           stessaAuto(elenco[static_cast<size_t>(registrazione.posto)], registrazione.valori);
}

}  // namespace

bool Consegne::sistema(const InRiparazione& officina, bool& riscritto, Impronta& scritto,
                       const std::vector<std::string>* nomi) {
    // Each record not listed costs no look at the disk: at opening, the
    // common case is none at all. A settling that rewrote the in-repair
    // file leaves the next one its content as written.
    InRiparazione ora = officina;
    auto una = [&](const std::string& percorso, std::string_view suffisso, Genere genere) {
        if (nomi && !elencata(*nomi, suffisso)) return true;
        bool questa = false;
        const bool sistemata = sistemaUna(percorso, genere, ora, questa, scritto);
        if (questa) {
            riscritto = true;
            ora.letta = true;
            ora.contenuto.reset();
        }
        return sistemata;
    };
    return una(fileConsegnata, formato::suffissoConsegnata, Genere::Consegnata) &&
           una(fileAnnullata, formato::suffissoAnnullata, Genere::Annullata) &&
           una(fileInCorso, formato::suffissoInCorso, inCorsoAnnullata ? Genere::Annullata : Genere::InCorso);
}

Contenuto Consegne::misurato(const VetA& elenco, const std::optional<Contenuto>& contenuto) {
    return contenuto ? *contenuto : misura(elenco.testo());
}

Consegne::InSospeso Consegne::inSospeso() {
    const auto c_e = [&](const std::string& percorso) {
        Impronta suo;
        return file.impronta(percorso, suo).ok();
    };
    InSospeso sospeso;
    sospeso.consegna = c_e(fileConsegnata) || c_e(fileInCorso);
    sospeso.pezzo = c_e(fileAnnullata);
    return sospeso;
}

Esito Consegne::leggiRiparate(std::string& contenuto, bool& c_e) {
    contenuto.clear();
    Esito letto = file.leggiFile(fileRiparate, [&](std::string_view pezzo) { contenuto.append(pezzo); });
    c_e = letto.tipo() != Esito::NonTrovato;
    return c_e ? letto : Esito(Esito::Ok);
}

std::string Consegne::mostrato(std::string_view valore) const {
    return presentazione::mostrato(valore, presentazione::vistaErrori(console));
}

bool Consegne::sistemaUna(const std::string& percorso, Genere genere, const InRiparazione& officina, bool& riscritto,
                          Impronta& scritto) {
    std::string testo;
    Esito letto = file.leggiFile(percorso, [&](std::string_view pezzo) { testo.append(pezzo); });
    if (letto.tipo() == Esito::NonTrovato) return true;
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return false;
    }
    // Empty: a crash while its name was being taken (where the file system
    // has no hard links) left it so, before any row was appended.
    if (testo.empty()) {
        Esito tolto = file.rimuoviFile(percorso, false);
        if (tolto.ok() || tolto.tipo() == Esito::NonTrovato) return true;
        console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
        return false;
    }
    const std::optional<Registrazione> registrazione = Registrazione::leggi(testo);
    if (!registrazione) return metteDaParte(percorso, genere, testo);
    const Contenuto contenuto = misurato(officina.elenco, officina.contenuto);
    std::string riparate;
    bool riparateC_e = false;
    letto = leggiRiparate(riparate, riparateC_e);
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return false;
    }
    const Fatti fatti{genere,
                      rigaDi(*registrazione, genere,
                             riparateC_e ? std::optional<std::string_view>(riparate) : std::nullopt),
                      inOfficinaDi(*registrazione, contenuto, officina.letta ? &officina.elenco : nullptr)};
    // The file as before is the list the record counted, or the record is
    // not one to follow.
    if (fatti.inOfficina == InOfficina::ComePrima && !alSuoPosto(*registrazione, officina.elenco))
        return metteDaParte(percorso, genere, testo);
    const Decisione decisione = decidi(fatti);
    // The delivered file first, a cut before a row, and both before the
    // record goes: a crash between two steps leaves the record to decide
    // again from where they stand.
    if (decisione.consegnate == SulleConsegnate::Taglia || decisione.consegnate == SulleConsegnate::TagliaEAccoda) {
        Esito tagliato = file.troncaFile(fileRiparate, registrazione->lunghezzaPrima);
        if (!tagliato.ok()) {
            console.scrivi(testi::impossibile(testi::salvareIlFile, tagliato));
            return false;
        }
    }
    // The row appended goes with a record of its own, under way.
    std::string daTogliere = percorso;
    if (decisione.consegnate == SulleConsegnate::Accoda || decisione.consegnate == SulleConsegnate::TagliaEAccoda) {
        if (!completa(percorso, *registrazione, officina, contenuto)) return false;
        daTogliere = fileInCorso;
    }
    if (decisione.officina != SullOfficina::Niente &&
        !togliDallOfficina(*registrazione, decisione.officina, officina.elenco, riscritto, scritto))
        return false;
    avvisa(decisione.avviso, *registrazione);
    Esito tolto = file.rimuoviFile(daTogliere, false);
    if (!tolto.ok() && tolto.tipo() != Esito::NonTrovato) {
        console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
        return false;
    }
    if (percorso == fileInCorso) inCorsoAnnullata = false;
    return true;
}

// A record that cannot be followed is never acted on: its exact bytes are
// kept under another name, it leaves its own, and the operator is told what
// it held. The car stays wherever the files have it.
bool Consegne::metteDaParte(const std::string& percorso, Genere genere, std::string_view testo) {
    std::string copia;
    Esito copiata = copiaConData(file, percorso + "-", ".txt", testo, copia);
    if (!copiata.ok()) {
        console.scrivi(testi::impossibile(testi::creare, copiata));
        return false;
    }
    Esito tolto = file.rimuoviFile(percorso);
    if (!tolto.ok() && tolto.tipo() != Esito::NonTrovato) {
        console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
        return false;
    }
    const Indizi indizi = indiziDi(testo);
    const int riga = genere == Genere::Consegnata ? 1 : genere == Genere::Annullata ? 0 : -1;
    console.scriviErrore(testi::consegnaMessaDaParte(copia, mostrato(indizi.targa), mostrato(indizi.dataUscita),
                                                     indizi.letti, riga, fileRiparate, fileRiparazione));
    if (percorso == fileInCorso) inCorsoAnnullata = false;
    return true;
}

Esito Consegne::preparaRiga(Registrazione& registrazione, std::string& contenuto) {
    bool c_e = false;
    Esito pronto = leggiRiparate(contenuto, c_e);
    if (pronto.ok() && !c_e) {
        // Removed meanwhile: made again with its header, as at opening.
        pronto = file.creaFile(fileRiparate, formato::intestazioneCon(file.aCapo()));
        if (pronto.ok() || pronto.tipo() == Esito::Esiste) pronto = leggiRiparate(contenuto, c_e);
    }
    if (!pronto.ok()) return pronto;
    // The car's row goes in the file's form (its encoding, separator,
    // quoting and line break, as a spreadsheet may have saved it), after a
    // line break when the file does not end in one (as an editor may save
    // it), so that no byte already there changes; a file with no row (made
    // empty, or left with a BOM or blank lines alone) starts again with its
    // header, in the form its bytes give.
    LetturaFile lettura(formato::File::Riparate);
    const Conteggio prima = contaConsegne(lettura, contenuto, &registrazione.valori);
    const formato::Forma comeIlFile = lettura.forma(file.aCapo());
    registrazione.lunghezzaPrima = contenuto.size();
    registrazione.righePrima = prima.righe;
    registrazione.similiPrima = prima.simili;
    const std::string davanti = formato::davantiAllaRiga(contenuto, lettura, comeIlFile);
    Auto::Testi testi;
    for (size_t campo = 0; campo < testi.size(); ++campo) testi[campo] = registrazione.valori[campo];
    registrazione.aggiunti = davanti + formato::rigaRiparate(Auto(testi, true), registrazione.dataUscita, comeIlFile);
    registrazione.inizioRiga = davanti.size();
    return Esito::Ok;
}

bool Consegne::accoda(const Registrazione& registrazione) {
    Esito accodato = file.accodaFile(fileRiparate, registrazione.aggiunti);
    if (accodato.ok()) return true;
    if (accodato.tipo() == Esito::Incerto) {
        // Synced or not, only the next opening can tell, by the record.
        nonConfermata = true;
        diNonConfermata(testi::scrivereIlFile, accodato);
        return false;
    }
    console.scrivi(testi::impossibile(testi::scrivereIlFile, accodato));
    return false;
}

// A car that may be in no file gets its row: a record of its own first,
// under way, in place of the one settled, which says the car is out of
// the in-repair file and what the delivered file holds now, so that an
// interruption on the way is settled as any hand-back. Whatever fails
// leaves a record, and the row is tried again at the next settling.
bool Consegne::completa(const std::string& percorso, const Registrazione& registrazione, const InRiparazione& officina,
                        const Contenuto& ora) {
    Registrazione nuova;
    nuova.valori = registrazione.valori;
    nuova.dataUscita = registrazione.dataUscita;
    std::string contenuto;
    Esito pronto = preparaRiga(nuova, contenuto);
    if (!pronto.ok()) {
        console.scrivi(testi::impossibile(testi::scrivereIlFile, pronto));
        return false;
    }
    nuova.officinaPrima = ora;
    nuova.righeOfficina = officina.letta ? officina.elenco.size() : 0;
    Esito scritta = file.sostituisciFile(fileInCorso, nuova.testo());
    if (!scritta.ok() && scritta.tipo() != Esito::NonDurevole) {
        console.scrivi(testi::impossibile(testi::salvareIlFile, scritta));
        return false;
    }
    // The record settled goes once the new one is on disk.
    if (percorso != fileInCorso) {
        Esito tolto = file.rimuoviFile(percorso);
        if (!tolto.ok() && tolto.tipo() != Esito::NonTrovato) {
            console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
            return false;
        }
    }
    return accoda(nuova);
}

// The car of a hand-back that happened leaves the list and the in-repair
// file: at its recorded place in the file as it was, or, in a file saved
// meanwhile, the one of its values the record counted, after an exact copy
// of that file. Should the rewrite fail, the car stays out of the list all
// the same, since it is delivered, and the list is read again before the
// next settling.
bool Consegne::togliDallOfficina(const Registrazione& registrazione, SullOfficina come, VetA& elenco, bool& riscritto,
                                 Impronta& scritto) {
    size_t indice = static_cast<size_t>(registrazione.posto);
    if (come == SullOfficina::TogliPerValori) {
        std::string copia;
        std::string_view azione;
        Esito copiata = copiaDellOfficina(file, cartella, fileRiparazione, copia, azione);
        if (!copiata.ok()) {
            console.scrivi(testi::impossibile(azione, copiata));
            return false;
        }
        console.scriviErrore(testi::avvisoFile(
            testi::consegnaTolta(mostrato(registrazione.targa()), mostrato(registrazione.dataUscita), fileRiparazione),
            copia));
        indice = elenco.size();
        std::uint64_t trovate = 0;
        for (size_t i = 0; i < elenco.size() && indice == elenco.size(); ++i)
            if (stessaAuto(elenco[i], registrazione.valori) && trovate++ == registrazione.primaDellAuto) indice = i;
    }
    if (indice >= elenco.size()) return true;
    VetA::Tolta tolta = elenco.togli(indice);
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo(), scritto);
    if (salvato.ok() || salvato.tipo() == Esito::NonDurevole) {
        riscritto = true;
        sospesa = false;
        return true;
    }
    sospesa = true;
    console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
    return false;
}

void Consegne::avvisa(Avviso avviso, const Registrazione& registrazione) {
    const std::string targa = mostrato(registrazione.targa());
    const std::string data = mostrato(registrazione.dataUscita);
    switch (avviso) {
        case Avviso::Nessuno:
        case Avviso::Tolta: return;  // said with the copy of the file
        case Avviso::Aggiunta:
            console.scriviErrore(testi::consegnaAggiunta(targa, data, fileRiparate, fileRiparazione));
            return;
        case Avviso::RimastaInOfficina:
            console.scriviErrore(testi::consegnaDaControllare(targa, data, fileRiparate));
            return;
        case Avviso::RigaNelFile:
            console.scriviErrore(testi::consegnaRigaNelFile(targa, data, fileRiparate, fileRiparazione));
            return;
        case Avviso::RigaAggiunta:
            console.scriviErrore(testi::consegnaRigaAggiunta(targa, data, fileRiparate, fileRiparazione));
            return;
    }
}

// Files have changed by then: memory that runs out while the cause is put
// into words must not turn into "memoria insufficiente!!", which is said
// only of changes not made; the fixed words need none.
void Consegne::diNonConfermata(std::string_view azione, const Esito& esito) {
    try {
        console.scrivi(testi::impossibile(azione, esito) + std::string(testi::nonConfermataDopo));
    } catch (const std::bad_alloc&) {
        console.scrivi(testi::nonConfermataAvviso);
    }
}

// The record is synced before the row is appended, and the row is synced
// before the in-repair file is rewritten: at every moment the record and
// the two files say what happened. Once the row is on disk the hand-back
// has happened; should the in-repair file refuse its rewrite (a spreadsheet
// holds it), the record is kept as "consegnata" and completes it before any
// later change, or at the next opening. Everything that needs memory is
// done before the first file changes.
Consegne::Risultato Consegne::consegna(VetA& elenco, size_t indice, const std::string& dataUscita,
                                       const Contenuto& prima, Impronta& scritto) {
    Registrazione registrazione;
    for (campi::Campo campo : campi::tutti) registrazione.valori[campi::indice(campo)] = elenco[indice].testo(campo);
    registrazione.dataUscita = dataUscita;
    {
        std::string contenuto;
        Esito pronto = preparaRiga(registrazione, contenuto);
        if (!pronto.ok()) {
            console.scrivi(testi::impossibile(testi::scrivereIlFile, pronto));
            return Risultato::NonFatta;
        }
    }
    // The in-repair file as it is. As it will be without the car's row it
    // needs no measure: deleting that row by hand gives the same bytes, and
    // the car counted by its values tells as much.
    registrazione.officinaPrima = prima;
    registrazione.righeOfficina = elenco.size();
    const Uguali uguali = ugualiNellaLista(elenco, registrazione.valori, indice);
    registrazione.uguali = uguali.quante;
    registrazione.primaDellAuto = uguali.prima;
    registrazione.posto = indice;
    const std::string testo = registrazione.testo();
    VetA::Tolta tolta = elenco.togli(indice);

    Esito creata = file.creaFile(fileInCorso, testo);
    if (!creata.ok()) {
        elenco.rimetti(std::move(tolta));
        console.scrivi(testi::impossibile(testi::salvareIlFile, creata));
        return Risultato::NonFatta;
    }
    Esito accodato = file.accodaFile(fileRiparate, registrazione.aggiunti);
    if (!accodato.ok()) {
        elenco.rimetti(std::move(tolta));
        if (accodato.tipo() == Esito::Incerto) {
            // Synced or not, only the next opening can tell, by the record.
            nonConfermata = true;
            diNonConfermata(testi::scrivereIlFile, accodato);
            return Risultato::NonConfermata;
        }
        // Nothing of the row is left; or a piece is (Troncato), which the
        // record, renamed to say the append failed, lets the next settling
        // cut back.
        if (accodato.tipo() != Esito::Troncato) (void)file.rimuoviFile(fileInCorso, false);
        else if (!file.rinominaFile(fileInCorso, fileAnnullata, true).ok()) inCorsoAnnullata = true;
        console.scrivi(testi::impossibile(testi::scrivereIlFile, accodato));
        return Risultato::NonFatta;
    }
    // The row is on disk: the record says so before the in-repair file is
    // rewritten, so that a record found with the file as rewritten is always
    // one kept as done, and one under way with it is a row deleted by hand.
    // The rewrite's sync of the folder makes the new name last.
    const bool consegnata = file.rinominaFile(fileInCorso, fileConsegnata, false).ok();
    const std::string& registro = consegnata ? fileConsegnata : fileInCorso;
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo(), scritto);
    if (salvato.ok()) {
        // A record that outlives this (its removal is synced by the next
        // change) finds the in-repair file as rewritten, and nothing to do.
        (void)file.rimuoviFile(registro, false);
        return Risultato::Fatta;
    }
    // In place, but the folder's sync failed: the record stays, so that a
    // power cut that brings the old file back finds the hand-back to
    // complete.
    if (salvato.tipo() == Esito::NonDurevole) {
        console.scrivi(testi::nonDurevole(salvato));
        return Risultato::Fatta;
    }
    // The record, kept as done, completes the hand-back.
    if (consegnata || file.rinominaFile(fileInCorso, fileConsegnata, true).ok()) {
        sospesa = true;
        return Risultato::Fatta;
    }
    // Not even that: the next opening decides by the record as it stands,
    // which finds the row on disk. The car stays out of the list, as that
    // opening will leave it, and no change is made until then.
    nonConfermata = true;
    diNonConfermata(testi::salvareIlFile, salvato);
    return Risultato::NonConfermata;
}

// The hand-back across the two files: its record, the table that settles
// an unfinished one, and the hand-back itself.

#include "consegna.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "elenco.h"
#include "formato.h"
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

constexpr std::string_view intestazioneRegistrazione = "officina consegna\n";

void scriviNumero(std::string& testo, std::uint64_t numero) {
    testo += std::to_string(numero);
    testo += '\n';
}

// A decimal number without sign or leading zero, then a line break.
bool leggiNumero(std::string_view& testo, std::uint64_t& numero) {
    const char* inizio = testo.data();
    const char* ultimo = inizio + testo.size();
    if (testo.size() > 1 && testo[0] == '0' && testo[1] != '\n') return false;
    auto [dopo, errore] = std::from_chars(inizio, ultimo, numero);
    if (errore != std::errc() || dopo == inizio || dopo == ultimo || *dopo != '\n') return false;
    testo.remove_prefix(static_cast<size_t>(dopo - inizio) + 1);
    return true;
}

std::string esadecimale(std::uint32_t valore) {
    char cifre[9];
    std::snprintf(cifre, sizeof cifre, "%08x", static_cast<unsigned>(valore));
    return cifre;
}

}  // namespace

std::uint32_t crc32(std::string_view dati, std::uint32_t crc) {
    crc = ~crc;
    for (char c : dati) crc = tabellaCrc[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// "officina consegna", the length before, where the row begins, the
// lengths of the plate and of the bytes, each on a line; the plate and the
// bytes; the CRC-32 of all that, in hexadecimal, and a line break.
std::string Registrazione::testo() const {
    std::string testo(intestazioneRegistrazione);
    scriviNumero(testo, lunghezzaPrima);
    scriviNumero(testo, inizioRiga);
    scriviNumero(testo, targa.size());
    scriviNumero(testo, aggiunti.size());
    testo += targa;
    testo += aggiunti;
    testo += esadecimale(crc32(testo));
    testo += '\n';
    return testo;
}

std::optional<Registrazione> Registrazione::leggi(std::string_view testo) {
    constexpr size_t coda = 9;  // the checksum and its line break
    if (testo.size() < intestazioneRegistrazione.size() + coda || !testo.starts_with(intestazioneRegistrazione) ||
        testo.back() != '\n')
        return std::nullopt;
    std::string_view corpo = testo.substr(0, testo.size() - coda);
    if (testo.substr(corpo.size(), 8) != esadecimale(crc32(corpo))) return std::nullopt;
    corpo.remove_prefix(intestazioneRegistrazione.size());
    Registrazione registrazione;
    std::uint64_t lunghezzaTarga = 0, lunghezza = 0;
    if (!leggiNumero(corpo, registrazione.lunghezzaPrima) || !leggiNumero(corpo, registrazione.inizioRiga) ||
        !leggiNumero(corpo, lunghezzaTarga) || !leggiNumero(corpo, lunghezza) ||
        corpo.size() != lunghezzaTarga + lunghezza || registrazione.inizioRiga >= lunghezza)
        return std::nullopt;
    registrazione.targa.assign(corpo.substr(0, lunghezzaTarga));
    registrazione.aggiunti.assign(corpo.substr(lunghezzaTarga));
    return registrazione;
}

// The decision for a record whose row may or may not have reached the
// delivered file, taken from the record and the file alone. With N the
// file's length before the hand-back, B the recorded bytes (the row, after
// whatever line break or header went in front of it) and F the file's
// length now:
//
//   the delivered file                                  decision
//   ----------------------------------------------      ------------------------------------------
//   is missing                                          not happened
//   holds B at N                                        happened
//   F != N and ends with the row                        happened: someone edited an earlier row,
//                                                       which moved the row but left it last
//   N < F <= N + length of B, and the bytes from N      not happened; they are a torn piece of B,
//   on are the first ones of B (a byte that reads as    cut back to N
//   zero counts as any: a power cut lost its sector)
//   from N on, more than the line break of B, then      not happened; the piece stays, and the
//   other bytes                                         operator is told
//   anything else                                       not happened
//
// A record kept once the row is known to be on disk ("consegnata") is
// settled as happened without looking at the delivered file, so that no
// later edit of it can undo or double the hand-back. Happened: the car with
// the recorded plate goes from the list and the in-repair file, which is
// rewritten; then the record is removed. Not happened: the record is
// removed, the in-repair file is not touched. Cuts come before the removal,
// so that a crash between the two leaves the record to decide again.
Decisione decidi(const Registrazione& registrazione, SistemaFile& file, const std::string& fileRiparate,
                 Esito& letto) {
    const std::string_view aggiunti = registrazione.aggiunti;
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    std::string davanti;  // from N on, one byte more than B where there is one
    std::uint64_t lunghezza = 0;
    letto = file.leggiTratto(fileRiparate, inizio, aggiunti.size() + 1,
                             [&](std::string_view pezzo) { davanti.append(pezzo); }, lunghezza);
    if (letto.tipo() == Esito::NonTrovato) {
        letto = Esito::Ok;
        return Decisione::NonAvvenuta;
    }
    if (!letto.ok()) return Decisione::NonAvvenuta;
    if (davanti.size() >= aggiunti.size() && davanti.compare(0, aggiunti.size(), aggiunti) == 0)
        return Decisione::Avvenuta;

    const std::string_view riga = aggiunti.substr(registrazione.inizioRiga);
    if (lunghezza != inizio && lunghezza >= riga.size()) {
        std::string coda;
        std::uint64_t ancora = 0;
        letto = file.leggiTratto(fileRiparate, lunghezza - riga.size(), riga.size(),
                                 [&](std::string_view pezzo) { coda.append(pezzo); }, ancora);
        if (!letto.ok()) return Decisione::NonAvvenuta;
        if (coda == riga) return Decisione::Avvenuta;
    }

    size_t uguali = 0;
    while (uguali < davanti.size() && uguali < aggiunti.size() &&
           (davanti[uguali] == aggiunti[uguali] || davanti[uguali] == '\0'))
        ++uguali;
    if (!davanti.empty() && uguali == davanti.size() && davanti.size() <= aggiunti.size())
        return Decisione::DaTagliare;
    if (uguali > registrazione.inizioRiga) return Decisione::PezzoResta;
    return Decisione::NonAvvenuta;
}

// ------------------------------------------------------------- hand-backs

void Consegne::usa(const std::string& riparazione, const std::string& riparate) {
    fileRiparazione = riparazione;
    fileRiparate = riparate;
    inCorso = riparazione + std::string(Formato::suffissoInCorso);
    consegnata = riparazione + std::string(Formato::suffissoConsegnata);
    nonConfermata = false;
}

bool Consegne::sistema(VetA& elenco, bool apertura) {
    return sistemaUna(consegnata, true, elenco, apertura) && sistemaUna(inCorso, false, elenco, apertura);
}

bool Consegne::inSospeso() {
    for (const std::string* percorso : {&consegnata, &inCorso}) {
        std::uint64_t lunghezza = 0;
        if (file.leggiTratto(*percorso, 0, 0, [](std::string_view) {}, lunghezza).ok()) return true;
    }
    return false;
}

bool Consegne::sistemaUna(const std::string& percorso, bool fatta, VetA& elenco, bool apertura) {
    std::string testo;
    std::uint64_t lunghezza = 0;
    Esito letto = file.leggiTratto(percorso, 0, UINT64_MAX, [&](std::string_view pezzo) { testo.append(pezzo); },
                                   lunghezza);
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
    std::optional<Registrazione> registrazione = Registrazione::leggi(testo);
    if (!registrazione) {
        console.scrivi(testi::impossibile(testi::leggereIlFile,
                                          Esito(Esito::Errore, Causa::ContenutoNonValido, 0).su(percorso)));
        return false;
    }
    Decisione decisione = fatta ? Decisione::Avvenuta : decidi(*registrazione, file, fileRiparate, letto);
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return false;
    }
    switch (decisione) {
        case Decisione::Avvenuta:
            if (!togliDallOfficina(registrazione->targa, elenco, apertura)) return false;
            break;
        case Decisione::DaTagliare: {
            Esito tagliato = file.troncaFile(fileRiparate, registrazione->lunghezzaPrima);
            if (!tagliato.ok()) {
                console.scrivi(testi::impossibile(testi::salvareIlFile, tagliato));
                return false;
            }
            break;
        }
        case Decisione::PezzoResta: console.scriviErrore(testi::rigaIncompiutaResta(fileRiparate)); break;
        case Decisione::NonAvvenuta: break;
    }
    Esito tolto = file.rimuoviFile(percorso, false);
    if (!tolto.ok() && tolto.tipo() != Esito::NonTrovato) {
        console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
        return false;
    }
    return true;
}

// The car of a hand-back that happened leaves the list and the in-repair
// file. At opening the list is the file just read, so a car that is not in
// it is not in the file either; later the file may still hold a car the
// list no longer has, and it is rewritten all the same.
bool Consegne::togliDallOfficina(const std::string& targa, VetA& elenco, bool apertura) {
    size_t indice = elenco.trova(Auto("", "", "", targa, "", "", "", "", false));
    if (indice == VetA::nessuna && apertura) return true;
    std::optional<VetA::Tolta> tolta;
    if (indice != VetA::nessuna) tolta = elenco.togli(indice);
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo());
    if (salvato.ok()) return true;
    if (tolta) elenco.rimetti(std::move(*tolta));
    console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
    return false;
}

// The delivered file as the next row finds it: made again with its header
// if it went missing, its length, and the bytes to append: the car's row
// in the file's form (its encoding, separator, quoting and line break, as
// a spreadsheet may have saved it), after a line break when the file does
// not end in one (as an editor may save it), so that no byte already there
// changes.
Esito Consegne::preparaRiparate(const Auto& macchina, const std::string& dataUscita, std::string& aggiunti,
                                std::uint64_t& lunghezza, std::uint64_t& inizioRiga) {
    char ultimo = '\n';
    FormaRiparate forma;
    auto leggi = [&](std::string_view pezzo) {
        forma.pezzo(pezzo);
        ultimo = pezzo.back();
    };
    Esito letto = file.leggiTratto(fileRiparate, 0, UINT64_MAX, leggi, lunghezza);
    if (letto.tipo() == Esito::NonTrovato) {
        letto = file.creaFile(fileRiparate, Formato::intestazioneRiparate);
        if (letto.ok() || letto.tipo() == Esito::Esiste) letto = file.leggiTratto(fileRiparate, 0, UINT64_MAX, leggi, lunghezza);
    }
    if (!letto.ok()) return letto;
    const Formato::Forma comeIlFile = forma.forma(file.aCapo());
    std::string davanti;
    if (lunghezza == 0) {
        // Emptied meanwhile: it starts again with its header, as at opening.
        davanti = Formato::intestazioneRiparate.substr(0, Formato::intestazioneRiparate.size() - 1);
        davanti += file.aCapo();
    } else if (ultimo != '\n' && ultimo != '\r') {
        davanti = comeIlFile.aCapo;
    }
    aggiunti = davanti + Formato::rigaRiparate(macchina, dataUscita, comeIlFile);
    inizioRiga = davanti.size();
    return Esito::Ok;
}

// The record is synced before the row is appended, and the row is synced
// before the in-repair file is rewritten: at every moment the record and
// the two files say what happened. Once the row is on disk the hand-back
// has happened; should the in-repair file refuse its rewrite (a spreadsheet
// holds it), the record is kept as "consegnata" and completes it before any
// later change, or at the next opening. Everything that needs memory is
// done before the first file changes.
Consegne::Risultato Consegne::consegna(VetA& elenco, size_t indice, const std::string& dataUscita) {
    Registrazione registrazione;
    Esito pronto = preparaRiparate(elenco[indice], dataUscita, registrazione.aggiunti, registrazione.lunghezzaPrima,
                                   registrazione.inizioRiga);
    if (!pronto.ok()) {
        console.scrivi(testi::impossibile(testi::scrivereIlFile, pronto));
        return Risultato::NonFatta;
    }
    registrazione.targa = elenco[indice].getTarga();
    const std::string testo = registrazione.testo();
    VetA::Tolta tolta = elenco.togli(indice);

    Esito creata = file.creaCopiaEsatta(inCorso, testo);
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
            console.scrivi(testi::impossibile(testi::scrivereIlFile, accodato) + std::string(testi::nonConfermataDopo));
            return Risultato::NonConfermata;
        }
        // Nothing of the row is left; or a piece is (Troncato), which the
        // record lets the next settling cut back.
        if (accodato.tipo() != Esito::Troncato) (void)file.rimuoviFile(inCorso, false);
        console.scrivi(testi::impossibile(testi::scrivereIlFile, accodato));
        return Risultato::NonFatta;
    }
    if (file.sostituisciFile(fileRiparazione, elenco.testo()).ok()) {
        // A record that outlives this (its removal is synced by the next
        // change) finds its row and nothing left to do.
        (void)file.rimuoviFile(inCorso, false);
        return Risultato::Fatta;
    }
    // Should even this rename fail, the record found "in corso" with its
    // row on disk is settled as happened all the same.
    (void)file.rinominaFile(inCorso, consegnata, true);
    return Risultato::Fatta;
}

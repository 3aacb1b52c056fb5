// The hand-back across the two files: its record, the table that settles
// an unfinished one, and the hand-back itself.

#include "consegna.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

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

constexpr std::string_view intestazioneRegistrazione = "officina consegna 2\n";
// A record of an earlier build, which knew neither the car's row nor the
// delivered file's rows: its bytes are believed, nothing else.
constexpr std::string_view intestazioneVecchia = "officina consegna\n";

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

// Takes `quanti` bytes off the front of the text.
std::string prendi(std::string_view& testo, std::uint64_t quanti) {
    std::string preso(testo.substr(0, static_cast<size_t>(quanti)));
    testo.remove_prefix(static_cast<size_t>(quanti));
    return preso;
}

// ------------------------------------------------------------ CSV rows

// The separator of a row the program wrote into the delivered file: the
// one that splits it into the file's columns; ";" when none does.
char separatoreDellaRiga(std::string_view riga) {
    const size_t colonne = formato::colonneRiparate.size() + 1;
    for (char separatore : {';', ',', '\t'})
        if (DivisoreRighe::dividi(riga, separatore).size() == colonne) return separatore;
    return ';';
}

// Whether a row of the delivered file, other than its header, is the
// recorded one in everything but its two dates, which a spreadsheet may
// have rewritten in its own format.
bool rigaRitrovata(std::string_view contenuto, std::string_view riga) {
    const std::vector<std::string> cercata = DivisoreRighe::dividi(riga, separatoreDellaRiga(riga));
    const size_t date = 2;
    if (cercata.size() <= date) return false;
    bool trovata = false;
    LetturaFile lettura(formato::File::Riparate);
    auto confronta = [&](DivisoreRighe& divisore, const DivisoreRighe::Riga&) {
        const std::vector<std::string_view>& campi = divisore.campi();
        if (campi.size() == cercata.size())
            trovata = trovata || std::equal(cercata.begin(), cercata.end() - date, campi.begin());
    };
    lettura.pezzo(contenuto, confronta);
    lettura.fine(confronta);
    return trovata;
}

// The bytes from N on are the first ones of the record's, a byte that
// reads as zero counting as any (a power cut lost its sector), and they
// are the program's own torn write: they stop inside the recorded values,
// or hold such a zero.
bool pezzoStrappato(const Registrazione& registrazione, std::string_view contenuto, bool accodamentoFallito) {
    const std::string_view aggiunti = registrazione.aggiunti;
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    if (contenuto.size() <= inizio || contenuto.size() > inizio + aggiunti.size()) return false;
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
    return zero || pezzo.size() < valori || accodamentoFallito;
}

}  // namespace

std::uint32_t crc32(std::string_view dati, std::uint32_t crc) {
    crc = ~crc;
    for (char c : dati) crc = tabellaCrc[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint64_t contaRighe(std::string_view contenuto) {
    LetturaFile lettura(formato::File::Riparate);
    lettura.pezzo(contenuto);
    lettura.fine();
    return lettura.righe();
}

// "officina consegna 2"; the delivered file's length and rows before,
// where the row begins, how many in-repair rows are the car's and how many
// of them come before it, each on a line; the lengths of the plate, the
// exit date, the car's in-repair row and the appended bytes, each on a
// line; those four texts; the CRC-32 of all that, in hexadecimal, and a
// line break.
std::string Registrazione::testo() const {
    std::string testo(intestazioneRegistrazione);
    for (std::uint64_t numero : {lunghezzaPrima, righePrima, inizioRiga, uguali, primaDellAuto,
                                 static_cast<std::uint64_t>(targa.size()), static_cast<std::uint64_t>(dataUscita.size()),
                                 static_cast<std::uint64_t>(rigaOfficina.size()),
                                 static_cast<std::uint64_t>(aggiunti.size())})
        scriviNumero(testo, numero);
    testo += targa;
    testo += dataUscita;
    testo += rigaOfficina;
    testo += aggiunti;
    testo += esadecimale(crc32(testo));
    testo += '\n';
    return testo;
}

std::optional<Registrazione> Registrazione::leggi(std::string_view testo) {
    constexpr size_t coda = 9;  // the checksum and its line break
    if (testo.size() < coda || testo.back() != '\n') return std::nullopt;
    const bool vecchia = testo.starts_with(intestazioneVecchia);
    if (!vecchia && !testo.starts_with(intestazioneRegistrazione)) return std::nullopt;
    std::string_view corpo = testo.substr(0, testo.size() - coda);
    if (testo.substr(corpo.size(), 8) != esadecimale(crc32(corpo))) return std::nullopt;
    corpo.remove_prefix(vecchia ? intestazioneVecchia.size() : intestazioneRegistrazione.size());
    Registrazione registrazione;
    std::uint64_t lunghezzaTarga = 0, lunghezzaData = 0, lunghezzaRiga = 0, lunghezza = 0;
    if (vecchia) {
        if (!leggiNumero(corpo, registrazione.lunghezzaPrima) || !leggiNumero(corpo, registrazione.inizioRiga) ||
            !leggiNumero(corpo, lunghezzaTarga) || !leggiNumero(corpo, lunghezza))
            return std::nullopt;
        registrazione.uguali = 0;
    } else if (!leggiNumero(corpo, registrazione.lunghezzaPrima) || !leggiNumero(corpo, registrazione.righePrima) ||
               !leggiNumero(corpo, registrazione.inizioRiga) || !leggiNumero(corpo, registrazione.uguali) ||
               !leggiNumero(corpo, registrazione.primaDellAuto) || !leggiNumero(corpo, lunghezzaTarga) ||
               !leggiNumero(corpo, lunghezzaData) || !leggiNumero(corpo, lunghezzaRiga) ||
               !leggiNumero(corpo, lunghezza) || registrazione.primaDellAuto >= registrazione.uguali ||
               lunghezzaRiga == 0) {
        return std::nullopt;
    }
    if (corpo.size() != lunghezzaTarga + lunghezzaData + lunghezzaRiga + lunghezza ||
        registrazione.inizioRiga >= lunghezza)
        return std::nullopt;
    registrazione.targa = prendi(corpo, lunghezzaTarga);
    registrazione.dataUscita = prendi(corpo, lunghezzaData);
    registrazione.rigaOfficina = prendi(corpo, lunghezzaRiga);
    registrazione.aggiunti.assign(corpo);
    return registrazione;
}

// The decision for a record, from the record and the two files alone. With
// k the recorded number of in-repair rows exactly like the car's, m their
// number now, N and R the delivered file's length and rows before, B the
// recorded bytes, and F and C the delivered file's length and rows now:
//
//   the files                                         decision
//   ---------------------------------------------     --------------------------------------
//   m < k: the car's row has left the in-repair       finished: that rewrite is atomic and
//   file                                              came after the append; the delivered
//                                                     file is not looked at again
//   the record kept as done (the row known on disk)   happened
//   the delivered file is missing                     not happened
//   B stands at N                                     happened
//   F <= N + length of B, and the bytes from N on     not happened; they are the program's
//   are the first ones of B (zeros count as any:      torn write, cut back to N
//   a power cut lost their sector), stopping inside
//   B's values or holding such a zero
//   C = R: no row more, whatever rows look like B's   not happened
//   (two cars alike handed back the same day)
//   C = R + 1, and a row is B's row in everything     happened: a spreadsheet's save moved
//   but its two dates                                 or reformatted it
//   anything else, or an in-repair file that does     cannot tell: the car stays, and the
//   not load as rows                                  operator is told which car, which date
//                                                     and which file to look at
//
// A row whole in its values is never cut, but for the piece of an append
// the program saw fail, which the operator was told did not happen: its
// record is renamed "annullata", and settling it cuts back whatever of its
// bytes ends the file (or, should even that rename fail, the same run
// remembers it, `accodamentoFallito`). A car that stays can be handed
// back again; a car in no file would be lost. Happened: the car's own row
// (the recorded one among any rows exactly like it) goes from the list and
// the in-repair file, which is rewritten; then the record is removed.
// Cuts come before the removal, so that a crash between the two leaves the
// record to decide again.
Decisione decidi(const Registrazione& registrazione, std::optional<std::uint64_t> inOfficina, bool consegnata,
                 std::string_view riparate, bool riparateC_e, bool accodamentoFallito) {
    const bool strappato = riparateC_e && !consegnata && pezzoStrappato(registrazione, riparate, accodamentoFallito);
    // A record of an earlier build, or an in-repair file that says nothing.
    if (registrazione.uguali == 0 || !inOfficina)
        return strappato ? Decisione::DaTagliare : Decisione::DaControllare;
    if (*inOfficina < registrazione.uguali) return Decisione::Finita;
    if (consegnata) return Decisione::Avvenuta;
    if (!riparateC_e) return Decisione::NonAvvenuta;
    const std::string_view aggiunti = registrazione.aggiunti;
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    if (riparate.size() >= inizio + aggiunti.size() &&
        riparate.substr(static_cast<size_t>(inizio), aggiunti.size()) == aggiunti)
        return Decisione::Avvenuta;
    if (strappato) return Decisione::DaTagliare;
    const std::uint64_t righe = contaRighe(riparate);
    if (righe == registrazione.righePrima) return Decisione::NonAvvenuta;
    if (righe == registrazione.righePrima + 1 &&
        rigaRitrovata(riparate, aggiunti.substr(static_cast<size_t>(registrazione.inizioRiga))))
        return Decisione::Avvenuta;
    return Decisione::DaControllare;
}

// ------------------------------------------------------------- hand-backs

void Consegne::usa(const std::string& riparazione, const std::string& riparate) {
    fileRiparazione = riparazione;
    fileRiparate = riparate;
    fileInCorso = riparazione + std::string(formato::suffissoInCorso);
    fileConsegnata = riparazione + std::string(formato::suffissoConsegnata);
    fileAnnullata = riparazione + std::string(formato::suffissoAnnullata);
    nonConfermata = false;
    sospesa = false;
    accodamentoFallito = false;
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

}  // namespace

bool Consegne::sistema(VetA& elenco, bool listaLetta, bool& riscritto, Impronta& scritto,
                       const std::vector<std::string>* nomi) {
    // Each record not listed costs no look at the disk: at opening, the
    // common case is none at all.
    auto una = [&](const std::string& percorso, std::string_view suffisso, Stato stato) {
        if (nomi && !elencata(*nomi, suffisso)) return true;
        return sistemaUna(percorso, stato, elenco, listaLetta, riscritto, scritto);
    };
    return una(fileConsegnata, formato::suffissoConsegnata, Stato::Consegnata) &&
           una(fileAnnullata, formato::suffissoAnnullata, Stato::Annullata) &&
           una(fileInCorso, formato::suffissoInCorso, Stato::InCorso);
}

Consegne::InSospeso Consegne::inSospeso() {
    const auto c_e = [&](const std::string& percorso) {
        std::uint64_t lunghezza = 0;
        return file.leggiTratto(percorso, 0, 0, [](std::string_view) {}, lunghezza).ok();
    };
    InSospeso sospeso;
    sospeso.consegna = c_e(fileConsegnata) || c_e(fileInCorso);
    sospeso.pezzo = c_e(fileAnnullata);
    return sospeso;
}

Esito Consegne::leggiRiparate(std::string& contenuto, bool& c_e) {
    std::uint64_t lunghezza = 0;
    contenuto.clear();
    Esito letto = file.leggiTratto(fileRiparate, 0, UINT64_MAX, [&](std::string_view pezzo) { contenuto.append(pezzo); },
                                   lunghezza);
    c_e = letto.tipo() != Esito::NonTrovato;
    return c_e ? letto : Esito(Esito::Ok);
}

bool Consegne::sistemaUna(const std::string& percorso, Stato stato, VetA& elenco, bool listaLetta, bool& riscritto,
                          Impronta& scritto) {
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
    std::optional<std::uint64_t> inOfficina;
    if (listaLetta) inOfficina = elenco.uguali(registrazione->rigaOfficina).quante;
    std::string riparate;
    bool riparateC_e = false;
    letto = leggiRiparate(riparate, riparateC_e);
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return false;
    }
    // A failed append's record says what of the delivered file is a piece
    // of the program's own to cut back; the car never left.
    Decisione decisione = Decisione::NonAvvenuta;
    if (stato == Stato::Annullata) {
        if (riparateC_e && pezzoStrappato(*registrazione, riparate, true)) decisione = Decisione::DaTagliare;
        else if (riparateC_e && riparate.size() > registrazione->lunghezzaPrima) decisione = Decisione::DaControllare;
    } else {
        const bool nostroPezzo = stato == Stato::InCorso && accodamentoFallito;
        decisione = decidi(*registrazione, inOfficina, stato == Stato::Consegnata, riparate, riparateC_e, nostroPezzo);
    }
    if (stato == Stato::InCorso) accodamentoFallito = false;
    switch (decisione) {
        case Decisione::Avvenuta:
            if (!togliDallOfficina(*registrazione, elenco, riscritto, scritto)) return false;
            break;
        case Decisione::DaTagliare: {
            Esito tagliato = file.troncaFile(fileRiparate, registrazione->lunghezzaPrima);
            if (!tagliato.ok()) {
                console.scrivi(testi::impossibile(testi::salvareIlFile, tagliato));
                return false;
            }
            break;
        }
        case Decisione::DaControllare:
            console.scriviErrore(testi::consegnaDaControllare(registrazione->targa, registrazione->dataUscita, fileRiparate));
            break;
        case Decisione::Finita:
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
// file: its own row, the recorded one among any exactly like it. Should
// the rewrite fail, the car stays out of the list all the same, since it
// is delivered, and the list is read again before the next settling.
bool Consegne::togliDallOfficina(const Registrazione& registrazione, VetA& elenco, bool& riscritto,
                                 Impronta& scritto) {
    size_t indice = 0;
    for (std::uint64_t trovate = 0; indice < elenco.size(); ++indice)
        if (elenco.riga(indice) == registrazione.rigaOfficina && trovate++ == registrazione.primaDellAuto) break;
    if (indice == elenco.size()) return true;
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
Consegne::Risultato Consegne::consegna(VetA& elenco, size_t indice, const std::string& dataUscita, Impronta& scritto) {
    std::string contenuto;
    bool c_e = false;
    Esito pronto = leggiRiparate(contenuto, c_e);
    if (pronto.ok() && !c_e) {
        // Removed meanwhile: made again with its header, as at opening.
        pronto = file.creaFile(fileRiparate, formato::intestazioneRiparate);
        if (pronto.ok() || pronto.tipo() == Esito::Esiste) pronto = leggiRiparate(contenuto, c_e);
    }
    if (!pronto.ok()) {
        console.scrivi(testi::impossibile(testi::scrivereIlFile, pronto));
        return Risultato::NonFatta;
    }
    // The car's row goes in the file's form (its encoding, separator,
    // quoting and line break, as a spreadsheet may have saved it), after a
    // line break when the file does not end in one (as an editor may save
    // it), so that no byte already there changes; an emptied file starts
    // again with its header, in the program's own form.
    LetturaFile lettura(formato::File::Riparate);
    lettura.pezzo(contenuto);
    lettura.fine();
    const formato::Forma comeIlFile = lettura.forma(file.aCapo());
    Registrazione registrazione;
    registrazione.lunghezzaPrima = contenuto.size();
    registrazione.righePrima = lettura.righe();
    std::string davanti;
    if (contenuto.empty()) {
        davanti = formato::intestazioneRiparate.substr(0, formato::intestazioneRiparate.size() - 1);
        davanti += file.aCapo();
    } else if (contenuto.back() != '\n' && contenuto.back() != '\r') {
        davanti = comeIlFile.aCapo;
    }
    registrazione.aggiunti = davanti + formato::rigaRiparate(elenco[indice], dataUscita, comeIlFile);
    registrazione.inizioRiga = davanti.size();
    registrazione.rigaOfficina = elenco.riga(indice);
    const ImmagineFile::Uguali uguali = elenco.uguali(registrazione.rigaOfficina, indice);
    registrazione.uguali = uguali.quante;
    registrazione.primaDellAuto = uguali.prima;
    registrazione.targa = elenco[indice].getTarga();
    registrazione.dataUscita = dataUscita;
    const std::string testo = registrazione.testo();
    contenuto = std::string();
    VetA::Tolta tolta = elenco.togli(indice);

    Esito creata = file.creaCopiaEsatta(fileInCorso, testo);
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
        // record lets the next settling cut back.
        if (accodato.tipo() != Esito::Troncato) (void)file.rimuoviFile(fileInCorso, false);
        else if (!file.rinominaFile(fileInCorso, fileAnnullata, true).ok()) accodamentoFallito = true;
        console.scrivi(testi::impossibile(testi::scrivereIlFile, accodato));
        return Risultato::NonFatta;
    }
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo(), scritto);
    if (salvato.ok()) {
        // A record that outlives this (its removal is synced by the next
        // change) finds the car's row gone and nothing left to do.
        (void)file.rimuoviFile(fileInCorso, false);
        return Risultato::Fatta;
    }
    // In place, but the folder's sync failed: the record stays, so that a
    // power cut that brings the old file back finds the hand-back to
    // complete.
    if (salvato.tipo() == Esito::NonDurevole) {
        console.scrivi(testi::nonDurevole(salvato));
        return Risultato::Fatta;
    }
    // The row is on disk: the record, kept as done, completes the hand-back.
    if (file.rinominaFile(fileInCorso, fileConsegnata, true).ok()) {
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

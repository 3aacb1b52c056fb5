// The hand-back across the two files: its commit record, the settling of a
// pending file by that record alone, and the hand-back itself.

#include "consegna.h"

#include "avvisi.h"
#include "formato.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <new>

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

const std::string_view suffisso = Formato::suffissoSospesa;
const std::string_view nomeRiparazione = Formato::nomeRiparazione;

// A decimal number without sign or leading zero, then `fine`.
bool leggiNumero(std::string_view& testo, std::uint64_t& numero, char fine) {
    const char* inizio = testo.data();
    const char* ultimo = inizio + testo.size();
    if (testo.empty() || (testo[0] == '0' && testo.size() > 1 && testo[1] != fine)) return false;
    auto [dopo, errore] = std::from_chars(inizio, ultimo, numero);
    if (errore != std::errc() || dopo == ultimo || *dopo != fine) return false;
    testo.remove_prefix(static_cast<size_t>(dopo - inizio) + 1);
    return true;
}

}  // namespace

std::uint32_t crc32(std::string_view dati, std::uint32_t crc) {
    crc = ~crc;
    for (char c : dati) crc = tabellaCrc[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Registrazione Registrazione::di(std::uint64_t lunghezzaPrima, std::string_view aggiunti) {
    return {lunghezzaPrima, aggiunti.size(), crc32(aggiunti)};
}

std::string Registrazione::nomeSospesa(const std::string& fileRiparazione) const {
    char crcEsadecimale[9];
    std::snprintf(crcEsadecimale, sizeof crcEsadecimale, "%08x", static_cast<unsigned>(crc));
    return fileRiparazione + std::string(suffisso) + std::to_string(lunghezzaPrima) + "-" +
           std::to_string(lunghezza) + "-" + crcEsadecimale;
}

std::optional<Registrazione> Registrazione::daNome(std::string_view nome) {
    if (nome.substr(0, nomeRiparazione.size()) != nomeRiparazione) return std::nullopt;
    nome.remove_prefix(nomeRiparazione.size());
    if (nome.substr(0, suffisso.size()) != suffisso) return std::nullopt;
    nome.remove_prefix(suffisso.size());
    Registrazione registrazione;
    if (!leggiNumero(nome, registrazione.lunghezzaPrima, '-') ||
        !leggiNumero(nome, registrazione.lunghezza, '-') || registrazione.lunghezza == 0 || nome.size() != 8)
        return std::nullopt;
    for (char c : nome)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    std::from_chars(nome.data(), nome.data() + nome.size(), registrazione.crc, 16);
    return registrazione;
}

// The decision rests on the record alone, never on what the row says. With
// N the length before, L the record's length and F the delivered file's
// length now:
//
//   the delivered file, from N on              the hand-back      done here
//   ---------------------------------------    -------------      ------------------------------
//   holds the L recorded bytes (length and     happened           pending file renamed over the
//   CRC match), whatever follows them                             in-repair file
//   is missing, or F <= N                      did not happen     pending file removed
//   N < F <= N + L, not the recorded bytes     did not happen     cut back to N (only this
//                                                                 hand-back's torn bytes can be
//                                                                 there), pending file removed
//   F > N + L, not the recorded bytes          did not happen     pending file removed; the bytes
//                                                                 past N are someone else's, left
//
// A name that does not parse as a record is not one of these, and is left
// alone. The cut comes before the removal, so that a crash between the two
// leaves the record to decide again.
std::optional<Intoppo> sistemaSospesa(SistemaFile& file, const std::string& sospesa,
                                      const Registrazione& registrazione,
                                      const std::string& fileRiparazione,
                                      const std::string& fileRiparate) {
    const std::uint64_t inizio = registrazione.lunghezzaPrima;
    const std::uint64_t fine = inizio + registrazione.lunghezza;
    std::uint64_t lunghezza = 0;
    std::uint64_t letti = 0;
    std::uint32_t crc = 0;
    Esito letto = file.leggiTratto(fileRiparate, inizio, registrazione.lunghezza, [&](std::string_view pezzo) {
        letti += pezzo.size();
        crc = crc32(pezzo, crc);
    }, lunghezza);
    if (letto == Esito::NonTrovato) lunghezza = 0;
    else if (letto != Esito::Ok) return Intoppo{"leggere il file", fileRiparate, letto};

    if (letto == Esito::Ok && lunghezza >= fine && letti == registrazione.lunghezza && crc == registrazione.crc) {
        Esito rinominato = file.rinominaFile(sospesa, fileRiparazione, true);
        if (rinominato == Esito::Ok) return std::nullopt;
        return Intoppo{"salvare il file", fileRiparazione, rinominato};
    }
    if (lunghezza > inizio && lunghezza <= fine) {
        Esito tagliato = file.troncaFile(fileRiparate, inizio);
        if (tagliato != Esito::Ok) return Intoppo{"salvare il file", fileRiparate, tagliato};
    }
    Esito tolto = file.rimuoviFile(sospesa);
    if (tolto == Esito::Ok || tolto == Esito::NonTrovato) return std::nullopt;
    return Intoppo{"rimuovere il file", sospesa, tolto};
}

// ------------------------------------------------------------- hand-backs

namespace {

// After a hand-back whose bytes may or may not last.
const std::string daRiavviare = "consegna non confermata: riavvia il programma!!";

}  // namespace

void Consegne::usa(const std::string& riparazione, const std::string& riparate) {
    fileRiparazione = riparazione;
    fileRiparate = riparate;
    sospesa.clear();
    troncato.reset();
    daRiaprire = false;
}

bool Consegne::sistemaAllApertura(const std::string& percorso, std::string_view nome) {
    std::optional<Registrazione> registrazione = Registrazione::daNome(nome);
    if (!registrazione) return true;
    auto intoppo = sistemaSospesa(file, percorso, *registrazione, fileRiparazione, fileRiparate);
    if (intoppo) console.scrivi(impossibile(intoppo->azione, intoppo->percorso, intoppo->esito));
    return !intoppo;
}

bool Consegne::cambioPossibile() {
    if (daRiaprire) {
        console.scrivi("\n\n\t\a" + daRiavviare);
        return false;
    }
    if (sospesa.empty()) return true;
    Esito esito = sospesaAvvenuta ? file.rinominaFile(sospesa, fileRiparazione, true) : file.rimuoviFile(sospesa);
    if (esito == Esito::Ok || esito == Esito::NonTrovato) {
        sospesa.clear();
        return true;
    }
    console.scrivi(sospesaAvvenuta ? impossibile("salvare il file", fileRiparazione, esito)
                                   : impossibile("rimuovere il file", sospesa, esito));
    return false;
}

// The delivered file as the next row finds it: made again with its header
// if it went missing, its length, and the bytes to append, which start
// with a line break when the file does not end in one (as an editor may
// save it), so that no byte already there changes.
Esito Consegne::preparaRiparate(std::string& aggiunti, std::uint64_t& lunghezza) {
    char ultimo = '\n';
    auto leggiUltimo = [&](std::string_view pezzo) { ultimo = pezzo.back(); };
    Esito letto = file.leggiTratto(fileRiparate, 0, 0, leggiUltimo, lunghezza);
    if (letto == Esito::NonTrovato) {
        letto = file.creaFile(fileRiparate, Formato::intestazioneRiparate);
        if (letto == Esito::Ok || letto == Esito::Esiste)
            letto = file.leggiTratto(fileRiparate, 0, 0, leggiUltimo, lunghezza);
    }
    if (letto == Esito::Ok && lunghezza > 0) letto = file.leggiTratto(fileRiparate, lunghezza - 1, 1, leggiUltimo, lunghezza);
    if (letto != Esito::Ok) return letto;
    if (lunghezza == 0) {
        // Emptied meanwhile: it starts again with its header, as at opening.
        std::string intestazione(Formato::intestazioneRiparate.substr(0, Formato::intestazioneRiparate.size() - 1));
        aggiunti.insert(0, intestazione.append(file.aCapo()));
    } else if (ultimo != '\n' && ultimo != '\r') {
        aggiunti.insert(0, file.aCapo());
    }
    return Esito::Ok;
}

// What this run's failed append left, cut back to exactly where it began,
// unless someone else has written past it since.
Esito Consegne::tagliaTroncato() {
    if (!troncato) return Esito::Ok;
    std::uint64_t lunghezza = 0;
    Esito letto = file.leggiTratto(fileRiparate, 0, 0, [](std::string_view) {}, lunghezza);
    if (letto == Esito::Ok && lunghezza > troncato->inizio && lunghezza <= troncato->fine)
        letto = file.troncaFile(fileRiparate, troncato->inizio);
    if (letto != Esito::Ok && letto != Esito::NonTrovato) return letto;
    troncato.reset();
    return Esito::Ok;
}

// A failed hand-back: the kept content as before, and its pending file
// removed, or remembered for removal before any later change.
Consegne::Risultato Consegne::annulla(ImmagineFile& immagine, size_t indice, const std::string& tolta,
                                      const std::string& daTogliere, bool propria) {
    immagine.rimetti(indice, tolta);
    if (propria) {
        Esito tolto = file.rimuoviFile(daTogliere);
        if (tolto != Esito::Ok && tolto != Esito::NonTrovato) {
            sospesa = daTogliere;
            sospesaAvvenuta = false;
        }
    }
    return Risultato::NonFatta;
}

// One step across two files: the next in-repair content goes to a pending
// file named after the commit record, the bytes are appended, and the
// pending file is renamed into place. Once the appended bytes are synced
// the hand-back has happened; whatever interrupts it, the next opening
// finds the car in exactly one file.
Consegne::Risultato Consegne::consegna(ImmagineFile& immagine, size_t indice, const Auto& macchina,
                                       const std::string& dataUscita) {
    auto nonScritto = [this](const Esito& esito) {
        console.scrivi(impossibile("scrivere il file", fileRiparate, esito));
        return Risultato::NonFatta;
    };
    Esito tagliato = tagliaTroncato();
    if (tagliato != Esito::Ok) return nonScritto(tagliato);
    std::string aggiunti = Formato::rigaRiparate(macchina, dataUscita, file.aCapo());
    std::uint64_t lunghezza = 0;
    Esito pronto = preparaRiparate(aggiunti, lunghezza);
    if (pronto != Esito::Ok) return nonScritto(pronto);
    std::string nuovaSospesa = Registrazione::di(lunghezza, aggiunti).nomeSospesa(fileRiparazione);
    std::string tolta = immagine.togli(indice);
    Esito creata = Esito::Ok;
    Esito accodato = Esito::Ok;
    // Memory that runs out before the bytes are appended leaves the kept
    // content as it was; the pending file, if any, is settled by its record.
    try {
        creata = file.creaFile(nuovaSospesa, immagine.testo());
        if (creata == Esito::Ok) accodato = file.accodaFile(fileRiparate, aggiunti);
    } catch (const std::bad_alloc&) {
        immagine.rimetti(indice, tolta);
        throw;
    }
    if (creata != Esito::Ok) {
        console.scrivi(impossibile("salvare il file", fileRiparazione, creata));
        // A file of that name that is not this one's is left alone.
        return annulla(immagine, indice, tolta, nuovaSospesa, creata != Esito::Esiste);
    }
    switch (accodato) {
        case Esito::Ok: break;
        case Esito::Incerto:
            // Synced or not, only the next opening can tell by the record.
            daRiaprire = true;
            console.scrivi(impossibile("scrivere il file", fileRiparate, accodato) + "\n\t" + daRiavviare);
            return Risultato::NonConfermata;
        case Esito::Troncato:
            troncato = Tratto{lunghezza, lunghezza + aggiunti.size()};
            [[fallthrough]];
        default:
            nonScritto(accodato);
            return annulla(immagine, indice, tolta, nuovaSospesa, true);
    }
    // Not synced here: the next durable change in the directory syncs it,
    // and until then the pending file and the record complete it at opening.
    // Should the rename fail, it is tried again before any later change.
    bool rinominata = false;
    try {
        rinominata = file.rinominaFile(nuovaSospesa, fileRiparazione, false) == Esito::Ok;
    } catch (const std::bad_alloc&) {
        // Not even tried: like a failed rename, it is done before any later change.
    }
    if (!rinominata) {
        sospesa = std::move(nuovaSospesa);
        sospesaAvvenuta = true;
    }
    return Risultato::Fatta;
}

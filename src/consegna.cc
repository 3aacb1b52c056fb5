#include "consegna.h"

#include <array>
#include <charconv>
#include <cstdio>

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

const std::string_view suffisso = ".consegna-";
const std::string_view nomeRiparazione = "inRiparazione.csv";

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

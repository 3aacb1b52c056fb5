/*
 * Computes a content's length and a 64-bit hash from pieces fed in order. `pezzo` takes bytes,
 * `fine` gives the `Contenuto`, and `misura` does both for a single string. Bytes pass through
 * four 8-byte lanes a 32-byte block at a time; a block split across calls waits in `sospesi` until
 * it is full. Because `fine` is const, more pieces may still follow after it.
 */
#include "misura.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t primo1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t primo2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t primo3 = 0x165667B19E3779F9u;

// Eight bytes, the first the lowest, whatever the machine's order.
std::uint64_t parola(const unsigned char* dati) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t valore;
        std::memcpy(&valore, dati, sizeof valore);
        return valore;
    } else {
        std::uint64_t valore = 0;
        // The loop builds the value from byte 7 down, so `dati[0]` ends lowest, as the memcpy
        // gives on little-endian machines.
        for (int i = 7; i >= 0; --i) valore = valore << 8 | dati[i];
        return valore;
    }
}

std::uint64_t giro(std::uint64_t corsia, std::uint64_t valore) { return std::rotl(corsia + valore * primo2, 31) * primo1; }

std::uint64_t mescola(std::uint64_t valore) {
    valore ^= valore >> 33;
    valore *= primo2;
    valore ^= valore >> 29;
    valore *= primo3;
    return valore ^ (valore >> 32);
}

}  // namespace

void Misura::pezzo(std::string_view testo) {
    const auto* dati = reinterpret_cast<const unsigned char*>(testo.data());
    std::size_t resto = testo.size();
    lunghezza += resto;
    // Bytes held from an earlier call are completed first. Example: 20 held plus a 5-byte piece
    // makes 25 held, and the call returns without mixing anything.
    if (quantiSospesi > 0) {
        const std::size_t presi = std::min(sospesi.size() - quantiSospesi, resto);
        std::memcpy(sospesi.data() + quantiSospesi, dati, presi);
        quantiSospesi += presi;
        dati += presi;
        resto -= presi;
        if (quantiSospesi < sospesi.size()) return;
        // A completed block is mixed exactly as a block in the loop would be, so the hash does not
        // depend on where the text was split.
        for (std::size_t i = 0; i < corsie.size(); ++i) corsie[i] = giro(corsie[i], parola(sospesi.data() + 8 * i));
        quantiSospesi = 0;
    }
    // The lanes in registers across the blocks: a large workshop's file is
    // measured at the pace memory is read.
    std::uint64_t a = corsie[0], b = corsie[1], c = corsie[2], d = corsie[3];
    for (; resto >= 32; dati += 32, resto -= 32) {
        a = giro(a, parola(dati));
        b = giro(b, parola(dati + 8));
        c = giro(c, parola(dati + 16));
        d = giro(d, parola(dati + 24));
    }
    corsie = {a, b, c, d};
    std::memcpy(sospesi.data(), dati, resto);
    quantiSospesi = resto;
}

Contenuto Misura::fine() const {
    std::uint64_t valore =
        std::rotl(corsie[0], 1) + std::rotl(corsie[1], 7) + std::rotl(corsie[2], 12) + std::rotl(corsie[3], 18);
    for (std::uint64_t corsia : corsie) valore = (valore ^ mescola(corsia)) * primo1 + primo3;
    valore ^= lunghezza * primo3;
    std::size_t i = 0;
    // Leftover bytes are mixed 8 at a time, then one by one. Example: 13 held gives one word and 5
    // single bytes.
    for (; i + 8 <= quantiSospesi; i += 8) valore = std::rotl(valore ^ (parola(sospesi.data() + i) * primo2), 27) * primo1;
    for (; i < quantiSospesi; ++i) valore = std::rotl(valore ^ (sospesi[i] * primo3), 11) * primo1;
    return {lunghezza, mescola(valore)};
}

Contenuto misura(std::string_view testo) {
    Misura presa;
    presa.pezzo(testo);
    return presa.fine();
}

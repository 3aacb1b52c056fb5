#ifndef OFFICINA_MISURA_H
#define OFFICINA_MISURA_H

// What tells one content from another for certain, without keeping it: its
// length and a 64-bit hash of its bytes. No edit a person or a tool makes
// by accident gives the same two numbers, so a decision can rest on them
// where the bytes themselves are gone. The hash is part of the hand-back's
// record, which either platform may read: it is the same everywhere, and
// never changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct Contenuto {
    std::uint64_t lunghezza = 0;
    std::uint64_t hash = 0;
    bool operator==(const Contenuto&) const = default;
};

// A content's measure, taken from its pieces in order, as a file is read.
class Misura {
public:
    void pezzo(std::string_view testo);
    Contenuto fine() const;

private:
    // Four lanes of 8 bytes each take a block of 32 in turn; what is left of
    // a piece waits for the next.
    std::array<std::uint64_t, 4> corsie = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                                           0x082EFA98EC4E6C89u};
    std::array<unsigned char, 32> sospesi{};
    std::size_t quantiSospesi = 0;
    std::uint64_t lunghezza = 0;
};

Contenuto misura(std::string_view testo);

#endif

/*
 * Converts texts between Windows-1252 and UTF-8 and renders stored fields for a UTF-8 terminal.
 * All of it rests on leggiSequenza, which decodes one strict UTF-8 sequence and gives length 0 for
 * anything else; each function walks its text sequence by sequence, reading a byte as 1252 where
 * decoding fails. The display functions first decide for a whole field whether it is UTF-8 and
 * then either decode it or read every byte as 1252, making C0 and DEL visible and turning C1 into
 * U+FFFD. ControlloUtf8 makes the same whole-text decision piece by piece, holding a cut sequence
 * in sospesi.
 */
#include "codifica.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where it has no character.
constexpr std::array<char32_t, 32> da80 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t sostituto = 0xFFFD;

// The byte for a code point, or -1.
int aByte(char32_t punto) {
    // Below 0x80 and from 0xA0 to 0xFF a code point is its own byte. C1 code points find no entry,
    // since the table holds none, and give -1.
    if (punto < 0x80 || (punto >= 0xA0 && punto <= 0xFF)) return static_cast<int>(punto);
    for (size_t i = 0; i < da80.size(); ++i)
        if (da80[i] == punto && punto != 0) return static_cast<int>(0x80 + i);
    return -1;
}

// One UTF-8 sequence at the start of the text: its code point and length,
// or length 0 when the bytes are not one.
struct Sequenza {
    char32_t punto;
    size_t lunghezza;
};

// The length of the sequence a byte begins, 0 when none can begin with it.
size_t lunghezzaAttesa(unsigned char primo) {
    // For example, 0xC3 gives 2 and 0xE2 gives 3. A continuation byte (0x80 to 0xBF) or 0xF8 and
    // above gives 0.
    return primo < 0x80 ? 1 : (primo & 0xE0) == 0xC0 ? 2 : (primo & 0xF0) == 0xE0 ? 3 : (primo & 0xF8) == 0xF0 ? 4 : 0;
}

Sequenza leggiSequenza(std::string_view testo) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(testo[i]); };
    unsigned char primo = byte(0);
    size_t lunghezza = lunghezzaAttesa(primo);
    if (lunghezza == 0 || lunghezza > testo.size()) return {0, 0};
    // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two bytes. For example, "\xC3\xA0"
    // gives (0x03 << 6) | 0x20 = 0xE0.
    char32_t punto = lunghezza == 1 ? primo : primo & (0x7F >> lunghezza);
    for (size_t i = 1; i < lunghezza; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        punto = (punto << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and what lies past Unicode are not UTF-8.
    static constexpr char32_t minimi[] = {0, 0, 0x80, 0x800, 0x10000};
    // minimi is indexed by length, so C0 80, which decodes to 0 < 0x80, is rejected as overlong.
    if (punto < minimi[lunghezza] || (punto >= 0xD800 && punto <= 0xDFFF) || punto > 0x10FFFF) return {0, 0};
    return {punto, lunghezza};
}

size_t lunghezzaDi(char32_t punto) { return punto < 0x80 ? 1 : punto < 0x800 ? 2 : punto < 0x10000 ? 3 : 4; }

// The destination needs room for lunghezzaDi(punto) bytes, at most four; the return points past
// the last byte written.
char* scriviPunto(char* destinazione, char32_t punto) {
    if (punto < 0x80) {
        *destinazione++ = static_cast<char>(punto);
    } else if (punto < 0x800) {
        *destinazione++ = static_cast<char>(0xC0 | (punto >> 6));
        *destinazione++ = static_cast<char>(0x80 | (punto & 0x3F));
    } else if (punto < 0x10000) {
        *destinazione++ = static_cast<char>(0xE0 | (punto >> 12));
        *destinazione++ = static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
        *destinazione++ = static_cast<char>(0x80 | (punto & 0x3F));
    } else {
        *destinazione++ = static_cast<char>(0xF0 | (punto >> 18));
        *destinazione++ = static_cast<char>(0x80 | ((punto >> 12) & 0x3F));
        *destinazione++ = static_cast<char>(0x80 | ((punto >> 6) & 0x3F));
        *destinazione++ = static_cast<char>(0x80 | (punto & 0x3F));
    }
    return destinazione;
}

// Valid UTF-8 throughout, with at least one sequence of more than a byte.
bool utf8ConMultibyte(std::string_view campo) {
    bool multibyte = false;
    while (!campo.empty()) {
        Sequenza sequenza = leggiSequenza(campo);
        // One invalid sequence makes the whole field not UTF-8. Pure ASCII also returns false and
        // is read as 1252, which shows the same characters.
        if (sequenza.lunghezza == 0) return false;
        multibyte = multibyte || sequenza.lunghezza > 1;
        campo.remove_prefix(sequenza.lunghezza);
    }
    return multibyte;
}

// A C1 control would drive a terminal.
char32_t mostrabile(char32_t punto) { return codifica::controlloC1(punto) ? sostituto : punto; }

size_t lunghezzaMostrata(char32_t punto) {
    // The byte count of exactly what scriviMostrato writes, so lunghezzaUtf8 can size the buffer
    // for scriviUtf8. ESC gives 2; a C1 point becomes U+FFFD and gives 3.
    return codifica::controllo(punto) ? codifica::lunghezzaVisibile(punto) : lunghezzaDi(mostrabile(punto));
}

char* scriviMostrato(char* destinazione, char32_t punto) {
    if (codifica::controllo(punto)) return codifica::scriviVisibile(destinazione, punto);
    return scriviPunto(destinazione, mostrabile(punto));
}

}  // namespace

namespace codifica {

char* scriviVisibile(char* destinazione, char32_t punto) {
    if (controlloC1(punto)) {
        *destinazione++ = 'M';
        *destinazione++ = '-';
        // C1 maps to its C0 counterpart: 0x9B becomes 0x1B, then ^ and 0x1B + 0x40, giving "M-^[".
        punto -= 0x80;
    }
    *destinazione++ = '^';
    *destinazione++ = punto == 0x7F ? '?' : static_cast<char>(punto + 0x40);
    return destinazione;
}

char32_t da1252(unsigned char byte) {
    // The undefined bytes among 0x80 to 0x9F stay as the code point of their value, a C1 control.
    if (byte < 0x80 || byte >= 0xA0) return byte;
    char32_t punto = da80[byte - 0x80];
    return punto == 0 ? byte : punto;
}

std::optional<std::string> daUtf8(std::string_view testo, std::string_view* rifiutato) {
    std::string risultato;
    risultato.reserve(testo.size());
    while (!testo.empty()) {
        Sequenza sequenza = leggiSequenza(testo);
        // Invalid bytes and ASCII pass through unchanged.
        if (sequenza.lunghezza <= 1) {
            risultato += testo[0];
            testo.remove_prefix(1);
            continue;
        }
        int byte = aByte(sequenza.punto);
        // Stops at the first character 1252 lacks. rifiutato is a view into the caller's text,
        // valid only while that text is.
        if (byte < 0) {
            if (rifiutato != nullptr) *rifiutato = testo.substr(0, sequenza.lunghezza);
            return std::nullopt;
        }
        risultato += static_cast<char>(byte);
        testo.remove_prefix(sequenza.lunghezza);
    }
    return risultato;
}

size_t lunghezzaUtf8(std::string_view campo) {
    size_t lunghezza = 0;
    // Both lunghezzaUtf8 and scriviUtf8 make the same whole-field test, so the length counted
    // matches the bytes written.
    if (utf8ConMultibyte(campo)) {
        while (!campo.empty()) {
            Sequenza sequenza = leggiSequenza(campo);
            lunghezza += lunghezzaMostrata(sequenza.punto);
            campo.remove_prefix(sequenza.lunghezza);
        }
        return lunghezza;
    }
    for (char c : campo) lunghezza += lunghezzaMostrata(da1252(static_cast<unsigned char>(c)));
    return lunghezza;
}

char* scriviUtf8(char* destinazione, std::string_view campo) {
    if (utf8ConMultibyte(campo)) {
        while (!campo.empty()) {
            Sequenza sequenza = leggiSequenza(campo);
            destinazione = scriviMostrato(destinazione, sequenza.punto);
            campo.remove_prefix(sequenza.lunghezza);
        }
        return destinazione;
    }
    for (char c : campo)
        destinazione = scriviMostrato(destinazione, da1252(static_cast<unsigned char>(c)));
    return destinazione;
}

}  // namespace codifica

namespace codifica {

// Sequence by sequence: a text that mixes the two (a line typed through a
// pipe, a value an older build stored) is never encoded twice.
std::string inUtf8(std::string_view testo) {
    std::string risultato;
    risultato.reserve(testo.size() + testo.size() / 8);
    while (!testo.empty()) {
        const Sequenza sequenza = leggiSequenza(testo);
        if (sequenza.lunghezza > 0) {
            risultato.append(testo.substr(0, sequenza.lunghezza));
            testo.remove_prefix(sequenza.lunghezza);
            continue;
        }
        char spazio[4];
        // Every 1252 byte maps to a code point below U+10000, at most three bytes, which fits
        // spazio.
        risultato.append(spazio, scriviPunto(spazio, da1252(static_cast<unsigned char>(testo[0]))));
        testo.remove_prefix(1);
    }
    return risultato;
}

std::string in1252(std::string_view testo) {
    std::string risultato;
    risultato.reserve(testo.size());
    while (!testo.empty()) {
        const Sequenza sequenza = leggiSequenza(testo);
        // Only multi-byte sequences are converted. One whose character 1252 lacks is kept as its
        // UTF-8 bytes.
        const int byte = sequenza.lunghezza > 1 ? aByte(sequenza.punto) : -1;
        const size_t presi = sequenza.lunghezza > 1 ? sequenza.lunghezza : 1;
        if (byte >= 0) risultato += static_cast<char>(byte);
        else risultato.append(testo.substr(0, presi));
        testo.remove_prefix(presi);
    }
    return risultato;
}

// Thirty-two ASCII bytes at a time, as most of a data file is; a sequence that
// a piece cuts waits for the next.
void ControlloUtf8::pezzo(std::string_view testo) {
    // Once the text is invalid, later pieces are ignored.
    if (!valido) return;
    if (!sospesi.empty()) {
        const size_t attesa = lunghezzaAttesa(static_cast<unsigned char>(sospesi[0]));
        // Takes only the bytes the cut sequence still needs; when this piece is shorter still, the
        // sequence keeps waiting.
        const size_t presi = std::min(attesa - sospesi.size(), testo.size());
        sospesi.append(testo.substr(0, presi));
        testo.remove_prefix(presi);
        if (sospesi.size() < attesa) return;
        // The completed bytes are decoded again, so overlong forms, surrogates and bad
        // continuation bytes are rejected here too.
        if (leggiSequenza(sospesi).lunghezza != attesa) {
            valido = false;
            return;
        }
        multibyte = true;
        sospesi.clear();
    }
    const char* punto = testo.data();
    const char* const fine = punto + testo.size();
    while (punto < fine) {
        if (fine - punto >= 32) {
            std::uint64_t parole[4];
            std::memcpy(parole, punto, 32);
            // The mask tests each byte's high bit: all 32 bytes are ASCII when none is set. memcpy
            // avoids unaligned reads.
            if (((parole[0] | parole[1] | parole[2] | parole[3]) & 0x8080808080808080u) == 0) {
                punto += 32;
                continue;
            }
        }
        if (static_cast<unsigned char>(*punto) < 0x80) {
            ++punto;
            continue;
        }
        const std::string_view resto(punto, static_cast<size_t>(fine - punto));
        Sequenza sequenza = leggiSequenza(resto);
        if (sequenza.lunghezza == 0) {
            // Cut by the end of the piece, or not UTF-8.
            const size_t attesa = lunghezzaAttesa(static_cast<unsigned char>(*punto));
            // A cut only when the lead byte promises more bytes than remain and each remaining one
            // is a continuation byte. A stray continuation byte has attesa 0 and is invalid.
            bool tronca = attesa > resto.size();
            for (size_t i = 1; tronca && i < resto.size(); ++i)
                tronca = (static_cast<unsigned char>(resto[i]) & 0xC0) == 0x80;
            if (!tronca) {
                valido = false;
                return;
            }
            // Merged with the next piece. While sospesi is not empty, utf8ConMultibyte reports
            // false, so a text ending mid-sequence is not UTF-8.
            sospesi.assign(resto);
            return;
        }
        multibyte = true;
        punto += sequenza.lunghezza;
    }
}

}  // namespace codifica

#ifndef OFFICINA_COPIATESTO_H
#define OFFICINA_COPIATESTO_H

#include <cstring>
#include <string_view>

// Copies a text and returns the end of the copy. The fields of a car are
// mostly a few bytes long; a library call for each of them costs more than
// the copy itself when a large workshop is written out, so short texts are
// copied with a few fixed-size moves (overlapping where the length is odd).
inline char* copiaTesto(char* destinazione, std::string_view testo) {
    const char* sorgente = testo.data();
    const size_t n = testo.size();
    if (n > 16) {
        std::memcpy(destinazione, sorgente, n);
    } else if (n >= 8) {
        std::memcpy(destinazione, sorgente, 8);
        std::memcpy(destinazione + n - 8, sorgente + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(destinazione, sorgente, 4);
        std::memcpy(destinazione + n - 4, sorgente + n - 4, 4);
    } else if (n > 0) {
        destinazione[0] = sorgente[0];
        destinazione[n / 2] = sorgente[n / 2];
        destinazione[n - 1] = sorgente[n - 1];
    }
    return destinazione + n;
}

#endif

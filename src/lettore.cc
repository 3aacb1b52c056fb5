/*
 * Serves standard input from a 64 KiB buffer that `riempi` refills through the source. Every read
 * refills only once `inizio` has reached `fine`, since a refill overwrites the buffer from the
 * start. Lines and bytes may read a whole block ahead, while `unByte` asks the source for one
 * byte, so a line editor reading the same source misses nothing.
 */
#include "lettore.h"

#include <cstring>
#include <new>

bool Lettore::riempi(size_t quanti) {
    // Once the source has given 0, it is never called again.
    if (fineIngresso) return false;
    size_t letti = fonte(buffer, quanti);
    if (letti == 0) {
        fineIngresso = true;
        return false;
    }
    inizio = 0;
    fine = letti;
    return true;
}

std::optional<char> Lettore::byte() {
    if (inizio == fine && !riempi()) return std::nullopt;
    return buffer[inizio++];
}

// A line that cannot be held is skipped to its end before the failure is
// passed on, so that the next read starts on the next line.
std::optional<std::string> Lettore::riga() {
    try {
        return rigaIntera();
    } catch (const std::bad_alloc&) {
        for (;;) {
            // Input ending inside the long line rethrows too.
            if (inizio == fine && !riempi()) throw;
            const void* a = std::memchr(buffer + inizio, '\n', fine - inizio);
            if (a != nullptr) {
                inizio = static_cast<size_t>(static_cast<const char*>(a) - buffer) + 1;
                throw;
            }
            inizio = fine;
        }
    }
}

std::optional<std::string> Lettore::rigaIntera() {
    std::string riga;
    for (;;) {
        // End of input with part of a line gathered drops that part.
        if (inizio == fine && !riempi()) return std::nullopt;
        const char* da = buffer + inizio;
        const void* a = std::memchr(da, '\n', fine - inizio);
        if (a == nullptr) {
            riga.append(da, fine - inizio);
            inizio = fine;
            continue;
        }
        size_t quanti = static_cast<size_t>(static_cast<const char*>(a) - da);
        riga.append(da, quanti);
        inizio += quanti + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        return riga;
    }
}

std::optional<char> Lettore::unByte() {
    if (inizio == fine && !riempi(1)) return std::nullopt;
    return buffer[inizio++];
}

void Lettore::restituisci(char byte) {
    // At `inizio` 0 there is no slot before the read position, so the byte is dropped.
    if (inizio > 0) buffer[--inizio] = byte;
}

std::string Lettore::prendiDati() {
    std::string dati(buffer + inizio, fine - inizio);
    inizio = fine;
    return dati;
}

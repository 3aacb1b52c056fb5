/*
 * Replaces the global new and delete with malloc and free, counting each allocation while armed so
 * that a chosen one throws std::bad_alloc. AllocazioneCheFallisce resets the count and arms it,
 * and AllocazioniLibere pauses it and restores the earlier state, both through these file-scope
 * flags.
 */
#include "allocazioni.h"

#include <cstdlib>
#include <new>

namespace {

bool armata = false;
bool sempre = false;
bool fallita = false;
long contate = 0;
long bersaglio = 0;

void* prendi(std::size_t quanti) {
    if (armata) {
        ++contate;
        // With bersaglio 3, calls 1 and 2 succeed and call 3 throws; with sempre, calls 4 onward
        // throw too.
        if (contate == bersaglio || (sempre && contate > bersaglio)) {
            fallita = true;
            throw std::bad_alloc();
        }
    }
    // Zero-byte requests take one byte, so a null from malloc means real exhaustion.
    if (void* memoria = std::malloc(quanti == 0 ? 1 : quanti)) return memoria;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t quanti) { return prendi(quanti); }
void* operator new[](std::size_t quanti) { return prendi(quanti); }
void operator delete(void* memoria) noexcept { std::free(memoria); }
void operator delete[](void* memoria) noexcept { std::free(memoria); }
void operator delete(void* memoria, std::size_t) noexcept { std::free(memoria); }
void operator delete[](void* memoria, std::size_t) noexcept { std::free(memoria); }

AllocazioneCheFallisce::AllocazioneCheFallisce(long ennesima, bool persistente) {
    contate = 0;
    bersaglio = ennesima;
    sempre = persistente;
    fallita = false;
    armata = true;
}

AllocazioneCheFallisce::~AllocazioneCheFallisce() { armata = false; }

bool AllocazioneCheFallisce::scattata() const { return fallita; }

AllocazioniLibere::AllocazioniLibere() : prima(armata) { armata = false; }
AllocazioniLibere::~AllocazioniLibere() { armata = prima; }
long AllocazioneCheFallisce::chieste() const { return contate; }

#ifndef OFFICINA_ALLOCAZIONI_H
#define OFFICINA_ALLOCAZIONI_H

// Memory that runs out on cue: the test program's operator new is replaced
// so that, once armed, the Nth allocation from then on throws
// std::bad_alloc, as a full heap would. Only the test programs that link
// allocazioni.cc have it.

#include <cstddef>

class AllocazioneCheFallisce {
public:
    // The `ennesima` allocation from now on fails (from 1); every later one
    // fails as well with `persistente`, as when memory has run out for good.
    explicit AllocazioneCheFallisce(long ennesima, bool persistente = false);
    ~AllocazioneCheFallisce();
    AllocazioneCheFallisce(const AllocazioneCheFallisce&) = delete;
    AllocazioneCheFallisce& operator=(const AllocazioneCheFallisce&) = delete;

    // Whether the failure fired, and how many allocations were asked for.
    bool scattata() const;
    long chieste() const;
};

// While one lives, allocations are neither counted nor failed: for the
// test's own bookkeeping in the middle of a run.
class AllocazioniLibere {
public:
    AllocazioniLibere();
    ~AllocazioniLibere();
    AllocazioniLibere(const AllocazioniLibere&) = delete;
    AllocazioniLibere& operator=(const AllocazioniLibere&) = delete;

private:
    bool prima;
};

#endif

// The real system calls of the file layer, filled into the table by name.

#include "piattaforma.h"
#include "piattaforma-posix.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int apriReale(const char* percorso, int modo, mode_t permessi) { return ::open(percorso, modo, permessi); }

// Without RENAME_NOREPLACE the call fails with ENOSYS, so the caller sees it as unsupported
// instead of getting a rename that may replace.
int rinominaSenzaSostituireReale(const char* da, const char* a) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, da, AT_FDCWD, a, RENAME_NOREPLACE);
#else
    (void)da, (void)a;
    errno = ENOSYS;
    return -1;
#endif
}

int statoReale(const char* percorso, struct stat* info) { return ::stat(percorso, info); }
int statoLinkReale(const char* percorso, struct stat* info) { return ::lstat(percorso, info); }
int statoFdReale(int fd, struct stat* info) { return ::fstat(fd, info); }
int bloccaTrattoReale(int fd, int comando, struct flock* tratto) { return ::fcntl(fd, comando, tratto); }

// Without MADV_HUGEPAGE the advice is a no-op that reports success.
int consigliaReale(void* inizio, size_t lunghezza, int consiglio) {
#ifdef MADV_HUGEPAGE
    return ::madvise(inizio, lunghezza, consiglio);
#else
    (void)inizio, (void)lunghezza, (void)consiglio;
    return 0;
#endif
}

}  // namespace

// By name, so that no two calls of one type can change places unseen.
ChiamatePosix chiamatePosixReali() {
    return {
        .apri = apriReale,
        .leggiDa = ::pread,
        .scrivi = ::write,
        .sincronizza = ::fsync,
        .chiudi = ::close,
        .rinomina = ::rename,
        .collega = ::link,
        .tronca = ::ftruncate,
        .rimuovi = ::unlink,
        .creaCartella = ::mkdir,
        .rinominaSenzaSostituire = rinominaSenzaSostituireReale,
        .stato = statoReale,
        .statoLink = statoLinkReale,
        .statoFd = statoFdReale,
        .bloccaIntero = ::flock,
        .bloccaTratto = bloccaTrattoReale,
        .apriCartella = ::opendir,
        .leggiCartella = ::readdir,
        .chiudiCartella = ::closedir,
        .percorsoReale = ::realpath,
        .consiglia = consigliaReale,
    };
}

// The table through which the file layer calls the system, filled with the real calls; a plain
// variable, so it can be reassigned.
ChiamatePosix chiamatePosix = chiamatePosixReali();

void consigliaMemoriaGrande(void* inizio, size_t lunghezza) {
#ifdef MADV_HUGEPAGE
    // 2 << 20 is 2 MiB, the size of a large page.
    constexpr uintptr_t grande = 2 << 20;
    // The start is rounded up and the end rounded down to 2 MiB boundaries. For example, start
    // 0x100000 and length 0x500000 give da 0x200000 and a 0x600000, so 4 MiB is advised.
    uintptr_t da = (reinterpret_cast<uintptr_t>(inizio) + grande - 1) & ~(grande - 1);
    uintptr_t a = (reinterpret_cast<uintptr_t>(inizio) + lunghezza) & ~(grande - 1);
    // A region holding no whole aligned 2 MiB page gets no advice.
    if (a > da) chiamatePosix.consiglia(reinterpret_cast<void*>(da), a - da, MADV_HUGEPAGE);
#else
    (void)inizio, (void)lunghezza;
#endif
}

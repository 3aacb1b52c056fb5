#ifndef OFFICINA_PIATTAFORMA_POSIX_H
#define OFFICINA_PIATTAFORMA_POSIX_H

// The system calls through which the POSIX file layer writes, gathered so
// that tests can make any one of them fail.

#include <sys/types.h>

struct ChiamatePosix {
    int (*apri)(const char* percorso, int modo, mode_t permessi);
    ssize_t (*scrivi)(int fd, const void* dati, size_t quanti);
    int (*sincronizza)(int fd);
    int (*chiudi)(int fd);
    int (*rinomina)(const char* da, const char* a);
    int (*collega)(const char* da, const char* a);
    int (*tronca)(int fd, off_t lunghezza);
};

// The real calls; tests swap entries and put them back.
extern ChiamatePosix chiamatePosix;
ChiamatePosix chiamatePosixReali();

#endif

#ifndef OFFICINA_PIATTAFORMA_POSIX_H
#define OFFICINA_PIATTAFORMA_POSIX_H

// The system calls through which the POSIX file layer changes files and
// directories, gathered so that tests can make any one of them fail or
// record them. Reads, locks and stat calls go straight to the system.

#include <sys/types.h>

struct ChiamatePosix {
    int (*apri)(const char* percorso, int modo, mode_t permessi);
    ssize_t (*scrivi)(int fd, const void* dati, size_t quanti);
    int (*sincronizza)(int fd);
    int (*chiudi)(int fd);
    int (*rinomina)(const char* da, const char* a);
    int (*collega)(const char* da, const char* a);
    int (*tronca)(int fd, off_t lunghezza);
    int (*rimuovi)(const char* percorso);
    int (*creaCartella)(const char* percorso, mode_t permessi);
    // renameat2 with RENAME_NOREPLACE, where the system has it.
    int (*rinominaSenzaSostituire)(const char* da, const char* a);
};

// The real calls; tests swap entries and put them back.
extern ChiamatePosix chiamatePosix;
ChiamatePosix chiamatePosixReali();

#endif

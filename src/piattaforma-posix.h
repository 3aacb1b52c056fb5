#ifndef OFFICINA_PIATTAFORMA_POSIX_H
#define OFFICINA_PIATTAFORMA_POSIX_H

// Every system call of the POSIX file layer, gathered in one table so that
// tests can make any of them fail, or record them, and so that no branch of
// the layer is out of their reach.

#include <dirent.h>
#include <sys/types.h>

struct stat;
struct flock;

struct ChiamatePosix {
    int (*apri)(const char* percorso, int modo, mode_t permessi);
    ssize_t (*leggi)(int fd, void* dati, size_t quanti);
    ssize_t (*leggiDa)(int fd, void* dati, size_t quanti, off_t posizione);  // pread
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
    int (*stato)(const char* percorso, struct stat* info);      // stat
    int (*statoLink)(const char* percorso, struct stat* info);  // lstat
    int (*statoFd)(int fd, struct stat* info);                  // fstat
    int (*bloccaIntero)(int fd, int modo);                      // flock
    int (*bloccaTratto)(int fd, int comando, struct flock* tratto);  // fcntl with a lock command
    DIR* (*apriCartella)(const char* percorso);
    struct dirent* (*leggiCartella)(DIR* cartella);
    int (*chiudiCartella)(DIR* cartella);
    char* (*percorsoReale)(const char* percorso, char* risolto);  // realpath
    int (*consiglia)(void* inizio, size_t lunghezza, int consiglio);  // madvise
};

// The calls in use; tests swap them through a scoped guard of their own.
extern ChiamatePosix chiamatePosix;
ChiamatePosix chiamatePosixReali();

#endif

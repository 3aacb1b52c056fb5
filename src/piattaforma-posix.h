#ifndef OFFICINA_PIATTAFORMA_POSIX_H
#define OFFICINA_PIATTAFORMA_POSIX_H

// Every system call of the POSIX file layer, gathered in one table so that
// tests can make any of them fail, or record them, and so that no branch of
// the layer is out of their reach.

#include <dirent.h>
#include <sys/types.h>

struct stat;
struct flock;

// Each call as its field's name, what it returns and its parameters, in the
// table's order: the table is made from this list, and so is the tests' list
// of the calls they fail in turn. A call added here must be given in
// chiamatePosixReali() too, by its name.
#define OFFICINA_CHIAMATE_POSIX(X)                                                                 \
    X(apri, int, (const char* percorso, int modo, mode_t permessi))                                 \
    X(leggiDa, ssize_t, (int fd, void* dati, size_t quanti, off_t posizione)) /* pread */           \
    X(scrivi, ssize_t, (int fd, const void* dati, size_t quanti))                                   \
    X(sincronizza, int, (int fd))                                                                   \
    X(chiudi, int, (int fd))                                                                        \
    X(rinomina, int, (const char* da, const char* a))                                               \
    X(collega, int, (const char* da, const char* a))                                                \
    X(tronca, int, (int fd, off_t lunghezza))                                                       \
    X(rimuovi, int, (const char* percorso))                                                         \
    X(creaCartella, int, (const char* percorso, mode_t permessi))                                   \
    /* renameat2 with RENAME_NOREPLACE, where the system has it */                                  \
    X(rinominaSenzaSostituire, int, (const char* da, const char* a))                                \
    X(stato, int, (const char* percorso, struct stat* info))     /* stat */                         \
    X(statoLink, int, (const char* percorso, struct stat* info)) /* lstat */                        \
    X(statoFd, int, (int fd, struct stat* info))                 /* fstat */                        \
    X(bloccaIntero, int, (int fd, int modo))                     /* flock */                        \
    X(bloccaTratto, int, (int fd, int comando, struct flock* tratto)) /* fcntl with a lock command */ \
    X(apriCartella, DIR*, (const char* percorso))                                                   \
    X(leggiCartella, struct dirent*, (DIR * cartella))                                              \
    X(chiudiCartella, int, (DIR * cartella))                                                        \
    X(percorsoReale, char*, (const char* percorso, char* risolto)) /* realpath */                   \
    X(consiglia, int, (void* inizio, size_t lunghezza, int consiglio)) /* madvise */

struct ChiamatePosix {
#define OFFICINA_CAMPO_POSIX(nome, tipo, parametri) tipo(*nome) parametri;
    OFFICINA_CHIAMATE_POSIX(OFFICINA_CAMPO_POSIX)
#undef OFFICINA_CAMPO_POSIX
};

// Each call's name as the list spells it: what an outcome names the call
// that failed by (Esito::chiamata), and what the tests fail calls by.
namespace nomeChiamata {
#define OFFICINA_NOME_POSIX(nome, tipo, parametri) inline constexpr char nome[] = #nome;
OFFICINA_CHIAMATE_POSIX(OFFICINA_NOME_POSIX)
#undef OFFICINA_NOME_POSIX
}  // namespace nomeChiamata

// The calls in use; tests swap them through a scoped guard of their own.
extern ChiamatePosix chiamatePosix;
ChiamatePosix chiamatePosixReali();

#endif

// The locks: the lock file and the workshop's folder, and a folder that a
// data file links into.

#include "piattaforma.h"
#include "file-posix.h"
#include "piattaforma-posix.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

namespace {

// A lock taken both as a flock and as a POSIX record lock over the whole
// file: Samba, NFS and Wine see the record lock, another program of this
// kind either. An open-file-description lock is not dropped when some other
// descriptor of the file is closed.
Esito bloccaDescrittore(int fd) {
    int risultato;
    do {
        risultato = chiamatePosix.bloccaIntero(fd, LOCK_EX | LOCK_NB);
    } while (risultato != 0 && errno == EINTR);
    if (risultato != 0) return errno == EWOULDBLOCK ? Esito(Esito::Occupato) : errore(errno);
    struct flock tutto {};
    tutto.l_type = F_WRLCK;
    tutto.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    const int comando = F_OFD_SETLK;
#else
    const int comando = F_SETLK;
#endif
    do {
        risultato = chiamatePosix.bloccaTratto(fd, comando, &tutto);
    } while (risultato != 0 && errno == EINTR);
    // A file system without record locks still has the flock.
    if (risultato != 0 && errno != ENOLCK && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno == EACCES || errno == EAGAIN ? Esito(Esito::Occupato) : errore(errno);
    return Esito::Ok;
}

bool stessoFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock file, locked, and the workshop's folder, held open and locked
// with a flock of its own: a lock file removed while the workshop is open
// leaves the folder's lock, which keeps a second program out, and the
// folder's identity tells when it has been moved or renamed (as SQLite
// checks that its database file has not moved).
class BloccoPosix : public Blocco {
public:
    BloccoPosix(std::string delFile, std::string dellaCartella, int fdFile, int fdDellaCartella,
                const struct stat& statoFile, const struct stat& statoCartella)
        : percorso(std::move(delFile)), cartella(std::move(dellaCartella)), fd(fdFile), fdCartella(fdDellaCartella),
          file(statoFile), suaCartella(statoCartella) {}
    ~BloccoPosix() override {
        chiamatePosix.chiudi(fd);
        if (fdCartella >= 0) chiamatePosix.chiudi(fdCartella);
    }

    bool ripreso() const override { return ripresoOra; }

    Esito verifica() override {
        ripresoOra = false;
        struct stat ora {};
        if (chiamatePosix.stato(cartella.c_str(), &ora) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Esito(Esito::Errore, Causa::CartellaSpostata, errno)
                                                       : errore(errno);
        if (!stessoFile(ora, suaCartella)) return Esito(Esito::Errore, Causa::CartellaSpostata, 0);
        if (chiamatePosix.stato(percorso.c_str(), &ora) == 0) {
            if (stessoFile(ora, file)) return Esito::Ok;
        } else if (errno != ENOENT) {
            return errore(errno);
        }
        // The lock file was removed or replaced: made and locked again.
        int nuovo = apri(percorso.c_str(), O_RDWR | O_CREAT, 0666);
        if (nuovo < 0) return errore(errno);
        Esito bloccato = bloccaDescrittore(nuovo);
        struct stat suo {};
        if (bloccato.ok() && chiamatePosix.statoFd(nuovo, &suo) != 0) bloccato = errore(errno);
        if (!bloccato.ok()) {
            chiamatePosix.chiudi(nuovo);
            return bloccato;
        }
        chiamatePosix.chiudi(fd);
        fd = nuovo;
        file = suo;
        ripresoOra = true;
        return Esito::Ok;
    }

private:
    bool ripresoOra = false;
    std::string percorso;
    std::string cartella;
    int fd;
    int fdCartella;
    struct stat file;
    struct stat suaCartella;
};

// A folder that a data file links into, held open with a flock of its
// own, and the lock file of the workshop it may be, locked without being
// made: another program on that folder is kept out, and the folder's
// identity tells when it has been moved or replaced by another.
class BloccoCartella : public Blocco {
public:
    BloccoCartella(std::string dellaCartella, int fdDellaCartella, int fdDelFile, const struct stat& statoCartella)
        : cartella(std::move(dellaCartella)), fdCartella(fdDellaCartella), fdFile(fdDelFile),
          suaCartella(statoCartella) {}
    ~BloccoCartella() override {
        chiamatePosix.chiudi(fdCartella);
        if (fdFile >= 0) chiamatePosix.chiudi(fdFile);
    }

    Esito verifica() override {
        struct stat ora {};
        if (chiamatePosix.stato(cartella.c_str(), &ora) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Esito(Esito::Errore, Causa::CartellaSpostata, errno)
                                                       : errore(errno);
        return stessoFile(ora, suaCartella) ? Esito(Esito::Ok) : Esito(Esito::Errore, Causa::CartellaSpostata, 0);
    }

private:
    std::string cartella;
    int fdCartella;
    int fdFile;
    struct stat suaCartella;
};

}  // namespace

Esito bloccaFilePosix(const std::string& percorso, std::unique_ptr<Blocco>& blocco) {
    return sulFile(percorso, [&] {
        std::string cartella = cartellaDi(percorso);
        int fdCartella = apri(cartella.c_str(), O_RDONLY | O_DIRECTORY);
        if (fdCartella < 0) return errore(errno).su(cartella);
        struct stat suaCartella {};
        if (chiamatePosix.statoFd(fdCartella, &suaCartella) != 0) {
            int codice = errno;
            chiamatePosix.chiudi(fdCartella);
            return errore(codice).su(cartella);
        }
        int risultato;
        do {
            risultato = chiamatePosix.bloccaIntero(fdCartella, LOCK_EX | LOCK_NB);
        } while (risultato != 0 && errno == EINTR);
        if (risultato != 0 && errno == EWOULDBLOCK) {
            chiamatePosix.chiudi(fdCartella);
            return Esito(Esito::Occupato);
        }
        // A folder that takes no flock (a network share) is guarded by the
        // lock file alone.
        if (risultato != 0) {
            chiamatePosix.chiudi(fdCartella);
            fdCartella = -1;
        }
        int fd = apri(percorso.c_str(), O_RDWR | O_CREAT, 0666);
        Esito esito = fd < 0 ? errore(errno) : bloccaDescrittore(fd);
        struct stat file {};
        if (esito.ok() && chiamatePosix.statoFd(fd, &file) != 0) esito = errore(errno);
        if (esito.ok()) {
            try {
                blocco = std::make_unique<BloccoPosix>(percorso, std::move(cartella), fd, fdCartella, file,
                                                       suaCartella);
                return esito;
            } catch (const std::bad_alloc&) {
                esito = memoriaEsaurita;
            }
        }
        if (fd >= 0) chiamatePosix.chiudi(fd);
        if (fdCartella >= 0) chiamatePosix.chiudi(fdCartella);
        return esito;
    });
}

Esito bloccaCartellaPosix(const std::string& cartella, std::string_view nomeBlocco, std::unique_ptr<Blocco>& blocco) {
    return sulFile(cartella, [&] {
        int fdCartella = apri(cartella.c_str(), O_RDONLY | O_DIRECTORY);
        if (fdCartella < 0) return errore(errno);
        struct stat suaCartella {};
        int risultato = chiamatePosix.statoFd(fdCartella, &suaCartella);
        if (risultato == 0) {
            do {
                risultato = chiamatePosix.bloccaIntero(fdCartella, LOCK_EX | LOCK_NB);
            } while (risultato != 0 && errno == EINTR);
            // A folder that takes no flock (a network share) has its lock
            // file alone.
            if (risultato != 0 && errno != EWOULDBLOCK) risultato = 0;
        }
        Esito esito = risultato == 0 ? Esito(Esito::Ok) : errno == EWOULDBLOCK ? Esito(Esito::Occupato) : errore(errno);
        int fdFile = -1;
        if (esito.ok()) {
            const std::string nome = cartella + "/" + std::string(nomeBlocco);
            fdFile = apri(nome.c_str(), O_RDWR | O_NONBLOCK);
            if (fdFile >= 0) esito = bloccaDescrittore(fdFile);
            else if (errno != ENOENT) esito = errore(errno);
        }
        if (esito.ok()) {
            try {
                blocco = std::make_unique<BloccoCartella>(cartella, fdCartella, fdFile, suaCartella);
                return esito;
            } catch (const std::bad_alloc&) {
                esito = memoriaEsaurita;
            }
        }
        if (fdFile >= 0) chiamatePosix.chiudi(fdFile);
        chiamatePosix.chiudi(fdCartella);
        return esito;
    });
}

}  // namespace posix

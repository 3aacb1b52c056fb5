// The locks: the lock file and the workshop's folder, and a folder that a
// data file links into.

#include "piattaforma.h"
#include "file-posix.h"
#include "piattaforma-posix.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace posix {

namespace {

// A flock of the whole file, not waiting: Occupato when another program
// holds one.
Esito bloccaIntero(int fd) {
    if (riprova([&] { return chiamatePosix.bloccaIntero(fd, LOCK_EX | LOCK_NB); }) == 0) return Esito::Ok;
    return errno == EWOULDBLOCK ? Esito(Esito::Occupato, Causa::Nessuna, errno, nomeChiamata::bloccaIntero)
                                : errore(errno, nomeChiamata::bloccaIntero);
}

// A lock taken both as a flock and as a POSIX record lock over the whole
// file: Samba, NFS and Wine see the record lock, another program of this
// kind either. An open-file-description lock is not dropped when some other
// descriptor of the file is closed.
Esito bloccaDescrittore(int fd) {
    Esito esito = bloccaIntero(fd);
    if (!esito.ok()) return esito;
    struct flock tutto {};
    tutto.l_type = F_WRLCK;
    tutto.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    const int comando = F_OFD_SETLK;
#else
    const int comando = F_SETLK;
#endif
    if (riprova([&] { return chiamatePosix.bloccaTratto(fd, comando, &tutto); }) == 0) return Esito::Ok;
    // A file system without record locks still has the flock.
    if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) return Esito::Ok;
    return errno == EACCES || errno == EAGAIN
               ? Esito(Esito::Occupato, Causa::Nessuna, errno, nomeChiamata::bloccaTratto)
               : errore(errno, nomeChiamata::bloccaTratto);
}

bool stessoFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A descriptor closed with its owner.
class Descrittore {
public:
    Descrittore() = default;
    explicit Descrittore(int suo) : fd(suo) {}
    Descrittore(Descrittore&& altro) noexcept : fd(std::exchange(altro.fd, -1)) {}
    Descrittore& operator=(Descrittore&& altro) noexcept {
        std::swap(fd, altro.fd);
        return *this;
    }
    ~Descrittore() {
        if (fd >= 0) chiamatePosix.chiudi(fd);
    }
    int operator*() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd = -1;
};

// A folder held open and locked with a flock of its own, and what it was
// when it was locked: its identity tells when it has been moved, renamed
// or replaced by another (a stick swapped), as SQLite checks that its
// database file has not moved.
class Cartella {
public:
    // Occupato when another program has the folder. One that takes no
    // flock (a network share) is guarded by its lock file alone.
    Esito prendi(const std::string& percorso) {
        nome = percorso;
        fd = Descrittore(apri(nome.c_str(), O_RDONLY | O_DIRECTORY));
        if (!fd) return errore(errno, nomeChiamata::apri);
        if (chiamatePosix.statoFd(*fd, &suo) != 0) return errore(errno, nomeChiamata::statoFd);
        Esito bloccata = bloccaIntero(*fd);
        return bloccata.tipo() == Esito::Occupato ? bloccata : Esito(Esito::Ok);
    }

    // CartellaSpostata when its path names it no more.
    Esito alSuoPosto() const {
        struct stat ora {};
        if (chiamatePosix.stato(nome.c_str(), &ora) != 0)
            return errno == ENOENT || errno == ENOTDIR
                       ? Esito(Esito::Errore, Causa::CartellaSpostata, errno, nomeChiamata::stato)
                       : errore(errno, nomeChiamata::stato);
        return stessoFile(ora, suo) ? Esito(Esito::Ok)
                                    : Esito(Esito::Errore, Causa::CartellaSpostata, 0, nomeChiamata::stato);
    }

private:
    std::string nome;
    Descrittore fd;
    struct stat suo {};
};

// The lock file, locked, and the workshop's folder, locked with it: a lock
// file removed while the workshop is open leaves the folder's lock, which
// keeps a second program out.
class BloccoPosix : public Blocco {
public:
    BloccoPosix(Cartella dellaCartella, std::string delFile, Descrittore fdFile, const struct stat& statoFile)
        : cartella(std::move(dellaCartella)), percorso(std::move(delFile)), fd(std::move(fdFile)), file(statoFile) {}

    bool ripreso() const override { return ripresoOra; }

    Esito verifica() override {
        ripresoOra = false;
        Esito esito = cartella.alSuoPosto();
        if (!esito.ok()) return esito;
        struct stat ora {};
        if (chiamatePosix.stato(percorso.c_str(), &ora) == 0) {
            if (stessoFile(ora, file)) return Esito::Ok;
        } else if (errno != ENOENT) {
            return errore(errno, nomeChiamata::stato);
        }
        // The lock file was removed or replaced: made and locked again.
        Descrittore nuovo(apri(percorso.c_str(), O_RDWR | O_CREAT, 0666));
        if (!nuovo) return errore(errno, nomeChiamata::apri);
        Esito bloccato = bloccaDescrittore(*nuovo);
        if (!bloccato.ok()) return bloccato;
        if (chiamatePosix.statoFd(*nuovo, &ora) != 0) return errore(errno, nomeChiamata::statoFd);
        fd = std::move(nuovo);
        file = ora;
        ripresoOra = true;
        return Esito::Ok;
    }

private:
    bool ripresoOra = false;
    Cartella cartella;
    std::string percorso;
    Descrittore fd;
    struct stat file;
};

// A folder that a data file links into, locked, and the lock file of the
// workshop it may be, locked without being made: another program on that
// folder is kept out.
class BloccoCartella : public Blocco {
public:
    BloccoCartella(Cartella dellaCartella, Descrittore delFile)
        : cartella(std::move(dellaCartella)), fd(std::move(delFile)) {}

    Esito verifica() override { return cartella.alSuoPosto(); }

private:
    Cartella cartella;
    Descrittore fd;
};

}  // namespace

Esito bloccaFilePosix(const std::string& percorso, std::unique_ptr<Blocco>& blocco) {
    return sulFile(percorso, [&] {
        const std::string nomeCartella = cartellaDi(percorso);
        Cartella cartella;
        Esito esito = cartella.prendi(nomeCartella);
        if (!esito.ok()) return esito.tipo() == Esito::Occupato ? esito : std::move(esito).su(nomeCartella);
        Descrittore fd(apri(percorso.c_str(), O_RDWR | O_CREAT, 0666));
        if (!fd) return errore(errno, nomeChiamata::apri);
        esito = bloccaDescrittore(*fd);
        if (!esito.ok()) return esito;
        struct stat file {};
        if (chiamatePosix.statoFd(*fd, &file) != 0) return errore(errno, nomeChiamata::statoFd);
        // Memory that runs out here closes what is not taken with its
        // owners, and sulFile says so.
        blocco = std::make_unique<BloccoPosix>(std::move(cartella), percorso, std::move(fd), file);
        return Esito(Esito::Ok);
    });
}

Esito bloccaCartellaPosix(const std::string& percorso, std::string_view nomeBlocco, std::unique_ptr<Blocco>& blocco) {
    return sulFile(percorso, [&] {
        Cartella cartella;
        Esito esito = cartella.prendi(percorso);
        if (!esito.ok()) return esito;
        const std::string nome = percorso + "/" + std::string(nomeBlocco);
        Descrittore fd(apri(nome.c_str(), O_RDWR | O_NONBLOCK));
        if (fd) esito = bloccaDescrittore(*fd);
        else if (errno != ENOENT) esito = errore(errno, nomeChiamata::apri);
        if (!esito.ok()) return esito;
        blocco = std::make_unique<BloccoCartella>(std::move(cartella), std::move(fd));
        return Esito(Esito::Ok);
    });
}

}  // namespace posix

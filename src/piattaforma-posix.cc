#include "piattaforma.h"
#include "piattaforma-posix.h"

#include "completamento.h"
#include "lettore.h"
#include "pagine.h"
#include "presentazione.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <map>
#include <vector>

#if OFFICINA_LIBEDIT
#include <dlfcn.h>
#include <histedit.h>
#endif

extern char** environ;

namespace {

int apriReale(const char* percorso, int modo, mode_t permessi) { return ::open(percorso, modo, permessi); }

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
        .leggi = ::read,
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

ChiamatePosix chiamatePosix = chiamatePosixReali();

namespace {

// ---------------------------------------------------------------- terminal

// Settings found at start, put back whenever the program lets go of the
// terminal: after each key read, at exit, on a fatal signal, on suspension.
struct termios terminaleOriginale;
volatile sig_atomic_t terminaleSalvato = 0;
// Who has the terminal in a mode of its own: nobody, a key read, or the
// line editor (which puts its own mode back when the program resumes).
enum : sig_atomic_t { Cotto, TastoCrudo, EditorDiRiga };
volatile sig_atomic_t inCrudo = Cotto;
struct termios terminaleCrudo;

void ripristinaTerminale() {
    if (terminaleSalvato && inCrudo) tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
}

// Whether the cursor is past the start of a line on the terminal that
// output goes to: whatever ends the program then breaks the line first.
volatile sig_atomic_t fuoriRiga = 0;

void chiudiLaRiga() {
    if (!fuoriRiga) return;
    fuoriRiga = 0;
    ssize_t scritti = ::write(STDOUT_FILENO, "\n", 1);
    (void)scritti;
}

// Set when the program goes on after a suspension, and when Ctrl-C comes
// at a key wait that it only leaves: the wait sees them and draws the
// screen again, or leaves.
volatile sig_atomic_t ripreso = 0;
volatile sig_atomic_t ctrlCInAttesa = 0;

void alCtrlCInAttesa(int) { ctrlCInAttesa = 1; }

void allUscita() {
    ripristinaTerminale();
    inCrudo = Cotto;
}

void alSegnaleFatale(int segnale) {
    int errnoSalvato = errno;
    ripristinaTerminale();
    chiudiLaRiga();
    // The handler was installed with SA_RESETHAND: the signal raised again
    // is delivered with its default action as soon as the handler returns.
    raise(segnale);
    errno = errnoSalvato;
}

void installaSospensione();

void allaSospensione(int) {
    int errnoSalvato = errno;
    ripristinaTerminale();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigset_t insieme;
    sigemptyset(&insieme);
    sigaddset(&insieme, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &insieme, nullptr);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &insieme, nullptr);
    installaSospensione();
    if (terminaleSalvato && inCrudo == TastoCrudo) tcsetattr(STDIN_FILENO, TCSANOW, &terminaleCrudo);
    ripreso = 1;
    errno = errnoSalvato;
}

void installaSospensione() {
    struct sigaction azione {};
    azione.sa_handler = allaSospensione;
    sigemptyset(&azione.sa_mask);
    azione.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &azione, nullptr);
}

// Whether the signal's default action ends the program. Those that stop
// it (Ctrl-Z and the like), or do nothing, leave the terminal to the
// handler of suspension or need none; SIGKILL and SIGSTOP cannot be caught.
bool terminaIlProgramma(int segnale) {
    switch (segnale) {
        case SIGKILL:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
        case SIGXFSZ:  // ignored: a write past the limit fails instead
            return false;
        default: return true;
    }
}

void installaSegnali() {
    for (int segnale = 1; segnale < NSIG; ++segnale) {
        if (!terminaIlProgramma(segnale)) continue;
        struct sigaction attuale {};
        if (sigaction(segnale, nullptr, &attuale) != 0) continue;  // not a signal here
        // Ignored (started with nohup) or already handled (a sanitizer's
        // report on a fault): left as found.
        if ((attuale.sa_flags & SA_SIGINFO) || attuale.sa_handler != SIG_DFL) continue;
        struct sigaction azione {};
        azione.sa_handler = alSegnaleFatale;
        sigemptyset(&azione.sa_mask);
        azione.sa_flags = SA_RESETHAND;
        sigaction(segnale, &azione, nullptr);
    }
    struct sigaction attuale {};
    sigaction(SIGTSTP, nullptr, &attuale);
    if (attuale.sa_handler != SIG_IGN) installaSospensione();
}

bool contieneUtf8(const char* valore) {
    std::string testo(valore);
    for (char& c : testo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return testo.find("utf-8") != std::string::npos || testo.find("utf8") != std::string::npos;
}

// --------------------------------------------------------------- files

Causa causaDa(int codice) {
    switch (codice) {
        case ENOSPC:
        case EDQUOT: return Causa::DiscoPieno;
        case EROFS: return Causa::ProtettoDaScrittura;
        case EACCES:
        case EPERM: return Causa::AccessoNegato;
        case EIO: return Causa::ErroreDelDisco;
        case EFBIG: return Causa::FileTroppoGrande;
        case ENODEV:
        case ENXIO:
        case ENOTCONN:
        case ESTALE: return Causa::DiscoNonDisponibile;
        case ENOMEM: return Causa::MemoriaEsaurita;
        case ENAMETOOLONG: return Causa::NomeTroppoLungo;
        default: return Causa::Altra;
    }
}

// A failure, with the cause that errno gives.
Esito errore(int codice) { return Esito(Esito::Errore, causaDa(codice), codice); }

Esito esitoDa(int codice) {
    switch (codice) {
        case ENOENT: return Esito::NonTrovato;
        case EEXIST: return Esito::Esiste;
        default: return errore(codice);
    }
}

const Esito memoriaEsaurita(Esito::Errore, Causa::MemoriaEsaurita, ENOMEM);

int apri(const char* percorso, int modo, mode_t permessi = 0666) {
    int fd;
    do {
        fd = chiamatePosix.apri(percorso, modo | O_CLOEXEC, permessi);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 0, or the errno of the write that failed.
int scriviTutto(int fd, std::string_view dati) {
    while (!dati.empty()) {
        ssize_t scritti = chiamatePosix.scrivi(fd, dati.data(), dati.size());
        if (scritti < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (scritti == 0) return ENOSPC;
        dati.remove_prefix(static_cast<size_t>(scritti));
    }
    return 0;
}

// 0, or the errno of the sync.
int sincronizza(int fd) { return chiamatePosix.sincronizza(fd) == 0 ? 0 : errno; }

std::string cartellaDi(const std::string& percorso) {
    auto barra = percorso.find_last_of('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return percorso.substr(0, barra);
}

// A rename or a new name lasts only once the directory holding it is synced.
Esito sincronizzaCartella(const std::string& cartella) {
    int fd = apri(cartella.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errore(errno);
    int codice = sincronizza(fd);
    chiamatePosix.chiudi(fd);
    return codice == 0 ? Esito(Esito::Ok) : errore(codice);
}

// Opens a new file that nobody else has: a name left by an interrupted run
// (even a second name of a data file) is removed first, never written into.
int apriNuovo(const std::string& percorso) {
    int fd = apri(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && chiamatePosix.rimuovi(percorso.c_str()) == 0)
        fd = apri(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd;
}

// Writes the content to a new file and syncs it, and tells what the file
// then is. Nothing is left on failure.
Esito scriviNuovo(const std::string& percorso, std::string_view contenuto, struct stat& info) {
    int fd = apriNuovo(percorso);
    if (fd < 0) return errore(errno);
    int codice = scriviTutto(fd, contenuto);
    if (codice == 0) codice = sincronizza(fd);
    // A file system that loses writes without a word shows it in the length.
    if (codice == 0 && chiamatePosix.statoFd(fd, &info) != 0) codice = errno;
    if (codice == 0 && static_cast<size_t>(info.st_size) != contenuto.size()) codice = EIO;
    if (chiamatePosix.chiudi(fd) != 0 && codice == 0) codice = errno;
    if (codice != 0) chiamatePosix.rimuovi(percorso.c_str());
    return codice == 0 ? Esito(Esito::Ok) : errore(codice);
}

Esito scriviNuovo(const std::string& percorso, std::string_view contenuto) {
    struct stat info {};
    return scriviNuovo(percorso, contenuto, info);
}

Impronta improntaDi(const struct stat& info) {
    Impronta impronta;
    impronta.dispositivo = static_cast<std::uint64_t>(info.st_dev);
    impronta.nodo = static_cast<std::uint64_t>(info.st_ino);
    impronta.lunghezza = static_cast<std::uint64_t>(info.st_size);
    impronta.modificato = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return impronta;
}

bool rifiutaCollegamenti(int codice) {
    return codice == EPERM || codice == ENOTSUP || codice == EOPNOTSUPP || codice == ENOSYS;
}

// Gives the synced temporary file its final name, never replacing a file
// that has it: a hard link where the file system has them, a rename that
// refuses to replace where it has that. Otherwise the final name is first
// taken with O_EXCL, which never replaces anything, and the whole file is
// then renamed over that empty file of its own: a crash leaves the name
// either empty or whole, never torn.
Esito daiNome(const std::string& temporaneo, const std::string& percorso) {
    int risultato = chiamatePosix.collega(temporaneo.c_str(), percorso.c_str());
    int codice = errno;
    if (risultato == 0 || !rifiutaCollegamenti(codice)) {
        chiamatePosix.rimuovi(temporaneo.c_str());
        return risultato == 0 ? Esito(Esito::Ok) : esitoDa(codice);
    }
    risultato = chiamatePosix.rinominaSenzaSostituire(temporaneo.c_str(), percorso.c_str());
    codice = errno;
    if (risultato == 0) return Esito::Ok;
    if (codice != EINVAL && !rifiutaCollegamenti(codice)) {
        chiamatePosix.rimuovi(temporaneo.c_str());
        return esitoDa(codice);
    }
    int fd = apri(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        codice = errno;
        chiamatePosix.rimuovi(temporaneo.c_str());
        return esitoDa(codice);
    }
    chiamatePosix.chiudi(fd);
    if (chiamatePosix.rinomina(temporaneo.c_str(), percorso.c_str()) != 0) {
        codice = errno;
        chiamatePosix.rimuovi(percorso.c_str());
        chiamatePosix.rimuovi(temporaneo.c_str());
        return errore(codice);
    }
    return Esito::Ok;
}

bool collegamento(const char* percorso) {
    struct stat info {};
    return chiamatePosix.statoLink(percorso, &info) == 0 && S_ISLNK(info.st_mode);
}

const Esito collegamentoInterrotto(Esito::Errore, Causa::CollegamentoInterrotto, ENOENT);

// Opens a data file without blocking, and only if it is a regular file (or a
// link to one): a FIFO, a device or a socket in its place would make the
// read wait or never end. A link to nothing is told from a missing file.
Esito apriDati(const char* percorso, int modo, int& fd) {
    fd = apri(percorso, modo | O_NONBLOCK);
    struct stat info {};
    if (fd < 0) {
        int codice = errno;
        if (codice == ENOENT) return collegamento(percorso) ? collegamentoInterrotto : esitoDa(codice);
        // A socket cannot even be opened (ENXIO): say what stands there.
        if (chiamatePosix.stato(percorso, &info) == 0 && !S_ISREG(info.st_mode))
            return Esito(Esito::Errore, Causa::NonUnFile, 0);
        return esitoDa(codice);
    }
    if (chiamatePosix.statoFd(fd, &info) != 0) {
        int codice = errno;
        chiamatePosix.chiudi(fd);
        return errore(codice);
    }
    if (S_ISREG(info.st_mode)) return Esito::Ok;
    chiamatePosix.chiudi(fd);
    return Esito(Esito::Errore, Causa::NonUnFile, 0);
}

// Closes a descriptor opened for reading whatever leaves the scope: the
// reader's callback may throw (a row that does not load, memory exhausted).
struct Chiuso {
    int fd;
    ~Chiuso() { chiamatePosix.chiudi(fd); }
};

// The file a path names once its symbolic links are followed: a link to a
// data file stays, and the file it points to is replaced in its own folder.
Esito bersaglioDi(const std::string& percorso, std::string& bersaglio) {
    bersaglio = percorso;
    if (!collegamento(percorso.c_str())) return Esito::Ok;
    char* reale = chiamatePosix.percorsoReale(percorso.c_str(), nullptr);
    if (reale == nullptr) return errno == ENOENT ? collegamentoInterrotto : errore(errno);
    try {
        bersaglio = reale;
    } catch (...) {
        std::free(reale);
        throw;
    }
    std::free(reale);
    return Esito::Ok;
}

// ---------------------------------------------------------------- locks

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

// ------------------------------------------------------------ line editor

#if OFFICINA_LIBEDIT

// What a prompt shows, for a line editor that draws it again: the text
// since the last line break, each tab as the spaces up to the next tab
// stop, other control bytes (the bell) left out.
std::string comeSuggerimento(std::string_view coda) {
    std::string risultato;
    size_t colonna = 0;
    for (char c : coda) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            size_t spazi = 8 - colonna % 8;
            risultato.append(spazi, ' ');
            colonna += spazi;
        } else if (byte >= 0x20 && byte != 0x7F) {
            risultato += c;
            if ((byte & 0xC0) != 0x80) ++colonna;
        }
    }
    return risultato;
}

// libedit, loaded the first time a line is read at a terminal: a program
// that reads a pipe starts without it and the three libraries it brings,
// two thirds of the dynamic loader's work. Missing at run time, lines are
// read plainly, as in a build without it.
struct Libedit {
    decltype(&::el_init) el_init;
    decltype(&::el_set) el_set;
    decltype(&::el_get) el_get;
    decltype(&::el_end) el_end;
    decltype(&::el_gets) el_gets;
    decltype(&::el_push) el_push;
    decltype(&::el_line) el_line;
    decltype(&::el_insertstr) el_insertstr;
    decltype(&::el_deletestr) el_deletestr;
    decltype(&::history_init) history_init;
    decltype(&::history) history;
    decltype(&::history_end) history_end;
};

const Libedit* caricaLibedit() {
    // The name of Debian's libedit2, the package the .deb depends on.
    void* libreria = dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (libreria == nullptr) return nullptr;
    static Libedit funzioni;
    bool tutte = true;
    auto prendi = [&](auto& funzione, const char* nome) {
        funzione = reinterpret_cast<std::remove_reference_t<decltype(funzione)>>(dlsym(libreria, nome));
        tutte = tutte && funzione != nullptr;
    };
    prendi(funzioni.el_init, "el_init");
    prendi(funzioni.el_set, "el_set");
    prendi(funzioni.el_get, "el_get");
    prendi(funzioni.el_end, "el_end");
    prendi(funzioni.el_gets, "el_gets");
    prendi(funzioni.el_push, "el_push");
    prendi(funzioni.el_line, "el_line");
    prendi(funzioni.el_insertstr, "el_insertstr");
    prendi(funzioni.el_deletestr, "el_deletestr");
    prendi(funzioni.history_init, "history_init");
    prendi(funzioni.history, "history");
    prendi(funzioni.history_end, "history_end");
    return tutte ? &funzioni : nullptr;
}

const Libedit* libedit() {
    static const Libedit* caricata = caricaLibedit();
    return caricata;
}

// The line editor of a terminal, libedit with its emacs keys: the answers
// of each kind of prompt to go back to with Up and Down, Tab to complete,
// Ctrl-C to leave the dialog, Ctrl-Z to suspend with the line redrawn at
// the return.
class EditorRiga {
public:
    EditorRiga() {
        if (libedit() == nullptr) return;
        el = libedit()->el_init("officina", stdin, stdout, stderr);
        if (el == nullptr) return;
        libedit()->el_set(el, EL_EDITOR, "emacs");
        libedit()->el_set(el, EL_SIGNAL, 1);
        libedit()->el_set(el, EL_CLIENTDATA, this);
        libedit()->el_set(el, EL_PROMPT, &EditorRiga::suggerimento);
        libedit()->el_set(el, EL_ADDFN, "officina-completa", "completa la riga", &EditorRiga::suTab);
        libedit()->el_set(el, EL_BIND, "^I", "officina-completa", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-abbandona", "lascia il dialogo", &EditorRiga::suCtrlC);
        libedit()->el_set(el, EL_BIND, "^C", "officina-abbandona", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-sospendi", "sospende il programma", &EditorRiga::suCtrlZ);
        libedit()->el_set(el, EL_BIND, "^Z", "officina-sospendi", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-interrompi", "interrompe il programma", &EditorRiga::suCtrlBarra);
        libedit()->el_set(el, EL_BIND, "^\\", "officina-interrompi", nullptr);
        // Ctrl-C reaches the editor as a key, to leave the dialog, rather than
        // as the signal that would end the program.
        libedit()->el_set(el, EL_SETTY, "-d", "-isig", nullptr);
    }
    ~EditorRiga() {
        if (el != nullptr) libedit()->el_end(el);
        for (auto& [genere, storia] : storie) libedit()->history_end(storia);
    }
    EditorRiga(const EditorRiga&) = delete;
    EditorRiga& operator=(const EditorRiga&) = delete;

    bool pronto() const { return el != nullptr; }

    enum class Letta { Riga, Fine, Abbandonata };
    // `suggerito` is what the prompt shows, already on the screen;
    // `giaArrivato` what was typed ahead before the line was asked for.
    Letta leggi(const Domanda& chiesta, std::string suggerito, const std::string& giaArrivato, std::string& riga) {
        domanda = &chiesta;
        prompt = std::move(suggerito);
        abbandonata = false;
        ultimaCompletata.reset();
        History* storia = nullptr;
        if (!chiesta.genere.empty()) {
            auto trovata = storie.find(chiesta.genere);
            if (trovata == storie.end()) {
                storia = libedit()->history_init();
                HistEvent evento;
                libedit()->history(storia, &evento, H_SETSIZE, 100);
                storie.emplace(std::string(chiesta.genere), storia);
            } else {
                storia = trovata->second;
            }
        }
        libedit()->el_set(el, EL_HIST, libedit()->history, storia);
        // Typed ahead, then what is offered, as if typed.
        if (!giaArrivato.empty()) libedit()->el_push(el, giaArrivato.c_str());
        if (!chiesta.proposta.empty()) libedit()->el_push(el, chiesta.proposta.c_str());
        // The prompt is on the screen already: the editor draws it again from
        // the start of the line, where it then knows the line's columns.
        std::fputs("\r", stdout);
        std::fflush(stdout);
        int quanti = 0;
        inCrudo = EditorDiRiga;
        const char* letta = libedit()->el_gets(el, &quanti);
        inCrudo = Cotto;
        domanda = nullptr;
        if (abbandonata) return Letta::Abbandonata;
        if (letta == nullptr || quanti <= 0) return Letta::Fine;
        riga.assign(letta, static_cast<size_t>(quanti));
        if (!riga.empty() && riga.back() == '\n') riga.pop_back();
        if (storia != nullptr && !riga.empty()) {
            HistEvent evento;
            libedit()->history(storia, &evento, H_ENTER, riga.c_str());
        }
        return Letta::Riga;
    }

private:
    static EditorRiga& di(EditLine* editor) {
        void* dato = nullptr;
        libedit()->el_get(editor, EL_CLIENTDATA, &dato);
        return *static_cast<EditorRiga*>(dato);
    }

    static char* suggerimento(EditLine* editor) { return di(editor).prompt.data(); }

    // The text before the cursor completed; a second Tab on the line the
    // first one left lists the candidates; none rings the bell. Where the
    // prompt completes nothing, Tab only rings it: a tab in a field would
    // hide the car from its plate and shift a spreadsheet's columns.
    static unsigned char suTab(EditLine* editor, int) {
        EditorRiga& io = di(editor);
        if (io.domanda == nullptr || !io.domanda->candidati) return CC_ERROR;
        const LineInfo* linea = libedit()->el_line(editor);
        std::string prima(linea->buffer, linea->cursor);
        std::string dopo(linea->cursor, linea->lastchar);
        const bool secondo = io.ultimaCompletata && *io.ultimaCompletata == prima + dopo;
        Completamento esito = completa(prima, io.domanda->candidati(prima), secondo, io.domanda->chiave);
        io.ultimaCompletata = esito.testo + dopo;
        if (esito.campanello) return CC_ERROR;
        if (!esito.elenco.empty()) {
            std::string elenco = "\n";
            for (const std::string& candidato : esito.elenco)
                elenco += presentazione::mostrato(candidato, presentazione::vistaDi(Ambiente::predefinito())) + "  ";
            elenco += "\n";
            // Within the window, broken between two candidates.
            struct winsize dimensioni {};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &dimensioni) == 0 && dimensioni.ws_col > 0) {
                RigaSulTerminale riga;
                elenco = aCapoAgliSpazi(elenco, riga, dimensioni.ws_col, MB_CUR_MAX > 1);
            }
            std::fputs(elenco.c_str(), stdout);
            std::fflush(stdout);
            return CC_REDISPLAY;
        }
        libedit()->el_deletestr(editor, static_cast<int>(linea->cursor - linea->buffer));
        libedit()->el_insertstr(editor, esito.testo.c_str());
        return CC_REFRESH;
    }

    static unsigned char suCtrlC(EditLine* editor, int) {
        di(editor).abbandonata = true;
        return CC_EOF;
    }

    // The terminal put back as it was while the program is stopped, the
    // editor's mode and the line once it goes on.
    static unsigned char suCtrlZ(EditLine* editor, int) {
        libedit()->el_set(editor, EL_PREP_TERM, 0);
        ripristinaTerminale();
        struct sigaction prima {};
        struct sigaction predefinita {};
        predefinita.sa_handler = SIG_DFL;
        sigemptyset(&predefinita.sa_mask);
        sigaction(SIGTSTP, &predefinita, &prima);
        raise(SIGTSTP);
        sigaction(SIGTSTP, &prima, nullptr);
        libedit()->el_set(editor, EL_PREP_TERM, 1);
        return CC_REDISPLAY;
    }

    static unsigned char suCtrlBarra(EditLine* editor, int) {
        libedit()->el_set(editor, EL_PREP_TERM, 0);
        raise(SIGQUIT);
        return CC_REDISPLAY;
    }

    EditLine* el = nullptr;
    std::map<std::string, History*, std::less<>> storie;
    std::string prompt;
    const Domanda* domanda = nullptr;
    bool abbandonata = false;
    std::optional<std::string> ultimaCompletata;
};

#endif

// ------------------------------------------------------------- ambiente

template <typename Chiamata>
Esito sulFile(const std::string& percorso, Chiamata fai) {
    return sulFileNonLancia(percorso, memoriaEsaurita, fai);
}

class AmbientePosix : public Ambiente {
public:
    AmbientePosix() {
        ingressoTerminale = isatty(STDIN_FILENO) == 1;
        uscitaTerminale = isatty(STDOUT_FILENO) == 1;
        if (ingressoTerminale && tcgetattr(STDIN_FILENO, &terminaleOriginale) == 0) {
            terminaleCrudo = terminaleOriginale;
            // Signals stay on so that Ctrl-C and Ctrl-Z work at the menu.
            terminaleCrudo.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            terminaleCrudo.c_cc[VMIN] = 1;
            terminaleCrudo.c_cc[VTIME] = 0;
            terminaleSalvato = 1;
            installaSegnali();
            std::atexit(allUscita);
        }
        // Past a file-size limit a write then fails, and is handled like any
        // other failed write, instead of the program being killed mid-row.
        signal(SIGXFSZ, SIG_IGN);
        const char* nomi[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* nome : nomi) {
            const char* valore = std::getenv(nome);
            if (valore != nullptr && *valore != '\0') {
                utf8 = contieneUtf8(valore);
                break;
            }
        }
    }

    // At a terminal every line is kept within the window, broken at a
    // space; what the screen holds since it was cleared is kept, to draw it
    // again when the program goes on after Ctrl-Z.
    void scrivi(std::string_view testo) override {
        if (!uscitaTerminale) {
            std::fwrite(testo.data(), 1, testo.size(), stdout);
            return;
        }
        std::string spezzato;
        if (auto dimensioni = finestra()) {
            spezzato = aCapoAgliSpazi(testo, sullaRiga, static_cast<size_t>(dimensioni->colonne), utf8);
            testo = spezzato;
        }
        std::fwrite(testo.data(), 1, testo.size(), stdout);
        schermo.append(testo);
        riga += static_cast<int>(std::count(testo.begin(), testo.end(), '\n'));
        size_t aCapo = testo.rfind('\n');
        if (aCapo == std::string_view::npos) coda.append(testo);
        else coda.assign(testo.substr(aCapo + 1));
        if (!testo.empty()) fuoriRiga = testo.back() != '\n';
    }

    void chiudiRiga() override {
        if (!uscitaTerminale) return;
        std::fflush(stdout);
        chiudiLaRiga();
    }

    void scriviErrore(std::string_view testo) override {
        std::fflush(stdout);
        std::fwrite(testo.data(), 1, testo.size(), stderr);
        std::fflush(stderr);
    }

    std::optional<char> leggiTasto() override { return tasto(false); }
    std::optional<char> leggiTastoInAttesa() override { return tasto(true); }

    std::optional<std::string> leggiRiga() override {
        std::fflush(stdout);
        return ingresso.riga();
    }

    std::optional<std::string> leggiRiga(const Domanda& domanda) override {
#if OFFICINA_LIBEDIT
        // A whole line typed ahead (during a key read) is taken as it is;
        // a piece of one goes to the editor, as if typed there.
        if (editor() && !ingresso.haRiga()) {
            std::fflush(stdout);
            std::string giaArrivato = ingresso.prendiDati();
            std::string letta;
            switch (editore->leggi(domanda, comeSuggerimento(coda), giaArrivato, letta)) {
                case EditorRiga::Letta::Riga: rigaLetta(); return letta;
                case EditorRiga::Letta::Fine: return std::nullopt;
                case EditorRiga::Letta::Abbandonata: rigaLetta(); throw Abbandono{};
            }
        }
#endif
        (void)domanda;
        auto letta = leggiRiga();
        if (letta && ingressoTerminale && uscitaTerminale) rigaLetta();
        return letta;
    }

    bool ingressoUtf8() const override { return ingressoTerminale && utf8; }
    bool uscitaUtf8() const override { return uscitaTerminale && utf8; }

    void pulisciSchermo() override {
        if (!uscitaTerminale) return;
        scrivi("\x1b[H\x1b[2J");
        schermo.clear();
        riga = 0;
    }

    bool uscitaSulTerminale() const override { return uscitaTerminale; }
    bool ingressoSulTerminale() const override { return ingressoTerminale; }

    std::optional<Finestra> finestra() override {
        struct winsize dimensioni {};
        if (!uscitaTerminale || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &dimensioni) != 0 || dimensioni.ws_row == 0 ||
            dimensioni.ws_col == 0)
            return std::nullopt;
        return Finestra{dimensioni.ws_row, dimensioni.ws_col};
    }

    int rigaAttuale() override { return riga; }

    void cancellaRiga() override {
        if (uscitaTerminale) scrivi("\r\x1b[K");
    }

    std::string aAccentata() override { return utf8 ? "\xC3\xA0" : "\xE0"; }

    char separatore() const override { return '/'; }
    std::string_view aCapo() const override { return "\n"; }

    bool nomeCartellaValido(std::string_view nome) const override {
        if (nome.empty() || nome == "." || nome == "..") return false;
        for (char c : nome) {
            auto byte = static_cast<unsigned char>(c);
            if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
        }
        return true;
    }

    bool esisteCartella(const std::string& percorso) override {
        struct stat info {};
        return chiamatePosix.stato(percorso.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    Esito creaCartella(const std::string& percorso) override {
        return sulFile(percorso, [&] {
            const std::string cartella = cartellaDi(percorso);
            if (chiamatePosix.creaCartella(percorso.c_str(), 0777) != 0) {
                // Something is there, unless the disk that would not say so
                // before fails again.
                int codice = errno;
                struct stat info {};
                if (codice != EEXIST) return esitoDa(codice);
                if (chiamatePosix.stato(percorso.c_str(), &info) != 0) return errore(errno);
                return Esito(Esito::Esiste);
            }
            return sincronizzaCartella(cartella);
        });
    }

    Esito leggiFile(const std::string& percorso, const std::function<void(std::string_view)>& pezzo) override {
        int fd = -1;
        Esito aperto = apriDati(percorso.c_str(), O_RDONLY, fd);
        if (!aperto.ok()) return std::move(aperto).su(percorso);
        Chiuso chiuso{fd};
        constexpr size_t dimensione = 1 << 18;
        std::unique_ptr<char[]> blocco(new char[dimensione]);
        for (;;) {
            ssize_t letti = chiamatePosix.leggi(fd, blocco.get(), dimensione);
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0) return errore(errno).su(percorso);
            if (letti == 0) return Esito::Ok;
            pezzo(std::string_view(blocco.get(), static_cast<size_t>(letti)));
        }
    }

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            struct stat info {};
            if (chiamatePosix.statoLink(percorso.c_str(), &info) == 0) return Esito(Esito::Esiste);
            const std::string temporaneo = percorso + std::string(suffissoTemporaneo);
            const std::string cartella = cartellaDi(percorso);
            Esito scritto = scriviNuovo(temporaneo, contenuto);
            if (!scritto.ok()) return scritto;
            Esito esito = daiNome(temporaneo, percorso);
            if (!esito.ok()) return esito;
            return sincronizzaCartella(cartella);
        });
    }

    // Text and bytes are the same thing here.
    Esito creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) override {
        return creaFile(percorso, contenuto);
    }

    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        Impronta scritto;
        return sostituisciFile(percorso, contenuto, scritto);
    }

    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto, Impronta& scritto) override {
        return sulFile(percorso, [&] {
            std::string bersaglio;
            Esito trovato = bersaglioDi(percorso, bersaglio);
            if (!trovato.ok()) return trovato;
            const std::string temporaneo = bersaglio + std::string(suffissoTemporaneo);
            const std::string cartella = cartellaDi(bersaglio);
            struct stat info {};
            Esito esito = scriviNuovo(temporaneo, contenuto, info);
            if (!esito.ok()) return esito;
            if (chiamatePosix.rinomina(temporaneo.c_str(), bersaglio.c_str()) != 0) {
                int codice = errno;
                chiamatePosix.rimuovi(temporaneo.c_str());
                return errore(codice);
            }
            // The new content has its name: from here on it is what the file
            // holds, whether or not the folder's sync lasts.
            scritto = improntaDi(info);
            esito = sincronizzaCartella(cartella);
            return esito.ok() ? esito : Esito(Esito::NonDurevole, esito.causa(), esito.codice());
        });
    }

    Esito impronta(const std::string& percorso, Impronta& impronta) override {
        return sulFile(percorso, [&] {
            struct stat info {};
            if (chiamatePosix.stato(percorso.c_str(), &info) != 0) {
                int codice = errno;
                if (codice == ENOENT) return collegamento(percorso.c_str()) ? collegamentoInterrotto : esitoDa(codice);
                return esitoDa(codice);
            }
            impronta = improntaDi(info);
            return Esito(Esito::Ok);
        });
    }

    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            int fd = -1;
            Esito aperto = apriDati(percorso.c_str(), O_WRONLY | O_APPEND, fd);
            if (!aperto.ok()) return aperto;
            struct stat info {};
            if (chiamatePosix.statoFd(fd, &info) != 0) {
                int codice = errno;
                chiamatePosix.chiudi(fd);
                return errore(codice);
            }
            int scrittura = scriviTutto(fd, contenuto);
            const bool tutti = scrittura == 0;
            int codice = tutti ? sincronizza(fd) : scrittura;
            Esito esito = Esito::Ok;
            if (codice != 0) {
                // Cut off whatever part of the bytes reached the file; only a
                // synced cut says that none of them is left.
                bool tagliato = chiamatePosix.tronca(fd, info.st_size) == 0 && sincronizza(fd) == 0;
                esito = Esito(tagliato ? Esito::Errore : tutti ? Esito::Incerto : Esito::Troncato, causaDa(codice),
                              codice);
            }
            // Once synced the bytes are on disk: a failing close changes nothing.
            chiamatePosix.chiudi(fd);
            return esito;
        });
    }

    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override {
        DIR* cartella = chiamatePosix.apriCartella(percorso.c_str());
        if (cartella == nullptr) return esitoDa(errno).su(percorso);
        struct Chiusa {
            DIR* cartella;
            ~Chiusa() { chiamatePosix.chiudiCartella(cartella); }
        } chiusa{cartella};
        nomi.clear();
        errno = 0;
        while (struct dirent* voce = chiamatePosix.leggiCartella(cartella)) {
            std::string nome = voce->d_name;
            if (nome != "." && nome != "..") nomi.push_back(std::move(nome));
        }
        return errno == 0 ? Esito(Esito::Ok) : errore(errno).su(percorso);
    }

    Esito rimuoviFile(const std::string& percorso, bool durevole) override {
        return sulFile(percorso, [&] {
            const std::string cartella = cartellaDi(percorso);
            if (chiamatePosix.rimuovi(percorso.c_str()) != 0) return esitoDa(errno);
            return durevole ? sincronizzaCartella(cartella) : Esito(Esito::Ok);
        });
    }

    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        return sulFile(a, [&] {
            const std::string cartella = cartellaDi(a);
            if (chiamatePosix.rinomina(da.c_str(), a.c_str()) != 0) return esitoDa(errno);
            return durevole ? sincronizzaCartella(cartella) : Esito(Esito::Ok);
        });
    }

    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo, std::uint64_t& lunghezza) override {
        int fd = -1;
        Esito aperto = apriDati(percorso.c_str(), O_RDONLY, fd);
        if (!aperto.ok()) return std::move(aperto).su(percorso);
        Chiuso chiuso{fd};
        struct stat info {};
        if (chiamatePosix.statoFd(fd, &info) != 0) return errore(errno).su(percorso);
        lunghezza = static_cast<std::uint64_t>(info.st_size);
        std::uint64_t resto = inizio < lunghezza ? std::min(quanti, lunghezza - inizio) : 0;
        constexpr size_t dimensione = 1 << 16;
        std::unique_ptr<char[]> blocco(resto > 0 ? new char[dimensione] : nullptr);
        for (std::uint64_t posizione = inizio; resto > 0;) {
            ssize_t letti =
                chiamatePosix.leggiDa(fd, blocco.get(), static_cast<size_t>(std::min<std::uint64_t>(resto, dimensione)),
                                      static_cast<off_t>(posizione));
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0) return errore(errno).su(percorso);
            if (letti == 0) break;  // cut meanwhile
            pezzo(std::string_view(blocco.get(), static_cast<size_t>(letti)));
            posizione += static_cast<std::uint64_t>(letti);
            resto -= static_cast<std::uint64_t>(letti);
        }
        return Esito::Ok;
    }

    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        return sulFile(percorso, [&] {
            int fd = -1;
            Esito aperto = apriDati(percorso.c_str(), O_WRONLY, fd);
            if (!aperto.ok()) return aperto;
            int codice = chiamatePosix.tronca(fd, static_cast<off_t>(lunghezza)) == 0 ? sincronizza(fd) : errno;
            if (chiamatePosix.chiudi(fd) != 0 && codice == 0) codice = errno;
            return codice == 0 ? Esito(Esito::Ok) : errore(codice);
        });
    }

    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override {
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

    Esito cartellaVera(const std::string& percorso, std::string& cartella) override {
        return sulFile(percorso, [&] {
            char* reale = chiamatePosix.percorsoReale(percorso.c_str(), nullptr);
            if (reale == nullptr) return errno == ENOENT && collegamento(percorso.c_str()) ? collegamentoInterrotto
                                                                                           : esitoDa(errno);
            try {
                cartella = cartellaDi(reale);
            } catch (...) {
                std::free(reale);
                throw;
            }
            std::free(reale);
            return Esito(Esito::Ok);
        });
    }

    Esito bloccaCartella(const std::string& cartella, std::string_view nomeBlocco,
                         std::unique_ptr<Blocco>& blocco) override {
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

    bool apriDocumento(const std::string& percorso) override;
    std::string motivo() const override { return perche; }
    std::string percorsoAssoluto(const std::string& percorso) override;

private:
    // A key at a terminal, in raw mode. Ctrl-C keeps its signal, which
    // ends the program at the menu and, `inAttesa`, only leaves the wait;
    // after Ctrl-Z and `fg` the screen is drawn again at once. The two
    // signals are held but while the key is awaited, so that neither slips
    // in between a look at its flag and the wait.
    std::optional<char> tasto(bool inAttesa) {
        std::fflush(stdout);
        if (!ingressoTerminale || !terminaleSalvato || ingresso.haDati() || ingresso.finito())
            return ingresso.byte();
        sigset_t tenuti, prima;
        sigemptyset(&tenuti);
        sigaddset(&tenuti, SIGTSTP);
        if (inAttesa) sigaddset(&tenuti, SIGINT);
        sigprocmask(SIG_BLOCK, &tenuti, &prima);
        struct sigaction ctrlCPrima {};
        if (inAttesa) {
            struct sigaction azione {};
            azione.sa_handler = alCtrlCInAttesa;
            sigemptyset(&azione.sa_mask);
            sigaction(SIGINT, &azione, &ctrlCPrima);
        }
        ctrlCInAttesa = 0;
        ripreso = 0;
        inCrudo = TastoCrudo;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleCrudo);
        bool abbandonata = false;
        for (;;) {
            if (ctrlCInAttesa) {
                abbandonata = true;
                break;
            }
            if (ripreso) {
                ripreso = 0;
                ridisegna();
                continue;
            }
            fd_set pronti;
            FD_ZERO(&pronti);
            FD_SET(STDIN_FILENO, &pronti);
            if (::pselect(STDIN_FILENO + 1, &pronti, nullptr, nullptr, nullptr, &prima) >= 0 || errno != EINTR) break;
        }
        sigprocmask(SIG_SETMASK, &prima, nullptr);
        std::optional<char> tasto;
        if (!abbandonata) {
            tasto = ingresso.byte();
            // One keystroke may send several bytes (arrows, function keys,
            // accented letters): take the first, drop the rest of the sequence.
            if (tasto && (*tasto == '\x1b' || static_cast<unsigned char>(*tasto) >= 0xC0)) scartaResto();
        }
        if (inAttesa) sigaction(SIGINT, &ctrlCPrima, nullptr);
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
        inCrudo = Cotto;
        if (abbandonata) throw Abbandono{};
        return tasto;
    }

    // The screen as it was, from the top.
    void ridisegna() {
        std::fputs("\x1b[H\x1b[2J", stdout);
        std::fwrite(schermo.data(), 1, schermo.size(), stdout);
        std::fflush(stdout);
    }

    // A line read: the cursor is at the start of the next one.
    void rigaLetta() {
        coda.clear();
        sullaRiga = {};
        fuoriRiga = 0;
    }

    void scartaResto() {
        struct termios subito = terminaleCrudo;
        subito.c_cc[VMIN] = 0;
        subito.c_cc[VTIME] = 1;  // a tenth of a second: a sequence arrives at once
        tcsetattr(STDIN_FILENO, TCSANOW, &subito);
        char resto[64];
        while (::read(STDIN_FILENO, resto, sizeof resto) > 0) {
        }
        ingresso.svuota();
    }

    // A read error (a terminal gone away) ends input as well; an input that
    // does not block (a pipe whose writer is late, a terminal left so by
    // another program) is waited on, never taken for its end.
    Lettore ingresso{[](char* buffer, size_t capienza) -> size_t {
        for (;;) {
            ssize_t letti = ::read(STDIN_FILENO, buffer, capienza);
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                struct pollfd attesa {STDIN_FILENO, POLLIN, 0};
                if (::poll(&attesa, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return letti > 0 ? static_cast<size_t>(letti) : 0;
        }
    }};
    bool ingressoTerminale = false;
    bool uscitaTerminale = false;
    bool utf8 = false;
    // What is on the screen's last line: the prompt a line editor redraws;
    // and how many lines down from the top it is since the last clearing.
    std::string coda;
    int riga = 0;
    // Everything written since the screen was last cleared, and where the
    // cursor is on its line.
    std::string schermo;
    RigaSulTerminale sullaRiga;
    // What the viewer said when it last could not open a document.
    std::string perche;
#if OFFICINA_LIBEDIT
    // Made at the first line read on a terminal, in the locale's encoding.
    bool editor() {
        if (!ingressoTerminale || !uscitaTerminale || !terminaleSalvato) return false;
        if (!editore) {
            std::setlocale(LC_CTYPE, "");
            editore = std::make_unique<EditorRiga>();
        }
        return editore->pronto();
    }
    std::unique_ptr<EditorRiga> editore;
#endif
};

std::string AmbientePosix::percorsoAssoluto(const std::string& percorso) {
    if (!percorso.empty() && percorso[0] == '/') return percorso;
    std::vector<char> cartella(4096);
    while (::getcwd(cartella.data(), cartella.size()) == nullptr) {
        if (errno != ERANGE) return percorso;
        cartella.resize(cartella.size() * 2);
    }
    std::string base = cartella.data();
    return (base == "/" ? "" : base) + "/" + percorso;
}

// The viewer's answer is awaited for a moment, never the viewer: xdg-open
// that cannot open the file says so at once, with a status other than 0;
// one that is still there after the wait has started a viewer, or is one.
bool AmbientePosix::apriDocumento(const std::string& percorso) {
    std::string assoluto = percorsoAssoluto(percorso);
#ifdef __APPLE__
    const char* visualizzatore = "open";
#else
    const char* visualizzatore = "xdg-open";
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    perche.clear();
    // What xdg-open says on its standard error, to tell the operator why
    // when it cannot open the file: a file already removed from its folder,
    // where a viewer it starts may go on writing without ever blocking.
    std::unique_ptr<FILE, int (*)(FILE*)> risposta(std::tmpfile(), std::fclose);
    // Two forks: the viewer belongs to init, so no zombie is left and the
    // program waits for the answer alone.
    pid_t figlio = ::fork();
    if (figlio < 0) {
        perche = "impossibile avviare " + std::string(visualizzatore);
        return false;
    }
    if (figlio == 0) {
        ::setsid();
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (fd == STDERR_FILENO && risposta)
                posix_spawn_file_actions_adddup2(&azioni, ::fileno(risposta.get()), fd);
            else
                posix_spawn_file_actions_addopen(&azioni, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
        posix_spawnattr_t attributi;
        posix_spawnattr_init(&attributi);
        sigset_t predefiniti;
        sigemptyset(&predefiniti);
        for (int segnale = 1; segnale < NSIG; ++segnale) sigaddset(&predefiniti, segnale);
        posix_spawnattr_setsigdefault(&attributi, &predefiniti);
        posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGDEF);
        char* argomenti[] = {const_cast<char*>(visualizzatore), assoluto.data(), nullptr};
        pid_t nipote;
        if (posix_spawnp(&nipote, visualizzatore, &azioni, &attributi, argomenti, environ) != 0) ::_exit(127);
        for (int attesa = 0; attesa < 150; ++attesa) {
            int stato = 0;
            pid_t finito = ::waitpid(nipote, &stato, WNOHANG);
            if (finito == nipote) ::_exit(WIFEXITED(stato) && WEXITSTATUS(stato) == 0 ? 0 : 1);
            if (finito < 0 && errno != EINTR) ::_exit(0);
            struct timespec poco = {0, 20 * 1000 * 1000};
            ::nanosleep(&poco, nullptr);
        }
        ::_exit(0);
    }
    int stato = 0;
    while (::waitpid(figlio, &stato, 0) < 0) {
        if (errno != EINTR) return false;
    }
    if (WIFEXITED(stato) && WEXITSTATUS(stato) == 0) return true;
    if (WIFEXITED(stato) && WEXITSTATUS(stato) == 127) {
        perche = std::string(visualizzatore) + " non trovato";
        return false;
    }
    // Its last line that says something, without the bytes that would
    // drive the terminal.
    char detto[2048];
    ssize_t letti = risposta ? ::pread(::fileno(risposta.get()), detto, sizeof detto, 0) : -1;
    std::string corrente;
    for (ssize_t i = 0; i < letti; ++i) {
        const auto byte = static_cast<unsigned char>(detto[i]);
        if (byte == '\n') {
            if (corrente.find_first_not_of(' ') != std::string::npos) perche = corrente;
            corrente.clear();
        } else if (byte >= 0x20 && byte != 0x7F) {
            corrente += detto[i];
        } else if (byte == '\t') {
            corrente += ' ';
        }
    }
    if (corrente.find_first_not_of(' ') != std::string::npos) perche = corrente;
    if (perche.empty()) perche = std::string(visualizzatore) + " non ha potuto aprire il file";
    return false;
}

}  // namespace

Ambiente& Ambiente::predefinito() {
    static AmbientePosix ambiente;
    return ambiente;
}

void consigliaMemoriaGrande(void* inizio, size_t lunghezza) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t grande = 2 << 20;
    uintptr_t da = (reinterpret_cast<uintptr_t>(inizio) + grande - 1) & ~(grande - 1);
    uintptr_t a = (reinterpret_cast<uintptr_t>(inizio) + lunghezza) & ~(grande - 1);
    if (a > da) chiamatePosix.consiglia(reinterpret_cast<void*>(da), a - da, MADV_HUGEPAGE);
#else
    (void)inizio, (void)lunghezza;
#endif
}

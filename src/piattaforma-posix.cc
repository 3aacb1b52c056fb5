#include "piattaforma.h"
#include "piattaforma-posix.h"

#include "formato.h"

#include "lettore.h"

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
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace {

int apriReale(const char* percorso, int modo, mode_t permessi) {
    return ::open(percorso, modo, permessi);
}

int rinominaSenzaSostituireReale(const char* da, const char* a) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, da, AT_FDCWD, a, RENAME_NOREPLACE);
#else
    (void)da, (void)a;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

ChiamatePosix chiamatePosixReali() {
    return {apriReale,    ::write,  ::fsync, ::close,
            ::rename,     ::link,   ::ftruncate, ::unlink,
            ::mkdir,      rinominaSenzaSostituireReale};
}

ChiamatePosix chiamatePosix = chiamatePosixReali();

namespace {

// ---------------------------------------------------------------- terminal

// Settings found at start, put back whenever the program lets go of the
// terminal: after each key read, at exit, on a fatal signal, on suspension.
struct termios terminaleOriginale;
volatile sig_atomic_t terminaleSalvato = 0;
volatile sig_atomic_t inCrudo = 0;
struct termios terminaleCrudo;

void ripristinaTerminale() {
    if (terminaleSalvato && inCrudo) tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
}

void allUscita() {
    ripristinaTerminale();
    inCrudo = 0;
}

void alSegnaleFatale(int segnale) {
    int errnoSalvato = errno;
    ripristinaTerminale();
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
    if (terminaleSalvato && inCrudo) tcsetattr(STDIN_FILENO, TCSANOW, &terminaleCrudo);
    errno = errnoSalvato;
}

void installaSospensione() {
    struct sigaction azione {};
    azione.sa_handler = allaSospensione;
    sigemptyset(&azione.sa_mask);
    azione.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &azione, nullptr);
}

void installaSegnali() {
    for (int segnale : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction attuale {};
        sigaction(segnale, nullptr, &attuale);
        if (attuale.sa_handler == SIG_IGN) continue;  // e.g. started with nohup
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

int apri(const std::string& percorso, int modo, mode_t permessi = 0666) {
    int fd;
    do {
        fd = chiamatePosix.apri(percorso.c_str(), modo | O_CLOEXEC, permessi);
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
    int fd = apri(cartella, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errore(errno);
    int codice = sincronizza(fd);
    chiamatePosix.chiudi(fd);
    return codice == 0 ? Esito(Esito::Ok) : errore(codice);
}

// Opens a new file that nobody else has: a name left by an interrupted run
// (even a second name of a data file) is removed first, never written into.
int apriNuovo(const std::string& percorso) {
    int fd = apri(percorso, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && chiamatePosix.rimuovi(percorso.c_str()) == 0)
        fd = apri(percorso, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd;
}

// Writes the content to a new file and syncs it. Nothing is left on failure.
Esito scriviNuovo(const std::string& percorso, std::string_view contenuto) {
    int fd = apriNuovo(percorso);
    if (fd < 0) return errore(errno);
    int codice = scriviTutto(fd, contenuto);
    if (codice == 0) codice = sincronizza(fd);
    struct stat info {};
    // A file system that loses writes without a word shows it in the length.
    if (codice == 0 && ::fstat(fd, &info) != 0) codice = errno;
    if (codice == 0 && static_cast<size_t>(info.st_size) != contenuto.size()) codice = EIO;
    if (chiamatePosix.chiudi(fd) != 0 && codice == 0) codice = errno;
    if (codice != 0) chiamatePosix.rimuovi(percorso.c_str());
    return codice == 0 ? Esito(Esito::Ok) : errore(codice);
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
    int fd = apri(percorso, O_WRONLY | O_CREAT | O_EXCL, 0666);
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

// Opens a data file without blocking, and only if it is a regular file (or a
// link to one): a FIFO, a device or a socket in its place would make the
// read wait or never end.
Esito apriDati(const std::string& percorso, int modo, int& fd) {
    fd = apri(percorso, modo | O_NONBLOCK);
    struct stat info {};
    if (fd < 0) {
        // A socket cannot even be opened (ENXIO): say what stands there.
        int codice = errno;
        if (::stat(percorso.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return Esito(Esito::Errore, Causa::NonUnFile, 0);
        return esitoDa(codice);
    }
    if (::fstat(fd, &info) != 0) {
        int codice = errno;
        ::close(fd);
        return errore(codice);
    }
    if (S_ISREG(info.st_mode)) return Esito::Ok;
    ::close(fd);
    return Esito(Esito::Errore, Causa::NonUnFile, 0);
}

// Closes a descriptor opened for reading whatever leaves the scope: the
// reader's callback may throw (a row that does not load, memory exhausted).
struct Chiuso {
    int fd;
    ~Chiuso() { ::close(fd); }
};

class BloccoPosix : public Blocco {
public:
    explicit BloccoPosix(int fd) : fd(fd) {}
    ~BloccoPosix() override { ::close(fd); }

private:
    int fd;
};

// ------------------------------------------------------------- ambiente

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

    void scrivi(std::string_view testo) override {
        std::fwrite(testo.data(), 1, testo.size(), stdout);
    }

    void scriviErrore(std::string_view testo) override {
        std::fflush(stdout);
        std::fwrite(testo.data(), 1, testo.size(), stderr);
        std::fflush(stderr);
    }

    std::optional<char> leggiTasto() override {
        std::fflush(stdout);
        if (!ingressoTerminale || !terminaleSalvato || ingresso.haDati() || ingresso.finito())
            return ingresso.byte();
        inCrudo = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleCrudo);
        std::optional<char> tasto = ingresso.byte();
        // One keystroke may send several bytes (arrows, function keys,
        // accented letters): take the first, drop the rest of the sequence.
        if (tasto && (*tasto == '\x1b' || static_cast<unsigned char>(*tasto) >= 0xC0)) scartaResto();
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
        inCrudo = 0;
        return tasto;
    }

    std::optional<std::string> leggiRiga() override {
        std::fflush(stdout);
        return ingresso.riga();
    }

    void pulisciSchermo() override {
        if (uscitaTerminale) scrivi("\x1b[H\x1b[2J");
    }

    bool uscitaSulTerminale() const override { return uscitaTerminale; }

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
        return ::stat(percorso.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    Esito creaCartella(const std::string& percorso) override {
        if (chiamatePosix.creaCartella(percorso.c_str(), 0777) != 0) return esitoDa(errno);
        return sincronizzaCartella(cartellaDi(percorso));
    }

    Esito leggiFile(const std::string& percorso,
                    const std::function<void(std::string_view)>& pezzo) override {
        int fd = -1;
        Esito aperto = apriDati(percorso, O_RDONLY, fd);
        if (aperto != Esito::Ok) return aperto;
        Chiuso chiuso{fd};
        constexpr size_t dimensione = 1 << 18;
        std::unique_ptr<char[]> blocco(new char[dimensione]);
        for (;;) {
            ssize_t letti = ::read(fd, blocco.get(), dimensione);
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0) return errore(errno);
            if (letti == 0) return Esito::Ok;
            pezzo(std::string_view(blocco.get(), static_cast<size_t>(letti)));
        }
    }

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        struct stat info {};
        if (::lstat(percorso.c_str(), &info) == 0) return Esito::Esiste;
        std::string temporaneo = percorso + std::string(Formato::suffissoTemporaneo);
        Esito scritto = scriviNuovo(temporaneo, contenuto);
        if (scritto != Esito::Ok) return scritto;
        Esito esito = daiNome(temporaneo, percorso);
        if (esito != Esito::Ok) return esito;
        return sincronizzaCartella(cartellaDi(percorso));
    }

    // Text and bytes are the same thing here.
    Esito creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) override {
        return creaFile(percorso, contenuto);
    }

    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        std::string temporaneo = percorso + std::string(Formato::suffissoTemporaneo);
        Esito scritto = scriviNuovo(temporaneo, contenuto);
        if (scritto != Esito::Ok) return scritto;
        if (chiamatePosix.rinomina(temporaneo.c_str(), percorso.c_str()) != 0) {
            int codice = errno;
            chiamatePosix.rimuovi(temporaneo.c_str());
            return errore(codice);
        }
        return sincronizzaCartella(cartellaDi(percorso));
    }

    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        int fd = -1;
        Esito aperto = apriDati(percorso, O_WRONLY | O_APPEND, fd);
        if (aperto != Esito::Ok) return aperto;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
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
            esito = Esito(tagliato ? Esito::Errore : tutti ? Esito::Incerto : Esito::Troncato, causaDa(codice), codice);
        }
        // Once synced the bytes are on disk: a failing close changes nothing.
        chiamatePosix.chiudi(fd);
        return esito;
    }

    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override {
        DIR* cartella = ::opendir(percorso.c_str());
        if (cartella == nullptr) return esitoDa(errno);
        nomi.clear();
        errno = 0;
        while (struct dirent* voce = ::readdir(cartella)) {
            std::string nome = voce->d_name;
            if (nome != "." && nome != "..") nomi.push_back(std::move(nome));
        }
        int codice = errno;
        ::closedir(cartella);
        return codice == 0 ? Esito(Esito::Ok) : errore(codice);
    }

    Esito rimuoviFile(const std::string& percorso) override {
        if (chiamatePosix.rimuovi(percorso.c_str()) != 0) return esitoDa(errno);
        return sincronizzaCartella(cartellaDi(percorso));
    }

    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        if (chiamatePosix.rinomina(da.c_str(), a.c_str()) != 0) return esitoDa(errno);
        if (!durevole) return Esito::Ok;
        return sincronizzaCartella(cartellaDi(a));
    }

    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo, std::uint64_t& lunghezza) override {
        int fd = -1;
        Esito aperto = apriDati(percorso, O_RDONLY, fd);
        if (aperto != Esito::Ok) return aperto;
        Chiuso chiuso{fd};
        struct stat info {};
        if (::fstat(fd, &info) != 0) return errore(errno);
        lunghezza = static_cast<std::uint64_t>(info.st_size);
        std::uint64_t resto = inizio < lunghezza ? std::min(quanti, lunghezza - inizio) : 0;
        constexpr size_t dimensione = 1 << 16;
        std::unique_ptr<char[]> blocco(resto > 0 ? new char[dimensione] : nullptr);
        for (std::uint64_t posizione = inizio; resto > 0;) {
            ssize_t letti = ::pread(fd, blocco.get(), static_cast<size_t>(std::min<std::uint64_t>(resto, dimensione)),
                                    static_cast<off_t>(posizione));
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0) return errore(errno);
            if (letti == 0) break;  // cut meanwhile
            pezzo(std::string_view(blocco.get(), static_cast<size_t>(letti)));
            posizione += static_cast<std::uint64_t>(letti);
            resto -= static_cast<std::uint64_t>(letti);
        }
        return Esito::Ok;
    }

    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        int fd = -1;
        Esito aperto = apriDati(percorso, O_WRONLY, fd);
        if (aperto != Esito::Ok) return aperto;
        int codice = chiamatePosix.tronca(fd, static_cast<off_t>(lunghezza)) == 0 ? sincronizza(fd) : errno;
        if (chiamatePosix.chiudi(fd) != 0 && codice == 0) codice = errno;
        return codice == 0 ? Esito(Esito::Ok) : errore(codice);
    }

    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override {
        int fd = apri(percorso, O_RDWR | O_CREAT, 0666);
        if (fd < 0) return errore(errno);
        int risultato;
        do {
            risultato = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (risultato != 0 && errno == EINTR);
        if (risultato != 0) {
            int codice = errno;
            ::close(fd);
            return codice == EWOULDBLOCK ? Esito(Esito::Occupato) : errore(codice);
        }
        // Samba, NFS and Wine see record locks rather than flock: the whole
        // file is locked that way too. An open-file-description lock is not
        // dropped when some other descriptor of the file is closed.
        struct flock tutto {};
        tutto.l_type = F_WRLCK;
        tutto.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
        const int comando = F_OFD_SETLK;
#else
        const int comando = F_SETLK;
#endif
        do {
            risultato = ::fcntl(fd, comando, &tutto);
        } while (risultato != 0 && errno == EINTR);
        // A file system without record locks still has the flock.
        if (risultato != 0 && errno != ENOLCK && errno != EINVAL && errno != ENOTSUP &&
            errno != EOPNOTSUPP) {
            int codice = errno;
            ::close(fd);
            return codice == EACCES || codice == EAGAIN ? Esito(Esito::Occupato) : errore(codice);
        }
        blocco = std::make_unique<BloccoPosix>(fd);
        return Esito::Ok;
    }

    bool apriDocumento(const std::string& percorso) override;

private:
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

    // A read error (a terminal gone away) ends input as well.
    Lettore ingresso{[](char* buffer, size_t capienza) -> size_t {
        for (;;) {
            ssize_t letti = ::read(STDIN_FILENO, buffer, capienza);
            if (letti < 0 && errno == EINTR) continue;
            return letti > 0 ? static_cast<size_t>(letti) : 0;
        }
    }};
    bool ingressoTerminale = false;
    bool uscitaTerminale = false;
    bool utf8 = false;
};

bool AmbientePosix::apriDocumento(const std::string& percorso) {
    std::string assoluto = percorso;
    if (assoluto.empty() || assoluto[0] != '/') {
        std::vector<char> cartella(4096);
        while (::getcwd(cartella.data(), cartella.size()) == nullptr) {
            if (errno != ERANGE) return false;
            cartella.resize(cartella.size() * 2);
        }
        std::string base = cartella.data();
        assoluto = (base == "/" ? "" : base) + "/" + percorso;
    }
#ifdef __APPLE__
    const char* visualizzatore = "open";
#else
    const char* visualizzatore = "xdg-open";
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    // Two forks: the viewer belongs to init, so no zombie is left and the
    // program does not wait for it.
    pid_t figlio = ::fork();
    if (figlio < 0) return false;
    if (figlio == 0) {
        ::setsid();
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&azioni, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        posix_spawnattr_t attributi;
        posix_spawnattr_init(&attributi);
        sigset_t predefiniti;
        sigemptyset(&predefiniti);
        for (int segnale : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCHLD, SIGPIPE})
            sigaddset(&predefiniti, segnale);
        posix_spawnattr_setsigdefault(&attributi, &predefiniti);
        posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGDEF);
        char* argomenti[] = {const_cast<char*>(visualizzatore), assoluto.data(), nullptr};
        pid_t nipote;
        int esito = posix_spawnp(&nipote, visualizzatore, &azioni, &attributi, argomenti, environ);
        ::_exit(esito == 0 ? 0 : 127);
    }
    int stato = 0;
    while (::waitpid(figlio, &stato, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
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
    if (a > da) ::madvise(reinterpret_cast<void*>(da), a - da, MADV_HUGEPAGE);
#else
    (void)inizio, (void)lunghezza;
#endif
}

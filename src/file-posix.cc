// The durable files: every content written to a new file and synced
// before it takes its name (in the order of temporaneo.cc), every change
// synced with its folder.

#include "piattaforma.h"
#include "file-posix.h"
#include "piattaforma-posix.h"
#include "temporaneo.h"

#include "ambiente-posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace posix {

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

int apri(const char* percorso, int modo, mode_t permessi) {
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

Impronta improntaDi(const struct stat& info) {
    Impronta impronta;
    impronta.dispositivo = static_cast<std::uint64_t>(info.st_dev);
    impronta.nodo = static_cast<std::uint64_t>(info.st_ino);
    impronta.lunghezza = static_cast<std::uint64_t>(info.st_size);
    impronta.modificato = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    impronta.cambiato = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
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
// either empty or whole, never torn. On failure the temporary file is
// left to the caller.
Esito daiNome(const std::string& temporaneo, const std::string& percorso) {
    int risultato = chiamatePosix.collega(temporaneo.c_str(), percorso.c_str());
    int codice = errno;
    if (risultato == 0) {
        // Two names of one file: the temporary one goes.
        chiamatePosix.rimuovi(temporaneo.c_str());
        return Esito::Ok;
    }
    if (!rifiutaCollegamenti(codice)) return esitoDa(codice);
    risultato = chiamatePosix.rinominaSenzaSostituire(temporaneo.c_str(), percorso.c_str());
    codice = errno;
    if (risultato == 0) return Esito::Ok;
    if (codice != EINVAL && !rifiutaCollegamenti(codice)) return esitoDa(codice);
    int fd = apri(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return esitoDa(errno);
    chiamatePosix.chiudi(fd);
    if (chiamatePosix.rinomina(temporaneo.c_str(), percorso.c_str()) != 0) {
        codice = errno;
        chiamatePosix.rimuovi(percorso.c_str());
        return errore(codice);
    }
    return Esito::Ok;
}

namespace {

// The steps of a new content: a file made with O_EXCL beside the target,
// synced, its length as fstat tells it, then given its name by daiNome or
// renamed over the file, and the folder synced. What the file written was
// is kept for its fingerprint.
class TemporaneoPosix final : public temporaneo::Passi {
public:
    TemporaneoPosix(const std::string& suoFile, const std::string& suoTemporaneo, const std::string& suaCartella)
        : file(suoFile), temporaneo(suoTemporaneo), cartella(suaCartella) {}

    bool esiste() override {
        struct stat collegamento {};
        return chiamatePosix.statoLink(file.c_str(), &collegamento) == 0;
    }

    Esito apri() override {
        fd = posix::apri(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) return Esito::Ok;
        const int codice = errno;
        return codice == EEXIST ? Esito(Esito::Esiste, causaDa(codice), codice) : errore(codice);
    }

    Esito scrivi(std::string_view contenuto) override { return esitoDelCodice(scriviTutto(fd, contenuto)); }
    Esito svuota() override { return esitoDelCodice(sincronizza(fd)); }

    Esito controllaLunghezza(std::uint64_t lunghezza) override {
        if (chiamatePosix.statoFd(fd, &info) != 0) return errore(errno);
        return static_cast<std::uint64_t>(info.st_size) == lunghezza ? Esito(Esito::Ok) : errore(EIO);
    }

    Esito chiudi() override { return chiamatePosix.chiudi(fd) == 0 ? Esito(Esito::Ok) : errore(errno); }

    Esito rimuovi() override {
        return chiamatePosix.rimuovi(temporaneo.c_str()) == 0 ? Esito(Esito::Ok) : errore(errno);
    }

    Esito daiNome() override { return posix::daiNome(temporaneo, file); }

    Esito prendiPosto() override {
        return chiamatePosix.rinomina(temporaneo.c_str(), file.c_str()) == 0 ? Esito(Esito::Ok) : errore(errno);
    }

    Esito sincronizzaCartella() override { return posix::sincronizzaCartella(cartella); }

    // The file written, as it was once synced.
    const struct stat& scritto() const { return info; }

private:
    static Esito esitoDelCodice(int codice) { return codice == 0 ? Esito(Esito::Ok) : errore(codice); }

    const std::string& file;
    const std::string& temporaneo;
    const std::string& cartella;
    int fd = -1;
    struct stat info {};
};

}  // namespace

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

std::string assolutoPosix(const std::string& percorso) {
    if (!percorso.empty() && percorso[0] == '/') return percorso;
    std::vector<char> cartella(4096);
    while (::getcwd(cartella.data(), cartella.size()) == nullptr) {
        if (errno != ERANGE) return percorso;
        cartella.resize(cartella.size() * 2);
    }
    std::string base = cartella.data();
    return (base == "/" ? "" : base) + "/" + percorso;
}


namespace {

class SistemaFilePosix : public SistemaFile {
public:
    // Past a file-size limit a write then fails, and is handled like any
    // other failed write, instead of the program being killed mid-row.
    SistemaFilePosix() { signal(SIGXFSZ, SIG_IGN); }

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

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            const std::string nomeTemporaneo = percorso + std::string(suffissoTemporaneo);
            const std::string cartella = cartellaDi(percorso);
            TemporaneoPosix passi(percorso, nomeTemporaneo, cartella);
            return temporaneo::crea(passi, contenuto);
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
            const std::string nomeTemporaneo = bersaglio + std::string(suffissoTemporaneo);
            const std::string cartella = cartellaDi(bersaglio);
            TemporaneoPosix passi(bersaglio, nomeTemporaneo, cartella);
            Esito esito = temporaneo::sostituisci(passi, contenuto);
            if (esito.ok() || esito.tipo() == Esito::NonDurevole) {
                // The rename moved the status-change time on: it is read
                // from the name, once that is still the file written.
                scritto = improntaDi(passi.scritto());
                struct stat dopo {};
                if (chiamatePosix.stato(bersaglio.c_str(), &dopo) == 0) {
                    const Impronta ora = improntaDi(dopo);
                    if (ora.dispositivo == scritto.dispositivo && ora.nodo == scritto.nodo &&
                        ora.lunghezza == scritto.lunghezza && ora.modificato == scritto.modificato)
                        scritto = ora;
                }
            }
            return esito;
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
            if (!S_ISREG(info.st_mode)) return Esito(Esito::Errore, Causa::NonUnFile, 0);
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
                esito = accodaturaFallita(tutti, tagliato, causaDa(codice), codice);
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
                      const std::function<void(std::string_view)>& pezzo) override {
        int fd = -1;
        Esito aperto = apriDati(percorso.c_str(), O_RDONLY, fd);
        if (!aperto.ok()) return std::move(aperto).su(percorso);
        Chiuso chiuso{fd};
        constexpr size_t dimensione = 1 << 18;
        std::unique_ptr<char[]> blocco(quanti > 0 ? new char[dimensione] : nullptr);
        for (std::uint64_t posizione = inizio; quanti > 0;) {
            ssize_t letti =
                chiamatePosix.leggiDa(fd, blocco.get(), static_cast<size_t>(std::min<std::uint64_t>(quanti, dimensione)),
                                      static_cast<off_t>(posizione));
            if (letti < 0 && errno == EINTR) continue;
            if (letti < 0) return errore(errno).su(percorso);
            if (letti == 0) break;
            pezzo(std::string_view(blocco.get(), static_cast<size_t>(letti)));
            posizione += static_cast<std::uint64_t>(letti);
            quanti -= static_cast<std::uint64_t>(letti);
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
        return bloccaFilePosix(percorso, blocco);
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
        return bloccaCartellaPosix(cartella, nomeBlocco, blocco);
    }

    std::string percorsoAssoluto(const std::string& percorso) override { return assolutoPosix(percorso); }
};

}  // namespace

SistemaFile& filePosix() {
    static SistemaFilePosix file;
    return file;
}

}  // namespace posix

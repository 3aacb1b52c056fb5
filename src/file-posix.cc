// The durable files: every content written to a new file and synced
// before it takes its name (in the order of temporaneo.cc), every change
// synced with its folder, and an existing file's steps (in the order of
// esistente.cc).

#include "piattaforma.h"
#include "esistente.h"
#include "file-posix.h"
#include "piattaforma-posix.h"
#include "temporaneo.h"

#include "ambiente-posix.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace posix {

namespace {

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

Esito esitoDa(int codice, const char* chiamata) {
    switch (codice) {
        case ENOENT: return Esito(Esito::NonTrovato, Causa::Nessuna, codice, chiamata);
        case EEXIST: return Esito(Esito::Esiste, Causa::Nessuna, codice, chiamata);
        default: return errore(codice, chiamata);
    }
}

Esito esitoDelCodice(int codice, const char* chiamata) {
    return codice == 0 ? Esito(Esito::Ok) : errore(codice, chiamata);
}

// 0, or the errno of the write that failed.
int scriviTutto(int fd, std::string_view dati) {
    while (!dati.empty()) {
        const ssize_t scritti = riprova([&] { return chiamatePosix.scrivi(fd, dati.data(), dati.size()); });
        if (scritti < 0) return errno;
        if (scritti == 0) return ENOSPC;
        dati.remove_prefix(static_cast<size_t>(scritti));
    }
    return 0;
}

// 0, or the errno of the sync.
int sincronizza(int fd) { return chiamatePosix.sincronizza(fd) == 0 ? 0 : errno; }

Esito chiudi(int fd) { return chiamatePosix.chiudi(fd) == 0 ? Esito(Esito::Ok) : errore(errno, nomeChiamata::chiudi); }

// A rename or a new name lasts only once the directory holding it is synced.
Esito sincronizzaCartella(const std::string& cartella) {
    int fd = apri(cartella.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errore(errno, nomeChiamata::apri);
    int codice = sincronizza(fd);
    chiamatePosix.chiudi(fd);
    return esitoDelCodice(codice, nomeChiamata::sincronizza);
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
    if (!rifiutaCollegamenti(codice)) return esitoDa(codice, nomeChiamata::collega);
    risultato = chiamatePosix.rinominaSenzaSostituire(temporaneo.c_str(), percorso.c_str());
    codice = errno;
    if (risultato == 0) return Esito::Ok;
    if (codice != EINVAL && !rifiutaCollegamenti(codice)) return esitoDa(codice, nomeChiamata::rinominaSenzaSostituire);
    int fd = apri(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return esitoDa(errno, nomeChiamata::apri);
    chiamatePosix.chiudi(fd);
    if (chiamatePosix.rinomina(temporaneo.c_str(), percorso.c_str()) != 0) {
        codice = errno;
        chiamatePosix.rimuovi(percorso.c_str());
        return errore(codice, nomeChiamata::rinomina);
    }
    return Esito::Ok;
}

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
        return codice == EEXIST ? Esito(Esito::Esiste, causaDa(codice), codice, nomeChiamata::apri)
                                : errore(codice, nomeChiamata::apri);
    }

    Esito scrivi(std::string_view contenuto) override {
        return esitoDelCodice(scriviTutto(fd, contenuto), nomeChiamata::scrivi);
    }
    Esito svuota() override { return esitoDelCodice(sincronizza(fd), nomeChiamata::sincronizza); }

    Esito controllaLunghezza(std::uint64_t lunghezza) override {
        if (chiamatePosix.statoFd(fd, &info) != 0) return errore(errno, nomeChiamata::statoFd);
        return static_cast<std::uint64_t>(info.st_size) == lunghezza ? Esito(Esito::Ok)
                                                                     : errore(EIO, nomeChiamata::statoFd);
    }

    Esito chiudi() override { return posix::chiudi(fd); }

    Esito rimuovi() override {
        return chiamatePosix.rimuovi(temporaneo.c_str()) == 0 ? Esito(Esito::Ok) : errore(errno, nomeChiamata::rimuovi);
    }

    Esito daiNome() override { return posix::daiNome(temporaneo, file); }

    Esito prendiPosto() override {
        return chiamatePosix.rinomina(temporaneo.c_str(), file.c_str()) == 0 ? Esito(Esito::Ok)
                                                                             : errore(errno, nomeChiamata::rinomina);
    }

    Esito sincronizzaCartella() override { return posix::sincronizzaCartella(cartella); }

    // The file written, as it was once synced.
    const struct stat& scritto() const { return info; }

private:
    const std::string& file;
    const std::string& temporaneo;
    const std::string& cartella;
    int fd = -1;
    struct stat info {};
};

// The steps of an existing file: opened close-on-exec and without
// blocking, so that a FIFO in its place is refused instead of waited on;
// its fingerprint, where nothing is opened, by stat.
class FilePosix final : public esistente::Passi {
public:
    explicit FilePosix(const std::string& suoNome) : nome(suoNome) {}

    Esito apri(esistente::Modo modo) override {
        if (modo == esistente::Modo::Impronta)
            return chiamatePosix.stato(nome.c_str(), &info) == 0 ? Esito(Esito::Ok)
                                                                 : esitoDa(errno, nomeChiamata::stato);
        fd = posix::apri(nome.c_str(), (modo == esistente::Modo::Lettura       ? O_RDONLY
                                        : modo == esistente::Modo::Accodamento ? O_WRONLY | O_APPEND
                                                                               : O_WRONLY) |
                                           O_NONBLOCK);
        return fd >= 0 ? Esito(Esito::Ok) : esitoDa(errno, nomeChiamata::apri);
    }

    Esito collegato(bool& collegato) override {
        struct stat suo {};
        collegato = false;
        if (chiamatePosix.statoLink(nome.c_str(), &suo) != 0)
            return errno == ENOENT ? Esito(Esito::Ok) : errore(errno, nomeChiamata::statoLink);
        collegato = S_ISLNK(suo.st_mode);
        return Esito::Ok;
    }

    bool nonUnFile() override {
        struct stat suo {};
        return chiamatePosix.stato(nome.c_str(), &suo) == 0 && !S_ISREG(suo.st_mode);
    }

    // What the file is, as its stat told it: stato where nothing is
    // opened.
    Esito controlla() override {
        if (fd >= 0 && chiamatePosix.statoFd(fd, &info) != 0) return errore(errno, nomeChiamata::statoFd);
        return S_ISREG(info.st_mode)
                   ? Esito(Esito::Ok)
                   : Esito(Esito::Errore, Causa::NonUnFile, 0, fd >= 0 ? nomeChiamata::statoFd : nomeChiamata::stato);
    }

    Esito impronta(Impronta& impronta) override {
        if (fd >= 0 && chiamatePosix.statoFd(fd, &info) != 0) return errore(errno, nomeChiamata::statoFd);
        impronta = improntaDi(info);
        return Esito::Ok;
    }

    Esito posiziona(std::uint64_t da) override {
        posizione = da;
        return Esito::Ok;
    }

    Esito leggi(char* dati, std::size_t quanti, std::size_t& letti) override {
        const ssize_t arrivati =
            riprova([&] { return chiamatePosix.leggiDa(fd, dati, quanti, static_cast<off_t>(posizione)); });
        if (arrivati < 0) return errore(errno, nomeChiamata::leggiDa);
        letti = static_cast<std::size_t>(arrivati);
        posizione += letti;
        return Esito::Ok;
    }

    Esito scrivi(std::string_view dati) override { return esitoDelCodice(scriviTutto(fd, dati), nomeChiamata::scrivi); }
    Esito svuota() override { return esitoDelCodice(sincronizza(fd), nomeChiamata::sincronizza); }

    Esito tronca(std::uint64_t lunghezza) override {
        return chiamatePosix.tronca(fd, static_cast<off_t>(lunghezza)) == 0 ? Esito(Esito::Ok)
                                                                            : errore(errno, nomeChiamata::tronca);
    }

    Esito chiudi() override {
        if (fd < 0) return Esito::Ok;
        const int suo = std::exchange(fd, -1);
        return posix::chiudi(suo);
    }

    Esito risolvi() override {
        std::unique_ptr<char, decltype(&std::free)> reale(chiamatePosix.percorsoReale(nome.c_str(), nullptr),
                                                          std::free);
        if (!reale) return esitoDa(errno, nomeChiamata::percorsoReale);
        trovato = reale.get();
        return Esito::Ok;
    }

    // The file at the end of the name's links, once they are followed;
    // the name until then.
    const std::string& vero() const { return trovato.empty() ? nome : trovato; }

private:
    const std::string& nome;
    std::string trovato;
    int fd = -1;
    std::uint64_t posizione = 0;
    struct stat info {};
};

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
                if (codice != EEXIST) return esitoDa(codice, nomeChiamata::creaCartella);
                if (chiamatePosix.stato(percorso.c_str(), &info) != 0) return errore(errno, nomeChiamata::stato);
                return Esito(Esito::Esiste);
            }
            return sincronizzaCartella(cartella);
        });
    }

    // Not within sulFile: what the callback throws is passed on.
    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo) override {
        FilePosix file(percorso);
        Esito letto = esistente::leggi(file, inizio, quanti, pezzo);
        return letto.ok() ? letto : std::move(letto).su(percorso);
    }

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            const std::string nomeTemporaneo = percorso + std::string(suffissoTemporaneo);
            const std::string cartella = cartellaDi(percorso);
            TemporaneoPosix passi(percorso, nomeTemporaneo, cartella);
            return temporaneo::crea(passi, contenuto);
        });
    }

    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        Impronta scritto;
        return sostituisciFile(percorso, contenuto, scritto);
    }

    // A link to a data file stays, and the file it points to is replaced in
    // its own folder.
    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto, Impronta& scritto) override {
        return sulFile(percorso, [&] {
            FilePosix file(percorso);
            Esito trovato = esistente::bersaglio(file);
            if (!trovato.ok()) return trovato;
            const std::string& bersaglio = file.vero();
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
            FilePosix file(percorso);
            return esistente::impronta(file, impronta);
        });
    }

    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            FilePosix file(percorso);
            return esistente::accoda(file, contenuto);
        });
    }

    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override {
        DIR* cartella = chiamatePosix.apriCartella(percorso.c_str());
        if (cartella == nullptr) return esitoDa(errno, nomeChiamata::apriCartella).su(percorso);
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
        return errno == 0 ? Esito(Esito::Ok) : errore(errno, nomeChiamata::leggiCartella).su(percorso);
    }

    Esito rimuoviFile(const std::string& percorso, bool durevole) override {
        return sulFile(percorso, [&] {
            const std::string cartella = cartellaDi(percorso);
            if (chiamatePosix.rimuovi(percorso.c_str()) != 0) return esitoDa(errno, nomeChiamata::rimuovi);
            return durevole ? sincronizzaCartella(cartella) : Esito(Esito::Ok);
        });
    }

    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        return sulFile(a, [&] {
            const std::string cartella = cartellaDi(a);
            if (chiamatePosix.rinomina(da.c_str(), a.c_str()) != 0) return esitoDa(errno, nomeChiamata::rinomina);
            return durevole ? sincronizzaCartella(cartella) : Esito(Esito::Ok);
        });
    }

    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        return sulFile(percorso, [&] {
            FilePosix file(percorso);
            return esistente::tronca(file, lunghezza);
        });
    }

    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override {
        return bloccaFilePosix(percorso, blocco);
    }

    Esito cartellaVera(const std::string& percorso, std::string& cartella) override {
        return sulFile(percorso, [&] {
            FilePosix file(percorso);
            Esito trovato = esistente::risolto(file);
            if (trovato.ok()) cartella = cartellaDi(file.vero());
            return trovato;
        });
    }

    Esito bloccaCartella(const std::string& cartella, std::string_view nomeBlocco,
                         std::unique_ptr<Blocco>& blocco) override {
        return bloccaCartellaPosix(cartella, nomeBlocco, blocco);
    }

    std::string percorsoAssoluto(const std::string& percorso) override { return assolutoPosix(percorso); }
};

}  // namespace

Esito errore(int codice, const char* chiamata) { return Esito(Esito::Errore, causaDa(codice), codice, chiamata); }

const Esito memoriaEsaurita(Esito::Errore, Causa::MemoriaEsaurita, ENOMEM);

int apri(const char* percorso, int modo, mode_t permessi) {
    return riprova([&] { return chiamatePosix.apri(percorso, modo | O_CLOEXEC, permessi); });
}

std::string cartellaDi(const std::string& percorso) {
    auto barra = percorso.find_last_of('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return percorso.substr(0, barra);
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

SistemaFile& filePosix() {
    static SistemaFilePosix file;
    return file;
}

}  // namespace posix

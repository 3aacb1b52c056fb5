// The files on Windows: wide paths, every content written to a temporary
// file and flushed before it is moved into place (in the order of
// temporaneo.cc), an existing file's steps (in the order of
// esistente.cc); and every call of the layer in one table, filled by name.

#include "piattaforma.h"
#include "ambiente-win32.h"
#include "esistente.h"
#include "file-win32.h"
#include "piattaforma-win32.h"
#include "temporaneo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace {

HANDLE apriReale(LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione, DWORD attributi) {
    return CreateFileW(percorso, accesso, condivisione, nullptr, creazione, attributi, nullptr);
}

BOOL leggiReale(HANDLE file, void* dati, DWORD quanti, DWORD* letti) {
    return ReadFile(file, dati, quanti, letti, nullptr);
}

BOOL scriviReale(HANDLE file, const void* dati, DWORD quanti, DWORD* scritti) {
    return WriteFile(file, dati, quanti, scritti, nullptr);
}

BOOL creaCartellaReale(LPCWSTR percorso) { return CreateDirectoryW(percorso, nullptr); }

BOOL informazioniBaseReale(HANDLE file, FILE_BASIC_INFO* informazioni) {
    return GetFileInformationByHandleEx(file, FileBasicInfo, informazioni, sizeof *informazioni);
}

}  // namespace

// By name, so that no two calls of one type can change places unseen.
ChiamateWin32 chiamateWin32Reali() {
    return {
        .apri = apriReale,
        .leggi = leggiReale,
        .scrivi = scriviReale,
        .svuota = FlushFileBuffers,
        .tronca = SetEndOfFile,
        .chiudi = CloseHandle,
        .sposta = MoveFileExW,
        .rimuovi = DeleteFileW,
        .creaCartella = creaCartellaReale,
        .attributi = GetFileAttributesW,
        .tipo = GetFileType,
        .posiziona = SetFilePointerEx,
        .blocca = LockFileEx,
        .informazioni = GetFileInformationByHandle,
        .informazioniBase = informazioniBaseReale,
        .percorsoFinale = GetFinalPathNameByHandleW,
        .cercaPrimo = FindFirstFileW,
        .cercaProssimo = FindNextFileW,
        .chiudiRicerca = FindClose,
    };
}

ChiamateWin32 chiamateWin32 = chiamateWin32Reali();

namespace win32 {

namespace {

Causa causaDa(DWORD codice) {
    switch (codice) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return Causa::DiscoPieno;
        case ERROR_WRITE_PROTECT: return Causa::ProtettoDaScrittura;
        case ERROR_ACCESS_DENIED: return Causa::AccessoNegato;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Causa::FileAperto;
        case ERROR_CRC:
        case ERROR_IO_DEVICE: return Causa::ErroreDelDisco;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NETPATH:
        case ERROR_NETNAME_DELETED: return Causa::DiscoNonDisponibile;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return Causa::MemoriaEsaurita;
        case ERROR_FILENAME_EXCED_RANGE: return Causa::NomeTroppoLungo;
        default: return Causa::Altra;
    }
}

Esito esitoDa(DWORD codice, const char* chiamata) {
    const int numero = static_cast<int>(codice);
    switch (codice) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Esito(Esito::NonTrovato, Causa::Nessuna, numero, chiamata);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Esito(Esito::Esiste, Causa::Nessuna, numero, chiamata);
        default: return errore(codice, chiamata);
    }
}

// Why a move over `destinazione` failed. Windows says "access denied" when
// another program holds the file it would replace (a spreadsheet keeps the
// file it shows open): asked for the right to remove it, the file then
// answers with a sharing violation, which tells the operator what to do.
DWORD erroreSpostamento(const std::wstring& destinazione) {
    DWORD codice = GetLastError();
    if (codice != ERROR_ACCESS_DENIED) return codice;
    HANDLE prova = chiamateWin32.apri(destinazione.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (prova != INVALID_HANDLE_VALUE) {
        chiamateWin32.chiudi(prova);
        return codice;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : codice;
}

// 0, or the error code of the write that failed.
DWORD scriviTutto(HANDLE file, std::string_view dati) {
    while (!dati.empty()) {
        DWORD pezzo = static_cast<DWORD>(std::min<size_t>(dati.size(), 1u << 30));
        DWORD scritti = 0;
        if (!chiamateWin32.scrivi(file, dati.data(), pezzo, &scritti)) return GetLastError();
        if (scritti == 0) return ERROR_DISK_FULL;
        dati.remove_prefix(scritti);
    }
    return 0;
}


// The steps of a new content: a file made with CREATE_NEW beside the
// target, flushed, then moved into place write-through.
class TemporaneoWin32 final : public temporaneo::Passi {
public:
    TemporaneoWin32(const std::wstring& suoFile, const std::wstring& suoTemporaneo)
        : file(suoFile), temporaneo(suoTemporaneo) {}

    bool esiste() override { return chiamateWin32.attributi(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

    Esito apri() override {
        maniglia = chiamateWin32.apri(temporaneo.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (maniglia != INVALID_HANDLE_VALUE) return Esito::Ok;
        const DWORD codice = GetLastError();
        return codice == ERROR_FILE_EXISTS
                   ? Esito(Esito::Esiste, causaDa(codice), static_cast<int>(codice), nomeChiamata::apri)
                   : errore(codice, nomeChiamata::apri);
    }

    Esito scrivi(std::string_view contenuto) override {
        const DWORD codice = scriviTutto(maniglia, contenuto);
        return codice == 0 ? Esito(Esito::Ok) : errore(codice, nomeChiamata::scrivi);
    }

    Esito svuota() override {
        return chiamateWin32.svuota(maniglia) ? Esito(Esito::Ok) : ultimoErrore(nomeChiamata::svuota);
    }
    // Not asked here: the write's and the flush's answers stand for it.
    Esito controllaLunghezza(std::uint64_t) override { return Esito::Ok; }
    Esito chiudi() override {
        return chiamateWin32.chiudi(maniglia) ? Esito(Esito::Ok) : ultimoErrore(nomeChiamata::chiudi);
    }
    Esito rimuovi() override {
        return chiamateWin32.rimuovi(temporaneo.c_str()) ? Esito(Esito::Ok) : ultimoErrore(nomeChiamata::rimuovi);
    }

    // Without REPLACE_EXISTING the move never overwrites a file.
    Esito daiNome() override {
        if (chiamateWin32.sposta(temporaneo.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) return Esito::Ok;
        return esitoDa(GetLastError(), nomeChiamata::sposta);
    }

    Esito prendiPosto() override {
        if (chiamateWin32.sposta(temporaneo.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Esito::Ok;
        return errore(erroreSpostamento(file), nomeChiamata::sposta);
    }

    // Windows offers no sync of a folder: the moves are write-through, on
    // disk when they return.
    Esito sincronizzaCartella() override { return Esito::Ok; }

private:
    const std::wstring& file;
    const std::wstring& temporaneo;
    HANDLE maniglia = INVALID_HANDLE_VALUE;
};

// Windows keeps these names for devices, with any extension, and with
// spaces after the name ("AUX .a"); the superscript digits of Windows-1252
// count as digits there.
bool nomeRiservato(std::string_view nome) {
    std::string base(nome.substr(0, nome.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const unsigned char cifra = static_cast<unsigned char>(base[3]);
    return (cifra >= '0' && cifra <= '9') || cifra == 0xB9 || cifra == 0xB2 || cifra == 0xB3;
}

// The steps of an existing file, opened only if it is a file on a disk (a
// device or a pipe would make the read wait or never end).
class FileWin32 final : public esistente::Passi {
public:
    explicit FileWin32(const std::string& suoNome) : nome(largo(suoNome)) {}

    // Read sharing everything; written sharing the reads alone, so that
    // another program may read the file meanwhile, never write it.
    Esito apri(esistente::Modo modo) override {
        constexpr DWORD tutti = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        DWORD accesso = GENERIC_WRITE, condivisione = FILE_SHARE_READ, attributi = FILE_ATTRIBUTE_NORMAL;
        switch (modo) {
            case esistente::Modo::Impronta:
                accesso = FILE_READ_ATTRIBUTES;
                condivisione = tutti;
                break;
            case esistente::Modo::Lettura:
                accesso = GENERIC_READ;
                condivisione = tutti;
                attributi = FILE_FLAG_SEQUENTIAL_SCAN;
                break;
            case esistente::Modo::Scrittura: break;
            case esistente::Modo::Accodamento: accesso = GENERIC_READ | GENERIC_WRITE; break;
        }
        file = chiamateWin32.apri(nome.c_str(), accesso, condivisione, OPEN_EXISTING, attributi);
        if (file == INVALID_HANDLE_VALUE) return esitoDa(GetLastError(), nomeChiamata::apri);
        // Every write at the end.
        if (modo == esistente::Modo::Accodamento &&
            !chiamateWin32.posiziona(file, LARGE_INTEGER{}, nullptr, FILE_END)) {
            Esito esito = ultimoErrore(nomeChiamata::posiziona);
            (void)chiudi();
            return esito;
        }
        return Esito::Ok;
    }

    // Any name that is there: a link shows as a reparse point on Windows,
    // but a link of the host's under Wine does not, and only the final path
    // tells where a name leads.
    Esito collegato(bool& collegato) override {
        visti = chiamateWin32.attributi(nome.c_str());
        collegato = visti != INVALID_FILE_ATTRIBUTES;
        if (collegato) return Esito::Ok;
        const Esito esito = esitoDa(GetLastError(), nomeChiamata::attributi);
        return esito.tipo() == Esito::NonTrovato ? Esito(Esito::Ok) : esito;
    }

    // A folder cannot be opened as a file, and says "access denied".
    bool nonUnFile() override {
        const DWORD attributi = chiamateWin32.attributi(nome.c_str());
        return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_DIRECTORY);
    }

    Esito controlla() override {
        return chiamateWin32.tipo(file) == FILE_TYPE_DISK
                   ? Esito(Esito::Ok)
                   : Esito(Esito::Errore, Causa::NonUnFile, 0, nomeChiamata::tipo);
    }

    Esito impronta(Impronta& impronta) override {
        BY_HANDLE_FILE_INFORMATION informazioni{};
        FILE_BASIC_INFO base{};
        if (!chiamateWin32.informazioni(file, &informazioni)) return ultimoErrore(nomeChiamata::informazioni);
        if (!chiamateWin32.informazioniBase(file, &base)) return ultimoErrore(nomeChiamata::informazioniBase);
        if (informazioni.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Esito(Esito::Errore, Causa::NonUnFile, 0, nomeChiamata::informazioni);
        impronta.dispositivo = informazioni.dwVolumeSerialNumber;
        impronta.nodo = (static_cast<std::uint64_t>(informazioni.nFileIndexHigh) << 32) | informazioni.nFileIndexLow;
        impronta.lunghezza = (static_cast<std::uint64_t>(informazioni.nFileSizeHigh) << 32) | informazioni.nFileSizeLow;
        // FILETIME counts hundreds of nanoseconds from 1601.
        const std::uint64_t tempo = (static_cast<std::uint64_t>(informazioni.ftLastWriteTime.dwHighDateTime) << 32) |
                                    informazioni.ftLastWriteTime.dwLowDateTime;
        impronta.modificato = (static_cast<std::int64_t>(tempo) - 116444736000000000LL) * 100;
        impronta.cambiato = (base.ChangeTime.QuadPart - 116444736000000000LL) * 100;
        return Esito::Ok;
    }

    Esito posiziona(std::uint64_t da) override {
        LARGE_INTEGER posizione{};
        posizione.QuadPart = static_cast<LONGLONG>(da);
        return chiamateWin32.posiziona(file, posizione, nullptr, FILE_BEGIN) ? Esito(Esito::Ok)
                                                                             : ultimoErrore(nomeChiamata::posiziona);
    }

    // Every byte, a final Ctrl-Z too: the row splitter ends the text there
    // on every platform.
    Esito leggi(char* dati, std::size_t quanti, std::size_t& letti) override {
        DWORD arrivati = 0;
        if (!chiamateWin32.leggi(file, dati, static_cast<DWORD>(std::min<std::size_t>(quanti, 1u << 30)), &arrivati))
            return ultimoErrore(nomeChiamata::leggi);
        letti = arrivati;
        return Esito::Ok;
    }

    Esito scrivi(std::string_view dati) override {
        const DWORD codice = scriviTutto(file, dati);
        return codice == 0 ? Esito(Esito::Ok) : errore(codice, nomeChiamata::scrivi);
    }

    Esito svuota() override {
        return chiamateWin32.svuota(file) ? Esito(Esito::Ok) : ultimoErrore(nomeChiamata::svuota);
    }

    // SetEndOfFile cuts where the file pointer is.
    Esito tronca(std::uint64_t lunghezza) override {
        Esito posizionato = posiziona(lunghezza);
        if (!posizionato.ok()) return posizionato;
        return chiamateWin32.tronca(file) ? Esito(Esito::Ok) : ultimoErrore(nomeChiamata::tronca);
    }

    Esito chiudi() override {
        if (file == INVALID_HANDLE_VALUE) return Esito::Ok;
        return chiamateWin32.chiudi(std::exchange(file, INVALID_HANDLE_VALUE)) ? Esito(Esito::Ok)
                                                                               : ultimoErrore(nomeChiamata::chiudi);
    }

    // Where the system cannot tell where a name leads, a name that is no
    // reparse point is its own file; a reparse point's is refused, never
    // replaced itself.
    Esito risolvi() override {
        // Made before the file is opened: memory that runs out leaves no
        // handle open, which would keep the file from being removed.
        std::vector<wchar_t> finale(32768);
        HANDLE suo = chiamateWin32.apri(nome.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL);
        if (suo == INVALID_HANDLE_VALUE) {
            const Esito esito = esitoDa(GetLastError(), nomeChiamata::apri);
            return esito.tipo() == Esito::NonTrovato || rianalisi() ? esito : Esito(Esito::Ok);
        }
        const DWORD lunghezza = chiamateWin32.percorsoFinale(suo, finale.data(), static_cast<DWORD>(finale.size()), 0);
        // 0 says why; a length past the room, that no path could hold it.
        const DWORD codice = lunghezza == 0                ? GetLastError()
                             : lunghezza < finale.size() ? 0
                                                         : ERROR_FILENAME_EXCED_RANGE;
        chiamateWin32.chiudi(suo);
        if (codice == 0) trovato.assign(finale.data(), lunghezza);
        return codice == 0 || !rianalisi() ? Esito(Esito::Ok) : errore(codice, nomeChiamata::percorsoFinale);
    }

    // The file at the end of the name's links, once they are followed;
    // the name until then.
    const std::wstring& vero() const { return trovato.empty() ? nome : trovato; }

private:
    // Whether the name was a reparse point when collegato() asked.
    bool rianalisi() const {
        return visti != INVALID_FILE_ATTRIBUTES && (visti & FILE_ATTRIBUTE_REPARSE_POINT);
    }

    std::wstring nome;
    std::wstring trovato;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD visti = INVALID_FILE_ATTRIBUTES;  // the name's attributes
};

class SistemaFileWin32 : public SistemaFile {
public:
    char separatore() const override { return '\\'; }
    std::string_view aCapo() const override { return "\r\n"; }

    bool nomeCartellaValido(std::string_view nome) const override {
        if (nome.empty() || nome == "." || nome == "..") return false;
        for (char c : nome) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F || std::strchr("/\\<>:\"|?*", c) != nullptr) return false;
        }
        if (nome.back() == '.' || nome.back() == ' ') return false;
        return !nomeRiservato(nome);
    }

    bool esisteCartella(const std::string& percorso) override {
        DWORD attributi = chiamateWin32.attributi(largo(percorso).c_str());
        return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_DIRECTORY);
    }

    Esito creaCartella(const std::string& percorso) override {
        return sulFile(percorso, [&] {
            return chiamateWin32.creaCartella(largo(percorso).c_str())
                       ? Esito(Esito::Ok)
                       : esitoDa(GetLastError(), nomeChiamata::creaCartella);
        });
    }

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] { return crea(percorso, contenuto); });
    }

    // A link to a data file stays, and the file it points to is replaced in
    // its own folder, the temporary file beside it.
    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            FileWin32 file(percorso);
            Esito trovato = esistente::bersaglio(file);
            if (!trovato.ok()) return trovato;
            const std::wstring& destinazione = file.vero();
            const std::wstring nomeTemporaneo = destinazione + largo(std::string(suffissoTemporaneo));
            TemporaneoWin32 passi(destinazione, nomeTemporaneo);
            return temporaneo::sostituisci(passi, contenuto);
        });
    }

    Esito impronta(const std::string& percorso, Impronta& impronta) override {
        return sulFile(percorso, [&] {
            FileWin32 file(percorso);
            return esistente::impronta(file, impronta);
        });
    }

    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            FileWin32 file(percorso);
            return esistente::accoda(file, contenuto);
        });
    }

    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override {
        WIN32_FIND_DATAW voce;
        HANDLE ricerca = chiamateWin32.cercaPrimo((largo(percorso) + L"\\*").c_str(), &voce);
        if (ricerca == INVALID_HANDLE_VALUE) return esitoDa(GetLastError(), nomeChiamata::cercaPrimo).su(percorso);
        nomi.clear();
        do {
            std::string nome = stretto(voce.cFileName);
            if (nome != "." && nome != "..") nomi.push_back(std::move(nome));
        } while (chiamateWin32.cercaProssimo(ricerca, &voce));
        DWORD codice = GetLastError();
        chiamateWin32.chiudiRicerca(ricerca);
        return codice == ERROR_NO_MORE_FILES ? Esito(Esito::Ok)
                                             : errore(codice, nomeChiamata::cercaProssimo).su(percorso);
    }

    // Windows offers no sync of a directory: a removal lasts as the file
    // system commits it, durable or not.
    Esito rimuoviFile(const std::string& percorso, bool) override {
        return sulFile(percorso, [&] {
            return chiamateWin32.rimuovi(largo(percorso).c_str()) ? Esito(Esito::Ok)
                                                                  : esitoDa(GetLastError(), nomeChiamata::rimuovi);
        });
    }

    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        return sulFile(a, [&] {
            DWORD modo = MOVEFILE_REPLACE_EXISTING | (durevole ? MOVEFILE_WRITE_THROUGH : 0);
            std::wstring destinazione = largo(a);
            if (chiamateWin32.sposta(largo(da).c_str(), destinazione.c_str(), modo)) return Esito(Esito::Ok);
            return esitoDa(erroreSpostamento(destinazione), nomeChiamata::sposta);
        });
    }

    // Not within sulFile: what the callback throws is passed on.
    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo) override {
        FileWin32 file(percorso);
        Esito letto = esistente::leggi(file, inizio, quanti, pezzo);
        return letto.ok() ? letto : std::move(letto).su(percorso);
    }

    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        return sulFile(percorso, [&] {
            FileWin32 file(percorso);
            return esistente::tronca(file, lunghezza);
        });
    }

    // Held without FILE_SHARE_DELETE: nobody can remove or rename the lock
    // file while the workshop is open.
    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override {
        return bloccaFileWin32(percorso, blocco);
    }

    std::string percorsoAssoluto(const std::string& percorso) override {
        std::wstring relativo = largo(percorso);
        DWORD serve = GetFullPathNameW(relativo.c_str(), 0, nullptr, nullptr);
        if (serve == 0) return percorso;
        std::wstring assoluto(serve, L'\0');
        DWORD scritti = GetFullPathNameW(relativo.c_str(), serve, assoluto.data(), nullptr);
        assoluto.resize(scritti);
        return stretto(assoluto.c_str());
    }

private:
    // The content as it goes to the file, its line breaks already CR LF
    // where it is text.
    Esito crea(const std::string& percorso, std::string_view contenuto) {
        const std::wstring destinazione = largo(percorso);
        const std::wstring nomeTemporaneo = largo(percorso + std::string(suffissoTemporaneo));
        TemporaneoWin32 passi(destinazione, nomeTemporaneo);
        return temporaneo::crea(passi, contenuto);
    }
};

}  // namespace

// A failure, with the cause that the error code gives.
Esito errore(DWORD codice, const char* chiamata) {
    return Esito(Esito::Errore, causaDa(codice), static_cast<int>(codice), chiamata);
}
Esito ultimoErrore(const char* chiamata) { return errore(GetLastError(), chiamata); }

const Esito memoriaEsaurita(Esito::Errore, Causa::MemoriaEsaurita, ERROR_NOT_ENOUGH_MEMORY);

SistemaFile& fileWin32() {
    static SistemaFileWin32 file;
    return file;
}

}  // namespace win32

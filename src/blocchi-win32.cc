// The lock on the workshop's lock file.

#include "piattaforma.h"
#include "ambiente-win32.h"
#include "file-win32.h"
#include "piattaforma-win32.h"

#include <memory>
#include <new>
#include <string>

namespace win32 {

namespace {

// Two handles name the same file when the volume serial and both halves of the file index match.
// The path plays no part, so the file reached by another name still compares equal, while a new
// file put at the old path does not.
bool stessoFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The lock file, held open without leave to remove it, and locked. Its
// path still naming it tells that the workshop's folder has not moved.
class BloccoWin32 : public Blocco {
public:
    BloccoWin32(HANDLE delFile, std::wstring nome, const BY_HANDLE_FILE_INFORMATION& identita)
        : file(delFile), percorso(std::move(nome)), suo(identita) {}
    ~BloccoWin32() override { chiamateWin32.chiudi(file); }

    // Opens the path afresh with attribute-read access only and every share flag, so this open
    // does not clash with the handle the lock holds.
    Esito verifica() override {
        HANDLE ora = chiamateWin32.apri(percorso.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL);
        if (ora == INVALID_HANDLE_VALUE) {
            DWORD codice = GetLastError();
            // The path no longer leads to a file: the folder is taken as moved, and the Windows
            // code is kept. Any other failure to open is a plain error.
            if (codice == ERROR_FILE_NOT_FOUND || codice == ERROR_PATH_NOT_FOUND)
                return Esito(Esito::Errore, Causa::CartellaSpostata, static_cast<int>(codice), nomeChiamata::apri);
            return errore(codice, nomeChiamata::apri);
        }
        BY_HANDLE_FILE_INFORMATION trovato{};
        bool letto = chiamateWin32.informazioni(ora, &trovato);
        // The error code is taken before chiudi, since closing the handle may overwrite the
        // thread's last error.
        DWORD codice = letto ? 0 : GetLastError();
        chiamateWin32.chiudi(ora);
        if (!letto) return errore(codice, nomeChiamata::informazioni);
        // A file is found but with another identity than the one taken at locking: something else
        // now sits at the path, reported as moved with code 0.
        return stessoFile(trovato, suo) ? Esito(Esito::Ok)
                                        : Esito(Esito::Errore, Causa::CartellaSpostata, 0, nomeChiamata::informazioni);
    }

private:
    HANDLE file;
    std::wstring percorso;
    BY_HANDLE_FILE_INFORMATION suo;
};

}  // namespace

// Held without FILE_SHARE_DELETE: nobody can remove or rename the lock
// file while the workshop is open.
Esito bloccaFileWin32(const std::string& percorso, std::unique_ptr<Blocco>& blocco) {
    return sulFile(percorso, [&] {
        std::wstring nome = largo(percorso);
        // OPEN_ALWAYS creates the file when it is absent and opens it otherwise, so a first
        // opening and later ones take the same path.
        HANDLE file = chiamateWin32.apri(nome.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) return ultimoErrore(nomeChiamata::apri);
        OVERLAPPED posizione{};
        BY_HANDLE_FILE_INFORMATION suo{};
        Esito esito = Esito::Ok;
        // An exclusive lock on one byte at offset 0 (the zeroed OVERLAPPED), refused at once
        // rather than awaited when another handle holds it.
        if (!chiamateWin32.blocca(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &posizione)) {
            DWORD codice = GetLastError();
            // A lock held elsewhere, or a pending one, means busy rather than failed.
            esito = codice == ERROR_LOCK_VIOLATION || codice == ERROR_IO_PENDING
                        ? Esito(Esito::Occupato, Causa::Nessuna, static_cast<int>(codice), nomeChiamata::blocca)
                        : errore(codice, nomeChiamata::blocca);
        } else if (!chiamateWin32.informazioni(file, &suo)) {
            esito = ultimoErrore(nomeChiamata::informazioni);
        }
        if (esito.ok()) {
            try {
                // On success the handle passes to the lock object, whose destructor closes it;
                // returning here skips the close below.
                blocco = std::make_unique<BloccoWin32>(file, std::move(nome), suo);
                return esito;
            } catch (const std::bad_alloc&) {
                esito = memoriaEsaurita;
            }
        }
        // Every failure, including a refused lock or a lack of memory, closes the handle it
        // opened.
        chiamateWin32.chiudi(file);
        return esito;
    });
}

}  // namespace win32

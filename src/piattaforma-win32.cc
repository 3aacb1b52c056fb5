#include "piattaforma.h"
#include "piattaforma-win32.h"
#include "completamento.h"
#include "lettore.h"
#include "pagine.h"
#include "presentazione.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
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
        .dimensione = GetFileSizeEx,
        .posiziona = SetFilePointerEx,
        .blocca = LockFileEx,
        .informazioni = GetFileInformationByHandle,
        .percorsoFinale = GetFinalPathNameByHandleW,
        .cercaPrimo = FindFirstFileW,
        .cercaProssimo = FindNextFileW,
        .chiudiRicerca = FindClose,
    };
}

ChiamateWin32 chiamateWin32 = chiamateWin32Reali();

namespace {

// The program's texts and what the operator types are single-byte Latin-1
// texts: the console is switched to the Windows code page that agrees with
// them, and put back as it was when the program ends in any way.
constexpr UINT codicePagina = 1252;

UINT paginaIngressoOriginale = 0;
UINT paginaUscitaOriginale = 0;
// The console window's title before the program named it "Officina".
wchar_t titoloOriginale[1024] = {};

void ripristinaConsole() {
    if (paginaIngressoOriginale != 0) SetConsoleCP(paginaIngressoOriginale);
    if (paginaUscitaOriginale != 0) SetConsoleOutputCP(paginaUscitaOriginale);
    if (titoloOriginale[0] != L'\0') SetConsoleTitleW(titoloOriginale);
}

// While a line is read, Ctrl-C leaves the dialog instead of the program:
// the handler, which runs beside the read, says so and ends the read with
// an Enter of its own.
volatile LONG inLetturaDiRiga = 0;
// The same while a key is awaited anywhere but at the menu, where Ctrl-C
// may come as the console's signal even with it read as a key (Wine).
volatile LONG inAttesaDiTasto = 0;
volatile LONG abbandonoChiesto = 0;
volatile LONG invioScritto = 0;

// Whether the cursor is past the start of a line in the console window:
// whatever ends the program then breaks the line first.
volatile LONG fuoriRiga = 0;

void chiudiLaRiga() {
    if (!fuoriRiga) return;
    fuoriRiga = 0;
    DWORD scritti = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\r\n", 2, &scritti, nullptr);
}

BOOL WINAPI alControllo(DWORD evento) {
    if (evento == CTRL_C_EVENT && (inLetturaDiRiga || inAttesaDiTasto)) {
        abbandonoChiesto = 1;
        INPUT_RECORD invio[2]{};
        for (int i = 0; i < 2; ++i) {
            invio[i].EventType = KEY_EVENT;
            invio[i].Event.KeyEvent.bKeyDown = i == 0;
            invio[i].Event.KeyEvent.wRepeatCount = 1;
            invio[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
            invio[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
        }
        DWORD scritti = 0;
        WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), invio, 2, &scritti);
        invioScritto = 1;
        return TRUE;
    }
    ripristinaConsole();
    chiudiLaRiga();
    return FALSE;  // the default handler ends the program
}

// Once a Ctrl-C of a line read is taken: the handler's Enter, as soon as it
// is written, goes where the read did not take it, with anything typed
// after it.
void scartaInvioDelControllo(HANDLE ingresso) {
    for (int attesa = 0; attesa < 200 && !invioScritto; ++attesa) Sleep(1);
    FlushConsoleInputBuffer(ingresso);
    abbandonoChiesto = 0;
    invioScritto = 0;
}

bool eConsole(HANDLE maniglia) {
    DWORD modo;
    return maniglia != INVALID_HANDLE_VALUE && chiamateWin32.tipo(maniglia) == FILE_TYPE_CHAR &&
           GetConsoleMode(maniglia, &modo);
}

// Paths are typed in the console's code page; the file system speaks UTF-16.
std::wstring largo(const std::string& testo) {
    if (testo.empty()) return {};
    int quanti = MultiByteToWideChar(codicePagina, 0, testo.data(), static_cast<int>(testo.size()), nullptr, 0);
    std::wstring risultato(static_cast<size_t>(quanti), L'\0');
    MultiByteToWideChar(codicePagina, 0, testo.data(), static_cast<int>(testo.size()), risultato.data(), quanti);
    return risultato;
}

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

// A failure, with the cause that the error code gives.
Esito errore(DWORD codice) { return Esito(Esito::Errore, causaDa(codice), static_cast<int>(codice)); }
Esito ultimoErrore() { return errore(GetLastError()); }

Esito esitoDa(DWORD codice) {
    switch (codice) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Esito::NonTrovato;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Esito::Esiste;
        default: return errore(codice);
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

// Text mode: each "\n" goes to the file as CR LF. Made before the file is
// opened, so that memory running out leaves nothing behind.
std::string conCrLf(std::string_view dati) {
    std::string tradotto;
    tradotto.reserve(dati.size() + dati.size() / 32);
    for (char c : dati) {
        if (c == '\n') tradotto += '\r';
        tradotto += c;
    }
    return tradotto;
}

// The file system's names are UTF-16; the program's texts are 1252.
std::string stretto(const wchar_t* testo) {
    int quanti = WideCharToMultiByte(codicePagina, 0, testo, -1, nullptr, 0, nullptr, nullptr);
    if (quanti <= 1) return {};
    std::string risultato(static_cast<size_t>(quanti), '\0');
    WideCharToMultiByte(codicePagina, 0, testo, -1, risultato.data(), quanti, nullptr, nullptr);
    risultato.resize(static_cast<size_t>(quanti) - 1);
    return risultato;
}

// Writes a new temporary file beside the target and flushes it to disk; the
// caller then moves it into place. A name left by an interrupted run is
// removed first, never written into. Nothing is left behind on failure.
Esito scriviTemporaneo(const std::wstring& temporaneo, std::string_view contenuto) {
    HANDLE file = chiamateWin32.apri(temporaneo.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && chiamateWin32.rimuovi(temporaneo.c_str()))
        file = chiamateWin32.apri(temporaneo.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return ultimoErrore();
    DWORD codice = scriviTutto(file, contenuto);
    if (codice == 0 && !chiamateWin32.svuota(file)) codice = GetLastError();
    if (!chiamateWin32.chiudi(file) && codice == 0) codice = GetLastError();
    if (codice != 0) chiamateWin32.rimuovi(temporaneo.c_str());
    return codice == 0 ? Esito(Esito::Ok) : errore(codice);
}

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

// Opens a data file only if it is a file on a disk: a device or a pipe in
// its place would make the read wait or never end.
const Esito collegamentoInterrotto(Esito::Errore, Causa::CollegamentoInterrotto, ERROR_FILE_NOT_FOUND);

// A name that is there, as a link, though what it links to is not (a stick
// not put in): never taken for a missing file.
bool collegamentoANiente(const std::wstring& nome, DWORD codice) {
    if (codice != ERROR_FILE_NOT_FOUND && codice != ERROR_PATH_NOT_FOUND) return false;
    DWORD attributi = chiamateWin32.attributi(nome.c_str());
    return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_REPARSE_POINT);
}

Esito apriDati(const std::string& percorso, DWORD accesso, DWORD condivisione, DWORD modo, HANDLE& file) {
    std::wstring nome = largo(percorso);
    file = chiamateWin32.apri(nome.c_str(), accesso, condivisione, OPEN_EXISTING, modo);
    if (file == INVALID_HANDLE_VALUE) {
        // A directory cannot be opened as a file, and says "access denied".
        DWORD codice = GetLastError();
        if (collegamentoANiente(nome, codice)) return collegamentoInterrotto;
        DWORD attributi = chiamateWin32.attributi(nome.c_str());
        if (codice == ERROR_ACCESS_DENIED && attributi != INVALID_FILE_ATTRIBUTES &&
            (attributi & FILE_ATTRIBUTE_DIRECTORY))
            return Esito(Esito::Errore, Causa::NonUnFile, 0);
        return esitoDa(codice);
    }
    if (chiamateWin32.tipo(file) == FILE_TYPE_DISK) return Esito::Ok;
    chiamateWin32.chiudi(file);
    file = INVALID_HANDLE_VALUE;
    return Esito(Esito::Errore, Causa::NonUnFile, 0);
}

// The file a name stands for once its links are followed: a link to a data
// file stays, and the file it points to is replaced in its own folder, the
// temporary file beside it. A name that is not there is itself; one that
// links to nothing is refused.
Esito bersaglioDi(const std::wstring& nome, std::wstring& bersaglio) {
    bersaglio = nome;
    HANDLE file = chiamateWin32.apri(nome.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return collegamentoANiente(nome, GetLastError()) ? collegamentoInterrotto : Esito::Ok;
    std::vector<wchar_t> finale(32768);
    DWORD lunghezza = chiamateWin32.percorsoFinale(file, finale.data(), static_cast<DWORD>(finale.size()), 0);
    chiamateWin32.chiudi(file);
    // Where the system cannot tell, the name is replaced as it stands.
    if (lunghezza > 0 && lunghezza < finale.size()) bersaglio.assign(finale.data(), lunghezza);
    return Esito::Ok;
}

// Closes a handle opened for reading whatever leaves the scope: the
// reader's callback may throw (a row that does not load, memory exhausted).
struct Chiuso {
    HANDLE file;
    ~Chiuso() { chiamateWin32.chiudi(file); }
};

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

    Esito verifica() override {
        HANDLE ora = chiamateWin32.apri(percorso.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL);
        if (ora == INVALID_HANDLE_VALUE) {
            DWORD codice = GetLastError();
            if (codice == ERROR_FILE_NOT_FOUND || codice == ERROR_PATH_NOT_FOUND)
                return Esito(Esito::Errore, Causa::CartellaSpostata, static_cast<int>(codice));
            return errore(codice);
        }
        BY_HANDLE_FILE_INFORMATION trovato{};
        bool letto = chiamateWin32.informazioni(ora, &trovato);
        DWORD codice = letto ? 0 : GetLastError();
        chiamateWin32.chiudi(ora);
        if (!letto) return errore(codice);
        return stessoFile(trovato, suo) ? Esito(Esito::Ok) : Esito(Esito::Errore, Causa::CartellaSpostata, 0);
    }

private:
    HANDLE file;
    std::wstring percorso;
    BY_HANDLE_FILE_INFORMATION suo;
};

const Esito memoriaEsaurita(Esito::Errore, Causa::MemoriaEsaurita, ERROR_NOT_ENOUGH_MEMORY);

template <typename Chiamata>
Esito sulFile(const std::string& percorso, Chiamata fai) {
    return sulFileNonLancia(percorso, memoriaEsaurita, fai);
}

class AmbienteWin32 : public Console, public SistemaFile, public Visualizzatore {
public:
    AmbienteWin32() {
        ingresso = GetStdHandle(STD_INPUT_HANDLE);
        uscita = GetStdHandle(STD_OUTPUT_HANDLE);
        ingressoConsole = eConsole(ingresso);
        uscitaConsole = eConsole(uscita);
        if (ingressoConsole || uscitaConsole) {
            paginaIngressoOriginale = GetConsoleCP();
            paginaUscitaOriginale = GetConsoleOutputCP();
            SetConsoleCP(codicePagina);
            SetConsoleOutputCP(codicePagina);
            if (GetConsoleTitleW(titoloOriginale, std::size(titoloOriginale)) == 0) titoloOriginale[0] = L'\0';
            SetConsoleTitleW(L"Officina");
            SetConsoleCtrlHandler(alControllo, TRUE);
            std::atexit(ripristinaConsole);
        }
    }

    // In a console window every line is kept within the window, broken at
    // a space.
    void scrivi(std::string_view testo) override {
        if (!uscitaConsole) {
            std::fwrite(testo.data(), 1, testo.size(), stdout);
            return;
        }
        std::string spezzato;
        if (auto dimensioni = finestra()) {
            spezzato = aCapoAgliSpazi(testo, sullaRiga, static_cast<size_t>(dimensioni->colonne), false);
            testo = spezzato;
        }
        std::fwrite(testo.data(), 1, testo.size(), stdout);
        size_t aCapo = testo.rfind('\n');
        if (aCapo == std::string_view::npos) coda.append(testo);
        else coda.assign(testo.substr(aCapo + 1));
        if (!testo.empty()) fuoriRiga = testo.back() != '\n';
    }

    void scriviErrore(std::string_view testo) override {
        std::fflush(stdout);
        std::fwrite(testo.data(), 1, testo.size(), stderr);
        std::fflush(stderr);
    }

    std::optional<char> leggiTasto() override { return tasto(false); }
    std::optional<char> leggiTastoInAttesa() override { return tasto(true); }

    void chiudiRiga() override {
        if (!uscitaConsole) return;
        std::fflush(stdout);
        chiudiLaRiga();
    }

    std::optional<std::string> leggiRiga() override {
        std::fflush(stdout);
        return lettore.riga();
    }

    // The console's own line editing, with Tab woken up as cmd.exe does it:
    // the read returns at Tab with what is typed, and starts again with the
    // completed text already in its buffer. What is offered is typed already.
    std::optional<std::string> leggiRiga(const Domanda& domanda) override {
        if (!ingressoConsole || !uscitaConsole || lettore.haDati() || lettore.finito() || finito) return leggiRiga();
        // From the first prompt of a dialog to the next key read, Ctrl-C
        // leaves the dialog, even between two prompts.
        inLetturaDiRiga = 1;
        std::fflush(stdout);
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!GetConsoleScreenBufferInfo(uscita, &schermo)) return leggiRiga();
        COORD inizio = schermo.dwCursorPosition;
        const SHORT larghezza = schermo.dwSize.X > 0 ? schermo.dwSize.X : 80;
        std::wstring riga = largo(domanda.proposta);
        size_t mostrati = 0;
        ridisegna(riga, mostrati, inizio, larghezza);
        std::optional<std::wstring> dopoUltimoTab;
        for (;;) {
            std::vector<wchar_t> buffer(riga.size() + 4096);
            std::copy(riga.begin(), riga.end(), buffer.begin());
            CONSOLE_READCONSOLE_CONTROL controllo{};
            controllo.nLength = sizeof controllo;
            controllo.nInitialChars = static_cast<ULONG>(riga.size());
            // Woken up at every prompt: where nothing completes, a Tab rings
            // the bell rather than putting a tab in the line.
            controllo.dwCtrlWakeupMask = 1u << L'\t';
            DWORD letti = 0;
            BOOL letta = ReadConsoleW(ingresso, buffer.data(), static_cast<DWORD>(buffer.size() - 1), &letti, &controllo);
            DWORD codice = GetLastError();
            // Where the system ends the read itself, the handler may come a
            // moment after it.
            if (!abbandonoChiesto && (!letta || letti == 0) && codice == ERROR_OPERATION_ABORTED) Sleep(50);
            if (abbandonoChiesto) {
                scartaInvioDelControllo(ingresso);
                std::fputs("\r\n", stdout);
                rigaLetta();
                throw Abbandono{};
            }
            if (!letta || letti == 0) {
                finito = true;
                return std::nullopt;
            }
            std::wstring testo(buffer.data(), letti);
            size_t tab = testo.find(L'\t');
            if (tab == std::wstring::npos) {
                while (!testo.empty() && (testo.back() == L'\n' || testo.back() == L'\r')) testo.pop_back();
                rigaLetta();
                return stretto(testo.c_str());
            }
            // Tab: what is before it completed, and the read again. Tabs
            // pasted after it are dropped: none reaches a stored value.
            std::wstring dopo = testo.substr(tab + 1);
            while (!dopo.empty() && (dopo.back() == L'\n' || dopo.back() == L'\r')) dopo.pop_back();
            dopo.erase(std::remove(dopo.begin(), dopo.end(), L'\t'), dopo.end());
            const std::string prima = stretto(testo.substr(0, tab).c_str());
            const bool secondo = dopoUltimoTab && *dopoUltimoTab == testo.substr(0, tab) + dopo;
            Completamento esito = domanda.candidati
                                      ? completa(prima, domanda.candidati(prima), secondo, domanda.chiave)
                                      : Completamento{prima, {}, true};
            riga = largo(esito.testo) + dopo;
            dopoUltimoTab = riga;
            mostrati = testo.size() - 1;
            if (esito.campanello) MessageBeep(0xFFFFFFFF);
            if (!esito.elenco.empty()) {
                // Listed under the prompt, which is then drawn again.
                std::string elenco = "\n";
                for (const std::string& candidato : esito.elenco)
                    elenco += presentazione::mostrato(candidato, presentazione::vistaDi(*this)) + "  ";
                elenco += "\n";
                // Within the window, broken between two candidates.
                RigaSulTerminale daCapo;
                elenco = aCapoAgliSpazi(elenco, daCapo, static_cast<size_t>(larghezza), false) + coda;
                std::fwrite(elenco.data(), 1, elenco.size(), stdout);
                std::fflush(stdout);
                if (!GetConsoleScreenBufferInfo(uscita, &schermo)) return leggiRiga();
                inizio = schermo.dwCursorPosition;
                ridisegna(riga, 0, inizio, larghezza);
                continue;
            }
            ridisegna(riga, mostrati, inizio, larghezza);
        }
    }

    void pulisciSchermo() override {
        if (!uscitaConsole) return;
        std::fflush(stdout);
        CONSOLE_SCREEN_BUFFER_INFO schermo;
        if (!GetConsoleScreenBufferInfo(uscita, &schermo)) return;
        DWORD celle = static_cast<DWORD>(schermo.dwSize.X) * static_cast<DWORD>(schermo.dwSize.Y);
        DWORD fatte = 0;
        COORD origine = {0, 0};
        FillConsoleOutputCharacterA(uscita, ' ', celle, origine, &fatte);
        FillConsoleOutputAttribute(uscita, schermo.wAttributes, celle, origine, &fatte);
        SetConsoleCursorPosition(uscita, origine);
    }

    bool uscitaSulTerminale() const override { return uscitaConsole; }
    bool uscita1252() const override { return uscitaConsole; }
    bool ingressoSulTerminale() const override { return ingressoConsole; }

    std::optional<Finestra> finestra() override {
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) return std::nullopt;
        int righe = schermo.srWindow.Bottom - schermo.srWindow.Top + 1;
        int colonne = schermo.srWindow.Right - schermo.srWindow.Left + 1;
        if (righe <= 0 || colonne <= 0) return std::nullopt;
        return Finestra{righe, colonne};
    }

    int rigaAttuale() override {
        std::fflush(stdout);
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) return 0;
        return schermo.dwCursorPosition.Y - schermo.srWindow.Top;
    }

    void cancellaRiga() override {
        std::fflush(stdout);
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) return;
        COORD inizio = {0, schermo.dwCursorPosition.Y};
        DWORD fatte = 0;
        FillConsoleOutputCharacterA(uscita, ' ', static_cast<DWORD>(schermo.dwSize.X), inizio, &fatte);
        SetConsoleCursorPosition(uscita, inizio);
    }

    std::string aAccentata() override { return "\xE0"; }  // the code page is Latin-1's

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
            return chiamateWin32.creaCartella(largo(percorso).c_str()) ? Esito(Esito::Ok) : esitoDa(GetLastError());
        });
    }

    Esito leggiFile(const std::string& percorso, const std::function<void(std::string_view)>& pezzo) override {
        HANDLE file;
        Esito aperto = apriDati(percorso, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_FLAG_SEQUENTIAL_SCAN, file);
        if (!aperto.ok()) return std::move(aperto).su(percorso);
        Chiuso chiuso{file};
        constexpr DWORD dimensione = 1 << 18;
        std::unique_ptr<char[]> blocco(new char[dimensione]);
        // Every byte, a final Ctrl-Z too: the row splitter ends the text
        // there on every platform.
        for (;;) {
            DWORD letti = 0;
            if (!chiamateWin32.leggi(file, blocco.get(), dimensione, &letti)) return ultimoErrore().su(percorso);
            if (letti == 0) return Esito::Ok;
            pezzo(std::string_view(blocco.get(), letti));
        }
    }

    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] { return crea(percorso, conCrLf(contenuto)); });
    }

    Esito creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] { return crea(percorso, contenuto); });
    }

    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            std::wstring destinazione;
            Esito trovato = bersaglioDi(largo(percorso), destinazione);
            if (!trovato.ok()) return trovato;
            std::wstring temporaneo = destinazione + largo(std::string(suffissoTemporaneo));
            Esito scritto = scriviTemporaneo(temporaneo, conCrLf(contenuto));
            if (!scritto.ok()) return scritto;
            // Write-through: the move is on disk when the call returns.
            if (!chiamateWin32.sposta(temporaneo.c_str(), destinazione.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                Esito esito = errore(erroreSpostamento(destinazione));
                chiamateWin32.rimuovi(temporaneo.c_str());
                return esito;
            }
            return Esito(Esito::Ok);
        });
    }

    Esito impronta(const std::string& percorso, Impronta& impronta) override {
        return sulFile(percorso, [&] {
            const std::wstring nome = largo(percorso);
            HANDLE file = chiamateWin32.apri(nome.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL);
            if (file == INVALID_HANDLE_VALUE) {
                DWORD codice = GetLastError();
                return collegamentoANiente(nome, codice) ? collegamentoInterrotto : esitoDa(codice);
            }
            BY_HANDLE_FILE_INFORMATION informazioni{};
            bool letto = chiamateWin32.informazioni(file, &informazioni);
            DWORD codice = letto ? 0 : GetLastError();
            chiamateWin32.chiudi(file);
            if (!letto) return errore(codice);
            impronta.dispositivo = informazioni.dwVolumeSerialNumber;
            impronta.nodo = (static_cast<std::uint64_t>(informazioni.nFileIndexHigh) << 32) | informazioni.nFileIndexLow;
            impronta.lunghezza =
                (static_cast<std::uint64_t>(informazioni.nFileSizeHigh) << 32) | informazioni.nFileSizeLow;
            // FILETIME counts hundreds of nanoseconds from 1601.
            const std::uint64_t tempo = (static_cast<std::uint64_t>(informazioni.ftLastWriteTime.dwHighDateTime) << 32) |
                                        informazioni.ftLastWriteTime.dwLowDateTime;
            impronta.modificato = (static_cast<std::int64_t>(tempo) - 116444736000000000LL) * 100;
            return Esito(Esito::Ok);
        });
    }

    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        return sulFile(percorso, [&] {
            HANDLE file;
            Esito aperto = apriDati(percorso, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, file);
            if (!aperto.ok()) return aperto;
            LARGE_INTEGER dimensione{};
            LARGE_INTEGER zero{};
            if (!chiamateWin32.dimensione(file, &dimensione) || !chiamateWin32.posiziona(file, zero, nullptr, FILE_END)) {
                Esito esito = ultimoErrore();
                chiamateWin32.chiudi(file);
                return esito;
            }
            DWORD scrittura = scriviTutto(file, contenuto);
            const bool tutti = scrittura == 0;
            DWORD codice = tutti && !chiamateWin32.svuota(file) ? GetLastError() : scrittura;
            Esito esito = Esito::Ok;
            if (codice != 0) {
                // Cut off whatever part of the bytes reached the file; only a
                // flushed cut says that none of them is left.
                bool tagliato = chiamateWin32.posiziona(file, dimensione, nullptr, FILE_BEGIN) &&
                                chiamateWin32.tronca(file) && chiamateWin32.svuota(file);
                esito = Esito(tagliato ? Esito::Errore : tutti ? Esito::Incerto : Esito::Troncato, causaDa(codice),
                              static_cast<int>(codice));
            }
            // Once flushed the bytes are on disk: a failing close changes nothing.
            chiamateWin32.chiudi(file);
            return esito;
        });
    }

    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override {
        WIN32_FIND_DATAW voce;
        HANDLE ricerca = chiamateWin32.cercaPrimo((largo(percorso) + L"\\*").c_str(), &voce);
        if (ricerca == INVALID_HANDLE_VALUE) return esitoDa(GetLastError()).su(percorso);
        nomi.clear();
        do {
            std::string nome = stretto(voce.cFileName);
            if (nome != "." && nome != "..") nomi.push_back(std::move(nome));
        } while (chiamateWin32.cercaProssimo(ricerca, &voce));
        DWORD codice = GetLastError();
        chiamateWin32.chiudiRicerca(ricerca);
        return codice == ERROR_NO_MORE_FILES ? Esito(Esito::Ok) : errore(codice).su(percorso);
    }

    // Windows offers no sync of a directory: a removal lasts as the file
    // system commits it, durable or not.
    Esito rimuoviFile(const std::string& percorso, bool) override {
        return sulFile(percorso, [&] {
            return chiamateWin32.rimuovi(largo(percorso).c_str()) ? Esito(Esito::Ok) : esitoDa(GetLastError());
        });
    }

    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        return sulFile(a, [&] {
            DWORD modo = MOVEFILE_REPLACE_EXISTING | (durevole ? MOVEFILE_WRITE_THROUGH : 0);
            std::wstring destinazione = largo(a);
            if (chiamateWin32.sposta(largo(da).c_str(), destinazione.c_str(), modo)) return Esito(Esito::Ok);
            return esitoDa(erroreSpostamento(destinazione));
        });
    }

    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo, std::uint64_t& lunghezza) override {
        HANDLE file;
        Esito aperto = apriDati(percorso, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_ATTRIBUTE_NORMAL, file);
        if (!aperto.ok()) return std::move(aperto).su(percorso);
        Chiuso chiuso{file};
        LARGE_INTEGER dimensione{};
        if (!chiamateWin32.dimensione(file, &dimensione)) return ultimoErrore().su(percorso);
        lunghezza = static_cast<std::uint64_t>(dimensione.QuadPart);
        std::uint64_t resto = inizio < lunghezza ? std::min(quanti, lunghezza - inizio) : 0;
        if (resto == 0) return Esito::Ok;
        LARGE_INTEGER posizione{};
        posizione.QuadPart = static_cast<LONGLONG>(inizio);
        if (!chiamateWin32.posiziona(file, posizione, nullptr, FILE_BEGIN)) return ultimoErrore().su(percorso);
        constexpr DWORD capienza = 1 << 16;
        std::unique_ptr<char[]> blocco(new char[capienza]);
        while (resto > 0) {
            DWORD arrivati = 0;
            if (!chiamateWin32.leggi(file, blocco.get(), static_cast<DWORD>(std::min<std::uint64_t>(resto, capienza)),
                                     &arrivati))
                return ultimoErrore().su(percorso);
            if (arrivati == 0) break;  // cut meanwhile
            pezzo(std::string_view(blocco.get(), arrivati));
            resto -= arrivati;
        }
        return Esito::Ok;
    }

    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        return sulFile(percorso, [&] {
            HANDLE file;
            Esito aperto = apriDati(percorso, GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, file);
            if (!aperto.ok()) return aperto;
            LARGE_INTEGER posizione{};
            posizione.QuadPart = static_cast<LONGLONG>(lunghezza);
            bool fatto = chiamateWin32.posiziona(file, posizione, nullptr, FILE_BEGIN) && chiamateWin32.tronca(file) &&
                         chiamateWin32.svuota(file);
            Esito esito = fatto ? Esito(Esito::Ok) : ultimoErrore();
            chiamateWin32.chiudi(file);
            return esito;
        });
    }

    // Held without FILE_SHARE_DELETE: nobody can remove or rename the lock
    // file while the workshop is open.
    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override {
        return sulFile(percorso, [&] {
            std::wstring nome = largo(percorso);
            HANDLE file = chiamateWin32.apri(nome.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
            if (file == INVALID_HANDLE_VALUE) return ultimoErrore();
            OVERLAPPED posizione{};
            BY_HANDLE_FILE_INFORMATION suo{};
            Esito esito = Esito::Ok;
            if (!chiamateWin32.blocca(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &posizione)) {
                DWORD codice = GetLastError();
                esito = codice == ERROR_LOCK_VIOLATION || codice == ERROR_IO_PENDING ? Esito(Esito::Occupato)
                                                                                     : errore(codice);
            } else if (!chiamateWin32.informazioni(file, &suo)) {
                esito = ultimoErrore();
            }
            if (esito.ok()) {
                try {
                    blocco = std::make_unique<BloccoWin32>(file, std::move(nome), suo);
                    return esito;
                } catch (const std::bad_alloc&) {
                    esito = memoriaEsaurita;
                }
            }
            chiamateWin32.chiudi(file);
            return esito;
        });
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

    bool apriDocumento(const std::string& percorso) override {
        std::wstring assoluto = largo(percorsoAssoluto(percorso));
        std::fflush(stdout);
        // The shell's open verb on the document itself: no command line.
        HINSTANCE esito = ShellExecuteW(nullptr, L"open", assoluto.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        const INT_PTR codice = reinterpret_cast<INT_PTR>(esito);
        perche = codice > 32 ? std::string() : perShellExecute(codice);
        return codice > 32;
    }

    std::string motivo() const override { return perche; }

private:
    // A key from the console's input records: no echo, no Enter. At a wait
    // but the menu's Ctrl-C is read as a key, and leaves the wait; at the
    // menu it stays the console's signal, which ends the program.
    std::optional<char> tasto(bool inAttesa) {
        std::fflush(stdout);
        if (inLetturaDiRiga) {
            // A Ctrl-C that came after the dialog's last line is too late to
            // leave it: its Enter must not end this key's wait, and at a
            // wait it leaves that.
            inLetturaDiRiga = 0;
            if (abbandonoChiesto) {
                scartaInvioDelControllo(ingresso);
                if (inAttesa) throw Abbandono{};
            }
        }
        if (finito) return std::nullopt;
        if (!ingressoConsole || lettore.haDati() || lettore.finito()) return lettore.byte();
        DWORD modo = 0;
        const bool cambiato = inAttesa && GetConsoleMode(ingresso, &modo) && (modo & ENABLE_PROCESSED_INPUT) &&
                              SetConsoleMode(ingresso, modo & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
        std::optional<char> letto;
        if (inAttesa) inAttesaDiTasto = 1;
        for (;;) {
            INPUT_RECORD evento;
            DWORD letti = 0;
            if (!ReadConsoleInputA(ingresso, &evento, 1, &letti) || letti == 0) {
                finito = !abbandonoChiesto;
                break;
            }
            if (abbandonoChiesto) break;
            if (evento.EventType == KEY_EVENT && evento.Event.KeyEvent.bKeyDown &&
                evento.Event.KeyEvent.uChar.AsciiChar != 0) {
                letto = evento.Event.KeyEvent.uChar.AsciiChar;
                break;
            }
        }
        inAttesaDiTasto = 0;
        if (cambiato) SetConsoleMode(ingresso, modo);
        if (abbandonoChiesto) {
            // The handler's Enter, written to end the wait, goes with it.
            scartaInvioDelControllo(ingresso);
            throw Abbandono{};
        }
        if (inAttesa && letto == '\x03') throw Abbandono{};
        return letto;
    }

    // The content as it goes to the file, its line breaks already CR LF
    // where it is text.
    Esito crea(const std::string& percorso, std::string_view contenuto) {
        std::wstring destinazione = largo(percorso);
        if (chiamateWin32.attributi(destinazione.c_str()) != INVALID_FILE_ATTRIBUTES) return Esito::Esiste;
        std::wstring temporaneo = largo(percorso + std::string(suffissoTemporaneo));
        Esito scritto = scriviTemporaneo(temporaneo, contenuto);
        if (!scritto.ok()) return scritto;
        // Without REPLACE_EXISTING the move never overwrites a file.
        if (chiamateWin32.sposta(temporaneo.c_str(), destinazione.c_str(), MOVEFILE_WRITE_THROUGH)) return Esito::Ok;
        DWORD codice = GetLastError();
        chiamateWin32.rimuovi(temporaneo.c_str());
        return esitoDa(codice);
    }

    // A line read: the cursor is at the start of the next one.
    void rigaLetta() {
        coda.clear();
        sullaRiga = {};
        fuoriRiga = 0;
    }

    // The line as it is to be, over the `mostrati` characters the console
    // shows from `inizio` on, the cursor left at its end.
    void ridisegna(const std::wstring& riga, size_t mostrati, COORD inizio, SHORT larghezza) {
        auto posto = [&](size_t dopo) {
            size_t colonna = static_cast<size_t>(inizio.X) + dopo;
            return COORD{static_cast<SHORT>(colonna % static_cast<size_t>(larghezza)),
                         static_cast<SHORT>(inizio.Y + static_cast<SHORT>(colonna / static_cast<size_t>(larghezza)))};
        };
        SetConsoleCursorPosition(uscita, inizio);
        std::wstring testo = riga;
        if (mostrati > riga.size()) testo.append(mostrati - riga.size(), L' ');
        DWORD scritti = 0;
        if (!testo.empty()) WriteConsoleW(uscita, testo.data(), static_cast<DWORD>(testo.size()), &scritti, nullptr);
        SetConsoleCursorPosition(uscita, posto(riga.size()));
    }

    // The shell's answer when it could not open a document, in words.
    static std::string perShellExecute(INT_PTR codice) {
        switch (codice) {
            case 0:
            case SE_ERR_OOM: return "memoria insufficiente";
            case SE_ERR_FNF: return "file non trovato";
            case SE_ERR_PNF: return "cartella non trovata";
            case SE_ERR_ACCESSDENIED: return "accesso negato";
            case SE_ERR_SHARE: return "il file e' aperto in un altro programma";
            case SE_ERR_ASSOCINCOMPLETE:
            case SE_ERR_NOASSOC: return "nessun programma e' associato ai file .csv";
            case SE_ERR_DDETIMEOUT:
            case SE_ERR_DDEFAIL:
            case SE_ERR_DDEBUSY: return "il programma dei file .csv non ha risposto";
            default: return "errore " + std::to_string(codice) + " della shell";
        }
    }

    std::string perche;
    HANDLE ingresso = INVALID_HANDLE_VALUE;
    HANDLE uscita = INVALID_HANDLE_VALUE;
    // What is on the screen's last line: the prompt drawn again under a list.
    std::string coda;
    RigaSulTerminale sullaRiga;
    bool ingressoConsole = false;
    bool uscitaConsole = false;
    bool finito = false;  // the console's input records have ended
    // A broken pipe ends input as well.
    Lettore lettore{[this](char* buffer, size_t capienza) -> size_t {
        DWORD letti = 0;
        if (!ReadFile(ingresso, buffer, static_cast<DWORD>(capienza), &letti, nullptr)) return 0;
        return letti;
    }};
};

}  // namespace

Ambiente& Ambiente::predefinito() {
    static AmbienteWin32 win32;
    static Ambiente ambiente{win32, win32, win32};
    return ambiente;
}

// Large pages need a privilege an ordinary user does not hold.
void consigliaMemoriaGrande(void*, size_t) {}

// The console window or a pipe: the code page switched to 1252 and put
// back, Ctrl-C at a wait and in a dialog, keys from the input records, and
// the line read with Tab that completes it.

#include "piattaforma.h"
#include "ambiente-win32.h"
#include "piattaforma-win32.h"

#include "codifica.h"
#include "completamento.h"
#include "lettore.h"
#include "pagine.h"
#include "presentazione.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace win32 {

std::wstring largo(const std::string& testo) {
    if (testo.empty()) return {};
    int quanti = MultiByteToWideChar(codicePagina, 0, testo.data(), static_cast<int>(testo.size()), nullptr, 0);
    std::wstring risultato(static_cast<size_t>(quanti), L'\0');
    MultiByteToWideChar(codicePagina, 0, testo.data(), static_cast<int>(testo.size()), risultato.data(), quanti);
    return risultato;
}

std::string stretto(const wchar_t* testo) {
    int quanti = WideCharToMultiByte(codicePagina, 0, testo, -1, nullptr, 0, nullptr, nullptr);
    if (quanti <= 1) return {};
    std::string risultato(static_cast<size_t>(quanti), '\0');
    WideCharToMultiByte(codicePagina, 0, testo, -1, risultato.data(), quanti, nullptr, nullptr);
    risultato.resize(static_cast<size_t>(quanti) - 1);
    return risultato;
}

namespace {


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

// A text of the program's, in Windows-1252, as the console window shows it:
// through the console's own UTF-16 call, whatever its code page and the C
// library, each line break as CR LF.
void scriviSullaConsole(HANDLE console, std::string_view testo) {
    std::string conRitorni;
    conRitorni.reserve(testo.size() + 16);
    for (char c : testo) {
        if (c == '\n') conRitorni += '\r';
        conRitorni += c;
    }
    const std::wstring largoTesto = largo(conRitorni);
    for (size_t fatti = 0; fatti < largoTesto.size();) {
        DWORD scritti = 0;
        const DWORD quanti = static_cast<DWORD>(std::min<size_t>(largoTesto.size() - fatti, 1 << 14));
        if (!WriteConsoleW(console, largoTesto.data() + fatti, quanti, &scritti, nullptr) || scritti == 0) return;
        fatti += scritti;
    }
}

// How much of a text the console's line can hold as it is: in code page
// 1252 every byte is a character, but the control ones, and the five that
// page leaves out, which would not come back as they were.
std::size_t digitabile(std::string_view testo) {
    std::size_t fatti = 0;
    while (fatti < testo.size()) {
        const char32_t punto = codifica::da1252(static_cast<unsigned char>(testo[fatti]));
        if (codifica::controllo(punto) || codifica::controlloC1(punto)) break;
        ++fatti;
    }
    return fatti;
}

class ConsoleWin32 : public Console {
public:
    ConsoleWin32() {
        ingresso = GetStdHandle(STD_INPUT_HANDLE);
        uscita = GetStdHandle(STD_OUTPUT_HANDLE);
        ingressoConsole = eConsole(ingresso);
        uscitaConsole = eConsole(uscita);
        erroreConsole = eConsole(GetStdHandle(STD_ERROR_HANDLE));
        // What the screen holds is kept, to draw it again when the window
        // changes.
        if (interattiva()) scrittura.tieniLoSchermo();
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
        auto fuori = scrittura.scrivi(testo, finestra(), false, manda());
        if (fuori) fuoriRiga = *fuori;
    }

    void scriviSuUnaRiga(std::string_view testo) override {
        if (!uscitaConsole) {
            std::fwrite(testo.data(), 1, testo.size(), stdout);
            return;
        }
        scrittura.scriviSuUnaRiga(testo, finestra(), manda());
        fuoriRiga = 1;
    }

    // Dim: the window's colours, the text's darker (grey on the usual
    // black), put back after it.
    void scriviAttenuato(std::string_view testo) override {
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) {
            scrivi(testo);
            return;
        }
        const WORD colori = schermo.wAttributes;
        const WORD testoScuro = (colori & FOREGROUND_INTENSITY) ? colori & 0x07 : FOREGROUND_INTENSITY;
        SetConsoleTextAttribute(uscita, static_cast<WORD>((colori & ~0x0F) | testoScuro));
        scrivi(testo);
        SetConsoleTextAttribute(uscita, colori);
    }

    void scriviErrore(std::string_view testo) override {
        std::fflush(stdout);
        if (erroreConsole) {
            scriviSullaConsole(GetStdHandle(STD_ERROR_HANDLE), testo);
            return;
        }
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
                scriviSullaConsole(uscita, "\n");
                rigaLetta("");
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
                std::string digitata = stretto(testo.c_str());
                rigaLetta(digitata);
                return digitata;
            }
            // Tab: what is before it completed, and the read again. Tabs
            // pasted after it are dropped: none reaches a stored value.
            std::wstring dopo = testo.substr(tab + 1);
            while (!dopo.empty() && (dopo.back() == L'\n' || dopo.back() == L'\r')) dopo.pop_back();
            dopo.erase(std::remove(dopo.begin(), dopo.end(), L'\t'), dopo.end());
            const std::string prima = stretto(testo.substr(0, tab).c_str());
            const bool secondo = dopoUltimoTab && *dopoUltimoTab == testo.substr(0, tab) + dopo;
            Completamento esito = domanda.candidati
                                      ? completa(prima, domanda.candidati(prima), secondo, domanda.chiave, digitabile)
                                      : Completamento{prima, {}, true};
            riga = largo(esito.testo) + dopo;
            dopoUltimoTab = riga;
            mostrati = testo.size() - 1;
            if (esito.campanello) MessageBeep(0xFFFFFFFF);
            if (!esito.elenco.empty()) {
                // Listed under the prompt, which is then drawn again.
                std::string elenco = presentazione::candidatiElencati(esito.elenco, presentazione::vistaDi(*this),
                                                                      static_cast<size_t>(larghezza)) +
                                     scrittura.ultimaRiga();
                scriviSullaConsole(uscita, elenco);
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
        pulisci();
        scrittura.schermoPulito();
        fuoriRiga = 0;
    }

    bool uscitaSulTerminale() const override { return uscitaConsole; }
    bool erroreSulTerminale() const override { return erroreConsole; }
    bool uscita1252() const override { return uscitaConsole; }
    bool errore1252() const override { return erroreConsole; }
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
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) return 0;
        return schermo.dwCursorPosition.Y - schermo.srWindow.Top;
    }

    void cancellaRiga() override {
        CONSOLE_SCREEN_BUFFER_INFO schermo{};
        if (!uscitaConsole || !GetConsoleScreenBufferInfo(uscita, &schermo)) return;
        COORD inizio = {0, schermo.dwCursorPosition.Y};
        DWORD fatte = 0;
        FillConsoleOutputCharacterA(uscita, ' ', static_cast<DWORD>(schermo.dwSize.X), inizio, &fatte);
        SetConsoleCursorPosition(uscita, inizio);
        scrittura.rigaCancellata();
        fuoriRiga = 0;
    }

    std::string aAccentata() override { return "\xE0"; }  // the code page is Latin-1's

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
        // At a wait but the menu's Ctrl-C is a key; at every wait, a window
        // that changes says so, to be drawn again.
        DWORD modo = 0;
        const bool modoLetto = GetConsoleMode(ingresso, &modo);
        DWORD modoInAttesa = modo | ENABLE_WINDOW_INPUT;
        if (inAttesa) modoInAttesa &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
        const bool cambiato = modoLetto && modoInAttesa != modo && SetConsoleMode(ingresso, modoInAttesa);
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
            if (evento.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                if (scrittura.daRidisegnare(finestra())) ridisegnaLoSchermo();
                continue;
            }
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


    // A line read: shown after its prompt, the cursor at the start of the
    // next one.
    void rigaLetta(std::string_view letta) {
        scrittura.rigaLetta(presentazione::mostrato(letta, presentazione::vistaDi(*this)));
        fuoriRiga = 0;
    }

    // What each write goes out through in the console window.
    struct Manda {
        HANDLE uscita;
        void operator()(std::string_view testo) const { scriviSullaConsole(uscita, testo); }
    };
    Manda manda() const { return Manda{uscita}; }

    // The window emptied, the cursor at its top left corner.
    void pulisci() {
        CONSOLE_SCREEN_BUFFER_INFO schermo;
        if (!GetConsoleScreenBufferInfo(uscita, &schermo)) return;
        DWORD celle = static_cast<DWORD>(schermo.dwSize.X) * static_cast<DWORD>(schermo.dwSize.Y);
        DWORD fatte = 0;
        COORD origine = {0, 0};
        FillConsoleOutputCharacterA(uscita, ' ', celle, origine, &fatte);
        FillConsoleOutputAttribute(uscita, schermo.wAttributes, celle, origine, &fatte);
        SetConsoleCursorPosition(uscita, origine);
    }

    // The screen as it is, from the top, in the window as it is now.
    void ridisegnaLoSchermo() {
        const std::string schermo = scrittura.ridisegno(finestra(), false);
        pulisci();
        scriviSullaConsole(uscita, schermo);
        fuoriRiga = !schermo.empty() && schermo.back() != '\n';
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


    HANDLE ingresso = INVALID_HANDLE_VALUE;
    HANDLE uscita = INVALID_HANDLE_VALUE;
    // What is written, its screen's last line the prompt drawn again under
    // a list.
    ScritturaSulTerminale scrittura;
    bool ingressoConsole = false;
    bool uscitaConsole = false;
    bool erroreConsole = false;
    bool finito = false;  // the console's input records have ended
    // A broken pipe ends input as well.
    Lettore lettore{[this](char* buffer, size_t capienza) -> size_t {
        DWORD letti = 0;
        if (!ReadFile(ingresso, buffer, static_cast<DWORD>(capienza), &letti, nullptr)) return 0;
        return letti;
    }};
};

}  // namespace

Console& consoleWin32() {
    static ConsoleWin32 console;
    return console;
}

}  // namespace win32

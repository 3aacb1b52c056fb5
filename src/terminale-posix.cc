// The terminal or a pipe: raw key reads, lines within the window, the
// screen kept to be drawn again after Ctrl-Z or when the window changes,
// and the signals that put the terminal back as it was found whatever ends
// the program.

#include "piattaforma.h"
#include "ambiente-posix.h"
#include "editore-posix.h"
#include "terminale-posix.h"

#include "lettore.h"
#include "pagine.h"
#include "presentazione.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace posix {

namespace {

// The control sequences the program writes to a terminal, as every
// terminal emulator takes them (ECMA-48, VT100):
//   ESC [ H     CUP  cursor to the top left corner
//   ESC [ 2 J   ED   erase the whole screen
//   ESC [ K     EL   erase from the cursor to the end of the line
// and what it reads: ESC, the first byte of what some keys send (an
// arrow, a function key).
constexpr char esc = '\x1b';
constexpr std::string_view schermoPulito = "\x1b[H\x1b[2J";  // CUP, then ED
constexpr std::string_view rigaPulita = "\r\x1b[K";           // to the line's start, then EL
//   ESC [ 2 m   SGR  faint, and ESC [ 2 2 m normal again
constexpr std::string_view attenuato = "\x1b[2m", normale = "\x1b[22m";

// Settings found at start, and those of a key read.
struct termios terminaleOriginale;
volatile sig_atomic_t terminaleSalvato = 0;
struct termios terminaleCrudo;

}  // namespace

volatile sig_atomic_t inCrudo = Cotto;

namespace {
volatile sig_atomic_t ctrlCDaTerminale = 0;
}  // namespace

bool ctrlCArrivato() {
    if (!ctrlCDaTerminale) return false;
    ctrlCDaTerminale = 0;
    return true;
}

void ripristinaTerminale() {
    if (terminaleSalvato && inCrudo) tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
}

namespace {

// Whether the cursor is past the start of a line on the terminal that
// output goes to: whatever ends the program then breaks the line first.
volatile sig_atomic_t fuoriRiga = 0;

void chiudiLaRiga() {
    if (!fuoriRiga) return;
    fuoriRiga = 0;
    ssize_t scritti = ::write(STDOUT_FILENO, "\n", 1);
    (void)scritti;
}

// Set when the program goes on after a suspension, when the window
// changes, and when Ctrl-C comes at a key wait that it only leaves: the
// wait sees them and draws the screen again, or leaves.
volatile sig_atomic_t ripreso = 0;
volatile sig_atomic_t finestraCambiata = 0;
volatile sig_atomic_t ctrlCInAttesa = 0;

void alCtrlCInAttesa(int) { ctrlCInAttesa = 1; }
void allaFinestraCambiata(int) { finestraCambiata = 1; }

void allUscita() {
    ripristinaTerminale();
    inCrudo = Cotto;
}

// From a menu key to the next menu read, with a line editor at the
// terminal: Ctrl-C typed while the program is busy (a save, a list on its
// way, the moment before a prompt) leaves what is under way at its next
// read, as it does at a prompt, rather than end the program; only the
// menu's ends it. One sent by another program (kill) still ends it.
volatile sig_atomic_t lontanoDalMenu = 0;

void alCtrlC(int segnale, siginfo_t* informazioni, void*) {
    if (lontanoDalMenu && informazioni != nullptr && informazioni->si_code == SI_KERNEL) {
        ctrlCDaTerminale = 1;
        return;
    }
    int errnoSalvato = errno;
    ripristinaTerminale();
    chiudiLaRiga();
    // Delivered with its default action as soon as the handler returns.
    signal(segnale, SIG_DFL);
    raise(segnale);
    errno = errnoSalvato;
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
        if (segnale == SIGINT) {
            azione.sa_sigaction = alCtrlC;
            azione.sa_flags = SA_SIGINFO | SA_RESTART;
        }
        sigaction(segnale, &azione, nullptr);
    }
    struct sigaction attuale {};
    sigaction(SIGTSTP, nullptr, &attuale);
    if (attuale.sa_handler != SIG_IGN) installaSospensione();
    struct sigaction finestra {};
    finestra.sa_handler = allaFinestraCambiata;
    sigemptyset(&finestra.sa_mask);
    finestra.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &finestra, nullptr);
}

bool contieneUtf8(const char* valore) {
    std::string testo(valore);
    for (char& c : testo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return testo.find("utf-8") != std::string::npos || testo.find("utf8") != std::string::npos;
}

class ConsolePosix : public Console {
public:
    ConsolePosix() {
        ingressoTerminale = isatty(STDIN_FILENO) == 1;
        uscitaTerminale = isatty(STDOUT_FILENO) == 1;
        erroreTerminale = isatty(STDERR_FILENO) == 1;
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
        const char* nomi[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* nome : nomi) {
            const char* valore = std::getenv(nome);
            if (valore != nullptr && *valore != '\0') {
                utf8 = contieneUtf8(valore);
                break;
            }
        }
        const char* tipo = std::getenv("TERM");
        sfumature = tipo != nullptr && *tipo != '\0' && std::string_view(tipo) != "dumb";
        // What the screen holds since it was cleared is kept, to draw it
        // again when the window changes or the program goes on after Ctrl-Z.
        if (interattiva() && terminaleSalvato) scrittura.tieniLoSchermo();
    }

    // At a terminal every line is kept within the window, broken at a
    // space.
    void scrivi(std::string_view testo) override {
        if (!uscitaTerminale) {
            std::fwrite(testo.data(), 1, testo.size(), stdout);
            return;
        }
        auto fuori = scrittura.scrivi(testo, finestra(), utf8, manda);
        if (fuori) fuoriRiga = *fuori;
    }

    void scriviSuUnaRiga(std::string_view testo) override {
        if (!uscitaTerminale) {
            std::fwrite(testo.data(), 1, testo.size(), stdout);
            return;
        }
        scrittura.scriviSuUnaRiga(testo, finestra(), manda);
        fuoriRiga = 1;
    }

    void scriviAttenuato(std::string_view testo) override {
        if (!uscitaTerminale || !sfumature) {
            scrivi(testo);
            return;
        }
        std::string sfumato(attenuato);
        scrivi(sfumato.append(testo).append(normale));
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
        // Keys typed ahead are still in the terminal, but for a byte that a
        // key read took past its key: the editor reads them, shows them at
        // its prompt and keeps them in its history, as if typed there.
        if (editor()) {
            std::string giaArrivato = ingresso.prendiDati();
            std::string letta;
            switch (editore->leggi(domanda, comeSuggerimento(scrittura.ultimaRiga()), giaArrivato, letta)) {
                case EditoreRiga::Letta::Riga: rigaLetta(letta); return letta;
                case EditoreRiga::Letta::Fine: return std::nullopt;
                case EditoreRiga::Letta::Abbandonata: rigaLetta(""); throw Abbandono{};
            }
        }
        auto letta = leggiRiga();
        if (letta && interattiva()) rigaLetta(*letta);
        return letta;
    }

    bool ingressoUtf8() const override { return ingressoTerminale && utf8; }
    bool uscitaUtf8() const override { return uscitaTerminale && utf8; }

    void pulisciSchermo() override {
        if (!uscitaTerminale) return;
        manda(schermoPulito);
        scrittura.schermoPulito();
        fuoriRiga = 0;
    }

    bool uscitaSulTerminale() const override { return uscitaTerminale; }
    bool erroreSulTerminale() const override { return erroreTerminale; }
    bool erroreUtf8() const override { return erroreTerminale && utf8; }
    bool ingressoSulTerminale() const override { return ingressoTerminale; }

    std::optional<Finestra> finestra() override {
        struct winsize dimensioni {};
        if (!uscitaTerminale || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &dimensioni) != 0 || dimensioni.ws_row == 0 ||
            dimensioni.ws_col == 0)
            return std::nullopt;
        return Finestra{dimensioni.ws_row, dimensioni.ws_col};
    }

    int rigaAttuale() override { return scrittura.rigaAttuale(); }

    void cancellaRiga() override {
        if (!uscitaTerminale) return;
        manda(rigaPulita);
        scrittura.rigaCancellata();
        fuoriRiga = 0;
    }

    std::string aAccentata() override { return utf8 ? "\xC3\xA0" : "\xE0"; }

private:
    static void manda(std::string_view testo) { std::fwrite(testo.data(), 1, testo.size(), stdout); }

    // A key, at the menu or at a wait. At the menu a Ctrl-C meant for what
    // just ended comes too late; from its key on, one typed while the
    // program is busy waits for a read.
    std::optional<char> tasto(bool inAttesa) {
        if (!inAttesa) {
            lontanoDalMenu = 0;
            (void)ctrlCArrivato();
        }
        const std::optional<char> letto = tastoLetto(inAttesa);
        if (!inAttesa && letto && editor()) lontanoDalMenu = 1;
        return letto;
    }

    // A key at a terminal, in raw mode. Ctrl-C keeps its signal, which
    // ends the program at the menu and, `inAttesa`, only leaves the wait;
    // after Ctrl-Z and `fg`, and when the window changes, the screen is
    // drawn again at once. The signals are held but while the key is
    // awaited, so that none slips in between a look at its flag and the
    // wait. One key is read, and nothing after it.
    std::optional<char> tastoLetto(bool inAttesa) {
        if (!ingressoTerminale || !terminaleSalvato || ingresso.haDati() || ingresso.finito()) {
            std::fflush(stdout);
            if (inAttesa && ctrlCArrivato()) throw Abbandono{};
            return ingresso.byte();
        }
        sigset_t tenuti, prima;
        sigemptyset(&tenuti);
        sigaddset(&tenuti, SIGTSTP);
        sigaddset(&tenuti, SIGWINCH);
        if (inAttesa) sigaddset(&tenuti, SIGINT);
        sigprocmask(SIG_BLOCK, &tenuti, &prima);
        struct sigaction ctrlCPrima {};
        if (inAttesa) {
            struct sigaction azione {};
            azione.sa_handler = alCtrlCInAttesa;
            sigemptyset(&azione.sa_mask);
            sigaction(SIGINT, &azione, &ctrlCPrima);
        }
        ctrlCInAttesa = ctrlCArrivato() ? 1 : 0;
        ripreso = 0;
        inCrudo = TastoCrudo;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleCrudo);
        // What the key answers shows only now: a key typed on seeing it is
        // never echoed by the terminal in between.
        std::fflush(stdout);
        bool abbandonata = false;
        for (;;) {
            if (ctrlCInAttesa) {
                abbandonata = true;
                break;
            }
            // A window that changed while the screen was drawn for it
            // already needs nothing.
            const bool cambiata = finestraCambiata && scrittura.daRidisegnare(finestra());
            finestraCambiata = 0;
            if (ripreso || cambiata) {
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
            tasto = ingresso.unByte();
            if (tasto) restoDelTasto(*tasto);
        }
        if (inAttesa) sigaction(SIGINT, &ctrlCPrima, nullptr);
        tcsetattr(STDIN_FILENO, TCSANOW, &terminaleOriginale);
        inCrudo = Cotto;
        if (abbandonata) throw Abbandono{};
        return tasto;
    }

    // The screen as it is, from the top, in the window as it is now.
    void ridisegna() {
        manda(schermoPulito);
        const std::string schermo = scrittura.ridisegno(finestra(), utf8);
        manda(schermo);
        std::fflush(stdout);
        fuoriRiga = !schermo.empty() && schermo.back() != '\n';
    }

    // A line read: shown after its prompt as the terminal shows text, the
    // cursor at the start of the next line.
    void rigaLetta(std::string_view letta) {
        scrittura.rigaLetta(presentazione::mostrato(letta, presentazione::vistaDi(*this)));
        fuoriRiga = 0;
    }

    // One keystroke may send several bytes (an arrow, a function key, an
    // accented letter): after its first, the rest of its sequence, and
    // nothing more. A byte that turns out not to be of it goes back.
    void restoDelTasto(char primo) {
        auto seguente = [this]() -> std::optional<char> {
            struct pollfd attesa {STDIN_FILENO, POLLIN, 0};
            // A tenth of a second: a sequence arrives at once.
            if (::poll(&attesa, 1, 100) <= 0) return std::nullopt;
            return ingresso.unByte();
        };
        const auto byte = static_cast<unsigned char>(primo);
        if (primo == esc) {
            // ESC [ ... and a final byte (CSI), ESC O and one byte (SS3), or
            // ESC and the key Alt was held with.
            const auto secondo = seguente();
            if (!secondo || (*secondo != '[' && *secondo != 'O')) return;
            for (int letti = 0; letti < 32; ++letti) {
                const auto altro = seguente();
                if (!altro || *secondo == 'O' || (*altro >= 0x40 && *altro <= 0x7E)) return;
            }
            return;
        }
        if (!utf8 || byte < 0xC0) return;
        for (int resto = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1; resto > 0; --resto) {
            const auto altro = seguente();
            if (!altro) return;
            if ((static_cast<unsigned char>(*altro) & 0xC0) != 0x80) {
                ingresso.restituisci(*altro);
                return;
            }
        }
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
    bool erroreTerminale = false;
    bool utf8 = false;
    bool sfumature = false;  // the terminal can show a hint less bright
    // What is written, its screen's last line the prompt a line editor
    // redraws.
    ScritturaSulTerminale scrittura;
    // Made at the first line read on a terminal; none where there is no
    // line editor.
    bool editor() {
        if (!ingressoTerminale || !uscitaTerminale || !terminaleSalvato) return false;
        if (!editoreProvato) {
            editoreProvato = true;
            editore = nuovoEditore(*this);
        }
        return editore != nullptr;
    }
    bool editoreProvato = false;
    std::unique_ptr<EditoreRiga> editore;
};

}  // namespace

Console& consolePosix() {
    static ConsolePosix console;
    return console;
}

}  // namespace posix

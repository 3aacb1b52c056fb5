/*
 * Starts the program under test as a child process and drives it as a user would, either through
 * three pipes (Processo) or on a pseudo-terminal (Terminale). Both fork, set up the child's
 * standard streams and then call preparaFiglio, which resets signals and limits, splits the
 * command into words and execs it. The parent polls its descriptors in short slices and appends
 * what it reads to a string that aspetta searches and attendi returns along with the exit status.
 * attendi is what reaps the child; if it was never called, the destructor kills the child with
 * SIGKILL and waits for it. Processo::attendi also passes the captured text through comeSuPosix,
 * so Windows builds can be compared with POSIX ones.
 */
#include "processo.h"

#include "supporto.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <utmp.h>
#include <vector>

namespace {

using Orologio = std::chrono::steady_clock;

// Runs only in the forked child, once its standard streams are in place; it never returns, because
// execvp replaces the process and a failed exec ends it.
void preparaFiglio(const Opzioni& opzioni) {
    for (const auto& variabile : opzioni.variabili) putenv(const_cast<char*>(variabile.c_str()));
    // Adds O_NONBLOCK to the flags standard input already has, so a read with no data waiting
    // returns EAGAIN instead of blocking.
    if (opzioni.ingressoNonBloccante) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    // Every signal as a shell at a terminal leaves it, whatever the tests
    // inherited: under nohup SIGHUP comes ignored, and the program rightly
    // keeps it so, which would turn the tests that send it into hangs. With
    // SIGXFSZ at its default, it is the program's own choice to ignore it
    // that the file-size tests see.
    for (int segnale = 1; segnale < NSIG; ++segnale)
        if (segnale != SIGKILL && segnale != SIGSTOP) signal(segnale, SIG_DFL);
    // A signal mask survives exec, so a signal the test runner had blocked would stay blocked in
    // the program; the mask is emptied before the exec.
    sigset_t nessuno;
    sigemptyset(&nessuno);
    sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    // The soft and hard limits get the same value, so the program cannot raise its own limit;
    // RLIM_INFINITY means the inherited limit is left as it is.
    if (opzioni.limiteFile != RLIM_INFINITY) {
        struct rlimit limite = {opzioni.limiteFile, opzioni.limiteFile};
        setrlimit(RLIMIT_FSIZE, &limite);
    }
    if (opzioni.limiteMemoria != RLIM_INFINITY) {
        struct rlimit limite = {opzioni.limiteMemoria, opzioni.limiteMemoria};
        setrlimit(RLIMIT_AS, &limite);
    }
    // The command may carry words before the program, as "wine officina.exe".
    std::vector<std::string> parole;
    // Words are split on single spaces with no quoting, and empty pieces are skipped, so "x
    // y.exe" gives {"x", "y.exe"}; execvp then looks up the first word in PATH.
    std::string comando = opzioni.comando.empty() ? programma() : opzioni.comando;
    for (size_t da = 0; da < comando.size();) {
        size_t spazio = comando.find(' ', da);
        if (spazio == std::string::npos) spazio = comando.size();
        if (spazio > da) parole.push_back(comando.substr(da, spazio - da));
        da = spazio + 1;
    }
    // The argument array points into the strings of parole, which are not touched again before
    // execvp reads them.
    std::vector<char*> argomenti;
    for (auto& parola : parole) argomenti.push_back(parola.data());
    argomenti.push_back(nullptr);
    execvp(argomenti[0], argomenti.data());
    // 127 is the status a shell uses for a command it cannot run, so a failed exec shows up as
    // codice 127.
    _exit(127);
}

// Only the field that matches how the child ended is set; the other keeps its default, -1 for
// codice or 0 for segnale.
void leggiStato(int stato, Risultato& risultato) {
    if (WIFEXITED(stato)) risultato.codice = WEXITSTATUS(stato);
    if (WIFSIGNALED(stato)) risultato.segnale = WTERMSIG(stato);
}

}  // namespace

// A non-empty OFFICINA_PROGRAMMA takes precedence over the path built in; an empty value counts as
// unset.
std::string programma() {
    const char* altro = std::getenv("OFFICINA_PROGRAMMA");
    return altro != nullptr && *altro != '\0' ? altro : OFFICINA_PROGRAMMA;
}

std::string programmaPosix() { return OFFICINA_PROGRAMMA; }

// Only the exact string "1" counts; any other value leaves the answer false.
bool programmaWindows() {
    const char* valore = std::getenv("OFFICINA_WINDOWS");
    return valore != nullptr && std::string(valore) == "1";
}

// On a POSIX build the text comes back unchanged; otherwise each CR LF becomes LF and each
// backslash becomes a slash, so "IT01\a.csv\r\n" becomes "IT01/a.csv\n".
std::string comeSuPosix(std::string testo) {
    if (!programmaWindows()) return testo;
    std::string risultato = senzaCrLf(testo);
    std::replace(risultato.begin(), risultato.end(), '\\', '/');
    return risultato;
}

Processo::Processo(const Opzioni& opzioni) {
    // With SIGPIPE ignored in the test process, writing to a child that has already exited fails
    // with EPIPE, which pompa handles, instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
    figlio = fork();
    // In the child, the pipe ends go onto descriptors 0, 1 and 2 and all six originals are closed;
    // if the write end of in stayed open here, the program would never see end of input.
    if (figlio == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        preparaFiglio(opzioni);
    }
    // The parent closes the child's ends for the same reason: out and err reach end of file only
    // once every write end is closed, and attendi relies on that to stop.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ingresso = in[1];
    uscitaFd = out[0];
    erroriFd = err[0];
    // Input is non-blocking, so a write in pompa returns a partial count instead of stalling while
    // the child is blocked writing its own output.
    fcntl(ingresso, F_SETFL, O_NONBLOCK);
}

// Closing the pipes first gives the child end of input; a child that attendi never reaped is
// killed and waited for, so it does not remain as a zombie.
Processo::~Processo() {
    for (int fd : {ingresso, uscitaFd, erroriFd})
        if (fd >= 0) close(fd);
    if (!finito) {
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
    }
}

// Only queues the text; nothing is written until pompa runs inside aspetta or attendi.
void Processo::scrivi(const std::string& testo) { daScrivere += testo; }

void Processo::chiudiIngresso() { chiudereIngresso = true; }

void Processo::segnala(int segnale) { kill(figlio, segnale); }

// One slice of work: at most one poll, one read from each output pipe and one write to input.
void Processo::pompa(int millisecondi) {
    // Once the whole queue has been written it is emptied, so giaScritti is always an offset into
    // the current queue.
    if (giaScritti == daScrivere.size()) {
        daScrivere.clear();
        giaScritti = 0;
    }
    // Input is closed only after chiudiIngresso has been called and nothing is left to write, so
    // the program sees end of file right after the last queued byte.
    if (ingresso >= 0 && daScrivere.empty() && chiudereIngresso) {
        close(ingresso);
        ingresso = -1;
    }
    // poll skips an entry with a negative descriptor, so input is watched only while something is
    // queued, and an output already closed (-1) is ignored.
    struct pollfd attese[3] = {{uscitaFd, POLLIN, 0},
                               {erroriFd, POLLIN, 0},
                               {daScrivere.empty() ? -1 : ingresso, POLLOUT, 0}};
    if (poll(attese, 3, millisecondi) <= 0) return;
    for (int i = 0; i < 2; ++i) {
        // POLLHUP with no data still leads to a read; that read returns 0 and closes the
        // descriptor, which is how the end of an output is detected.
        if (attese[i].fd < 0 || !(attese[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char blocco[65536];
        ssize_t letti = read(attese[i].fd, blocco, sizeof blocco);
        int& fd = i == 0 ? uscitaFd : erroriFd;
        // The descriptor is marked -1 on end of file or error; aspetta and attendi stop once both
        // outputs are -1.
        if (letti <= 0) {
            close(fd);
            fd = -1;
        } else {
            (i == 0 ? risultato.uscita : risultato.errori).append(blocco, static_cast<size_t>(letti));
        }
    }
    if (attese[2].fd >= 0 && (attese[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
        // Writes from giaScritti on; after a partial write the offset moves forward and the rest
        // waits for the next call.
        ssize_t fatti = write(ingresso, daScrivere.data() + giaScritti, daScrivere.size() - giaScritti);
        if (fatti > 0) giaScritti += static_cast<size_t>(fatti);
        if (fatti < 0 && errno != EAGAIN && errno != EINTR) giaScritti = daScrivere.size();  // reader gone
    }
}

// Searches all output gathered so far from its start, so text that arrived before the call also
// counts; it gives up early once both outputs are closed, because nothing more can arrive.
bool Processo::aspetta(const std::string& testo, int millisecondi) {
    auto scadenza = Orologio::now() + std::chrono::milliseconds(millisecondi);
    while (risultato.uscita.find(testo) == std::string::npos) {
        if (Orologio::now() >= scadenza || (uscitaFd < 0 && erroriFd < 0)) return false;
        pompa(20);
    }
    return true;
}

// Reads until both output pipes close, then reaps the child. If the deadline passes first, the
// child gets SIGKILL, scaduto is set and waitpid collects the killed process.
Risultato Processo::attendi(int millisecondi) {
    auto scadenza = Orologio::now() + std::chrono::milliseconds(millisecondi);
    while (uscitaFd >= 0 || erroriFd >= 0) {
        if (Orologio::now() >= scadenza) {
            risultato.scaduto = true;
            kill(figlio, SIGKILL);
            break;
        }
        pompa(20);
    }
    int stato = 0;
    waitpid(figlio, &stato, 0);
    finito = true;
    leggiStato(stato, risultato);
    // The stored risultato keeps the raw bytes; only the returned copy is converted, so uscita()
    // still shows exactly what the program wrote.
    Risultato visto = risultato;
    visto.uscita = comeSuPosix(visto.uscita);
    visto.errori = comeSuPosix(visto.errori);
    return visto;
}

// A one-shot run: all input is queued and marked for closing before waiting; with default options
// the limit is 30 seconds.
Risultato esegui(const std::string& ingresso, const Opzioni& opzioni) {
    Processo processo(opzioni);
    processo.scrivi(ingresso);
    processo.chiudiIngresso();
    return processo.attendi(opzioni.secondi * 1000);
}

Terminale::Terminale(const Opzioni& opzioni) {
    // The window size is passed to openpty, so the program sees righe and colonne from its very
    // first query.
    struct winsize finestra = {opzioni.righe, opzioni.colonne, 0, 0};
    if (openpty(&padrone, &schiavo, nullptr, nullptr, &finestra) != 0) throw std::runtime_error("openpty");
    // The settings are saved before the program runs; comeAllInizio compares the current ones with
    // them.
    tcgetattr(schiavo, &prima);
    figlio = fork();
    if (figlio == 0) {
        close(padrone);
        // login_tty makes the child a session leader with the slave as its controlling terminal
        // and as its standard streams.
        login_tty(schiavo);
        // The file replaces only standard input; output and errors stay on the terminal. The child
        // exits with 126 if the file cannot be opened.
        if (!opzioni.ingressoDaFile.empty()) {
            const int file = open(opzioni.ingressoDaFile.c_str(), O_RDONLY);
            if (file < 0) _exit(126);
            dup2(file, STDIN_FILENO);
            close(file);
        }
        if (!opzioni.uscitaSuFile.empty()) {
            const int file = open(opzioni.uscitaSuFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0) _exit(126);
            dup2(file, STDOUT_FILENO);
            close(file);
        }
        // A middle process stays in the role of the shell and hands the terminal to the program's
        // own group. SIGTTOU is ignored because calling tcsetpgrp while not in the foreground
        // would otherwise stop the caller.
        if (opzioni.lavoroInPrimoPiano) {
            // Like a shell: the program gets a process group of its own in
            // the foreground, whose parent is in the same session.
            signal(SIGTTOU, SIG_IGN);
            pid_t lavoro = fork();
            if (lavoro == 0) {
                // Both the job and its parent call setpgid and tcsetpgrp, so the group exists and
                // owns the terminal whichever of the two runs first.
                setpgid(0, 0);
                tcsetpgrp(STDIN_FILENO, getpid());
                signal(SIGTTOU, SIG_DFL);
                preparaFiglio(opzioni);
            }
            setpgid(lavoro, lavoro);
            tcsetpgrp(STDIN_FILENO, lavoro);
            int stato = 0;
            while (waitpid(lavoro, &stato, 0) < 0 && errno == EINTR) {
            }
            // Passes on how the program ended as a shell does: its exit code, or 128 plus the
            // signal number (137 for SIGKILL), so Terminale::attendi reports a signal death in
            // codice.
            _exit(WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato));
        }
        preparaFiglio(opzioni);
    }
    // The master is non-blocking, so leggiDisponibile can drain it in a loop that ends as soon as
    // no data is left.
    fcntl(padrone, F_SETFL, O_NONBLOCK);
}

Terminale::~Terminale() {
    if (!finito) {
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
    }
    close(padrone);
    close(schiavo);
}

// Retries until every byte is written, spinning on EAGAIN and EINTR; any other error drops the
// rest without reporting it.
void Terminale::scrivi(const std::string& testo) {
    size_t fatti = 0;
    while (fatti < testo.size()) {
        ssize_t n = write(padrone, testo.data() + fatti, testo.size() - fatti);
        if (n > 0) fatti += static_cast<size_t>(n);
        else if (errno != EAGAIN && errno != EINTR) return;
    }
}

// Waits up to millisecondi for the first data, then keeps reading until the master has nothing
// more, so a single call can collect several blocks.
void Terminale::leggiDisponibile(int millisecondi) {
    struct pollfd attesa = {padrone, POLLIN, 0};
    if (poll(&attesa, 1, millisecondi) <= 0) return;
    char blocco[4096];
    ssize_t n;
    while ((n = read(padrone, blocco, sizeof blocco)) > 0) letto.append(blocco, static_cast<size_t>(n));
}

// da lets a caller ignore earlier output; rispondi passes the output length it saw before typing.
bool Terminale::aspetta(const std::string& testo, int millisecondi, size_t da) {
    auto scadenza = Orologio::now() + std::chrono::milliseconds(millisecondi);
    while (letto.find(testo, da) == std::string::npos) {
        if (Orologio::now() >= scadenza) return false;
        leggiDisponibile(50);
    }
    return true;
}

// Strips all the output again on each pass and searches from the end of the previous match, so
// repeated calls find successive occurrences: with output "a b a", two calls for "a" match at
// stripped positions 0 and then 2.
bool Terminale::aspettaSenzaSpazi(const std::string& testo, int millisecondi) {
    const std::string cercato = senzaSpazi(testo);
    auto scadenza = Orologio::now() + std::chrono::milliseconds(millisecondi);
    for (;;) {
        std::string visto = senzaSpazi(letto);
        size_t trovato = visto.find(cercato, vistoSenzaSpazi);
        if (trovato != std::string::npos) {
            vistoSenzaSpazi = trovato + cercato.size();
            return true;
        }
        if (Orologio::now() >= scadenza) return false;
        leggiDisponibile(50);
    }
}

std::string senzaSpazi(const std::string& testo) {
    std::string risultato;
    for (size_t i = 0; i < testo.size(); ++i) {
        char c = testo[i];
        // The loop stops on the final byte and the continue steps past it, so "\x1b[2Jx" gives
        // "x"; a sequence with no final byte drops the rest of the text.
        if (c == '\x1b' && i + 1 < testo.size() && testo[i + 1] == '[') {
            // CSI: parameters, then one final byte from '@' to '~'.
            for (i += 2; i < testo.size() && !(testo[i] >= '@' && testo[i] <= '~'); ++i) {
            }
            continue;
        }
        // i stops on the BEL and the continue steps past it, so the whole OSC, terminator
        // included, is removed.
        if (c == '\x1b' && i + 1 < testo.size() && testo[i + 1] == ']') {
            // OSC: up to BEL.
            while (i < testo.size() && testo[i] != '\a') ++i;
            continue;
        }
        // A lone ESC that starts no CSI or OSC is dropped as well; every other byte is kept.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1b') continue;
        risultato += c;
    }
    return risultato;
}

struct termios Terminale::impostazioni() const {
    struct termios adesso {};
    // Reads from the slave, which the parent keeps open, so this still works after the program has
    // exited.
    tcgetattr(schiavo, &adesso);
    return adesso;
}

bool Terminale::comeAllInizio() const {
    struct termios adesso = impostazioni();
    // Compares the four flag words and the control characters one by one, so other members the
    // struct may have, such as line speeds, do not matter.
    return adesso.c_iflag == prima.c_iflag && adesso.c_oflag == prima.c_oflag &&
           adesso.c_cflag == prima.c_cflag && adesso.c_lflag == prima.c_lflag &&
           std::equal(adesso.c_cc, adesso.c_cc + NCCS, prima.c_cc);
}

void Terminale::segnala(int segnale) { kill(figlio, segnale); }

// Asked on the master side, so the answer reflects what the program or the middle shell process
// set with tcsetpgrp.
pid_t Terminale::primoPiano() const { return tcgetpgrp(padrone); }

void Terminale::ridimensiona(unsigned short righe, unsigned short colonne) {
    struct winsize finestra = {righe, colonne, 0, 0};
    // When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
    ioctl(padrone, TIOCSWINSZ, &finestra);
}

// Alternates reading output and a non-blocking waitpid, so the program never stalls on a full
// terminal while the test waits; a final read collects what is left. errori stays empty, because
// standard error goes to the same terminal.
Risultato Terminale::attendi(int millisecondi) {
    Risultato risultato;
    auto scadenza = Orologio::now() + std::chrono::milliseconds(millisecondi);
    int stato = 0;
    for (;;) {
        leggiDisponibile(20);
        pid_t fatto = waitpid(figlio, &stato, WNOHANG);
        if (fatto == figlio) break;
        if (Orologio::now() >= scadenza) {
            risultato.scaduto = true;
            kill(figlio, SIGKILL);
            waitpid(figlio, &stato, 0);
            break;
        }
    }
    finito = true;
    leggiDisponibile(0);
    risultato.uscita = letto;
    leggiStato(stato, risultato);
    return risultato;
}

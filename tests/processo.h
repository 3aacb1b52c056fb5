#ifndef OFFICINA_PROCESSO_H
#define OFFICINA_PROCESSO_H

// Runs the built program as a user would: through pipes or a terminal.

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct Opzioni {
    std::string comando;                     // what to run; the program under test when empty
    std::vector<std::string> variabili;      // NAME=value, added to the environment
    rlim_t limiteFile = RLIM_INFINITY;       // RLIMIT_FSIZE; SIGXFSZ at its default
    rlim_t limiteMemoria = RLIM_INFINITY;    // RLIMIT_AS
    int secondi = 30;                        // killed after this long
    // On a terminal: run the program as a job-control shell would, in a
    // process group of its own in the foreground, so that Ctrl-Z stops it.
    bool lavoroInPrimoPiano = false;
    // Standard input that does not block, as a late writer's pipe may be.
    bool ingressoNonBloccante = false;
    // The terminal's window.
    unsigned short righe = 24, colonne = 80;
    // On a terminal: standard input from this file instead, as
    // `officina < script` typed at a shell; output stays on the terminal.
    std::string ingressoDaFile;
    // On a terminal: standard output to this file instead, as
    // `officina > log`; keys still come from the terminal.
    std::string uscitaSuFile;
};

struct Risultato {
    std::string uscita;
    std::string errori;
    int codice = -1;     // exit status, or -1
    int segnale = 0;     // the signal that ended it, or 0
    bool scaduto = false;
};

// The program with its standard streams on pipes.
class Processo {
public:
    explicit Processo(const Opzioni& opzioni = {});
    ~Processo();
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    // Queued and written while output is read, so neither side blocks.
    void scrivi(const std::string& testo);
    // Closes standard input once everything queued has been written.
    void chiudiIngresso();
    // Reads until standard output contains the text; false on time-out.
    bool aspetta(const std::string& testo, int millisecondi = 10000);
    void segnala(int segnale);
    // Waits for the end, killing the program past the time given.
    Risultato attendi(int millisecondi);
    const std::string& uscita() const { return risultato.uscita; }

private:
    void pompa(int millisecondi);
    pid_t figlio = -1;
    int ingresso = -1, uscitaFd = -1, erroriFd = -1;
    // What is queued, from giaScritti on: a large input is not moved at
    // every write.
    std::string daScrivere;
    size_t giaScritti = 0;
    bool chiudereIngresso = false;
    bool finito = false;
    Risultato risultato;
};

// Feeds the whole input through a pipe, closes it, and waits for the end.
Risultato esegui(const std::string& ingresso, const Opzioni& opzioni = {});

// The program on a pseudo-terminal, driven a piece at a time.
class Terminale {
public:
    explicit Terminale(const Opzioni& opzioni = {});
    ~Terminale();

    void scrivi(const std::string& testo);
    // Reads until the output from `da` on contains the text; false on
    // time-out.
    bool aspetta(const std::string& testo, int millisecondi = 10000, size_t da = 0);
    // Types the keys, then waits for the text in what comes after them.
    bool rispondi(const std::string& tasti, const std::string& atteso, int millisecondi = 10000) {
        const size_t da = letto.size();
        scrivi(tasti);
        return aspetta(atteso, millisecondi, da);
    }
    // The same on the output without escape sequences and blanks, for a
    // console that draws with cursor moves; each call looks past the text
    // the previous one found.
    bool aspettaSenzaSpazi(const std::string& testo, int millisecondi = 10000);
    const std::string& uscita() const { return letto; }
    struct termios impostazioni() const;  // the terminal's settings now
    // Whether they are again those the terminal had before the program.
    bool comeAllInizio() const;
    void segnala(int segnale);
    // Waits for the end; the status as in Risultato.
    Risultato attendi(int millisecondi = 10000);
    // The terminal's foreground process group.
    pid_t primoPiano() const;
    // The window made this size, as a user's resize does, with SIGWINCH.
    void ridimensiona(unsigned short righe, unsigned short colonne);

private:
    void leggiDisponibile(int millisecondi);
    int padrone = -1;
    int schiavo = -1;
    pid_t figlio = -1;
    std::string letto;
    size_t vistoSenzaSpazi = 0;
    struct termios prima {};
    bool finito = false;
};

// The text without terminal escape sequences, spaces, tabs and line breaks.
std::string senzaSpazi(const std::string& testo);

// The program under test: the one built beside the tests, or the command in
// OFFICINA_PROGRAMMA (for example "wine build-win/officina.exe").
std::string programma();
// The program built beside the tests, whatever is under test: the Linux
// one, for a workshop moved from the other platform.
std::string programmaPosix();
// Whether that program is a Windows one (OFFICINA_WINDOWS=1): its output and
// its files have CR LF line breaks and "\" in paths.
bool programmaWindows();
// Output or file content as the POSIX program would give it.
std::string comeSuPosix(std::string testo);

#endif

/*
 * Fault-injecting wrappers for every call in the POSIX table. Each wrapper first asks colpisci
 * whether an armed injection fires; if one does, it returns the call's failure value with the
 * injection's errno. Otherwise it runs the real call held in vere and, when recording is on, logs
 * each successful change to guasti.registro. apriGuasto maps every opened descriptor to its path,
 * so calls made by descriptor can be matched against per-file injections. GuastiAttivi points
 * chiamatePosix at these wrappers for as long as it lives, the arming functions edit
 * guasti.iniezioni between changes, and AltroProgramma holds a lock from a forked child.
 */
#include "guasti_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "piattaforma-posix.h"

// The state shared by the wrappers and the arming functions; GuastiAttivi resets it when built and
// when destroyed.
Guasti guasti;

#define OFFICINA_NOME_CHIAMATA(nome, tipo, parametri) #nome,
// The same list that fills ChiamatePosix expands here to its field names, so each index follows
// the table's field order.
const char* const tutteLeChiamate[numeroChiamate] = {OFFICINA_CHIAMATE_POSIX(OFFICINA_NOME_CHIAMATA)};
#undef OFFICINA_NOME_CHIAMATA

namespace {

// The real calls, taken once at startup; the wrappers forward to them and the destructor of
// GuastiAttivi puts them back.
const ChiamatePosix vere = chiamatePosixReali();

// Every call is counted in viste, even when nothing fires. The first matching injection wins. With
// ennesima 2, a one-shot injection fires only on call 2; a persistent one fires on calls 2, 3 and
// every later call.
bool colpisci(const char* passo, const std::string& percorso = {}) {
    // A wrapper counting under a name the table has not would never fail.
    if (std::find_if(std::begin(tutteLeChiamate), std::end(tutteLeChiamate),
                     [&](const char* nome) { return std::strcmp(nome, passo) == 0; }) == std::end(tutteLeChiamate)) {
        std::fprintf(stderr, "chiamata sconosciuta: %s\n", passo);
        std::abort();
    }
    int vista = ++guasti.viste[passo];
    for (Iniezione& iniezione : guasti.iniezioni) {
        if (iniezione.passo != passo) continue;
        int conta = vista;
        if (!iniezione.suFile.empty()) {
            // A per-file injection counts only the calls whose path ends with suFile, in its own
            // contate. An empty path, from an unknown descriptor or a call with no path, never
            // matches a non-empty suFile.
            if (!percorso.ends_with(iniezione.suFile)) continue;
            conta = ++iniezione.contate;
        }
        if (conta != iniezione.ennesima && !(iniezione.persistente && conta > iniezione.ennesima)) continue;
        iniezione.scattata = true;
        // The action runs before errno is set, so any errno its own calls leave behind is
        // overwritten.
        if (iniezione.azione) iniezione.azione();
        errno = iniezione.codice;
        return true;
    }
    return false;
}

void registra(Operazione operazione) {
    if (guasti.registra) guasti.registro.push_back(std::move(operazione));
}

// A descriptor not opened through apriGuasto yields an empty path.
std::string fileDi(int fd) {
    auto trovato = guasti.aperti.find(fd);
    return trovato == guasti.aperti.end() ? std::string() : trovato->second;
}

int apriGuasto(const char* percorso, int modo, mode_t permessi) {
    if (colpisci("apri", percorso)) return -1;
    int fd = vere.apri(percorso, modo, permessi);
    if (fd >= 0) {
        // The call is recorded and mapped only once the real open has returned a descriptor.
        registra({"apri", percorso, "", fd, modo, "", 0});
        guasti.aperti[fd] = percorso;
    }
    return fd;
}
ssize_t leggiDaGuasto(int fd, void* dati, size_t quanti, off_t posizione) {
    if (colpisci("leggiDa", fileDi(fd))) return -1;
    return vere.leggiDa(fd, dati, quanti, posizione);
}
ssize_t scriviGuasto(int fd, const void* dati, size_t quanti) {
    if (colpisci("scrivi", fileDi(fd))) return -1;
    // The full count is reported, but nothing reaches the file and nothing is recorded.
    if (guasti.bugiarda) return static_cast<ssize_t>(quanti);
    // Ten bytes become five, so callers must loop. A single byte goes through whole, so a loop
    // always makes progress.
    if (guasti.parziale && quanti > 1) quanti /= 2;
    ssize_t scritti = vere.scrivi(fd, dati, quanti);
    if (scritti > 0)
        registra({"scrivi", "", "", fd, 0, std::string(static_cast<const char*>(dati), static_cast<size_t>(scritti)), 0});
    return scritti;
}
int sincronizzaGuasto(int fd) {
    if (colpisci("sincronizza", fileDi(fd))) return -1;
    int risultato = vere.sincronizza(fd);
    if (risultato == 0) registra({"sincronizza", "", "", fd, 0, "", 0});
    return risultato;
}
int chiudiGuasto(int fd) {
    // errno is saved because the recording, the erase and the real close may change it. The
    // descriptor is closed and forgotten even when the failure is injected, and the real close's
    // result is ignored.
    bool guasto = colpisci("chiudi", fileDi(fd));
    int codice = errno;
    registra({"chiudi", "", "", fd, 0, "", 0});
    guasti.aperti.erase(fd);
    vere.chiudi(fd);  // the descriptor is gone all the same, as on Linux
    if (!guasto) return 0;
    errno = codice;
    return -1;
}
int rinominaGuasto(const char* da, const char* a) {
    if (colpisci("rinomina", da)) return -1;
    int risultato = vere.rinomina(da, a);
    if (risultato == 0) registra({"rinomina", da, a, -1, 0, "", 0});
    return risultato;
}
int collegaGuasto(const char* da, const char* a) {
    if (colpisci("collega", a)) return -1;
    int risultato = vere.collega(da, a);
    if (risultato == 0) registra({"collega", da, a, -1, 0, "", 0});
    return risultato;
}
int troncaGuasto(int fd, off_t lunghezza) {
    if (colpisci("tronca", fileDi(fd))) return -1;
    int risultato = vere.tronca(fd, lunghezza);
    if (risultato == 0) registra({"tronca", "", "", fd, 0, "", lunghezza});
    return risultato;
}
int rimuoviGuasto(const char* percorso) {
    if (colpisci("rimuovi", percorso)) return -1;
    int risultato = vere.rimuovi(percorso);
    if (risultato == 0) registra({"rimuovi", percorso, "", -1, 0, "", 0});
    return risultato;
}
int creaCartellaGuasto(const char* percorso, mode_t permessi) {
    if (colpisci("creaCartella", percorso)) return -1;
    int risultato = vere.creaCartella(percorso, permessi);
    if (risultato == 0) registra({"creaCartella", percorso, "", -1, 0, "", 0});
    return risultato;
}
int rinominaSenzaSostituireGuasto(const char* da, const char* a) {
    if (colpisci("rinominaSenzaSostituire", da)) return -1;
    int risultato = vere.rinominaSenzaSostituire(da, a);
    // This is recorded as a plain "rinomina", while the injection still counts it under its own
    // kind.
    if (risultato == 0) registra({"rinomina", da, a, -1, 0, "", 0});
    return risultato;
}
int statoGuasto(const char* percorso, struct stat* info) {
    if (colpisci("stato", percorso)) return -1;
    return vere.stato(percorso, info);
}
int statoLinkGuasto(const char* percorso, struct stat* info) {
    if (colpisci("statoLink", percorso)) return -1;
    return vere.statoLink(percorso, info);
}
int statoFdGuasto(int fd, struct stat* info) {
    if (colpisci("statoFd", fileDi(fd))) return -1;
    return vere.statoFd(fd, info);
}
int bloccaInteroGuasto(int fd, int modo) {
    if (colpisci("bloccaIntero", fileDi(fd))) return -1;
    return vere.bloccaIntero(fd, modo);
}
int bloccaTrattoGuasto(int fd, int comando, struct flock* tratto) {
    if (colpisci("bloccaTratto", fileDi(fd))) return -1;
    return vere.bloccaTratto(fd, comando, tratto);
}
DIR* apriCartellaGuasto(const char* percorso) {
    if (colpisci("apriCartella", percorso)) return nullptr;
    return vere.apriCartella(percorso);
}
struct dirent* leggiCartellaGuasto(DIR* cartella) {
    // Directory streams carry no path, so only injections without suFile apply here.
    if (colpisci("leggiCartella")) return nullptr;
    return vere.leggiCartella(cartella);
}
int chiudiCartellaGuasto(DIR* cartella) {
    // As with chiudiGuasto, the stream is always closed and the injected errno survives the real
    // close.
    bool guasto = colpisci("chiudiCartella");
    int codice = errno;
    vere.chiudiCartella(cartella);
    if (!guasto) return 0;
    errno = codice;
    return -1;
}
char* percorsoRealeGuasto(const char* percorso, char* risolto) {
    if (colpisci("percorsoReale", percorso)) return nullptr;
    return vere.percorsoReale(percorso, risolto);
}
int consigliaGuasto(void* inizio, size_t lunghezza, int consiglio) {
    if (colpisci("consiglia")) return -1;
    return vere.consiglia(inizio, lunghezza, consiglio);
}

}  // namespace

GuastiAttivi::GuastiAttivi() {
    // Counts and injections left by earlier tests are cleared before the table is swapped.
    guasti = {};
    // Each call by its wrapper of the same name: one missing is a build error.
#define OFFICINA_GUASTO(nome, tipo, parametri) .nome = nome##Guasto,
    // The designated initialisers follow the table's field order, as C++ requires.
    chiamatePosix = {OFFICINA_CHIAMATE_POSIX(OFFICINA_GUASTO)};
#undef OFFICINA_GUASTO
}

GuastiAttivi::~GuastiAttivi() {
    // The real calls are restored first, so no call made afterwards reaches the cleared state
    // through a wrapper.
    chiamatePosix = vere;
    guasti = {};
}

void guasta(const std::string& passo, int ennesima, int codice, bool parziale) {
    // This replaces every injection and restarts the counts. An empty passo matches no call, so it
    // only counts.
    guasti.iniezioni = {{passo, ennesima, codice, false, {}, false, {}, 0}};
    guasti.parziale = parziale;
    guasti.viste.clear();
}

void aggiungiGuasto(const std::string& passo, int ennesima, int codice, std::function<void()> azione) {
    guasti.iniezioni.push_back({passo, ennesima, codice, false, std::move(azione), false, {}, 0});
}

// From call daLa on, every call of the kind fails.
void guastoPersistente(const std::string& passo, int daLa, int codice) {
    guasti.iniezioni.push_back({passo, daLa, codice, false, {}, true, {}, 0});
}

void guastoSulFile(const std::string& passo, const std::string& file, int ennesima, int codice) {
    guasti.iniezioni.push_back({passo, ennesima, codice, false, {}, false, file, 0});
}

// bugiarda, registra, registro and aperti are left as they are.
void nessunGuasto() {
    guasti.iniezioni.clear();
    guasti.parziale = false;
    guasti.viste.clear();
}

// This is true when nothing is armed.
bool tuttiScattati() {
    for (const Iniezione& iniezione : guasti.iniezioni)
        if (!iniezione.scattata) return false;
    return true;
}

bool qualcunoScattato() {
    for (const Iniezione& iniezione : guasti.iniezioni)
        if (iniezione.scattata) return true;
    return false;
}

bool scattato(const std::string& passo) {
    for (const Iniezione& iniezione : guasti.iniezioni)
        if (iniezione.passo == passo && iniezione.scattata) return true;
    return false;
}

// The pipe makes the constructor wait for the child's answer, so haPreso is settled on return. If
// pipe or fork fails, processo stays non-positive and haPreso stays false.
AltroProgramma::AltroProgramma(const char* percorso, int modo, Presa presa) {
    int tubo[2];
    if (pipe(tubo) != 0) return;
    processo = fork();
    if (processo == 0) {
        // The child calls open directly, bypassing the table, so injections never touch it.
        const int fd = ::open(percorso, modo, 0666);
        // Zeroed fields leave l_start and l_len at 0, which locks the whole file, however long it
        // grows.
        struct flock tutto {};
        tutto.l_type = F_WRLCK;
        tutto.l_whence = SEEK_SET;
        const bool preso = fd >= 0 && (presa == Flock ? flock(fd, LOCK_EX | LOCK_NB) : fcntl(fd, F_SETLK, &tutto)) == 0;
        const char risposta = preso ? 'y' : 'n';
        if (write(tubo[1], &risposta, 1) != 1) _exit(1);
        // The child holds the lock until the destructor kills it.
        pause();
        _exit(0);
    }
    char risposta = 'n';
    haPreso = processo > 0 && read(tubo[0], &risposta, 1) == 1 && risposta == 'y';
    close(tubo[0]);
    close(tubo[1]);
}

AltroProgramma::~AltroProgramma() {
    if (processo <= 0) return;
    // The lock goes with the killed child, and waitpid reaps it so that no zombie is left.
    kill(processo, SIGKILL);
    waitpid(processo, nullptr, 0);
}

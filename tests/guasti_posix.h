#ifndef OFFICINA_GUASTI_POSIX_H
#define OFFICINA_GUASTI_POSIX_H

// Routes the POSIX file layer's calls through the tests: the Nth call of a
// kind can be made to fail with a chosen error, or every call from the Nth
// on (as a stick pulled out does), calls are counted, and every call that
// changes a file or a directory can be recorded for the power-cut
// simulator.

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "piattaforma-posix.h"

// Kinds of call, by the names of the fields of ChiamatePosix
// (tutteLeChiamate below).
struct Iniezione {
    std::string passo;
    int ennesima = 0;  // which call of that kind fails, from 1
    int codice = 0;    // the errno it fails with
    bool scattata = false;
    std::function<void()> azione;  // done when it fires, before the failure
    bool persistente = false;      // every later call of the kind fails too
    // When given, only the calls on a file whose path ends so count, in a
    // count of their own.
    std::string suFile;
    int contate = 0;
};

// Every kind of call, for the tests that make each fail in turn: the
// fields of the table, in its order.
#define OFFICINA_UNA(nome, tipo, parametri) +1
inline constexpr int numeroChiamate = 0 OFFICINA_CHIAMATE_POSIX(OFFICINA_UNA);
#undef OFFICINA_UNA
extern const char* const tutteLeChiamate[numeroChiamate];

// One call that went through, as the disk saw it.
struct Operazione {
    std::string tipo;   // the kind, as above
    std::string da, a;  // paths
    int fd = -1;        // the descriptor used, or the one returned by apri
    int modo = 0;       // apri's flags
    std::string dati;   // what a write put in the file
    off_t lunghezza = 0;
};

struct Guasti {
    std::vector<Iniezione> iniezioni;
    bool parziale = false;  // writes go through at most half at a time
    bool bugiarda = false;  // writes report success and write nothing
    std::map<std::string, int> viste;
    bool registra = false;
    std::vector<Operazione> registro;
    std::map<int, std::string> aperti;  // what each descriptor was opened on
};

extern Guasti guasti;

// Routes the file layer's calls through the injector, for as long as it lives.
class GuastiAttivi {
public:
    GuastiAttivi();
    ~GuastiAttivi();
    GuastiAttivi(const GuastiAttivi&) = delete;
    GuastiAttivi& operator=(const GuastiAttivi&) = delete;
};

// Arms one failure, replacing any other; counts start again.
void guasta(const std::string& passo, int ennesima, int codice, bool parziale = false);
// Arms one more; `azione`, if given, is done when it fires.
void aggiungiGuasto(const std::string& passo, int ennesima, int codice, std::function<void()> azione = {});
// Every call of the kind fails from the Nth on.
void guastoPersistente(const std::string& passo, int daLa, int codice);
// The Nth call of the kind on that file fails (its path ends so).
void guastoSulFile(const std::string& passo, const std::string& file, int ennesima, int codice);
void nessunGuasto();
bool tuttiScattati();
bool qualcunoScattato();
bool scattato(const std::string& passo);

// Another program holding a lock, as the file layer meets one: a process
// of its own that opens the path (with `modo`) and takes a flock, or a
// record lock as programs over a share or under Wine do, of all of it,
// and holds it for as long as this object lives.
class AltroProgramma {
public:
    enum Presa { Flock, Record };
    AltroProgramma(const char* percorso, int modo, Presa presa);
    ~AltroProgramma();
    AltroProgramma(const AltroProgramma&) = delete;
    AltroProgramma& operator=(const AltroProgramma&) = delete;
    // Whether it has the lock.
    bool preso() const { return haPreso; }

private:
    pid_t processo = -1;
    bool haPreso = false;
};

#endif

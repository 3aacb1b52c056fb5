#ifndef OFFICINA_GUASTI_POSIX_H
#define OFFICINA_GUASTI_POSIX_H

// Routes the POSIX file layer's calls through the tests: the Nth call of a
// kind can be made to fail with a chosen error, calls are counted, and every
// call that changes a file or a directory can be recorded for the power-cut
// simulator.

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// Kinds of call: "apri", "scrivi", "sincronizza", "chiudi", "rinomina",
// "collega", "tronca", "rimuovi", "creaCartella", "rinominaSenzaSostituire".
struct Iniezione {
    std::string passo;
    int ennesima = 0;  // which call of that kind fails, from 1
    int codice = 0;    // the errno it fails with
    bool scattata = false;
    std::function<void()> azione;  // done when it fires, before the failure
};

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
void nessunGuasto();
bool tuttiScattati();
bool qualcunoScattato();
bool scattato(const std::string& passo);

#endif

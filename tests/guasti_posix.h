#ifndef OFFICINA_GUASTI_POSIX_H
#define OFFICINA_GUASTI_POSIX_H

// Makes the Nth call of one kind of system call of the POSIX file layer fail
// with a chosen error, in the spirit of an I/O-error loop.

#include <string>

struct Iniezione {
    std::string passo;      // "apri", "scrivi", "sincronizza", "chiudi", "rinomina", "collega"
    int ennesima = 0;       // which call of that kind fails, from 1
    int codice = 0;         // the errno it fails with
    bool parziale = false;  // writes go through at most half at a time
    int viste = 0;
    bool scattata = false;  // whether the failure happened
};

extern Iniezione iniezione;

// Routes the file layer's calls through the injector, for as long as it lives.
class GuastiAttivi {
public:
    GuastiAttivi();
    ~GuastiAttivi();
    GuastiAttivi(const GuastiAttivi&) = delete;
    GuastiAttivi& operator=(const GuastiAttivi&) = delete;
};

void guasta(const std::string& passo, int ennesima, int codice, bool parziale = false);
void nessunGuasto();

#endif

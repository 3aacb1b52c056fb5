#include "guasti_posix.h"

#include <cerrno>

#include "piattaforma-posix.h"

Iniezione iniezione;

namespace {

const ChiamatePosix vere = chiamatePosixReali();

bool colpisci(const char* passo) {
    if (iniezione.passo != passo || ++iniezione.viste != iniezione.ennesima) return false;
    iniezione.scattata = true;
    errno = iniezione.codice;
    return true;
}

int apriGuasto(const char* percorso, int modo, mode_t permessi) {
    return colpisci("apri") ? -1 : vere.apri(percorso, modo, permessi);
}
ssize_t scriviGuasto(int fd, const void* dati, size_t quanti) {
    if (colpisci("scrivi")) return -1;
    if (iniezione.parziale && quanti > 1) quanti /= 2;
    return vere.scrivi(fd, dati, quanti);
}
int sincronizzaGuasto(int fd) { return colpisci("sincronizza") ? -1 : vere.sincronizza(fd); }
int chiudiGuasto(int fd) {
    if (!colpisci("chiudi")) return vere.chiudi(fd);
    int codice = errno;
    vere.chiudi(fd);  // the descriptor is gone all the same, as on Linux
    errno = codice;
    return -1;
}
int rinominaGuasto(const char* da, const char* a) {
    return colpisci("rinomina") ? -1 : vere.rinomina(da, a);
}
int collegaGuasto(const char* da, const char* a) {
    return colpisci("collega") ? -1 : vere.collega(da, a);
}

}  // namespace

GuastiAttivi::GuastiAttivi() {
    iniezione = {};
    chiamatePosix = {apriGuasto,     scriviGuasto,  sincronizzaGuasto, chiudiGuasto,
                     rinominaGuasto, collegaGuasto, vere.tronca};
}

GuastiAttivi::~GuastiAttivi() {
    chiamatePosix = vere;
    iniezione = {};
}

void guasta(const std::string& passo, int ennesima, int codice, bool parziale) {
    iniezione = {passo, ennesima, codice, parziale, 0, false};
}

void nessunGuasto() { iniezione = {}; }

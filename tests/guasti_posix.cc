#include "guasti_posix.h"

#include <cerrno>

#include "piattaforma-posix.h"

Guasti guasti;

namespace {

const ChiamatePosix vere = chiamatePosixReali();

bool colpisci(const char* passo) {
    int vista = ++guasti.viste[passo];
    for (Iniezione& iniezione : guasti.iniezioni) {
        if (iniezione.passo != passo || iniezione.ennesima != vista) continue;
        iniezione.scattata = true;
        if (iniezione.azione) iniezione.azione();
        errno = iniezione.codice;
        return true;
    }
    return false;
}

void registra(Operazione operazione) {
    if (guasti.registra) guasti.registro.push_back(std::move(operazione));
}

int apriGuasto(const char* percorso, int modo, mode_t permessi) {
    if (colpisci("apri")) return -1;
    int fd = vere.apri(percorso, modo, permessi);
    if (fd >= 0) registra({"apri", percorso, "", fd, modo, "", 0});
    return fd;
}
ssize_t scriviGuasto(int fd, const void* dati, size_t quanti) {
    if (colpisci("scrivi")) return -1;
    if (guasti.bugiarda) return static_cast<ssize_t>(quanti);
    if (guasti.parziale && quanti > 1) quanti /= 2;
    ssize_t scritti = vere.scrivi(fd, dati, quanti);
    if (scritti > 0)
        registra({"scrivi", "", "", fd, 0, std::string(static_cast<const char*>(dati), static_cast<size_t>(scritti)), 0});
    return scritti;
}
int sincronizzaGuasto(int fd) {
    if (colpisci("sincronizza")) return -1;
    int risultato = vere.sincronizza(fd);
    if (risultato == 0) registra({"sincronizza", "", "", fd, 0, "", 0});
    return risultato;
}
int chiudiGuasto(int fd) {
    bool guasto = colpisci("chiudi");
    int codice = errno;
    registra({"chiudi", "", "", fd, 0, "", 0});
    vere.chiudi(fd);  // the descriptor is gone all the same, as on Linux
    if (!guasto) return 0;
    errno = codice;
    return -1;
}
int rinominaGuasto(const char* da, const char* a) {
    if (colpisci("rinomina")) return -1;
    int risultato = vere.rinomina(da, a);
    if (risultato == 0) registra({"rinomina", da, a, -1, 0, "", 0});
    return risultato;
}
int collegaGuasto(const char* da, const char* a) {
    if (colpisci("collega")) return -1;
    int risultato = vere.collega(da, a);
    if (risultato == 0) registra({"collega", da, a, -1, 0, "", 0});
    return risultato;
}
int troncaGuasto(int fd, off_t lunghezza) {
    if (colpisci("tronca")) return -1;
    int risultato = vere.tronca(fd, lunghezza);
    if (risultato == 0) registra({"tronca", "", "", fd, 0, "", lunghezza});
    return risultato;
}
int rimuoviGuasto(const char* percorso) {
    if (colpisci("rimuovi")) return -1;
    int risultato = vere.rimuovi(percorso);
    if (risultato == 0) registra({"rimuovi", percorso, "", -1, 0, "", 0});
    return risultato;
}
int creaCartellaGuasto(const char* percorso, mode_t permessi) {
    if (colpisci("creaCartella")) return -1;
    int risultato = vere.creaCartella(percorso, permessi);
    if (risultato == 0) registra({"creaCartella", percorso, "", -1, 0, "", 0});
    return risultato;
}
int rinominaSenzaSostituireGuasto(const char* da, const char* a) {
    if (colpisci("rinominaSenzaSostituire")) return -1;
    int risultato = vere.rinominaSenzaSostituire(da, a);
    if (risultato == 0) registra({"rinomina", da, a, -1, 0, "", 0});
    return risultato;
}

}  // namespace

GuastiAttivi::GuastiAttivi() {
    guasti = {};
    chiamatePosix = {apriGuasto,  scriviGuasto, sincronizzaGuasto, chiudiGuasto,
                     rinominaGuasto, collegaGuasto, troncaGuasto, rimuoviGuasto,
                     creaCartellaGuasto, rinominaSenzaSostituireGuasto};
}

GuastiAttivi::~GuastiAttivi() {
    chiamatePosix = vere;
    guasti = {};
}

void guasta(const std::string& passo, int ennesima, int codice, bool parziale) {
    guasti.iniezioni = {{passo, ennesima, codice, false, {}}};
    guasti.parziale = parziale;
    guasti.viste.clear();
}

void aggiungiGuasto(const std::string& passo, int ennesima, int codice, std::function<void()> azione) {
    guasti.iniezioni.push_back({passo, ennesima, codice, false, std::move(azione)});
}

void nessunGuasto() {
    guasti.iniezioni.clear();
    guasti.parziale = false;
    guasti.viste.clear();
}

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

#include <cstdlib>

#include "Officina.h"
#include "gestione.h"
#include "piattaforma.h"

// The run ends through std::exit rather than a return from main: the
// system takes the register's memory back at once, where freeing a large
// list car by car would keep the operator waiting. No file is open then,
// the lock goes with the process and the terminal is restored at exit.
int main() {
    Ambiente& ambiente = Ambiente::predefinito();
    Officina officina(ambiente);
    std::exit(cicloPrincipale(ambiente.console, officina));
}

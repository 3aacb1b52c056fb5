#ifndef OFFICINA_AVVISI_H
#define OFFICINA_AVVISI_H

// The operator's words for a file call that failed.

#include <string>

#include "piattaforma.h"

// Why, after the colon: "disco pieno", "accesso negato", ...
std::string testoCausa(const Esito& esito);

// "\n\n\t\aimpossibile <azione> <percorso>: <why>".
std::string impossibile(const std::string& azione, const std::string& percorso, const Esito& esito);

#endif

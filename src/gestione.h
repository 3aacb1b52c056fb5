#ifndef OFFICINA_GESTIONE_H
#define OFFICINA_GESTIONE_H

// The console front end: the main loop with its menu, the screens, and the
// dialogs that collect the operator's input. Each speaks through the
// console it is given, so that a test drives it as `main` does.

#include <string>
#include <string_view>

#include "Officina.h"
#include "piattaforma.h"

// Runs the menu until the operator leaves with "e" or input ends; 0.
int cicloPrincipale(Console& console, Officina& officina);

void titolo(Console& console);
char menu(Console& console, int dim);
// True when the workshop has been opened.
bool apriOfficina(Console& console, Officina& officina);
void arrivaAuto(Console& console, Officina& officina);
void parteAuto(Console& console, Officina& officina);
void preparaAuto(Console& console, Officina& officina);
// `domanda` is the prompt written before it, shown again at a terminal when
// the date is asked again.
std::string inserisciData(Console& console, std::string_view domanda = {});

#endif

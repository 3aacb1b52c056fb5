#ifndef OFFICINA_TERMINALE_POSIX_H
#define OFFICINA_TERMINALE_POSIX_H

// What the line editor shares with the terminal: who has it in a mode of
// its own, and putting it back as it was found.

#include <csignal>

namespace posix {

// Who has the terminal in a mode of its own: nobody, a key read, or the
// line editor (which puts its own mode back when the program resumes).
enum : sig_atomic_t { Cotto, TastoCrudo, EditorDiRiga };
extern volatile sig_atomic_t inCrudo;

// Settings found at start, put back whenever the program lets go of the
// terminal: after each key read, at exit, on a fatal signal, on suspension.
void ripristinaTerminale();

// Whether Ctrl-C was typed away from the menu, while the program was busy
// and the terminal in its own mode; taken once. What is under way is then
// left at its next read, as at a prompt.
bool ctrlCArrivato();

}  // namespace posix

#endif

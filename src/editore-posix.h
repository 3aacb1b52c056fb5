#ifndef OFFICINA_EDITORE_POSIX_H
#define OFFICINA_EDITORE_POSIX_H

// The line editor of a terminal, for the console that reads lines there.

#include "piattaforma.h"

#include <memory>
#include <string>
#include <string_view>

namespace posix {

class EditoreRiga {
public:
    virtual ~EditoreRiga() = default;
    enum class Letta { Riga, Fine, Abbandonata };
    // `suggerito` is what the prompt shows, written but still in standard
    // output's buffer, which the editor sends once it holds the terminal;
    // `giaArrivato` what was typed ahead before the line was asked for.
    virtual Letta leggi(const Domanda& chiesta, std::string suggerito, const std::string& giaArrivato,
                        std::string& riga) = 0;
};

// The editor, its candidates shown as the console shows text; none where
// the program was built without one or it cannot be loaded.
std::unique_ptr<EditoreRiga> nuovoEditore(Console& console);

// What a prompt shows, for a line editor that draws it again.
std::string comeSuggerimento(std::string_view coda);

}  // namespace posix

#endif

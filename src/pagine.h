#ifndef OFFICINA_PAGINE_H
#define OFFICINA_PAGINE_H

// A list on a terminal or a console window, a screenful at a time, as more
// does, and long values wrapped at a space under their column. Through a
// pipe none of it is used: the bytes go out as they are.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "piattaforma.h"
#include "testi.h"

// A field on its lines for a window `colonne` wide: the label ("\t" and the
// caption padded, ": ") and the value, wrapped at a space when too long,
// each further line under the value's column. `utf8`: the value is in UTF-8,
// and a character takes one column whatever its bytes. Each line starts
// with a line break.
void righeDelCampo(std::vector<std::string>& righe, std::string_view etichetta, std::string_view valore,
                   std::size_t colonne, bool utf8);

// The label of a caption, as the list screen writes it: "\t", the caption
// padded to its width, ": ". Always this long, so that the car's own labels
// are built once, at compile time, by the same code.
inline constexpr std::size_t lunghezzaEtichetta = testi::larghezzaEtichetta + 3;
constexpr char* scriviEtichettaDi(char* destinazione, std::string_view didascalia) {
    *destinazione++ = '\t';
    for (std::size_t i = 0; i < testi::larghezzaEtichetta; ++i)
        *destinazione++ = i < didascalia.size() ? didascalia[i] : ' ';
    *destinazione++ = ':';
    *destinazione++ = ' ';
    return destinazione;
}
std::string etichettaDi(std::string_view didascalia);
// The column a value starts at: the label's tab takes it to column 8, and
// each of its other bytes is a column. A long value's further lines are
// indented to it.
inline constexpr std::size_t colonnaDelValore = 8 + lunghezzaEtichetta - 1;

// Where the cursor is on the line the program writes at a terminal, for
// breaking what it writes at the window's width.
struct RigaSulTerminale {
    std::size_t colonna = 0;
    std::string rientro;        // the blanks the line starts with
    bool soloRientro = true;    // nothing else on it yet
    bool dopoSpazio = false;    // the last thing written was a blank
};

// What is on the screen's last line once `scritto` is written after it:
// the prompt a line editor draws again, or that is drawn again under a
// list of candidates.
void seguiUltimaRiga(std::string& coda, std::string_view scritto);

// The text as it is to be written from where the cursor is, every line
// kept within `larghezza` columns less one: broken at a space, the next
// line indented as the broken one starts; a word too long for a line is cut.
// Escape sequences, the bell and the other control bytes take no column;
// a tab goes to the next multiple of 8.
std::string aCapoAgliSpazi(std::string_view testo, RigaSulTerminale& riga, std::size_t larghezza, bool utf8);

// What the program writes at a terminal or a console window, on every
// platform: each line kept within the window, broken at a space, and the
// screen's last line followed.
class ScritturaSulTerminale {
public:
    // Hands `manda` the text as it is to go out to that window (none
    // known: as it stands), then follows it. Whether the cursor is left
    // past the start of a line; nothing when nothing went out.
    template <typename Manda>
    std::optional<bool> scrivi(std::string_view testo, std::optional<Console::Finestra> finestra, bool utf8,
                               Manda&& manda) {
        std::string spezzato;
        if (finestra) {
            spezzato = aCapoAgliSpazi(testo, riga, static_cast<std::size_t>(finestra->colonne), utf8);
            testo = spezzato;
        }
        manda(testo);
        seguiUltimaRiga(coda, testo);
        if (testo.empty()) return std::nullopt;
        return testo.back() != '\n';
    }
    // A line read: the cursor is at the start of the next one.
    void rigaLetta() {
        coda.clear();
        riga = {};
    }
    const std::string& ultimaRiga() const { return coda; }

private:
    RigaSulTerminale riga;
    std::string coda;
};

// The text cut to one row of a window `larghezza` wide, as less cuts its
// prompt: a line that wraps would leave its second row behind when cleared.
std::string suUnaRiga(std::string_view testo, std::size_t larghezza);

class Pagine {
public:
    // What stops a screenful says how many blocks remain, after `prima`,
    // and what they are and what the keys do, in `dopo`; for one block
    // left, after `primaUno` and in `dopoUno`.
    Pagine(Console& console, std::string_view prima, std::string_view dopo, std::string_view primaUno,
           std::string_view dopoUno);

    // The block (its lines, each starting with a line break) on the screen,
    // whole: when it would not fit under what is there, the operator is
    // asked first, and the question cleared. "q" or Ctrl-C there throws
    // Abbandono: straight back to the menu. False once input has ended.
    bool mostra(const std::vector<std::string>& righe, std::size_t restanti);

private:
    Console& console;
    std::string prima, dopo, primaUno, dopoUno;
    int usate;
    bool primo = true;  // no block on the screen yet
    bool fermato = false;
};

#endif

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

// The text cut to one row of a window `larghezza` wide, as less cuts its
// prompt: a line that wraps would leave its second row behind when cleared.
std::string suUnaRiga(std::string_view testo, std::size_t larghezza);

// What the program writes at a terminal or a console window, on every
// platform: each line kept within the window, broken at a space, and the
// screen's last line followed. Where the operator sits at the terminal,
// the screen since it was last cleared is kept as written, to draw it
// again in a window that changed, or after Ctrl-Z.
class ScritturaSulTerminale {
public:
    // From now on the screen is kept.
    void tieniLoSchermo() { tieni = true; }

    // Hands `manda` the text as it is to go out to that window (none
    // known: as it stands), then follows it. Whether the cursor is left
    // past the start of a line; nothing when nothing went out.
    template <typename Manda>
    std::optional<bool> scrivi(std::string_view testo, std::optional<Console::Finestra> finestra, bool utf8,
                               Manda&& manda) {
        if (tieni) schermo.append(testo);
        disegnataIn(finestra, testo.empty());
        std::string spezzato;
        if (finestra) {
            spezzato = aCapoAgliSpazi(testo, riga, static_cast<std::size_t>(finestra->colonne), utf8);
            testo = spezzato;
        }
        manda(testo);
        segui(testo);
        if (testo.empty()) return std::nullopt;
        return testo.back() != '\n';
    }
    // A line of its own, cut to one row of the window; cut again when the
    // screen is drawn again, until the line is cleared.
    template <typename Manda>
    void scriviSuUnaRiga(std::string_view testo, std::optional<Console::Finestra> finestra, Manda&& manda) {
        if (tieni) inUnaRiga.emplace(testo);
        disegnataIn(finestra, testo.empty());
        const std::string tagliato =
            finestra ? suUnaRiga(testo, static_cast<std::size_t>(finestra->colonne)) : std::string(testo);
        manda(tagliato);
        segui(tagliato);
    }
    // The line the cursor is on has been cleared, the cursor left at its start.
    void rigaCancellata();
    // A line read: `mostrata` on the screen after the prompt, as typed, and
    // the cursor at the start of the next line.
    void rigaLetta(std::string_view mostrata = {});
    // The screen cleared.
    void schermoPulito();
    // The screen as it is to be drawn again in that window, from the top:
    // what fits of it, the rows that would scroll away left out.
    std::string ridisegno(std::optional<Console::Finestra> finestra, bool utf8);
    // Whether what the screen shows was written, all of it or a part, for
    // another window than this one.
    bool daRidisegnare(std::optional<Console::Finestra> finestra) const {
        return misto || !(finestra == disegnata);
    }

    const std::string& ultimaRiga() const { return coda; }
    // The line the cursor is on, from 0 at the top of the screen.
    int rigaAttuale() const { return righe; }

private:
    void segui(std::string_view scritto);
    void disegnataIn(std::optional<Console::Finestra> finestra, bool niente) {
        if (niente) return;
        if (vuoto) disegnata = finestra;
        else misto = misto || !(finestra == disegnata);
        vuoto = false;
    }

    bool tieni = false;
    RigaSulTerminale riga;
    std::string coda;
    int righe = 0;
    // Since the screen was cleared: what was written, as it was written,
    // and the line cut to one row, when one is shown under it.
    std::string schermo;
    std::optional<std::string> inUnaRiga;
    // The window it was written for, and whether for more than one.
    std::optional<Console::Finestra> disegnata;
    bool vuoto = true;
    bool misto = false;
};

// The window a list is paged and wrapped in: none but where the operator
// sits at the terminal, so that a script's keys are never taken for a
// page's.
std::optional<Console::Finestra> finestraDellePagine(Console& console);

// A list on a terminal or a console window, a screenful at a time: each
// screenful stops with a question cut to one row, that says how many blocks
// remain, cleared once it is answered.
class Pagine {
public:
    // What stops a screenful says how many blocks remain, after `prima`,
    // and what they are, in `dopo`; for one block left, after `primaUno`
    // and in `dopoUno`.
    Pagine(Console& console, std::string_view prima, std::string_view dopo, std::string_view primaUno,
           std::string_view dopoUno);

    // The block (its lines, each starting with a line break) on the screen:
    // whole on one, when it would not fit under what is there, after the
    // question; a block taller than the window a screenful at a time. A
    // line wider than the window takes the rows the console breaks it in.
    // "q" or Ctrl-C at the question throws Abbandono: straight back to the
    // menu. False once input has ended.
    bool mostra(const std::vector<std::string>& righe, std::size_t restanti);

private:
    // The question, and the key; false once input has ended.
    bool chiedi(std::size_t restanti);

    Console& console;
    std::string prima, dopo, primaUno, dopoUno;
    int usate;                    // the rows taken, but for the one the cursor ends on
    bool suQuestaPagina = false;  // a block, or a part of one, is on this screenful
    bool dopoLaDomanda = false;   // the cursor at the start of the cleared question's row
    bool fermato = false;
};

// At every wait for a key that does not say its keys (the pause after an
// action, the end of a list), a short hint on a line of its own, where the
// operator sits at the terminal; a script is not told.
void suggerisciUnTasto(Console& console);

#endif

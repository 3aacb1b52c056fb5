// The line editor at a terminal: libedit, loaded when first needed.

#include "piattaforma.h"
#include "editore-posix.h"
#include "terminale-posix.h"

#include "codifica.h"
#include "completamento.h"
#include "pagine.h"
#include "presentazione.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <unistd.h>

#if OFFICINA_LIBEDIT
#include <dlfcn.h>
#include <histedit.h>
#endif

namespace posix {

// What a prompt shows, for a line editor that draws it again: the text
// since the last line break, each tab as the spaces up to the next tab
// stop, other control bytes (the bell) left out.
std::string comeSuggerimento(std::string_view coda) {
    std::string risultato;
    size_t colonna = 0;
    for (char c : coda) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            size_t spazi = 8 - colonna % 8;
            risultato.append(spazi, ' ');
            colonna += spazi;
        } else if (byte >= 0x20 && byte != 0x7F) {
            risultato += c;
            if ((byte & 0xC0) != 0x80) ++colonna;
        }
    }
    return risultato;
}

#if OFFICINA_LIBEDIT

namespace {

// How much of a text the editor's line can hold as it is: whole characters
// of the locale (where a byte it cannot read would make libedit drop the
// whole insertion), none of them a control character, which would be sent
// to the terminal as it is drawn.
std::size_t digitabile(std::string_view testo) {
    std::mbstate_t stato{};
    std::size_t fatti = 0;
    while (fatti < testo.size()) {
        wchar_t carattere = 0;
        const std::size_t letti = std::mbrtowc(&carattere, testo.data() + fatti, testo.size() - fatti, &stato);
        if (letti == 0 || letti > testo.size() - fatti) break;  // a NUL, a byte it cannot read, a character cut
        const auto punto = static_cast<char32_t>(carattere);
        if (codifica::controllo(punto) || codifica::controlloC1(punto)) break;
        fatti += letti;
    }
    return fatti;
}

// libedit, loaded the first time a line is read at a terminal: a program
// that reads a pipe starts without it and the three libraries it brings,
// two thirds of the dynamic loader's work. Missing at run time, lines are
// read plainly, as in a build without it.
struct Libedit {
    decltype(&::el_init) el_init;
    decltype(&::el_set) el_set;
    decltype(&::el_get) el_get;
    decltype(&::el_end) el_end;
    decltype(&::el_gets) el_gets;
    decltype(&::el_push) el_push;
    decltype(&::el_line) el_line;
    decltype(&::el_insertstr) el_insertstr;
    decltype(&::el_deletestr) el_deletestr;
    decltype(&::history_init) history_init;
    decltype(&::history) history;
    decltype(&::history_end) history_end;
};

const Libedit* caricaLibedit() {
    // The name of Debian's libedit2, the package the .deb depends on.
    void* libreria = dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (libreria == nullptr) return nullptr;
    static Libedit funzioni;
    bool tutte = true;
    auto prendi = [&](auto& funzione, const char* nome) {
        funzione = reinterpret_cast<std::remove_reference_t<decltype(funzione)>>(dlsym(libreria, nome));
        tutte = tutte && funzione != nullptr;
    };
    prendi(funzioni.el_init, "el_init");
    prendi(funzioni.el_set, "el_set");
    prendi(funzioni.el_get, "el_get");
    prendi(funzioni.el_end, "el_end");
    prendi(funzioni.el_gets, "el_gets");
    prendi(funzioni.el_push, "el_push");
    prendi(funzioni.el_line, "el_line");
    prendi(funzioni.el_insertstr, "el_insertstr");
    prendi(funzioni.el_deletestr, "el_deletestr");
    prendi(funzioni.history_init, "history_init");
    prendi(funzioni.history, "history");
    prendi(funzioni.history_end, "history_end");
    return tutte ? &funzioni : nullptr;
}

const Libedit* libedit() {
    static const Libedit* caricata = caricaLibedit();
    return caricata;
}

// The line editor of a terminal, libedit with its emacs keys: the answers
// of each kind of prompt to go back to with Up and Down, Tab to complete,
// Ctrl-C to leave the dialog, Ctrl-Z to suspend with the line redrawn at
// the return.
class EditorRiga : public EditoreRiga {
public:
    explicit EditorRiga(Console& suaConsole) : console(suaConsole) {
        if (libedit() == nullptr) return;
        el = libedit()->el_init("officina", stdin, stdout, stderr);
        if (el == nullptr) return;
        libedit()->el_set(el, EL_EDITOR, "emacs");
        libedit()->el_set(el, EL_SIGNAL, 1);
        libedit()->el_set(el, EL_CLIENTDATA, this);
        libedit()->el_set(el, EL_PROMPT, &EditorRiga::suggerimento);
        libedit()->el_set(el, EL_ADDFN, "officina-completa", "completa la riga", &EditorRiga::suTab);
        libedit()->el_set(el, EL_BIND, "^I", "officina-completa", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-abbandona", "lascia il dialogo", &EditorRiga::suCtrlC);
        libedit()->el_set(el, EL_BIND, "^C", "officina-abbandona", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-sospendi", "sospende il programma", &EditorRiga::suCtrlZ);
        libedit()->el_set(el, EL_BIND, "^Z", "officina-sospendi", nullptr);
        libedit()->el_set(el, EL_ADDFN, "officina-interrompi", "interrompe il programma", &EditorRiga::suCtrlBarra);
        libedit()->el_set(el, EL_BIND, "^\\", "officina-interrompi", nullptr);
        // Ctrl-C reaches the editor as a key, to leave the dialog, rather than
        // as the signal that would end the program.
        libedit()->el_set(el, EL_SETTY, "-d", "-isig", nullptr);
    }
    ~EditorRiga() {
        if (el != nullptr) libedit()->el_end(el);
        for (auto& [genere, storia] : storie) libedit()->history_end(storia);
    }
    EditorRiga(const EditorRiga&) = delete;
    EditorRiga& operator=(const EditorRiga&) = delete;

    bool pronto() const { return el != nullptr; }

    Letta leggi(const Domanda& chiesta, std::string suggerito, const std::string& giaArrivato,
                std::string& riga) override {
        domanda = &chiesta;
        prompt = std::move(suggerito);
        abbandonata = false;
        ultimaCompletata.reset();
        History* storia = nullptr;
        if (!chiesta.genere.empty()) {
            auto trovata = storie.find(chiesta.genere);
            if (trovata == storie.end()) {
                storia = libedit()->history_init();
                HistEvent evento;
                libedit()->history(storia, &evento, H_SETSIZE, 100);
                // The same answer twice in a row is one step back, not two.
                libedit()->history(storia, &evento, H_SETUNIQUE, 1);
                storie.emplace(std::string(chiesta.genere), storia);
            } else {
                storia = trovata->second;
            }
        }
        libedit()->el_set(el, EL_HIST, libedit()->history, storia);
        // Typed ahead, then what is offered, as if typed.
        if (!giaArrivato.empty()) libedit()->el_push(el, giaArrivato.c_str());
        if (!chiesta.proposta.empty()) libedit()->el_push(el, chiesta.proposta.c_str());
        // The editor's mode before the prompt or the offered text shows:
        // libedit would enter it only once that text is used up, and a key
        // typed on seeing either would meet the kernel's line editing
        // instead, echoed where the editor does not know, where Ctrl-U
        // clears nothing.
        inCrudo = EditorDiRiga;
        libedit()->el_set(el, EL_PREP_TERM, 1);
        // A Ctrl-C typed while the program was busy, before the editor held
        // the terminal, leaves the dialog here, as one typed at the prompt.
        if (ctrlCArrivato()) {
            libedit()->el_set(el, EL_PREP_TERM, 0);
            inCrudo = Cotto;
            domanda = nullptr;
            return Letta::Abbandonata;
        }
        // The prompt, still in the buffer, goes out now; the editor draws it
        // again from the start of the line, where it then knows the
        // line's columns.
        std::fputs("\r", stdout);
        std::fflush(stdout);
        int quanti = 0;
        const char* letta = libedit()->el_gets(el, &quanti);
        inCrudo = Cotto;
        domanda = nullptr;
        if (abbandonata) return Letta::Abbandonata;
        if (letta == nullptr || quanti <= 0) return Letta::Fine;
        riga.assign(letta, static_cast<size_t>(quanti));
        if (!riga.empty() && riga.back() == '\n') riga.pop_back();
        if (storia != nullptr && !riga.empty()) {
            HistEvent evento;
            libedit()->history(storia, &evento, H_ENTER, riga.c_str());
        }
        return Letta::Riga;
    }

private:
    static EditorRiga& di(EditLine* editor) {
        void* dato = nullptr;
        libedit()->el_get(editor, EL_CLIENTDATA, &dato);
        return *static_cast<EditorRiga*>(dato);
    }

    static char* suggerimento(EditLine* editor) { return di(editor).prompt.data(); }

    // The text before the cursor completed; a second Tab on the line the
    // first one left lists the candidates; none rings the bell. Where the
    // prompt completes nothing, Tab only rings it: a tab in a field would
    // hide the car from its plate and shift a spreadsheet's columns.
    static unsigned char suTab(EditLine* editor, int) {
        EditorRiga& io = di(editor);
        if (io.domanda == nullptr || !io.domanda->candidati) return CC_ERROR;
        const LineInfo* linea = libedit()->el_line(editor);
        std::string prima(linea->buffer, linea->cursor);
        std::string dopo(linea->cursor, linea->lastchar);
        const bool secondo = io.ultimaCompletata && *io.ultimaCompletata == prima + dopo;
        Completamento esito = completa(prima, io.domanda->candidati(prima), secondo, io.domanda->chiave, digitabile);
        io.ultimaCompletata = esito.testo + dopo;
        if (!esito.elenco.empty()) {
            // Each as the lists show it: a value the line cannot hold is
            // seen, never typed.
            const std::optional<Console::Finestra> finestra = io.console.finestra();
            std::string elenco = presentazione::candidatiElencati(
                esito.elenco, presentazione::vistaDi(io.console),
                finestra ? static_cast<size_t>(finestra->colonne) : 0);
            if (esito.campanello) elenco.insert(0, 1, '\a');
            std::fputs(elenco.c_str(), stdout);
            std::fflush(stdout);
            return CC_REDISPLAY;
        }
        if (esito.campanello) return CC_ERROR;
        if (esito.testo == prima) return CC_NORM;
        libedit()->el_deletestr(editor, static_cast<int>(linea->cursor - linea->buffer));
        // Should the editor refuse it after all, what was typed goes back.
        if (libedit()->el_insertstr(editor, esito.testo.c_str()) != 0) {
            libedit()->el_insertstr(editor, prima.c_str());
            io.ultimaCompletata = prima + dopo;
            return CC_ERROR;
        }
        return CC_REFRESH;
    }

    static unsigned char suCtrlC(EditLine* editor, int) {
        di(editor).abbandonata = true;
        return CC_EOF;
    }

    // The terminal put back as it was while the program is stopped, the
    // editor's mode and the line once it goes on.
    static unsigned char suCtrlZ(EditLine* editor, int) {
        libedit()->el_set(editor, EL_PREP_TERM, 0);
        ripristinaTerminale();
        struct sigaction prima {};
        struct sigaction predefinita {};
        predefinita.sa_handler = SIG_DFL;
        sigemptyset(&predefinita.sa_mask);
        sigaction(SIGTSTP, &predefinita, &prima);
        raise(SIGTSTP);
        sigaction(SIGTSTP, &prima, nullptr);
        libedit()->el_set(editor, EL_PREP_TERM, 1);
        return CC_REDISPLAY;
    }

    static unsigned char suCtrlBarra(EditLine* editor, int) {
        libedit()->el_set(editor, EL_PREP_TERM, 0);
        raise(SIGQUIT);
        return CC_REDISPLAY;
    }

    Console& console;
    EditLine* el = nullptr;
    std::map<std::string, History*, std::less<>> storie;
    std::string prompt;
    const Domanda* domanda = nullptr;
    bool abbandonata = false;
    std::optional<std::string> ultimaCompletata;
};

}  // namespace

#endif

std::unique_ptr<EditoreRiga> nuovoEditore(Console& console) {
#if OFFICINA_LIBEDIT
    // In the locale's encoding.
    std::setlocale(LC_CTYPE, "");
    auto editore = std::make_unique<EditorRiga>(console);
    if (editore->pronto()) return editore;
#else
    (void)console;
#endif
    return nullptr;
}

}  // namespace posix

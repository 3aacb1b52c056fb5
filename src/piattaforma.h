#ifndef OFFICINA_PIATTAFORMA_H
#define OFFICINA_PIATTAFORMA_H

// The thin layer between the program and its operating system: the console,
// the file system and the desktop viewer. One implementation file per
// platform; nothing outside it needs to know which one is in use.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a file call failed, in the terms the operator can act on.
enum class Causa {
    Nessuna,
    DiscoPieno,
    ProtettoDaScrittura,
    AccessoNegato,
    FileAperto,              // another program holds the file
    ErroreDelDisco,
    FileTroppoGrande,        // past a file-size limit
    DiscoNonDisponibile,     // a stick pulled out, a network folder lost
    NonUnFile,               // a directory, a device, a FIFO in its place
    CollegamentoInterrotto,  // a symbolic link to a file that is not there
    CartellaSpostata,        // the open workshop's folder moved or renamed
    ContenutoNonValido,      // a file of the program's own that it did not write so
    MemoriaEsaurita,
    NomeTroppoLungo,         // a name past the file system's length
    Altra,                   // the platform's number says which
};

// The outcome of a file call and, for a failure, its cause with the
// platform's own number (errno, GetLastError), the platform's call that
// failed or told it, by its name in the platform's list of calls, and the
// path that failed. Nothing here allocates but the path, and a path that
// cannot be held is left out rather than thrown for.
class [[nodiscard]] Esito {
public:
    enum Tipo {
        Ok,
        Esiste,      // the file or directory is already there
        NonTrovato,  // nothing of that name
        Occupato,    // the lock is held by another program
        Errore,      // the system refused: see the cause
        // Only from accodaFile, which failed and could not take its bytes back:
        Troncato,    // not all of them reached the file; a part may be there
        Incerto,     // all of them reached the file, but whether they last is unknown
        // Only from sostituisciFile: the new content is in place, but the
        // folder's sync failed, so a power cut may still bring the old back.
        NonDurevole,
    };

    Esito(Tipo tipo = Ok) noexcept : genere(tipo) {}
    // `chiamata`: a name with the program's lifetime, the list's own.
    Esito(Tipo tipo, Causa causa, int codice, const char* chiamata = nullptr) noexcept
        : genere(tipo), perche(causa), numero(codice), nomeChiamata(chiamata) {}

    bool ok() const noexcept { return genere == Ok; }
    Tipo tipo() const noexcept { return genere; }
    Causa causa() const noexcept { return perche; }
    int codice() const noexcept { return numero; }
    // The call, as the platform's list of calls names it ("sincronizza",
    // "sposta"); empty where no call told it (memory that ran out, a file
    // of the program's own not as it wrote it).
    std::string_view chiamata() const noexcept {
        return nomeChiamata == nullptr ? std::string_view() : std::string_view(nomeChiamata);
    }
    const std::string& percorso() const noexcept { return dove; }

    // The same call's failure, with its number, told as this outcome.
    Esito come(Tipo tipo, Causa causa) const noexcept { return Esito(tipo, causa, numero, nomeChiamata); }

    // The same outcome, naming the file it concerns (if it names none yet).
    Esito su(std::string_view file) && noexcept {
        if (dove.empty()) {
            try {
                dove.assign(file);
            } catch (...) {
            }
        }
        return std::move(*this);
    }

private:
    Tipo genere;
    Causa perche = Causa::Nessuna;
    int numero = 0;
    const char* nomeChiamata = nullptr;
    std::string dove;
};

// For the platforms' file calls: every failure names the file it concerns,
// and a call that runs out of memory on its way says so (with `memoria`)
// instead of throwing; it has touched nothing, its names made first.
template <typename Chiamata>
Esito sulFileNonLancia(const std::string& percorso, const Esito& memoria, Chiamata fai) {
    try {
        Esito esito = fai();
        return esito.ok() ? esito : std::move(esito).su(percorso);
    } catch (const std::bad_alloc&) {
        return Esito(memoria).su(percorso);
    }
}

// Held for as long as a lock must last; releasing it frees the lock.
class Blocco {
public:
    virtual ~Blocco() = default;
    // Whether the lock still guards the workshop: its folder is where it
    // was opened (CartellaSpostata if it moved), and its lock file is still
    // the one locked (one removed meanwhile is made and locked again;
    // Occupato when another program got it first).
    virtual Esito verifica() { return Esito::Ok; }
    // Whether the last verifica() had to make and lock the file again: a
    // program may have had the workshop meanwhile.
    virtual bool ripreso() const { return false; }
};

// What tells one state of a file from another without reading it: which
// file it is (its links followed), its length, when it was last written
// and when its status last changed, in nanoseconds since 1970. A tool can
// put the first time back (`touch -r`, a restore that keeps times), never
// the second: any write, rename or change of its attributes moves it on.
struct Impronta {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::uint64_t lunghezza = 0;
    std::int64_t modificato = 0;
    std::int64_t cambiato = 0;
    bool operator==(const Impronta&) const = default;
};

// A file being written, before it takes its name, is the name with this
// after it.
inline constexpr std::string_view suffissoTemporaneo = ".tmp";

// What a prompt offers a line editor at a terminal or console window: the
// answers given at prompts of the same kind before (Up and Down), a text
// already typed and editable, and the values Tab may complete the line to.
// Through pipes and files none of it is used.
struct Domanda {
    std::string_view genere;  // prompts of one kind share their answers; empty: none kept
    std::string proposta;
    // The values what is typed so far may become, as they are to be typed,
    // and how two are compared.
    std::function<std::vector<std::string>(std::string_view digitato)> candidati;
    std::function<std::string(std::string_view)> chiave = [](std::string_view testo) { return std::string(testo); };
};

// Thrown at a terminal when the operator presses Ctrl-C at a line read or
// at a key wait other than the menu's: the dialog, the question or the list
// is left, nothing of it is stored, and the menu comes back.
struct Abbandono {};

// What the program says and what the operator types. Output is flushed
// before every read and before anything goes to standard error. A read
// returns nothing once input has ended, and from then on always.
class Console {
public:
    virtual ~Console() = default;

    virtual void scrivi(std::string_view testo) = 0;
    virtual void scriviErrore(std::string_view testo) = 0;
    virtual std::optional<char> leggiTasto() = 0;
    // A key at any wait but the menu's (a pause, a question, a list's
    // paging line): at a terminal Ctrl-C there throws Abbandono, where at
    // the menu it ends the program.
    virtual std::optional<char> leggiTastoInAttesa() { return leggiTasto(); }
    virtual std::optional<std::string> leggiRiga() = 0;
    // A line at a prompt that offers more; may throw Abbandono.
    virtual std::optional<std::string> leggiRiga(const Domanda& domanda) {
        (void)domanda;
        return leggiRiga();
    }
    // Whether typed lines come from a UTF-8 terminal, and whether output goes
    // to one: the data files keep Windows-1252 all the same.
    virtual bool ingressoUtf8() const { return false; }
    virtual bool uscitaUtf8() const { return false; }
    // Whether output goes to a console that shows each byte as Windows-1252
    // (a Windows console), rather than a terminal of single bytes that takes
    // 0x80-0x9F for controls.
    virtual bool uscita1252() const { return false; }
    virtual void pulisciSchermo() = 0;
    // Whether output goes to a terminal or a console window, where control
    // bytes would drive the display instead of being shown.
    virtual bool uscitaSulTerminale() const = 0;
    // The same for standard error, which may reach a terminal when standard
    // output does not, and whether that terminal is a UTF-8 one, or a
    // console of Windows-1252.
    virtual bool erroreSulTerminale() const { return false; }
    virtual bool erroreUtf8() const { return false; }
    virtual bool errore1252() const { return false; }
    // Whether keys come from one.
    virtual bool ingressoSulTerminale() const { return false; }
    // Whether the operator sits at the terminal: keys come from it and
    // what is written goes to it. Only then is a question put that a script
    // is not asked, a list paged, today's date offered, a key wait
    // announced: `./officina < script` at a terminal runs as through pipes.
    bool interattiva() const { return ingressoSulTerminale() && uscitaSulTerminale(); }
    // The terminal's window as it is now, and the line the cursor is on
    // since the screen was last cleared (from 0); nothing through a pipe.
    struct Finestra {
        int righe, colonne;
        bool operator==(const Finestra&) const = default;
    };
    virtual std::optional<Finestra> finestra() { return std::nullopt; }
    virtual int rigaAttuale() { return 0; }
    // A line cut to one row of the window, as less cuts its prompt, and
    // cut again to the new width if the window changes while it is shown;
    // cancellaRiga() clears it.
    virtual void scriviSuUnaRiga(std::string_view testo) { scrivi(testo); }
    // Clears the line the cursor is on, the cursor left at its start.
    virtual void cancellaRiga() {}
    // A hint, less bright than the rest where the terminal can show it so.
    virtual void scriviAttenuato(std::string_view testo) { scrivi(testo); }
    // As the program ends: at a terminal the cursor goes to the start of a
    // line of its own, so that the shell's prompt is not glued to ours.
    virtual void chiudiRiga() {}
    // The console's spelling of the program's own accented "a".
    virtual std::string aAccentata() = 0;
};

// The files and directories. Paths are relative to the working directory.
// A call that changes a file never throws: memory that runs out on its way
// is an outcome like any other (Causa::MemoriaEsaurita), given before the
// file is touched. The readers pass on what their callback throws.
class SistemaFile {
public:
    virtual ~SistemaFile() = default;

    virtual char separatore() const = 0;
    virtual bool nomeCartellaValido(std::string_view nome) const = 0;
    virtual bool esisteCartella(const std::string& percorso) = 0;
    virtual Esito creaCartella(const std::string& percorso) = 0;
    // The platform's line break in a data file: "\n", or "\r\n" on Windows.
    virtual std::string_view aCapo() const = 0;
    // Hands a data file's bytes over in pieces, in order, from `inizio` on
    // and at most `quanti` of them, up to its end; NonTrovato when there is
    // no such file (a symbolic link to nothing is an error,
    // CollegamentoInterrotto, never taken for a missing file). Large files
    // are read without holding them whole, every byte as it stands (a final
    // Ctrl-Z is the row splitter's to drop).
    virtual Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                              const std::function<void(std::string_view)>& pezzo) = 0;
    // The whole file, as above.
    Esito leggiFile(const std::string& percorso, const std::function<void(std::string_view)>& pezzo) {
        return leggiTratto(percorso, 0, UINT64_MAX, pezzo);
    }
    // Creates the file with this content, never replacing an existing one:
    // Esiste when one is there. Either the whole file appears or none; on
    // POSIX, where the file system has neither hard links nor a rename that
    // refuses to replace, a crash may also leave it empty. The bytes go as
    // given: a row's line breaks, and those inside its values, are the
    // formatter's.
    virtual Esito creaFile(const std::string& percorso, std::string_view contenuto) = 0;
    // Replaces the file's content durably: after a crash or a failure the
    // file holds either the old content or the new one. A symbolic link
    // stays, and the file it points to is replaced in its own folder.
    virtual Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) = 0;
    // The same, and the new file's fingerprint (Ok or NonDurevole only):
    // here the file's under its name just after, which a save landing in
    // between would pass for the program's own; POSIX takes it from the
    // file written, before it took its name.
    virtual Esito sostituisciFile(const std::string& percorso, std::string_view contenuto, Impronta& scritto) {
        Esito esito = sostituisciFile(percorso, contenuto);
        if (esito.ok()) (void)impronta(percorso, scritto);
        return esito;
    }
    // The file's fingerprint as it is now, its length among it: NonTrovato
    // when there is none, and, as for a read, CollegamentoInterrotto for a
    // link to nothing and NonUnFile for what is no file.
    virtual Esito impronta(const std::string& percorso, Impronta& impronta) = 0;
    // Appends exactly these bytes to an existing file, durably; NonTrovato
    // when there is none. On failure the file is cut back to its old length
    // (Errore), or, when even that fails, Troncato or Incerto says what
    // may be left.
    virtual Esito accodaFile(const std::string& percorso, std::string_view contenuto) = 0;
    // The names in a directory, "." and ".." left out.
    virtual Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) = 0;
    // Removes the file. With `durevole`, on POSIX the removal is durable
    // when this returns Ok (the directory is synced); without, it lasts once
    // the directory is next synced. Windows offers no such sync, and the
    // removal lasts as the file system commits it.
    virtual Esito rimuoviFile(const std::string& percorso, bool durevole = true) = 0;
    // Moves the file over another, replacing it. With `durevole` the move is
    // on disk when this returns; without, on POSIX it lasts once the
    // directory is next synced (by any later durable change in it), on
    // Windows as the file system commits it.
    virtual Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) = 0;
    // Cuts the file to that length, durably.
    virtual Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) = 0;
    // The path from the root of the file system, as the operator can find
    // it; the path as given when it cannot be told.
    virtual std::string percorsoAssoluto(const std::string& percorso) { return percorso; }
    // An exclusive lock on the file (created if missing) and, where the
    // platform can, on the folder that holds it, released with the returned
    // object or when the program ends in any way.
    virtual Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) = 0;
    // The folder that holds the file's content, its links followed (the
    // folders' too), as a path from the root; empty where the platform does
    // not tell. NonTrovato when there is no such file, and
    // CollegamentoInterrotto for a link to nothing.
    virtual Esito cartellaVera(const std::string& percorso, std::string& cartella) {
        (void)percorso;
        cartella.clear();
        return Esito::Ok;
    }
    // A folder a data file links into, locked as a workshop's folder is
    // (and the lock file of that name in it, the workshop it may be),
    // without making anything there: Occupato when another program has it.
    // Its verifica() tells when the folder has been moved or replaced (a
    // stick swapped).
    virtual Esito bloccaCartella(const std::string& cartella, std::string_view nomeBlocco,
                                 std::unique_ptr<Blocco>& blocco) {
        (void)cartella;
        (void)nomeBlocco;
        blocco.reset();
        return Esito::Ok;
    }
};

// The desktop's viewer.
class Visualizzatore {
public:
    virtual ~Visualizzatore() = default;

    // Opens the document with the application associated with its type,
    // without waiting. False when no viewer could be started.
    virtual bool apriDocumento(const std::string& percorso) = 0;
    // Why the last document could not be opened, in the viewer's words or
    // the platform's; empty when nothing is known.
    virtual std::string motivo() const { return {}; }
};

// The three together, as the running program has them.
struct Ambiente {
    Console& console;
    SistemaFile& file;
    Visualizzatore& visualizzatore;
    // The running program's platform.
    static Ambiente& predefinito();
};

// A hint that the range is about to be filled at once, so that the platform
// may back it with large pages and fewer faults.
void consigliaMemoriaGrande(void* inizio, size_t lunghezza);

#endif

#ifndef OFFICINA_SUPPORTO_H
#define OFFICINA_SUPPORTO_H

// What the tests of every program share: stand-ins for the platform, the
// register with its insides within reach, the data files' rows as the tests
// spell them, and a directory of their own.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Officina.h"
#include "piattaforma.h"

// ------------------------------------------------------------- platform

// Reads a script and records what is written.
class ConsoleProva : public Console {
public:
    std::string ingresso;  // what the operator types, keys and lines alike
    std::string uscita;    // standard output
    std::string errori;    // standard error
    // A line of this text is one too long for memory: reading it fails with
    // std::bad_alloc.
    std::string rigaTroppoLunga = "<troppo lunga>";
    // A line of this text is Ctrl-C at a terminal's prompt: the read throws
    // Abbandono.
    std::string rigaCtrlC = "<ctrl-c>";
    // What each prompt offered a line editor, in order, and a look at it
    // while it is asked.
    std::vector<Domanda> domande;
    std::function<void(const Domanda&)> allaDomanda;
    std::optional<std::string> leggiRiga(const Domanda& domanda) override;

    void scrivi(std::string_view testo) override {
        uscita += testo;
        ++scritture;
    }
    int scritture = 0;  // how many writes to standard output
    void scriviErrore(std::string_view testo) override { errori += testo; }
    std::optional<char> leggiTasto() override;
    // At a terminal (`tastiera`), this key at a wait is Ctrl-C: the wait
    // throws Abbandono.
    static constexpr char tastoCtrlC = '\x03';
    std::optional<char> leggiTastoInAttesa() override;
    std::optional<std::string> leggiRiga() override;
    void pulisciSchermo() override { uscita += "<pulisci>"; }
    bool terminale = false;
    bool uscitaSulTerminale() const override { return terminale; }
    bool terminaleErrori = false;  // standard error is a terminal, of single bytes
    bool erroreSulTerminale() const override { return terminaleErrori; }
    bool tastiera = false;  // standard input is a terminal
    bool ingressoSulTerminale() const override { return tastiera; }
    std::string aAccentata() override { return "\xE0"; }

    // Takes what has been written so far, leaving the record empty.
    std::string prendiUscita() { return std::exchange(uscita, {}); }

private:
    size_t letti = 0;
};

// Records what it is asked to open.
class VisualizzatoreProva : public Visualizzatore {
public:
    std::vector<std::string> documentiAperti;
    bool visualizzatorePresente = true;

    bool apriDocumento(const std::string& percorso) override {
        documentiAperti.push_back(percorso);
        return visualizzatorePresente;
    }
};

// Passes every call on to another file system, the platform's unless told
// otherwise; a fake that changes a few calls overrides just those.
class SistemaFileInoltro : public SistemaFile {
public:
    SistemaFileInoltro();
    explicit SistemaFileInoltro(SistemaFile& altro) : sotto(altro) {}

    // Called before each call that touches a file, with the call's name and
    // its path; returning an outcome other than Ok makes the call fail with
    // it, touching nothing.
    std::function<Esito(const std::string& chiamata, const std::string& percorso)> guasto;
    // Called with the outcome of each call passed on.
    std::function<void(const Esito& esito)> visto;

    char separatore() const override { return sotto.separatore(); }
    std::string_view aCapo() const override { return sotto.aCapo(); }
    bool nomeCartellaValido(std::string_view nome) const override { return sotto.nomeCartellaValido(nome); }
    bool esisteCartella(const std::string& percorso) override { return sotto.esisteCartella(percorso); }
    Esito creaCartella(const std::string& p) override {
        return inoltra("creaCartella", p, [&] { return sotto.creaCartella(p); });
    }
    Esito creaFile(const std::string& p, std::string_view contenuto) override {
        return inoltra("creaFile", p, [&] { return sotto.creaFile(p, contenuto); });
    }
    Esito sostituisciFile(const std::string& p, std::string_view contenuto) override {
        return inoltra("sostituisciFile", p, [&] { return sotto.sostituisciFile(p, contenuto); });
    }
    Esito sostituisciFile(const std::string& p, std::string_view contenuto, Impronta& scritto) override {
        return inoltra("sostituisciFile", p, [&] { return sotto.sostituisciFile(p, contenuto, scritto); });
    }
    Esito impronta(const std::string& p, Impronta& impronta) override {
        return inoltra("impronta", p, [&] { return sotto.impronta(p, impronta); });
    }
    Esito accodaFile(const std::string& p, std::string_view contenuto) override {
        return inoltra("accodaFile", p, [&] { return sotto.accodaFile(p, contenuto); });
    }
    Esito elencaCartella(const std::string& p, std::vector<std::string>& nomi) override {
        return inoltra("elencaCartella", p, [&] { return sotto.elencaCartella(p, nomi); });
    }
    Esito rimuoviFile(const std::string& p, bool durevole) override {
        return inoltra("rimuoviFile", p, [&] { return sotto.rimuoviFile(p, durevole); });
    }
    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override {
        return inoltra("rinominaFile", da, [&] { return sotto.rinominaFile(da, a, durevole); });
    }
    Esito leggiTratto(const std::string& p, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo) override {
        return inoltra("leggiTratto", p, [&] { return sotto.leggiTratto(p, inizio, quanti, pezzo); });
    }
    Esito troncaFile(const std::string& p, std::uint64_t lunghezza) override {
        return inoltra("troncaFile", p, [&] { return sotto.troncaFile(p, lunghezza); });
    }
    Esito bloccaFile(const std::string& p, std::unique_ptr<Blocco>& blocco) override {
        return inoltra("bloccaFile", p, [&] { return sotto.bloccaFile(p, blocco); });
    }
    std::string percorsoAssoluto(const std::string& p) override { return sotto.percorsoAssoluto(p); }
    Esito cartellaVera(const std::string& p, std::string& cartella) override {
        return inoltra("cartellaVera", p, [&] { return sotto.cartellaVera(p, cartella); });
    }
    Esito bloccaCartella(const std::string& p, std::string_view nome, std::unique_ptr<Blocco>& blocco) override {
        return inoltra("bloccaCartella", p, [&] { return sotto.bloccaCartella(p, nome, blocco); });
    }

protected:
    template <typename Chiamata>
    Esito inoltra(const char* chiamata, const std::string& percorso, Chiamata fai) {
        Esito esito = guasto ? guasto(chiamata, percorso) : Esito(Esito::Ok);
        if (!esito.ok()) return std::move(esito).su(percorso);
        Esito fatto = fai();
        if (visto) visto(fatto);
        return fatto;
    }
    SistemaFile& sotto;
};

// Files in a map, "/" between directory and name. Reads come in small
// pieces of varying size, so that rows straddle them.
class FileMemoria : public SistemaFile {
public:
    std::map<std::string, std::string> file;

    char separatore() const override { return '/'; }
    std::string_view aCapo() const override { return "\n"; }
    // As the platform's.
    bool nomeCartellaValido(std::string_view nome) const override;
    bool esisteCartella(const std::string&) override { return true; }
    Esito creaCartella(const std::string&) override { return Esito::Ok; }
    Esito creaFile(const std::string& percorso, std::string_view contenuto) override;
    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override;
    using SistemaFile::sostituisciFile;
    // The content's hash stands for the file's identity and time: any edit
    // of the map shows.
    Esito impronta(const std::string& percorso, Impronta& impronta) override;
    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override;
    Esito elencaCartella(const std::string& cartella, std::vector<std::string>& nomi) override;
    Esito rimuoviFile(const std::string& percorso, bool durevole) override;
    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override;
    Esito leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                      const std::function<void(std::string_view)>& pezzo) override;
    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override;
    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override;
};

// The operator's side scripted and recorded, over the platform's files (or
// other ones), any file call able to fail.
class AmbienteProva : public ConsoleProva, public SistemaFileInoltro, public VisualizzatoreProva {
public:
    AmbienteProva() = default;
    explicit AmbienteProva(SistemaFile& altro) : SistemaFileInoltro(altro) {}
};

// A failure as a disk reports it, for the faults of the stand-ins, and the
// words that end the operator's message for it.
const Esito guastoDelDisco(Esito::Errore, Causa::ErroreDelDisco, 5);
const std::string perGuastoDelDisco = ": errore del disco";

// ------------------------------------------------------------- register

// The register with its list and its lock within the tests' reach.
class RegistroProva : public Officina {
public:
    using Officina::Officina;
    explicit RegistroProva(AmbienteProva& ambiente) : Officina(ambiente, ambiente, ambiente) {}
    using Officina::elenco;
    // The in-repair file rewritten from the list, as every change does.
    using Officina::riscrivi;
    // A hand-back of the car at that place of the list, with no look-up:
    // of one of two identical rows, say.
    Consegne::Risultato consegnaAlPosto(size_t posto, const std::string& dataUscita) {
        Impronta scritto;
        return consegne.consegna(elenco, posto, dataUscita, contenutoNoto(), scritto);
    }
    // Plates and states, as "AA1:1 BB2:0 ".
    std::string stato() const {
        std::string testo;
        for (const Auto& car : elenco)
            testo += car.testo(campi::Campo::Targa) + (car.getStato() ? ":1 " : ":0 ");
        return testo;
    }
    // Lets go of the lock, as the end of the program does.
    void rilascia() {
        blocco.reset();
        blocchiCollegati.clear();
    }
};

// ------------------------------------------------------------- data files

// The header of the delivered file.
extern const std::string intestazione;

// A car from its texts by field, the others empty.
Auto conCampi(std::initializer_list<std::pair<campi::Campo, std::string_view>> valori, bool pronta = false);
// The car most tests use, as a record, as its in-repair row (displacement
// before the plate) and as its delivered row.
Auto macchina(const std::string& targa, bool pronta = false, const std::string& marca = "Fiat");
// A car known by its plate alone, as the dialogs that find one build it.
Auto soloTarga(const std::string& targa);
// All nine fields equal, not the plate alone.
bool stessiDati(const Auto& a, const Auto& b);
std::string riga(const std::string& targa, bool pronta = false, const std::string& marca = "Fiat",
                 const std::string& data = "12/05/11", const std::string& difetto = "freni");
std::string rigaConsegnata(const std::string& uscita = "01/06/11", const std::string& marca = "Fiat");
// The record of a hand-back of that car (the one most tests use, but for
// its plate) on 01/01/01, its row the first after the delivered file's
// header, from an in-repair file of that many rows where it is the first.
Registrazione registrazioneDi(const std::string& targa, std::uint64_t righeOfficina = 2);
// The same text with CR LF line breaks, as the Windows program writes it,
// and back.
std::string conCrLf(const std::string& testo);
std::string senzaCrLf(const std::string& testo);

// The in-repair file as the writer writes the list's cars, row by row.
std::string comeScritta(const VetA& elenco);
// Each row of an in-repair text, as the loading reads and hands it out:
// `riga(DivisoreRighe&, const DivisoreRighe::Riga&)`.
template <class F>
void righeInRiparazione(std::string_view testo, F&& riga) {
    LetturaFile lettura(formato::File::Riparazione);
    lettura.pezzo(testo, riga);
    lettura.fine(riga);
}

// The files of a workshop directory when nothing is left over.
extern const std::vector<std::string> fileOfficina;

// ------------------------------------------------------------- screens

// The banner and the menu as the program draws them; `pulisci` is what
// clearing the screen writes first.
std::string schermoTitolo(const std::string& pulisci = "");
std::string schermoMenu(int auto_, const std::string& pulisci = "");
// The keys of one arrival, key "1" to the date's line, of the car most
// tests use.
std::string tastiArrivo(const std::string& targa, const std::string& marca = "Fiat",
                        const std::string& data = "12/05/11");

// ------------------------------------------------------------- directories

// A fresh empty working directory for one test, removed afterwards.
class CartellaProva {
public:
    CartellaProva();
    ~CartellaProva();
    CartellaProva(const CartellaProva&) = delete;
    CartellaProva& operator=(const CartellaProva&) = delete;

    const std::string& percorso() const { return cartella; }

private:
    std::string precedente;
    std::string cartella;
};

std::string leggiTutto(const std::string& percorso);
void scriviTutto(const std::string& percorso, const std::string& contenuto);
// Names of the entries of a directory, sorted.
std::vector<std::string> elencaCartella(const std::string& percorso);


// One case of a table: a directory of its own holding workshop IT01 with
// this in-repair file, and a register not yet opened.
struct OfficinaDaAprire {
    explicit OfficinaDaAprire(const std::string& inRiparazione, const std::string& tasti = "");
    CartellaProva cartella;
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

#endif

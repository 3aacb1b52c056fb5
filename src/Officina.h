#ifndef OFFICINA_OFFICINA_H
#define OFFICINA_OFFICINA_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "consegna.h"
#include "elenco.h"
#include "piattaforma.h"
#include "presentazione.h"

// The register of the one workshop open in a run. The list in memory is the
// authority; every change is written through to the in-repair file at once.
class Officina {
public:
    Officina();
    explicit Officina(Ambiente& ambiente);
    Officina(Console& console, SistemaFile& file, Visualizzatore& visualizzatore);

    // Opens the workshop of that VAT number: directory, lock, data files,
    // whatever an interrupted run left settled, stored cars. False, with a
    // message, when it cannot be opened; the register then stays closed,
    // with an empty list. A VAT number that cannot name a plain directory
    // here is refused. Ctrl-C at the key after an incompatible file (at a
    // terminal) throws Abbandono: the workshop is not opened. A change
    // that reads the file again and finds it so is refused, with no key
    // awaited.
    bool crea(std::string temp);
    bool pivaValida(std::string_view temp) const { return file.nomeCartellaValido(temp); }
    // Whether a workshop's folder of that VAT number is here already.
    bool esisteOfficina(const std::string& temp) const { return file.esisteCartella(temp); }

    std::string getPiva() const { return piva; }
    int numeroAuto() const { return static_cast<int>(elenco.size()); }

    // True when a car with the same plate is already present. A change that
    // cannot be stored is not made: the register says so, and
    // cambioNonSalvato() tells it apart from a car added.
    bool arriva(Auto nuova);
    bool cambioNonSalvato() const { return nonSalvato; }
    bool preparata(Auto nuova);
    void parte(Auto nuova, std::string dataUscita);
    // Each answer that reads the list first reads the file again, if it is
    // not as the program last read or wrote it.
    bool inRiparazione(Auto temp);
    bool pronta(Auto temp);
    // Where the first car with that plate is: nowhere, under repair or
    // ready; nothing, with a message, when the file could not be read.
    enum class Posto { Nessuno, InRiparazione, Pronta };
    std::optional<Posto> dove(const Auto& temp);
    // Whether a car found there can be handed back; the operator is told
    // why not.
    bool puoPartire(Posto posto);

    void visualizzaInRiparazione();
    // False, with a message, when no viewer could be started.
    bool visualizzaRiparate();

    // At the end of the run: says so when a hand-back is left for the next
    // opening to complete.
    void esci();

    // For a line editor's Tab, each once, in list order: the plates of the
    // cars present that are ready (or under repair), the values of one of
    // their texts (in field order), and the workshop folders in the working
    // directory.
    std::vector<std::string> targhe(bool pronte) const;
    std::vector<std::string> valori(campi::Campo campo) const;
    std::vector<std::string> officineQui() const;

protected:
    enum class Caricamento { Caricato, Vuoto, NonCompatibile, Fallito };

    // The workshop whose folder is `cartella`, the VAT number as typed: it
    // becomes `piva` only once the workshop is open, so that a failed
    // opening leaves no workshop named.
    bool apri(std::string cartella);
    void chiudi();
    // Whether the file call went through; if not, the operator is told what
    // the register was doing, on which file, and why.
    bool riuscita(const Esito& esito, std::string_view azione);
    // The same for a lock, which another program may hold.
    bool bloccata(const Esito& esito, std::string_view azione);
    // What interrupted hand-backs left, settled on the list as it stands;
    // at opening, `nomi` are the workshop folder's names, listed under the
    // lock, and a record none of them is is not looked for.
    bool sistemaConsegne(const std::vector<std::string>* nomi = nullptr);
    // The temporaries that an interrupted run left removed; `nomi` gets the
    // names the folder had.
    bool togliTemporanei(const std::string& cartella, std::vector<std::string>& nomi);
    // The folders the data files link into, locked as the workshop's is.
    bool bloccaCollegate(const std::string& cartella, std::vector<std::unique_ptr<Blocco>>& blocchi);
    // The workshop's files in that directory; `allApertura` when the
    // workshop is being opened, not read again before a change.
    Caricamento caricaElenco(const std::string& cartella, bool allApertura);
    void estraiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga);
    // A copy of the in-repair file as it stands, and the message that names
    // it; false when the copy could not be made.
    bool copiaDelFile(const std::string& cartella, std::string_view perche);
    bool intestaRiparate();
    // The in-repair file rewritten from the list, its fingerprint kept:
    // Ok, NonDurevole (in place, its folder not synced) or the failure.
    Esito riscrivi();
    void rimettiContenuto();
    // Before a change: the in-repair file read again if it is not as the
    // program last read or wrote it (`forza`: even if it looks so). False,
    // with a message, when it cannot be read.
    bool rileggiSeCambiato(bool forza);
    // The same before an answer that reads the list: not while a hand-back
    // left for the next opening, or to the next change, keeps the list as
    // that will find it. `guardato` when the lock, the folders and the file
    // were all looked at, and found as the program left them or read again.
    bool aggiorna(bool& guardato);
    // Every look-up of a car by its plate, the list first read again if the
    // file changed: the first car with that plate (and that state, if
    // given), or nessuna; nothing, with a message, when the file could not
    // be read. `guardato` as aggiorna() says it.
    std::optional<size_t> cerca(const Auto& temp, std::optional<bool> pronta = std::nullopt,
                                bool* guardato = nullptr);
    // The in-repair file's content as the program last read or wrote it.
    Contenuto contenutoNoto() const;
    // Where the car at that place of the list is.
    Posto postoDi(size_t indice) const;
    // The list just written to the in-repair file: its fingerprint, and the
    // list its content.
    void listaScritta(const Impronta& scritto);
    // The fingerprint of the in-repair file as it is now, for a loading
    // about to read it.
    void prendiImpronta();
    // Before any change: the lock still holds, the workshop's folder has not
    // moved, and what an unfinished hand-back left is settled. False, with a
    // message, when the change must not be made. `guardato`: the look-up
    // that began the change has just looked at the lock and the file;
    // `consegna`: it writes the delivered file too.
    bool puoCambiare(bool guardato = false, bool consegna = false);
    // Whether the lock still guards the workshop and its folders are where
    // they were (`diPerche`: the operator is told why not); `ripreso` when
    // the lock had to be taken again, another program perhaps in meanwhile.
    bool ancoraNostra(bool diPerche, bool& ripreso);
    // Whether a spreadsheet has that data file open; if so the operator is
    // told, as for any file another program holds.
    bool apertoInUnFoglio(const std::string& percorso, std::string_view azione);
    void mostraRiparate();

    Console& console;
    SistemaFile& file;
    Visualizzatore& visualizzatore;
    std::string piva;
    std::string fileRiparazione;
    std::string fileRiparate;
    VetA elenco;
    std::unique_ptr<Blocco> blocco;
    std::vector<std::unique_ptr<Blocco>> blocchiCollegati;
    // The in-repair file as the program last read or wrote it, and whether
    // the list is that file's rows (not when it did not load).
    Impronta impronta;
    bool improntaNota = false;
    // Its content's measure as read; nothing once the program wrote it,
    // when it is the list's text as written.
    std::optional<Contenuto> contenutoLetto;
    bool listaLetta = false;
    // The name of the last copy made of the in-repair file; and, when the
    // file read again before a change did not load, its fingerprint and
    // its copy.
    std::string ultimaCopia;
    bool nonCompatibile = false;
    Impronta improntaNonCompatibile;
    std::string copiaNonCompatibile;
    // Whether the last check before a change read the list again.
    bool riletto = false;
    bool nonSalvato = false;
    // Rows read that would be written otherwise (a state other than "0" or
    // "1"), found while loading.
    bool righeDiverse = false;
    // Ctrl-C at the key wait after an incompatible file, for the caller of
    // the loading to leave what it was doing once the register is whole.
    bool tastoAbbandonato = false;
    Consegne consegne;
};

#endif

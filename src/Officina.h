#ifndef OFFICINA_OFFICINA_H
#define OFFICINA_OFFICINA_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "consegna.h"
#include "formato.h"
#include "piattaforma.h"

using VetA = std::vector<Auto>;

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
    // here is refused.
    bool crea(std::string temp);
    bool pivaValida(std::string_view temp) const { return file.nomeCartellaValido(temp); }

    std::string getPiva() const { return piva; }
    void setPiva(std::string temp) { piva = std::move(temp); }
    int numeroAuto() const { return static_cast<int>(elenco.size()); }

    // True when a car with the same plate is already present. A change that
    // cannot be stored is not made: the register says so, and
    // cambioNonSalvato() tells it apart from a car added.
    bool arriva(Auto nuova);
    bool cambioNonSalvato() const { return nonSalvato; }
    bool preparata(Auto nuova);
    void parte(Auto nuova, std::string dataUscita);
    bool inRiparazione(Auto temp) const;
    bool pronta(Auto temp) const;

    void visualizzaInRiparazione();
    // False, with a message, when no viewer could be started.
    bool visualizzaRiparate();

protected:
    enum class Caricamento { Caricato, Vuoto, NonCompatibile, Fallito };

    // The workshop's files in that directory.
    Caricamento caricaElenco(const std::string& cartella);
    // `riga` is one row without its line break.
    void estraiRiga(std::string_view riga);
    Caricamento nonCompatibile(const std::string& errore, const std::string& cartella);
    bool salvaInRiparazione();
    void rimettiContenuto();

    // Interrupted runs: temporary files removed, a pending hand-back
    // completed or dropped.
    bool sistemaInterrotti(const std::string& cartella);
    Esito completaIntestazione();

    VetA::iterator trova(const Auto& temp);
    Esito salvaCopiaIncompatibile(const std::string& cartella, std::string_view contenuto, std::string& copia);
    // "impossibile <azione> <percorso>: <why>".
    void impossibile(const std::string& azione, const std::string& percorso, const Esito& esito);

    void preparaImmagine();

    Console& console;
    SistemaFile& file;
    Visualizzatore& visualizzatore;
    std::string piva;
    std::string fileRiparazione;
    std::string fileRiparate;
    VetA elenco;
    std::unique_ptr<Blocco> blocco;
    // The in-repair file as the list would be written, kept from the
    // loading on.
    ImmagineFile immagine;
    bool nonSalvato = false;
    Consegne consegne;
};

#endif

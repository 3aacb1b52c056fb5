#ifndef OFFICINA_OFFICINA_H
#define OFFICINA_OFFICINA_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "piattaforma.h"

using VetA = std::vector<Auto>;

// The register of the one workshop open in a run. The list in memory is the
// authority; every change is written through to the in-repair file at once.
class Officina {
public:
    Officina();
    explicit Officina(Ambiente& ambiente);

    // Opens the workshop of that VAT number: directory, data files, lock,
    // stored cars. False, with a message, when it cannot be opened; the
    // register is then as it was before.
    bool crea(std::string temp);

    std::string getPiva() const { return piva; }
    void setPiva(std::string temp) { piva = std::move(temp); }
    int numeroAuto() const { return static_cast<int>(elenco.size()); }

    // True when a car with the same plate is already present.
    bool arriva(Auto nuova);
    bool preparata(Auto nuova);
    void parte(Auto nuova, std::string dataUscita);
    bool inRiparazione(Auto temp) const;
    bool pronta(Auto temp) const;

    void visualizzaInRiparazione();
    // False, with a message, when no viewer could be started.
    bool visualizzaRiparate();

protected:
    enum class Caricamento { Caricato, Vuoto, NonCompatibile, Fallito };

    Caricamento caricaElenco();
    // `riga` is one row without its line break.
    void estraiAutoIn(std::string_view riga);
    void estraiRiga(std::string_view riga);
    Caricamento nonCompatibile(const std::string& errore);
    bool salvaInRiparazione();
    bool aggiungiRiparate(const Auto& temp, const std::string& dataUscita);

    VetA::iterator trova(const Auto& temp);
    static size_t lunghezzaRiga(const Auto& macchina);
    static char* scriviRiga(char* destinazione, const Auto& macchina);
    bool salvaCopiaIncompatibile(std::string_view contenuto, std::string& copia);

    void preparaImmagine();
    void accodaRigaImmagine(const Auto& macchina);
    void dimenticaImmagine();

    Ambiente& ambiente;
    std::string piva;
    std::string fileRiparazione;
    std::string fileRiparate;
    VetA elenco;
    std::unique_ptr<Blocco> blocco;
    // The in-repair file as the list would be written, once a change has
    // needed it, with where each row ends.
    std::string immagine;
    std::vector<size_t> fineRighe;
    bool immaginePronta = false;
};

#endif

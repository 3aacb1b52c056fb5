#include "Officina.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

const char* const intestazioneRiparate =
    "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";
const char* const fileNonCompatibile = "file non compatibile!!";

// Past this size the list screen goes out in pieces, so that a long list
// does not need a second copy of itself in memory.
constexpr size_t pezzoSchermo = 1 << 16;

void aggiungiCampo(std::string& riga, const std::string& campo) {
    riga += campo;
    riga += ';';
}

}  // namespace

Officina::Officina() : Officina(Ambiente::predefinito()) {}

Officina::Officina(Ambiente& ambiente) : ambiente(ambiente) {}

bool Officina::crea(std::string temp) {
    const std::string separatore(1, ambiente.separatore());
    auto impossibileCreare = [this](const std::string& percorso) {
        ambiente.scrivi("\n\n\t\aimpossibile creare " + percorso);
        return false;
    };

    if (!ambiente.esisteCartella(temp) && ambiente.creaCartella(temp) != Esito::Ok)
        return impossibileCreare(temp);

    // Two programs on one workshop would overwrite each other's cars.
    std::string fileBlocco = temp + separatore + "officina.blocco";
    std::unique_ptr<Blocco> nuovoBlocco;
    switch (ambiente.bloccaFile(fileBlocco, nuovoBlocco)) {
        case Esito::Ok: break;
        case Esito::Occupato:
            ambiente.scrivi("\n\n\t\aofficina gia' in uso in un altro programma!!");
            return false;
        default: return impossibileCreare(fileBlocco);
    }

    std::string riparazione = temp + separatore + "inRiparazione.csv";
    std::string riparate = temp + separatore + "riparate.csv";
    Esito delivered = ambiente.creaFile(riparate, intestazioneRiparate);
    if (delivered != Esito::Ok && delivered != Esito::Esiste) return impossibileCreare(riparate);

    piva = std::move(temp);
    fileRiparazione = std::move(riparazione);
    fileRiparate = std::move(riparate);
    blocco = std::move(nuovoBlocco);
    elenco.clear();
    if (caricaElenco() == Caricamento::Fallito) {
        blocco.reset();
        piva.clear();
        fileRiparazione.clear();
        fileRiparate.clear();
        return false;
    }
    return true;
}

// A new or incompatible file leaves the workshop usable with an empty list;
// a file that can be neither read nor created keeps the workshop closed.
Officina::Caricamento Officina::caricaElenco() {
    std::string contenuto;
    switch (ambiente.leggiFile(fileRiparazione, contenuto)) {
        case Esito::Ok: break;
        case Esito::NonTrovato: {
            Esito creato = ambiente.creaFile(fileRiparazione, "");
            if (creato != Esito::Ok && creato != Esito::Esiste) {
                ambiente.scrivi("\n\n\t\aimpossibile creare " + fileRiparazione);
                return Caricamento::Fallito;
            }
            return Caricamento::Vuoto;
        }
        default:
            // Opening with an empty list would wipe the stored cars at the
            // next change.
            ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparazione);
            return Caricamento::Fallito;
    }

    try {
        const std::string_view dati = contenuto;
        size_t inizio = 0;
        while (inizio < dati.size()) {
            size_t aCapo = dati.find('\n', inizio);
            // A last row without its line break is a row all the same.
            size_t fineRiga = aCapo == std::string_view::npos ? dati.size() : aCapo;
            size_t fineDati = fineRiga;
            if (fineDati > inizio && dati[fineDati - 1] == '\r') --fineDati;
            estraiAutoIn(dati.substr(inizio, fineDati - inizio));
            inizio = fineRiga + 1;
        }
    } catch (const std::runtime_error& errore) {
        elenco.clear();
        // The next change rewrites the file from the empty list: keep what
        // it held first.
        std::string copia;
        bool salvata = salvaCopiaIncompatibile(contenuto, copia);
        std::string messaggio = std::string("\n\t\a") + errore.what();
        if (salvata) messaggio += "\n\tcopia del file salvata in : " + copia;
        ambiente.scriviErrore(messaggio);
        if (!salvata) ambiente.scrivi("\n\n\t\aimpossibile creare " + copia);
        ambiente.leggiTasto();
        return salvata ? Caricamento::NonCompatibile : Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

bool Officina::salvaCopiaIncompatibile(std::string_view contenuto, std::string& copia) {
    std::time_t adesso = std::time(nullptr);
    char data[32];
    std::strftime(data, sizeof data, "%Y%m%d-%H%M%S", std::localtime(&adesso));
    std::string base = piva + ambiente.separatore() + "inRiparazione-" + data;
    for (int numero = 1; numero <= 1000; ++numero) {
        copia = base + (numero == 1 ? "" : "-" + std::to_string(numero)) + ".csv";
        Esito esito = ambiente.creaFile(copia, contenuto);
        if (esito == Esito::Ok) return true;
        if (esito != Esito::Esiste) return false;
    }
    return false;
}

void Officina::estraiAutoIn(std::string_view riga) {
    std::string_view campi[8];
    for (auto& campo : campi) {
        size_t puntoVirgola = riga.find(';');
        if (puntoVirgola == std::string_view::npos) throw std::runtime_error(fileNonCompatibile);
        campo = riga.substr(0, puntoVirgola);
        riga.remove_prefix(puntoVirgola + 1);
    }
    // The file keeps the displacement before the plate.
    elenco.emplace_back(std::string(campi[0]), std::string(campi[1]), std::string(campi[2]),
                        std::string(campi[4]), std::string(campi[3]), std::string(campi[5]),
                        std::string(campi[6]), std::string(campi[7]), riga != "0");
}

bool Officina::salvaInRiparazione() {
    std::string contenuto;
    size_t dimensione = 0;
    for (const Auto& macchina : elenco)
        dimensione += macchina.marca.size() + macchina.modello.size() +
                      macchina.alimentazione.size() + macchina.cilindrata.size() +
                      macchina.targa.size() + macchina.cavalli.size() +
                      macchina.difetto.size() + macchina.dataArrivo.size() + 10;
    contenuto.reserve(dimensione);
    for (const Auto& macchina : elenco) {
        aggiungiCampo(contenuto, macchina.marca);
        aggiungiCampo(contenuto, macchina.modello);
        aggiungiCampo(contenuto, macchina.alimentazione);
        aggiungiCampo(contenuto, macchina.cilindrata);
        aggiungiCampo(contenuto, macchina.targa);
        aggiungiCampo(contenuto, macchina.cavalli);
        aggiungiCampo(contenuto, macchina.difetto);
        aggiungiCampo(contenuto, macchina.dataArrivo);
        contenuto += macchina.stato ? "1\n" : "0\n";
    }
    if (ambiente.sostituisciFile(fileRiparazione, contenuto) == Esito::Ok) return true;
    ambiente.scrivi("\n\n\t\aimpossibile salvare il file " + fileRiparazione);
    return false;
}

bool Officina::aggiungiRiparate(const Auto& temp, const std::string& dataUscita) {
    std::string riga;
    aggiungiCampo(riga, temp.marca);
    aggiungiCampo(riga, temp.modello);
    aggiungiCampo(riga, temp.alimentazione);
    aggiungiCampo(riga, temp.cilindrata);
    aggiungiCampo(riga, temp.cavalli);
    aggiungiCampo(riga, temp.difetto);
    aggiungiCampo(riga, temp.dataArrivo);
    riga += dataUscita;
    riga += '\n';
    return ambiente.accodaFile(fileRiparate, riga) == Esito::Ok;
}

VetA::iterator Officina::trova(const Auto& temp) {
    return std::find(elenco.begin(), elenco.end(), temp);
}

bool Officina::arriva(Auto nuova) {
    if (trova(nuova) != elenco.end()) return true;
    elenco.push_back(std::move(nuova));
    salvaInRiparazione();
    return false;
}

bool Officina::preparata(Auto nuova) {
    auto trovata = trova(nuova);
    if (trovata == elenco.end()) {
        ambiente.scrivi("\n\n\tL'auto non e' in officina!!");
        return false;
    }
    trovata->stato = true;
    salvaInRiparazione();
    ambiente.scrivi("\n\n\tAuto preparata!!");
    return true;
}

void Officina::parte(Auto nuova, std::string dataUscita) {
    auto trovata = trova(nuova);
    if (trovata == elenco.end()) {
        ambiente.scrivi("\n\n\tL'auto non e' in officina!!");
        return;
    }
    if (!trovata->stato) {
        ambiente.scrivi("\n\n\tl'auto non e' pronta");
        return;
    }
    ambiente.scrivi("\n\n\tauto pronta");
    // A car that did not reach the delivered file stays where it is.
    if (!aggiungiRiparate(*trovata, dataUscita)) {
        ambiente.scrivi("\n\n\t\aimpossibile scrivere il file " + fileRiparate +
                        "\n\tauto non consegnata!!");
        return;
    }
    elenco.erase(trovata);
    salvaInRiparazione();
    ambiente.scrivi("\n\n\tAuto consegnata!!");
}

bool Officina::inRiparazione(Auto temp) const {
    return std::any_of(elenco.begin(), elenco.end(),
                       [&](const Auto& macchina) { return macchina == temp && !macchina.stato; });
}

bool Officina::pronta(Auto temp) const {
    return std::any_of(elenco.begin(), elenco.end(),
                       [&](const Auto& macchina) { return macchina == temp && macchina.stato; });
}

void Officina::visualizzaInRiparazione() {
    std::string schermo = "\n\n\tAuto in officina\n\n";
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        schermo += "\n\tAuto n.";
        schermo += std::to_string(indice);
        schermo += elenco[indice].toString();
        if (schermo.size() >= pezzoSchermo) {
            ambiente.scrivi(schermo);
            schermo.clear();
        }
    }
    ambiente.scrivi(schermo);
}

bool Officina::visualizzaRiparate() {
    if (ambiente.apriDocumento(fileRiparate)) return true;
    ambiente.scrivi("\n\n\t\aimpossibile aprire " + fileRiparate);
    return false;
}

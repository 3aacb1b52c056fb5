#include "Officina.h"

#include "testo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

const char* const intestazioneRiparate =
    "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";
const char* const fileNonCompatibile = "file non compatibile!!";

// The list screen goes out in pieces of this size, so that a large
// workshop's screen is never held whole in memory.
constexpr size_t pezzoSchermo = 1 << 20;

void aggiungiCampo(std::string& riga, const std::string& campo) {
    riga += campo;
    riga += ';';
}

char* copiaCampo(char* destinazione, const std::string& campo) {
    destinazione = copiaTesto(destinazione, campo);
    *destinazione = ';';
    return destinazione + 1;
}

}  // namespace

// The in-repair row: eight fields and the state, the displacement before
// the plate.
size_t Officina::lunghezzaRiga(const Auto& macchina) {
    return macchina.marca.size() + macchina.modello.size() + macchina.alimentazione.size() +
           macchina.cilindrata.size() + macchina.targa.size() + macchina.cavalli.size() +
           macchina.difetto.size() + macchina.dataArrivo.size() + 10;
}

char* Officina::scriviRiga(char* destinazione, const Auto& macchina) {
    destinazione = copiaCampo(destinazione, macchina.marca);
    destinazione = copiaCampo(destinazione, macchina.modello);
    destinazione = copiaCampo(destinazione, macchina.alimentazione);
    destinazione = copiaCampo(destinazione, macchina.cilindrata);
    destinazione = copiaCampo(destinazione, macchina.targa);
    destinazione = copiaCampo(destinazione, macchina.cavalli);
    destinazione = copiaCampo(destinazione, macchina.difetto);
    destinazione = copiaCampo(destinazione, macchina.dataArrivo);
    *destinazione++ = macchina.stato ? '1' : '0';
    *destinazione++ = '\n';
    return destinazione;
}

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
    Esito consegnate = ambiente.creaFile(riparate, intestazioneRiparate);
    if (consegnate != Esito::Ok && consegnate != Esito::Esiste) return impossibileCreare(riparate);

    piva = std::move(temp);
    fileRiparazione = std::move(riparazione);
    fileRiparate = std::move(riparate);
    blocco = std::move(nuovoBlocco);
    elenco.clear();
    dimenticaImmagine();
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
    // A first pass counts the rows, so that the list is allocated once.
    size_t righe = 0;
    char ultimo = '\n';
    Esito letto = ambiente.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
        righe += static_cast<size_t>(std::count(pezzo.begin(), pezzo.end(), '\n'));
        if (!pezzo.empty()) ultimo = pezzo.back();
    });
    switch (letto) {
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
        // Room for the day's arrivals, so that the first one does not move
        // the whole list.
        righe += ultimo != '\n';
        elenco.reserve(righe + righe / 16 + 64);
        ambiente.consigliaMemoriaGrande(elenco.data(), elenco.capacity() * sizeof(Auto));
        std::string parziale;  // a row split between two pieces
        letto = ambiente.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
            size_t aCapo = pezzo.find('\n');
            if (!parziale.empty() || aCapo == std::string_view::npos) {
                parziale.append(pezzo.substr(0, aCapo));
                if (aCapo == std::string_view::npos) return;
                estraiRiga(parziale);
                parziale.clear();
                pezzo.remove_prefix(aCapo + 1);
                aCapo = pezzo.find('\n');
            }
            while (aCapo != std::string_view::npos) {
                estraiRiga(pezzo.substr(0, aCapo));
                pezzo.remove_prefix(aCapo + 1);
                aCapo = pezzo.find('\n');
            }
            parziale.assign(pezzo);
        });
        // A last row without its line break is a row all the same.
        if (!parziale.empty()) estraiRiga(parziale);
    } catch (const std::runtime_error& errore) {
        elenco.clear();
        elenco.shrink_to_fit();
        return nonCompatibile(errore.what());
    }
    if (letto != Esito::Ok) {
        elenco.clear();
        ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparazione);
        return Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

void Officina::estraiRiga(std::string_view riga) {
    // A CR before the line break belongs to the line break.
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    estraiAutoIn(riga);
}

// The next change rewrites the file from the empty list: its exact bytes are
// kept in a copy first.
Officina::Caricamento Officina::nonCompatibile(const std::string& errore) {
    std::string contenuto;
    bool salvata = ambiente.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
                       contenuto.append(pezzo);
                   }) == Esito::Ok;
    std::string copia;
    bool copiata = salvata && salvaCopiaIncompatibile(contenuto, copia);
    std::string messaggio = "\n\t\a" + errore;
    if (copiata) messaggio += "\n\tcopia del file salvata in : " + copia;
    ambiente.scriviErrore(messaggio);
    if (!salvata) ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparazione);
    else if (!copiata) ambiente.scrivi("\n\n\t\aimpossibile creare " + copia);
    ambiente.leggiTasto();
    return copiata ? Caricamento::NonCompatibile : Caricamento::Fallito;
}

bool Officina::salvaCopiaIncompatibile(std::string_view contenuto, std::string& copia) {
    std::time_t adesso = std::time(nullptr);
    char data[32];
    std::strftime(data, sizeof data, "%Y%m%d-%H%M%S", std::localtime(&adesso));
    std::string base = piva + ambiente.separatore() + "inRiparazione-" + data;
    for (int numero = 1; numero <= 1000; ++numero) {
        copia = base;
        if (numero > 1) {
            copia += '-';
            copia += std::to_string(numero);
        }
        copia += ".csv";
        Esito esito = ambiente.creaCopiaEsatta(copia, contenuto);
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
    // Filled in place from an empty record: with a million rows every
    // extra copy of a text shows.
    static const Auto vuota("", "", "", "", "", "", "", "", false);
    Auto& nuova = elenco.emplace_back(vuota);
    nuova.marca.assign(campi[0]);
    nuova.modello.assign(campi[1]);
    nuova.alimentazione.assign(campi[2]);
    nuova.cilindrata.assign(campi[3]);  // the file keeps the displacement before the plate
    nuova.targa.assign(campi[4]);
    nuova.cavalli.assign(campi[5]);
    nuova.difetto.assign(campi[6]);
    nuova.dataArrivo.assign(campi[7]);
    nuova.stato = riga != "0";
}

// The file's next content is kept ready from the first change on, and each
// change edits it in place: a rewrite then writes bytes that are already
// there instead of formatting the whole list again.
void Officina::preparaImmagine() {
    if (immaginePronta) return;
    size_t dimensione = 0;
    for (const Auto& macchina : elenco) dimensione += lunghezzaRiga(macchina);
    immagine.clear();
    immagine.reserve(dimensione);
    fineRighe.clear();
    fineRighe.reserve(elenco.capacity());
    for (const Auto& macchina : elenco) accodaRigaImmagine(macchina);
    immaginePronta = true;
}

void Officina::accodaRigaImmagine(const Auto& macchina) {
    size_t inizio = immagine.size();
    immagine.resize(inizio + lunghezzaRiga(macchina));
    scriviRiga(immagine.data() + inizio, macchina);
    fineRighe.push_back(immagine.size());
}

void Officina::dimenticaImmagine() {
    immaginePronta = false;
    std::string().swap(immagine);
    std::vector<size_t>().swap(fineRighe);
}

bool Officina::salvaInRiparazione() {
    preparaImmagine();
    if (ambiente.sostituisciFile(fileRiparazione, immagine) == Esito::Ok) return true;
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
    if (immaginePronta) accodaRigaImmagine(elenco.back());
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
    // The state is the last byte of the row before its line break.
    if (immaginePronta) immagine[fineRighe[static_cast<size_t>(trovata - elenco.begin())] - 2] = '1';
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
    if (immaginePronta) {
        size_t indice = static_cast<size_t>(trovata - elenco.begin());
        size_t inizio = indice == 0 ? 0 : fineRighe[indice - 1];
        size_t lunghezza = fineRighe[indice] - inizio;
        immagine.erase(inizio, lunghezza);
        fineRighe.erase(fineRighe.begin() + static_cast<std::ptrdiff_t>(indice));
        for (size_t i = indice; i < fineRighe.size(); ++i) fineRighe[i] -= lunghezza;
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
    constexpr std::string_view intestazione = "\n\n\tAuto in officina\n\n";
    constexpr std::string_view numero = "\n\tAuto n.";
    std::string schermo(std::max(pezzoSchermo, intestazione.size()), '\0');
    char* inizio = schermo.data();
    char* fine = inizio + schermo.size();
    char* punto = std::copy(intestazione.begin(), intestazione.end(), inizio);
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        size_t serve = numero.size() + 20 + elenco[indice].lunghezzaTesto();
        if (static_cast<size_t>(fine - punto) < serve) {
            ambiente.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
            punto = inizio;
            if (schermo.size() < serve) {  // a car with very long texts
                schermo.resize(serve);
                inizio = punto = schermo.data();
                fine = inizio + schermo.size();
            }
        }
        punto = std::copy(numero.begin(), numero.end(), punto);
        punto = std::to_chars(punto, fine, indice).ptr;
        punto = elenco[indice].scriviTesto(punto);
    }
    ambiente.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
}

bool Officina::visualizzaRiparate() {
    if (ambiente.apriDocumento(fileRiparate)) return true;
    ambiente.scrivi("\n\n\t\aimpossibile aprire " + fileRiparate);
    return false;
}

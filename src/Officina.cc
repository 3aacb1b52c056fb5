#include "Officina.h"

#include "testo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace {

const char* const intestazioneRiparate =
    "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";
const char* const fileNonCompatibile = "file non compatibile!!";
const char* const nomeRiparazione = "inRiparazione.csv";
// A pending hand-back: "inRiparazione.csv.consegna-" and the delivered
// file's length before its row.
const char* const suffissoSospesa = ".consegna-";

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

    elenco.clear();
    dimenticaImmagine();
    fileRiparazione = temp + separatore + "inRiparazione.csv";
    fileRiparate = temp + separatore + "riparate.csv";
    auto chiusa = [this] {
        fileRiparazione.clear();
        fileRiparate.clear();
        return false;
    };
    if (!sistemaInterrotti(temp)) return chiusa();
    Esito consegnate = ambiente.creaFile(fileRiparate, intestazioneRiparate);
    if (consegnate == Esito::Esiste) consegnate = completaIntestazione();
    if (consegnate != Esito::Ok) {
        impossibileCreare(fileRiparate);
        return chiusa();
    }

    piva = std::move(temp);
    blocco = std::move(nuovoBlocco);
    if (caricaElenco() == Caricamento::Fallito) {
        blocco.reset();
        piva.clear();
        return chiusa();
    }
    return true;
}

// A delivered file left empty by a crash while it was being created (where
// the file system has no hard links) gets its header. Anything else that
// stands there is left to the hand-back, which reports what it cannot write.
Esito Officina::completaIntestazione() {
    std::string coda;
    std::uint64_t lunghezza = 0;
    if (ambiente.leggiCoda(fileRiparate, 0, coda, lunghezza) != Esito::Ok || lunghezza > 0) return Esito::Ok;
    return ambiente.sostituisciFile(fileRiparate, intestazioneRiparate);
}

// Every temporary file is written afresh under a name that ends in ".tmp";
// one still there belongs to a run that was interrupted, since this run
// holds the lock.
bool Officina::sistemaInterrotti(const std::string& cartella) {
    std::vector<std::string> nomi;
    if (ambiente.elencaCartella(cartella, nomi) != Esito::Ok) {
        ambiente.scrivi("\n\n\t\aimpossibile leggere la cartella " + cartella);
        return false;
    }
    const std::string prefissoSospesa = std::string(nomeRiparazione) + suffissoSospesa;
    std::sort(nomi.begin(), nomi.end());  // the same order whatever the directory's
    for (const std::string& nome : nomi) {
        std::string percorso = cartella + ambiente.separatore() + nome;
        std::string_view vista = nome;
        bool nostro = vista.substr(0, 13) == "inRiparazione" || vista.substr(0, 8) == "riparate";
        if (nostro && vista.size() > 4 && vista.substr(vista.size() - 4) == ".tmp") {
            Esito tolto = ambiente.rimuoviFile(percorso);
            if (tolto != Esito::Ok && tolto != Esito::NonTrovato) {
                ambiente.scrivi("\n\n\t\aimpossibile rimuovere il file " + percorso);
                return false;
            }
            continue;
        }
        if (vista.substr(0, prefissoSospesa.size()) != prefissoSospesa) continue;
        std::string_view cifre = vista.substr(prefissoSospesa.size());
        std::uint64_t lunghezza = 0;
        auto [fine, errore] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), lunghezza);
        if (cifre.empty() || errore != std::errc() || fine != cifre.data() + cifre.size()) continue;
        if (!sistemaConsegna(percorso, lunghezza)) return false;
    }
    return true;
}

// A hand-back writes the next in-repair content to a pending file named
// after the delivered file's length, then appends the row, then renames the
// pending file into place. The row decides: if the delivered file holds one
// whole row past that length, the hand-back happened and is completed;
// otherwise it did not, and a torn piece of the row is cut off.
bool Officina::sistemaConsegna(const std::string& sospesa, std::uint64_t lunghezzaPrima) {
    constexpr std::uint64_t rigaMassima = std::uint64_t{1} << 28;
    std::string coda;
    std::uint64_t lunghezza = 0;
    Esito letto = ambiente.leggiCoda(fileRiparate, 0, coda, lunghezza);
    if (letto == Esito::NonTrovato) lunghezza = 0;
    else if (letto != Esito::Ok) {
        ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparate);
        return false;
    }
    bool consegnata = false;
    if (lunghezza > lunghezzaPrima && lunghezza - lunghezzaPrima <= rigaMassima) {
        if (ambiente.leggiCoda(fileRiparate, static_cast<size_t>(lunghezza - lunghezzaPrima), coda,
                               lunghezza) != Esito::Ok) {
            ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparate);
            return false;
        }
        size_t aCapo = coda.find('\n');
        consegnata = aCapo == coda.size() - 1 && coda.find('\0') == std::string::npos;
        if (aCapo == std::string::npos && ambiente.troncaFile(fileRiparate, lunghezzaPrima) != Esito::Ok) {
            ambiente.scrivi("\n\n\t\aimpossibile salvare il file " + fileRiparate);
            return false;
        }
    }
    if (consegnata) {
        if (ambiente.rinominaFile(sospesa, fileRiparazione, true) == Esito::Ok) return true;
        ambiente.scrivi("\n\n\t\aimpossibile salvare il file " + fileRiparazione);
        return false;
    }
    Esito tolto = ambiente.rimuoviFile(sospesa);
    if (tolto == Esito::Ok || tolto == Esito::NonTrovato) return true;
    ambiente.scrivi("\n\n\t\aimpossibile rimuovere il file " + sospesa);
    return false;
}

// A new or incompatible file leaves the workshop usable with an empty list;
// a file that can be neither read nor created keeps the workshop closed.
Officina::Caricamento Officina::caricaElenco() {
    // A first pass counts the rows, so that the list is allocated once.
    // Only lines long enough to be a row count (nine bytes: eight ";" and
    // the line break), so that a file of empty lines reserves nothing.
    constexpr size_t rigaMinima = 9;
    size_t righe = 0;
    size_t byte = 0;
    size_t inizioRiga = 0;
    Esito letto = ambiente.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
        const char* inizio = pezzo.data();
        const char* fine = inizio + pezzo.size();
        for (const char* punto = inizio;;) {
            const void* trovato = std::memchr(punto, '\n', static_cast<size_t>(fine - punto));
            if (trovato == nullptr) break;
            punto = static_cast<const char*>(trovato) + 1;
            size_t fineRiga = byte + static_cast<size_t>(punto - inizio);
            righe += fineRiga - inizioRiga >= rigaMinima;
            inizioRiga = fineRiga;
        }
        byte += pezzo.size();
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
        righe += byte - inizioRiga >= rigaMinima - 1;
        elenco.reserve(righe + righe / 16 + 64);
        ambiente.consigliaMemoriaGrande(elenco.data(), elenco.capacity() * sizeof(Auto));
        immagine.clear();
        immagine.reserve(byte + byte / 16 + 4096);
        ambiente.consigliaMemoriaGrande(immagine.data(), immagine.capacity());
        fineRighe.clear();
        fineRighe.reserve(elenco.capacity());
        ambiente.consigliaMemoriaGrande(fineRighe.data(), fineRighe.capacity() * sizeof(size_t));
        immaginePronta = true;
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
    } catch (const std::bad_alloc&) {
        // Opening with an empty list would wipe the stored cars at the next
        // change.
        VetA().swap(elenco);
        dimenticaImmagine();
        ambiente.scrivi("\n\n\t\amemoria insufficiente per leggere il file " + fileRiparazione);
        return Caricamento::Fallito;
    } catch (const std::runtime_error& errore) {
        VetA().swap(elenco);
        dimenticaImmagine();
        return nonCompatibile(errore.what());
    }
    if (letto != Esito::Ok) {
        VetA().swap(elenco);
        dimenticaImmagine();
        ambiente.scrivi("\n\n\t\aimpossibile leggere il file " + fileRiparazione);
        return Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

// Each row also goes to the kept file content: as it was read when it is
// already as the writer would write it, which is the common case and costs
// one copy, and otherwise as the writer writes it.
void Officina::estraiRiga(std::string_view riga) {
    // A CR before the line break belongs to the line break.
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    std::string_view stato = estraiAutoIn(riga);
    if (stato == "0" || stato == "1") {
        immagine.append(riga);
        immagine += '\n';
        fineRighe.push_back(immagine.size());
    } else {
        accodaRigaImmagine(elenco.back());
    }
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

std::string_view Officina::estraiAutoIn(std::string_view riga) {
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
    return riga;
}

// The file's next content is kept ready (built while loading, or here for
// a list that did not come from the file), and each change edits it in
// place: a rewrite then writes bytes that are already there instead of
// formatting the whole list again.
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

// The row to be cut out, taken from the kept content; put back with
// rimettiRigaImmagine when the change cannot be stored.
std::string Officina::togliRigaImmagine(size_t indice) {
    size_t inizio = indice == 0 ? 0 : fineRighe[indice - 1];
    size_t lunghezza = fineRighe[indice] - inizio;
    std::string riga = immagine.substr(inizio, lunghezza);
    immagine.erase(inizio, lunghezza);
    fineRighe.erase(fineRighe.begin() + static_cast<std::ptrdiff_t>(indice));
    for (size_t i = indice; i < fineRighe.size(); ++i) fineRighe[i] -= lunghezza;
    return riga;
}

void Officina::rimettiRigaImmagine(size_t indice, const std::string& riga) {
    size_t inizio = indice == 0 ? 0 : fineRighe[indice - 1];
    immagine.insert(inizio, riga);
    for (size_t i = indice; i < fineRighe.size(); ++i) fineRighe[i] += riga.size();
    fineRighe.insert(fineRighe.begin() + static_cast<std::ptrdiff_t>(indice), inizio + riga.size());
}

// A rewrite can fail after its new content reached its place (the
// directory's sync failed): the old content, which is the list's again, is
// put back as well as can be, so that a change the operator was told was not
// made does not show up at the next opening.
void Officina::rimettiContenuto() { ambiente.sostituisciFile(fileRiparazione, immagine); }

bool Officina::salvaInRiparazione() {
    preparaImmagine();
    if (ambiente.sostituisciFile(fileRiparazione, immagine) == Esito::Ok) return true;
    ambiente.scrivi("\n\n\t\aimpossibile salvare il file " + fileRiparazione);
    return false;
}

std::string Officina::rigaRiparate(const Auto& temp, const std::string& dataUscita) {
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
    return riga;
}

bool Officina::aggiungiRiparate(const Auto& temp, const std::string& dataUscita) {
    return ambiente.accodaFile(fileRiparate, rigaRiparate(temp, dataUscita)) == Esito::Ok;
}

// A row torn by a crash or by a failed write that could not be cut back
// would have the next row glued onto it: it is cut back to the last line
// break first. The length is then where the next row starts.
Esito Officina::tagliaRigaTroncata(std::uint64_t& lunghezza) {
    std::string coda;
    for (size_t quanti = 4096;; quanti *= 4) {
        Esito letto = ambiente.leggiCoda(fileRiparate, quanti, coda, lunghezza);
        if (letto == Esito::NonTrovato) {
            lunghezza = 0;
            return Esito::Ok;
        }
        if (letto != Esito::Ok) return letto;
        if (coda.empty() || coda.back() == '\n') return Esito::Ok;
        size_t aCapo = coda.rfind('\n');
        if (aCapo == std::string::npos && coda.size() < lunghezza) continue;
        std::uint64_t intera = lunghezza - coda.size() + (aCapo == std::string::npos ? 0 : aCapo + 1);
        Esito tagliato = ambiente.troncaFile(fileRiparate, intera);
        if (tagliato == Esito::Ok) lunghezza = intera;
        return tagliato;
    }
}

// One step across two files, in three syncs: the next in-repair content is
// written to a pending file (its name recording the delivered file's length),
// the row is appended, and the pending file renamed into place. Whatever
// interrupts it, the next opening finds the car in exactly one file.
bool Officina::consegna(size_t indice, const std::string& dataUscita) {
    const std::string nonScritto = "\n\n\t\aimpossibile scrivere il file " + fileRiparate;
    const std::string nonSalvatoIl = "\n\n\t\aimpossibile salvare il file " + fileRiparazione;
    std::uint64_t lunghezza = 0;
    if (tagliaRigaTroncata(lunghezza) != Esito::Ok) {
        ambiente.scrivi(nonScritto);
        return false;
    }
    // A pending file of a failed hand-back that could not be removed would
    // be taken for this one's at the next opening once the row is added.
    while (!sospeseRimaste.empty()) {
        Esito tolto = ambiente.rimuoviFile(sospeseRimaste.back());
        if (tolto != Esito::Ok && tolto != Esito::NonTrovato) {
            ambiente.scrivi(nonSalvatoIl);
            return false;
        }
        sospeseRimaste.pop_back();
    }
    preparaImmagine();
    const std::string sospesa = fileRiparazione + suffissoSospesa + std::to_string(lunghezza);
    auto togliSospesa = [&] {
        Esito tolto = ambiente.rimuoviFile(sospesa);
        if (tolto != Esito::Ok && tolto != Esito::NonTrovato) sospeseRimaste.push_back(sospesa);
    };
    std::string tolta = togliRigaImmagine(indice);
    if (ambiente.creaFile(sospesa, immagine) != Esito::Ok) {
        togliSospesa();
        rimettiRigaImmagine(indice, tolta);
        ambiente.scrivi(nonSalvatoIl);
        return false;
    }
    if (!aggiungiRiparate(elenco[indice], dataUscita)) {
        togliSospesa();
        rimettiRigaImmagine(indice, tolta);
        ambiente.scrivi(nonScritto);
        return false;
    }
    // Not synced here: the next durable change in the directory syncs it,
    // and until then the pending file and the row complete it at opening.
    if (ambiente.rinominaFile(sospesa, fileRiparazione, false) != Esito::Ok) {
        // The row is taken back; if even that fails it stays, and the car
        // with it, so that it is not in neither file.
        ambiente.troncaFile(fileRiparate, lunghezza);
        togliSospesa();
        rimettiRigaImmagine(indice, tolta);
        ambiente.scrivi(nonSalvatoIl);
        return false;
    }
    return true;
}

VetA::iterator Officina::trova(const Auto& temp) {
    return std::find(elenco.begin(), elenco.end(), temp);
}

bool Officina::arriva(Auto nuova) {
    nonSalvato = false;
    if (trova(nuova) != elenco.end()) return true;
    preparaImmagine();
    const size_t prima = immagine.size();
    elenco.push_back(std::move(nuova));
    accodaRigaImmagine(elenco.back());
    if (!salvaInRiparazione()) {
        elenco.pop_back();
        immagine.resize(prima);
        fineRighe.pop_back();
        rimettiContenuto();
        ambiente.scrivi("\n\tauto non aggiunta!!");
        nonSalvato = true;
    }
    return false;
}

bool Officina::preparata(Auto nuova) {
    auto trovata = trova(nuova);
    if (trovata == elenco.end()) {
        ambiente.scrivi("\n\n\tL'auto non e' in officina!!");
        return false;
    }
    preparaImmagine();
    // The state is the last byte of the row before its line break.
    char& statoNelFile = immagine[fineRighe[static_cast<size_t>(trovata - elenco.begin())] - 2];
    const char prima = statoNelFile;
    const bool statoPrima = trovata->stato;
    trovata->stato = true;
    statoNelFile = '1';
    if (!salvaInRiparazione()) {
        trovata->stato = statoPrima;
        statoNelFile = prima;
        rimettiContenuto();
        ambiente.scrivi("\n\tauto non preparata!!");
        return false;
    }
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
    if (!consegna(static_cast<size_t>(trovata - elenco.begin()), dataUscita)) {
        ambiente.scrivi("\n\tauto non consegnata!!");
        return;
    }
    elenco.erase(trovata);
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

#include "Officina.h"

#include "avvisi.h"
#include "consegna.h"
#include "formato.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace {

const char* const fileNonCompatibile = "file non compatibile!!";

// The list screen goes out in pieces of this size, so that a large
// workshop's screen is never held whole in memory.
constexpr size_t pezzoSchermo = 1 << 20;

}  // namespace

Officina::Officina() : Officina(Ambiente::predefinito()) {}

Officina::Officina(Ambiente& ambiente) : Officina(ambiente, ambiente, ambiente) {}

Officina::Officina(Console& console, SistemaFile& file, Visualizzatore& visualizzatore)
    : console(console), file(file), visualizzatore(visualizzatore), consegne(console, file) {}

void Officina::impossibile(const std::string& azione, const std::string& percorso, const Esito& esito) {
    console.scrivi(::impossibile(azione, percorso, esito));
}

bool Officina::crea(std::string temp) {
    if (!pivaValida(temp)) {
        console.scrivi("\n\n\t\apartita iva non valida!!");
        return false;
    }
    const std::string separatore(1, file.separatore());
    if (!file.esisteCartella(temp)) {
        Esito creata = file.creaCartella(temp);
        if (creata != Esito::Ok) {
            impossibile("creare", temp, creata);
            return false;
        }
    }

    // Two programs on one workshop would overwrite each other's cars.
    std::string fileBlocco = temp + separatore + std::string(Formato::nomeBlocco);
    std::unique_ptr<Blocco> nuovoBlocco;
    Esito bloccato = file.bloccaFile(fileBlocco, nuovoBlocco);
    switch (bloccato) {
        case Esito::Ok: break;
        case Esito::Occupato:
            console.scrivi("\n\n\t\aofficina gia' in uso in un altro programma!!");
            return false;
        default: impossibile("creare", fileBlocco, bloccato); return false;
    }

    elenco.clear();
    immagine.dimentica();
    fileRiparazione = temp + separatore + std::string(Formato::nomeRiparazione);
    fileRiparate = temp + separatore + std::string(Formato::nomeRiparate);
    consegne.usa(fileRiparazione, fileRiparate);
    auto chiusa = [this] {
        fileRiparazione.clear();
        fileRiparate.clear();
        return false;
    };
    if (!sistemaInterrotti(temp)) return chiusa();
    Esito consegnate = file.creaFile(fileRiparate, Formato::intestazioneRiparate);
    if (consegnate == Esito::Esiste) consegnate = completaIntestazione();
    if (consegnate != Esito::Ok) {
        impossibile("creare", fileRiparate, consegnate);
        return chiusa();
    }

    // The copy of an incompatible file goes into the workshop directory.
    if (caricaElenco(temp) == Caricamento::Fallito) return chiusa();
    piva = std::move(temp);
    blocco = std::move(nuovoBlocco);
    return true;
}

// A delivered file left empty by a crash while it was being created (where
// the file system has no hard links) gets its header. Anything else that
// stands there is left to the hand-back, which reports what it cannot write.
Esito Officina::completaIntestazione() {
    std::uint64_t lunghezza = 0;
    if (file.leggiTratto(fileRiparate, 0, 0, [](std::string_view) {}, lunghezza) != Esito::Ok || lunghezza > 0)
        return Esito::Ok;
    return file.sostituisciFile(fileRiparate, Formato::intestazioneRiparate);
}

// Every temporary file is written afresh under a name that ends in ".tmp";
// one still there belongs to a run that was interrupted, since this run
// holds the lock.
bool Officina::sistemaInterrotti(const std::string& cartella) {
    std::vector<std::string> nomi;
    Esito elencata = file.elencaCartella(cartella, nomi);
    if (elencata != Esito::Ok) {
        impossibile("leggere la cartella", cartella, elencata);
        return false;
    }
    std::sort(nomi.begin(), nomi.end());  // the same order whatever the directory's
    // The data files' own temporaries, the pending file's and the copy's among them.
    const std::string_view radice = Formato::nomeRiparazione.substr(0, Formato::nomeRiparazione.find('.'));
    for (const std::string& nome : nomi) {
        std::string percorso = cartella + file.separatore() + nome;
        std::string_view vista = nome;
        bool nostro = vista.starts_with(radice) || vista.starts_with(Formato::nomeRiparate);
        if (nostro && vista.size() > Formato::suffissoTemporaneo.size() && vista.ends_with(Formato::suffissoTemporaneo)) {
            Esito tolto = file.rimuoviFile(percorso);
            if (tolto != Esito::Ok && tolto != Esito::NonTrovato) {
                impossibile("rimuovere il file", percorso, tolto);
                return false;
            }
            continue;
        }
        if (!consegne.sistemaAllApertura(percorso, nome)) return false;
    }
    return true;
}

// A new or incompatible file leaves the workshop usable with an empty list;
// a file that can be neither read nor created keeps the workshop closed.
Officina::Caricamento Officina::caricaElenco(const std::string& cartella) {
    // A first pass counts the rows, so that the list is allocated once.
    // Only lines long enough to be a row count (nine bytes: eight ";" and
    // the line break), so that a file of empty lines reserves nothing.
    constexpr size_t rigaMinima = 9;
    size_t righe = 0;
    size_t byte = 0;
    size_t inizioRiga = 0;
    Esito letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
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
            Esito creato = file.creaFile(fileRiparazione, "");
            if (creato != Esito::Ok && creato != Esito::Esiste) {
                impossibile("creare", fileRiparazione, creato);
                return Caricamento::Fallito;
            }
            return Caricamento::Vuoto;
        }
        default:
            // Opening with an empty list would wipe the stored cars at the
            // next change.
            impossibile("leggere il file", fileRiparazione, letto);
            return Caricamento::Fallito;
    }

    try {
        // Room for the day's arrivals, so that the first one does not move
        // the whole list.
        righe += byte - inizioRiga >= rigaMinima - 1;
        elenco.reserve(righe + righe / 16 + 64);
        consigliaMemoriaGrande(elenco.data(), elenco.capacity() * sizeof(Auto));
        immagine.inizia(byte + byte / 16 + 4096, elenco.capacity());
        std::string parziale;  // a row split between two pieces
        letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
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
        immagine.dimentica();
        console.scrivi("\n\n\t\amemoria insufficiente per leggere il file " + fileRiparazione);
        return Caricamento::Fallito;
    } catch (const std::runtime_error& errore) {
        VetA().swap(elenco);
        immagine.dimentica();
        return nonCompatibile(errore.what(), cartella);
    }
    if (letto != Esito::Ok) {
        VetA().swap(elenco);
        immagine.dimentica();
        impossibile("leggere il file", fileRiparazione, letto);
        return Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

// Each row also goes to the kept file content: as it was read when it is
// already as the writer would write it, which is the common case and costs
// one copy, and otherwise as the writer writes it.
void Officina::estraiRiga(std::string_view riga) {
    riga = Formato::senzaRitorno(riga);
    // Filled in place from an empty record: with a million rows every extra
    // copy of a text shows.
    static const Auto vuota("", "", "", "", "", "", "", "", false);
    Auto& nuova = elenco.emplace_back(vuota);
    switch (Formato::leggiRiga(riga, nuova)) {
        case Formato::Lettura::Esatta: immagine.accodaLetta(riga); break;
        case Formato::Lettura::Diversa: immagine.accoda(nuova); break;
        case Formato::Lettura::NonCompatibile: throw std::runtime_error(fileNonCompatibile);
    }
}

// The next change rewrites the file from the empty list: its exact bytes are
// kept in a copy first.
Officina::Caricamento Officina::nonCompatibile(const std::string& errore, const std::string& cartella) {
    std::string contenuto;
    std::uint64_t lunghezza = 0;
    Esito letta = file.leggiTratto(fileRiparazione, 0, UINT64_MAX, [&](std::string_view pezzo) {
        contenuto.append(pezzo);
    }, lunghezza);
    std::string copia;
    Esito copiata = letta == Esito::Ok ? salvaCopiaIncompatibile(cartella, contenuto, copia) : letta;
    std::string messaggio = "\n\t\a" + errore;
    if (copiata == Esito::Ok) messaggio += "\n\tcopia del file salvata in : " + copia;
    console.scriviErrore(messaggio);
    if (letta != Esito::Ok) impossibile("leggere il file", fileRiparazione, letta);
    else if (copiata != Esito::Ok) impossibile("creare", copia, copiata);
    console.leggiTasto();
    return copiata == Esito::Ok ? Caricamento::NonCompatibile : Caricamento::Fallito;
}

Esito Officina::salvaCopiaIncompatibile(const std::string& cartella, std::string_view contenuto, std::string& copia) {
    std::time_t adesso = std::time(nullptr);
    char data[32];
    std::strftime(data, sizeof data, "%Y%m%d-%H%M%S", std::localtime(&adesso));
    std::string base = cartella + file.separatore() + std::string(Formato::prefissoCopia) + data;
    for (int numero = 1; numero <= 1000; ++numero) {
        copia = base;
        if (numero > 1) {
            copia += '-';
            copia += std::to_string(numero);
        }
        copia += ".csv";
        Esito esito = file.creaCopiaEsatta(copia, contenuto);
        if (esito != Esito::Esiste) return esito;
    }
    return Esito::Esiste;
}

// A rewrite can fail after its new content reached its place (the
// directory's sync failed): the old content, which is the list's again, is
// put back as well as can be, so that a change the operator was told was not
// made does not show up at the next opening.
void Officina::rimettiContenuto() { file.sostituisciFile(fileRiparazione, immagine.testo()); }

// The kept content is built while loading, or here for a list that did not
// come from the file.
void Officina::preparaImmagine() {
    if (!immagine.costruita()) immagine.costruisci(elenco);
}

bool Officina::salvaInRiparazione() {
    preparaImmagine();
    Esito salvato = file.sostituisciFile(fileRiparazione, immagine.testo());
    if (salvato == Esito::Ok) return true;
    impossibile("salvare il file", fileRiparazione, salvato);
    return false;
}

VetA::iterator Officina::trova(const Auto& temp) {
    return std::find(elenco.begin(), elenco.end(), temp);
}

bool Officina::arriva(Auto nuova) {
    nonSalvato = false;
    if (trova(nuova) != elenco.end()) return true;
    if (!consegne.cambioPossibile()) {
        console.scrivi("\n\tauto non aggiunta!!");
        nonSalvato = true;
        return false;
    }
    preparaImmagine();
    elenco.push_back(std::move(nuova));
    bool salvato = false;
    // Memory that runs out on the way leaves the register as it was.
    try {
        immagine.accoda(elenco.back());
        try {
            salvato = salvaInRiparazione();
        } catch (const std::bad_alloc&) {
            immagine.togliUltima();
            throw;
        }
    } catch (const std::bad_alloc&) {
        elenco.pop_back();
        throw;
    }
    if (!salvato) {
        elenco.pop_back();
        immagine.togliUltima();
        rimettiContenuto();
        console.scrivi("\n\tauto non aggiunta!!");
        nonSalvato = true;
    }
    return false;
}

bool Officina::preparata(Auto nuova) {
    auto trovata = trova(nuova);
    if (trovata == elenco.end()) {
        console.scrivi("\n\n\tL'auto non e' in officina!!");
        return false;
    }
    if (!consegne.cambioPossibile()) {
        console.scrivi("\n\tauto non preparata!!");
        return false;
    }
    preparaImmagine();
    char& statoNelFile = immagine.stato(static_cast<size_t>(trovata - elenco.begin()));
    const char prima = statoNelFile;
    const bool statoPrima = trovata->getStato();
    trovata->setStato(true);
    statoNelFile = '1';
    bool salvato = false;
    try {
        salvato = salvaInRiparazione();
    } catch (const std::bad_alloc&) {
        trovata->setStato(statoPrima);
        statoNelFile = prima;
        throw;
    }
    if (!salvato) {
        trovata->setStato(statoPrima);
        statoNelFile = prima;
        rimettiContenuto();
        console.scrivi("\n\tauto non preparata!!");
        return false;
    }
    console.scrivi("\n\n\tAuto preparata!!");
    return true;
}

void Officina::parte(Auto nuova, std::string dataUscita) {
    auto trovata = trova(nuova);
    if (trovata == elenco.end()) {
        console.scrivi("\n\n\tL'auto non e' in officina!!");
        return;
    }
    if (!trovata->getStato()) {
        console.scrivi("\n\n\tl'auto non e' pronta");
        return;
    }
    console.scrivi("\n\n\tauto pronta");
    if (!consegne.cambioPossibile()) {
        console.scrivi("\n\tauto non consegnata!!");
        return;
    }
    preparaImmagine();
    switch (consegne.consegna(immagine, static_cast<size_t>(trovata - elenco.begin()), *trovata, dataUscita)) {
        case Consegne::Risultato::Fatta:
            elenco.erase(trovata);
            console.scrivi("\n\n\tAuto consegnata!!");
            break;
        case Consegne::Risultato::NonFatta: console.scrivi("\n\tauto non consegnata!!"); break;
        case Consegne::Risultato::NonConfermata: break;
    }
}

bool Officina::inRiparazione(Auto temp) const {
    return std::any_of(elenco.begin(), elenco.end(),
                       [&](const Auto& macchina) { return macchina == temp && !macchina.getStato(); });
}

bool Officina::pronta(Auto temp) const {
    return std::any_of(elenco.begin(), elenco.end(),
                       [&](const Auto& macchina) { return macchina == temp && macchina.getStato(); });
}

void Officina::visualizzaInRiparazione() {
    constexpr std::string_view intestazione = "\n\n\tAuto in officina\n\n";
    constexpr std::string_view numero = "\n\tAuto n.";
    // On a terminal a stored control byte is shown, never sent; a pipe or a
    // file gets the bytes as stored.
    const bool visibile = console.uscitaSulTerminale();
    std::string schermo(std::max(pezzoSchermo, intestazione.size()), '\0');
    char* inizio = schermo.data();
    char* fine = inizio + schermo.size();
    char* punto = std::copy(intestazione.begin(), intestazione.end(), inizio);
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        size_t serve = numero.size() + 20 + elenco[indice].lunghezzaTesto(visibile);
        if (static_cast<size_t>(fine - punto) < serve) {
            console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
            punto = inizio;
            if (schermo.size() < serve) {  // a car with very long texts
                schermo.resize(serve);
                inizio = punto = schermo.data();
                fine = inizio + schermo.size();
            }
        }
        punto = std::copy(numero.begin(), numero.end(), punto);
        punto = std::to_chars(punto, fine, indice).ptr;
        punto = elenco[indice].scriviTesto(punto, visibile);
    }
    console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
}

bool Officina::visualizzaRiparate() {
    if (visualizzatore.apriDocumento(fileRiparate)) return true;
    console.scrivi("\n\n\t\aimpossibile aprire " + fileRiparate);
    return false;
}

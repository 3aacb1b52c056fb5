#include "Officina.h"

#include "codifica.h"
#include "formato.h"
#include "pagine.h"
#include "testi.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace {

// The list screen goes out in pieces of this size, so that a large
// workshop's screen is never held whole in memory.
constexpr size_t pezzoSchermo = 1 << 20;

// Thrown by the row reader for a row that does not load.
struct RigaNonCompatibile {};

// On a terminal a stored control byte is shown, never sent, and a stored
// text is shown in the terminal's encoding; a pipe or a file gets the
// bytes as stored.
Auto::Vista vistaDi(const Console& console) {
    if (!console.uscitaSulTerminale()) return Auto::Vista::ComeSalvato;
    return console.uscitaUtf8() ? Auto::Vista::TerminaleUtf8 : Auto::Vista::Terminale;
}

}  // namespace

Officina::Officina() : Officina(Ambiente::predefinito()) {}

Officina::Officina(Ambiente& ambiente) : Officina(ambiente, ambiente, ambiente) {}

Officina::Officina(Console& console, SistemaFile& file, Visualizzatore& visualizzatore)
    : console(console), file(file), visualizzatore(visualizzatore), consegne(console, file) {}

bool Officina::crea(std::string temp) {
    if (!pivaValida(temp)) {
        console.scrivi(testi::partitaIvaNonValida);
        return false;
    }
    // Memory that runs out on the way leaves the register closed; whatever
    // the opening settled on disk is whole, and settled again next time.
    try {
        if (apri(std::move(temp))) return true;
    } catch (const std::bad_alloc&) {
        chiudi();
        throw;
    }
    chiudi();
    return false;
}

void Officina::chiudi() {
    elenco.svuota();
    fileRiparazione.clear();
    fileRiparate.clear();
}

bool Officina::apri(std::string temp) {
    const std::string separatore(1, file.separatore());
    if (!file.esisteCartella(temp)) {
        // A folder found there after all (made meanwhile, or a disk that
        // answered only the second time) is the workshop's.
        Esito creata = file.creaCartella(temp);
        if (!creata.ok() && !(creata.tipo() == Esito::Esiste && file.esisteCartella(temp))) {
            console.scrivi(testi::impossibile(testi::creare, creata));
            return false;
        }
    }

    // Two programs on one workshop would overwrite each other's cars.
    std::unique_ptr<Blocco> nuovoBlocco;
    Esito bloccato = file.bloccaFile(temp + separatore + std::string(Formato::nomeBlocco), nuovoBlocco);
    if (bloccato.tipo() == Esito::Occupato) {
        console.scrivi(testi::officinaInUso);
        return false;
    }
    if (!bloccato.ok()) {
        console.scrivi(testi::impossibile(testi::creare, bloccato));
        return false;
    }

    elenco.svuota();
    fileRiparazione = temp + separatore + std::string(Formato::nomeRiparazione);
    fileRiparate = temp + separatore + std::string(Formato::nomeRiparate);
    consegne.usa(fileRiparazione, fileRiparate);
    if (!togliTemporanei(temp)) return false;
    // The copy of a file that cannot be given back goes into the workshop
    // directory, before anything can overwrite the file.
    if (caricaElenco(temp) == Caricamento::Fallito) return false;
    if (!consegne.sistema(elenco, true)) return false;
    if (!intestaRiparate()) return false;
    piva = std::move(temp);
    blocco = std::move(nuovoBlocco);
    return true;
}

// Every temporary file is written afresh under a name that ends as the
// platform's do; one still there belongs to a run that was interrupted,
// since this run holds the lock.
bool Officina::togliTemporanei(const std::string& cartella) {
    std::vector<std::string> nomi;
    Esito elencata = file.elencaCartella(cartella, nomi);
    if (!elencata.ok()) {
        console.scrivi(testi::impossibile(testi::leggereLaCartella, elencata));
        return false;
    }
    // The data files' own temporaries, the record's and the copy's among them.
    const std::string_view radice = Formato::nomeRiparazione.substr(0, Formato::nomeRiparazione.find('.'));
    for (const std::string& nome : nomi) {
        std::string_view vista = nome;
        bool nostro = vista.starts_with(radice) || vista.starts_with(Formato::nomeRiparate);
        if (!nostro || vista.size() <= suffissoTemporaneo.size() || !vista.ends_with(suffissoTemporaneo)) continue;
        Esito tolto = file.rimuoviFile(cartella + file.separatore() + nome);
        if (!tolto.ok() && tolto.tipo() != Esito::NonTrovato) {
            console.scrivi(testi::impossibile(testi::rimuovereIlFile, tolto));
            return false;
        }
    }
    return true;
}

// A delivered file that is missing is made with its header; one left
// empty by a crash while it was being created (where the file system has
// no hard links) gets its header. Anything else that stands there is left
// to the hand-back, which reports what it cannot write; but a link to a file
// that is not there (a stick not put in) keeps the workshop closed.
bool Officina::intestaRiparate() {
    std::uint64_t lunghezza = 0;
    Esito letto = file.leggiTratto(fileRiparate, 0, 0, [](std::string_view) {}, lunghezza);
    if (letto.tipo() == Esito::NonTrovato) {
        Esito creato = file.creaFile(fileRiparate, Formato::intestazioneRiparate);
        if (creato.ok() || creato.tipo() == Esito::Esiste) return true;
        console.scrivi(testi::impossibile(testi::creare, creato));
        return false;
    }
    if (letto.causa() == Causa::CollegamentoInterrotto) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return false;
    }
    if (!letto.ok() || lunghezza > 0) return true;
    Esito scritto = file.sostituisciFile(fileRiparate, Formato::intestazioneRiparate);
    if (scritto.ok()) return true;
    console.scrivi(testi::impossibile(testi::creare, scritto));
    return false;
}

// A new or incompatible file leaves the workshop usable with an empty list;
// a file that can be neither read nor created keeps the workshop closed.
// Rows end with LF, CR LF or CR alone (as a spreadsheet's "CSV (Macintosh)"
// saves them); a last row without its line break is a row all the same.
// The file is rewritten in the form it has: a BOM, UTF-8, its line break.
Officina::Caricamento Officina::caricaElenco(const std::string& cartella) {
    // A first pass counts the rows, so that the list is allocated once, and
    // tells the file's form. Only lines long enough to be a row count (eight
    // ";"), so that a file of empty lines reserves nothing.
    constexpr size_t rigaMinima = 8;
    size_t righe = 0;
    size_t byte = 0;
    DivisoreRighe conta;
    codifica::ControlloUtf8 utf8;
    auto contaRiga = [&](const DivisoreRighe::Riga& riga) { righe += riga.testo.size() >= rigaMinima; };
    Esito letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
        conta.pezzo(pezzo, contaRiga);
        utf8.pezzo(pezzo);
        byte += pezzo.size();
    });
    switch (letto.tipo()) {
        case Esito::Ok: break;
        case Esito::NonTrovato: {
            Esito creato = file.creaFile(fileRiparazione, "");
            if (!creato.ok() && creato.tipo() != Esito::Esiste) {
                console.scrivi(testi::impossibile(testi::creare, creato));
                return Caricamento::Fallito;
            }
            return Caricamento::Vuoto;
        }
        default:
            // Opening with an empty list would wipe the stored cars at the
            // next change.
            console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
            return Caricamento::Fallito;
    }
    conta.fine(contaRiga);

    // The rows are written back with the file's own line break; where it is
    // the platform's, the file layer writes it from "\n".
    Formato::Forma forma;
    forma.codifica = conta.bom()              ? Formato::Codifica::Utf8ConBom
                     : utf8.utf8ConMultibyte() ? Formato::Codifica::Utf8
                                               : Formato::Codifica::Windows1252;
    const std::string_view aCapo = conta.primoACapo();
    forma.aCapo = aCapo.empty() || aCapo == file.aCapo() ? std::string_view("\n") : aCapo;
    // A final Ctrl-Z is not written back, nor a line break other than the
    // first row's.
    righeDiverse = conta.ctrlZ();
    try {
        // Room for the day's arrivals, so that the first one does not move
        // the whole list.
        elenco.inizia(righe + righe / 16 + 64, byte + byte / 16 + 4096, forma);
        DivisoreRighe divisore;
        auto leggiRiga = [&](const DivisoreRighe::Riga& riga) {
            estraiRiga(divisore, riga);
            // "\n", "\r\n" or "\r": told apart by length and first byte.
            if (!riga.aCapo.empty() && (riga.aCapo.size() != aCapo.size() || riga.aCapo[0] != aCapo[0]))
                righeDiverse = true;
        };
        letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) { divisore.pezzo(pezzo, leggiRiga); });
        if (letto.ok()) divisore.fine(leggiRiga);
    } catch (const std::bad_alloc&) {
        // Opening with an empty list would wipe the stored cars at the next
        // change.
        elenco.svuota();
        console.scrivi(testi::memoriaPerLeggere(fileRiparazione));
        return Caricamento::Fallito;
    } catch (const RigaNonCompatibile&) {
        // The next change rewrites the file from the empty list: its exact
        // bytes are kept in a copy first.
        elenco.svuota();
        bool copiata = copiaDelFile(cartella, testi::fileNonCompatibile);
        console.leggiTasto();
        return copiata ? Caricamento::NonCompatibile : Caricamento::Fallito;
    }
    if (!letto.ok()) {
        elenco.svuota();
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return Caricamento::Fallito;
    }
    // The next change would write those rows otherwise: what the list cannot
    // give back is kept in a copy first.
    if (righeDiverse && !copiaDelFile(cartella, testi::righeDiverse)) {
        elenco.svuota();
        return Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

void Officina::estraiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
    switch (elenco.leggi(divisore, riga)) {
        case Formato::Lettura::Esatta: break;
        case Formato::Lettura::Diversa: righeDiverse = true; break;
        case Formato::Lettura::NonCompatibile: throw RigaNonCompatibile{};
    }
}

bool Officina::copiaDelFile(const std::string& cartella, std::string_view perche) {
    std::string contenuto;
    std::uint64_t lunghezza = 0;
    Esito letto = file.leggiTratto(fileRiparazione, 0, UINT64_MAX,
                                   [&](std::string_view pezzo) { contenuto.append(pezzo); }, lunghezza);
    std::string copia;
    Esito copiata = Esito::Ok;
    if (letto.ok()) {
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
            copiata = file.creaCopiaEsatta(copia, contenuto);
            if (copiata.tipo() != Esito::Esiste) break;
        }
    }
    const bool fatta = letto.ok() && copiata.ok();
    console.scriviErrore(testi::avvisoFile(perche, fatta ? copia : std::string()));
    if (!letto.ok()) console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
    else if (!copiata.ok()) console.scrivi(testi::impossibile(testi::creare, copiata));
    return fatta;
}

// A rewrite can fail after its new content reached its place (the
// directory's sync failed): the old content, which is the list's again, is
// put back as well as can be, so that a change the operator was told was not
// made does not show up at the next opening.
void Officina::rimettiContenuto() { (void)file.sostituisciFile(fileRiparazione, elenco.testo()); }

bool Officina::salvaInRiparazione() {
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo());
    if (salvato.ok()) return true;
    console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
    return false;
}

bool Officina::puoCambiare() {
    if (blocco) {
        Esito verificato = blocco->verifica();
        if (verificato.tipo() == Esito::Occupato) {
            console.scrivi(testi::officinaInUso);
            return false;
        }
        if (!verificato.ok()) {
            console.scrivi(testi::impossibile(testi::salvareIlFile, std::move(verificato).su(fileRiparazione)));
            return false;
        }
    }
    if (consegne.daRiaprire()) {
        console.scrivi(testi::nonConfermataAvviso);
        return false;
    }
    return consegne.sistema(elenco, false);
}

// Each change makes what needs memory before it touches a file, so that
// memory running out leaves everything as it was; once a file has changed,
// nothing on the way allocates, and the outcome printed is what is on disk.
bool Officina::arriva(Auto nuova) {
    nonSalvato = false;
    if (elenco.trova(nuova) != VetA::nessuna) return true;
    if (!puoCambiare()) {
        console.scrivi(testi::nonAggiunta);
        nonSalvato = true;
        return false;
    }
    elenco.accoda(std::move(nuova));
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo());
    if (!salvato.ok()) {
        elenco.togliUltima();
        rimettiContenuto();
        nonSalvato = true;
        console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
        console.scrivi(testi::nonAggiunta);
    }
    return false;
}

bool Officina::preparata(Auto nuova) {
    size_t indice = elenco.trova(nuova);
    if (indice == VetA::nessuna) {
        console.scrivi(testi::autoNonInOfficina);
        return false;
    }
    if (!puoCambiare()) {
        console.scrivi(testi::nonPreparata);
        return false;
    }
    // Found again: settling may have taken a car out.
    indice = elenco.ritrova(nuova, indice);
    if (indice == VetA::nessuna) {
        console.scrivi(testi::autoNonInOfficina);
        return false;
    }
    const bool prima = elenco[indice].getStato();
    elenco.impostaStato(indice, true);
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo());
    if (!salvato.ok()) {
        elenco.impostaStato(indice, prima);
        rimettiContenuto();
        console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
        console.scrivi(testi::nonPreparata);
        return false;
    }
    console.scrivi(testi::autoPreparata);
    return true;
}

void Officina::parte(Auto nuova, std::string dataUscita) {
    size_t indice = elenco.trova(nuova);
    if (indice == VetA::nessuna) {
        console.scrivi(testi::autoNonInOfficina);
        return;
    }
    if (!elenco[indice].getStato()) {
        console.scrivi(testi::autoNonPronta);
        return;
    }
    console.scrivi(testi::autoPronta);
    if (!puoCambiare()) {
        console.scrivi(testi::nonConsegnata);
        return;
    }
    indice = elenco.ritrova(nuova, indice);
    if (indice == VetA::nessuna) {
        console.scrivi(testi::autoNonInOfficina);
        return;
    }
    switch (consegne.consegna(elenco, indice, dataUscita)) {
        case Consegne::Risultato::Fatta: console.scrivi(testi::autoConsegnata); break;
        case Consegne::Risultato::NonFatta: console.scrivi(testi::nonConsegnata); break;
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
    const Auto::Vista vista = vistaDi(console);
    if (auto finestra = console.finestra()) {
        mostraAPagine(*finestra, vista);
        return;
    }
    std::string schermo(std::max(pezzoSchermo, testi::elencoAuto.size()), '\0');
    char* inizio = schermo.data();
    char* fine = inizio + schermo.size();
    char* punto = std::copy(testi::elencoAuto.begin(), testi::elencoAuto.end(), inizio);
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        size_t serve = testi::autoNumero.size() + 20 + elenco[indice].lunghezzaTesto(vista);
        if (static_cast<size_t>(fine - punto) < serve) {
            console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
            punto = inizio;
            if (schermo.size() < serve) {  // a car with very long texts
                schermo.resize(serve);
                inizio = punto = schermo.data();
                fine = inizio + schermo.size();
            }
        }
        punto = std::copy(testi::autoNumero.begin(), testi::autoNumero.end(), punto);
        punto = std::to_chars(punto, fine, indice).ptr;
        punto = elenco[indice].scriviTesto(punto, vista);
    }
    console.scrivi(std::string_view(inizio, static_cast<size_t>(punto - inizio)));
}

// A screenful at a time, each car whole on one, long values wrapped at a
// space; the window's size is read again at each screenful.
void Officina::mostraAPagine(Console::Finestra finestra, Auto::Vista vista) {
    console.scrivi(testi::elencoAuto);
    Pagine pagine(console, testi::altre, testi::altreAuto);
    std::vector<std::string> righe;
    for (size_t indice = 0; indice < elenco.size(); ++indice) {
        righe.assign(1, std::string(testi::autoNumero) + std::to_string(indice));
        if (auto ora = console.finestra()) finestra = *ora;
        elenco[indice].righeTesto(righe, vista, static_cast<size_t>(finestra.colonne));
        if (!pagine.mostra(righe, elenco.size() - indice - 1)) return;
    }
}

bool Officina::visualizzaRiparate() {
    if (visualizzatore.apriDocumento(fileRiparate)) return true;
    console.scrivi(testi::impossibileAprire(file.percorsoAssoluto(fileRiparate)));
    mostraRiparate();
    return false;
}

// The delivered cars, newest last, one block each with the header's
// captions as labels; a row that does not split into the header's columns
// is shown as it stands. Paged and wrapped on a terminal.
void Officina::mostraRiparate() {
    std::string contenuto;
    Esito letto = file.leggiFile(fileRiparate, [&](std::string_view pezzo) { contenuto.append(pezzo); });
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return;
    }
    // Rows end with LF, CR LF or CR alone, as in the in-repair file, and
    // are split at the separator that splits the header into the captions.
    // A first reading counts them, for the pager to say how many remain.
    const Formato::Forma forma = Formato::formaRiparate(contenuto);
    size_t righe = 0;
    {
        DivisoreRighe conta(forma.separatore);
        auto una = [&](const DivisoreRighe::Riga&) { ++righe; };
        conta.pezzo(contenuto, una);
        conta.fine(una);
    }
    const Auto::Vista vista = vistaDi(console);
    const bool utf8 = vista == Auto::Vista::TerminaleUtf8;
    console.scrivi(testi::elencoConsegne);
    Pagine pagine(console, testi::altre, testi::altreConsegne);
    std::vector<std::string> didascalie;
    std::vector<std::string> scheda;
    size_t indice = 0;
    bool smesso = false;
    DivisoreRighe divisore(forma.separatore);
    auto mostra = [&](const DivisoreRighe::Riga& riga) {
        if (smesso) return;
        const std::vector<std::string_view>& campi = divisore.campi();
        if (indice++ == 0) {
            didascalie.assign(campi.begin(), campi.end());
            return;
        }
        const auto finestra = console.finestra();
        const size_t colonne = finestra ? static_cast<size_t>(finestra->colonne) : 0;
        scheda.assign(1, std::string(testi::consegnaNumero) + std::to_string(indice - 2));
        if (campi.size() == didascalie.size()) {
            for (size_t campo = 0; campo < campi.size(); ++campo)
                righeDelCampo(scheda, etichettaDi(Auto::mostrato(didascalie[campo], vista)),
                              Auto::mostrato(campi[campo], vista), colonne, utf8);
        } else {
            righeDelCampo(scheda, "\t", Auto::mostrato(riga.testo, vista), colonne, utf8);
        }
        smesso = !pagine.mostra(scheda, righe - indice);
    };
    divisore.pezzo(contenuto, mostra);
    divisore.fine(mostra);
}

void Officina::esci() {
    if (!fileRiparazione.empty() && consegne.inSospeso()) console.scriviErrore(testi::consegnaAllaProssimaApertura);
}

namespace {

void aggiungiUnaVolta(std::vector<std::string>& valori, std::string_view valore) {
    if (std::find(valori.begin(), valori.end(), valore) == valori.end()) valori.emplace_back(valore);
}

}  // namespace

std::vector<std::string> Officina::targhe(bool pronte) const {
    std::vector<std::string> trovate;
    for (const Auto& macchina : elenco)
        if (macchina.getStato() == pronte) aggiungiUnaVolta(trovate, macchina.getTarga());
    return trovate;
}

std::vector<std::string> Officina::valori(size_t campo) const {
    std::vector<std::string> trovati;
    for (const Auto& macchina : elenco) aggiungiUnaVolta(trovati, macchina.testi()[campo]);
    return trovati;
}

// A folder is a workshop when it holds one of the data files.
std::vector<std::string> Officina::officineQui() const {
    std::vector<std::string> nomi, officine;
    if (!file.elencaCartella(".", nomi).ok()) return officine;
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& nome : nomi) {
        if (!file.nomeCartellaValido(nome) || !file.esisteCartella(nome)) continue;
        for (std::string_view dati : {Formato::nomeRiparazione, Formato::nomeRiparate}) {
            std::uint64_t lunghezza = 0;
            if (file.leggiTratto(nome + file.separatore() + std::string(dati), 0, 0, [](std::string_view) {}, lunghezza)
                    .ok()) {
                officine.push_back(nome);
                break;
            }
        }
    }
    return officine;
}

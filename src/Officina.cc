#include "Officina.h"

#include "codifica.h"
#include "formato.h"
#include "pagine.h"
#include "presentazione.h"
#include "schermate.h"
#include "testi.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// Thrown by the row reader for a row that does not load.
struct RigaNonCompatibile {};

}  // namespace

Officina::Officina() : Officina(Ambiente::predefinito()) {}

Officina::Officina(Ambiente& ambiente) : Officina(ambiente.console, ambiente.file, ambiente.visualizzatore) {}

Officina::Officina(Console& suaConsole, SistemaFile& suoiFile, Visualizzatore& suoVisualizzatore)
    : console(suaConsole), file(suoiFile), visualizzatore(suoVisualizzatore), consegne(suaConsole, suoiFile) {}

bool Officina::crea(std::string temp) {
    if (!pivaValida(temp)) {
        console.scrivi(testi::partitaIvaNonValida);
        return false;
    }
    // Memory that runs out on the way, or Ctrl-C at its key, leaves the
    // register closed; whatever the opening settled on disk is whole, and
    // settled again next time.
    try {
        if (apri(std::move(temp))) return true;
    } catch (...) {
        chiudi();
        throw;
    }
    chiudi();
    return false;
}

void Officina::chiudi() {
    elenco.svuota(file.aCapo());
    fileRiparazione.clear();
    fileRiparate.clear();
}

bool Officina::apri(std::string cartella) {
    const std::string separatore(1, file.separatore());
    if (!file.esisteCartella(cartella)) {
        // A folder found there after all (made meanwhile, or a disk that
        // answered only the second time) is the workshop's.
        Esito creata = file.creaCartella(cartella);
        if (!(creata.tipo() == Esito::Esiste && file.esisteCartella(cartella)) && !riuscita(creata, testi::creare))
            return false;
    }

    // Two programs on one workshop would overwrite each other's cars.
    std::unique_ptr<Blocco> nuovoBlocco;
    if (!bloccata(file.bloccaFile(cartella + separatore + std::string(formato::nomeBlocco), nuovoBlocco), testi::creare))
        return false;

    elenco.svuota(file.aCapo());
    fileRiparazione = cartella + separatore + std::string(formato::nomeRiparazione);
    fileRiparate = cartella + separatore + std::string(formato::nomeRiparate);
    consegne.usa(cartella, fileRiparazione, fileRiparate);
    std::vector<std::unique_ptr<Blocco>> collegate;
    if (!bloccaCollegate(cartella, collegate)) return false;
    std::vector<std::string> nomi;
    if (!togliTemporanei(cartella, nomi)) return false;
    // The copy of a file that cannot be given back goes into the workshop
    // directory, before anything can overwrite the file.
    prendiImpronta();
    const Caricamento caricamento = caricaElenco(cartella, true);
    // Ctrl-C at the key after an incompatible file leaves the opening: the
    // file as it was, its copy made, the workshop not open.
    if (std::exchange(tastoAbbandonato, false)) throw Abbandono{};
    if (caricamento == Caricamento::Fallito) return false;
    if (caricamento == Caricamento::Vuoto) prendiImpronta();
    listaLetta = caricamento != Caricamento::NonCompatibile;
    if (!sistemaConsegne(&nomi)) return false;
    if (!intestaRiparate()) return false;
    piva = std::move(cartella);
    blocco = std::move(nuovoBlocco);
    blocchiCollegati = std::move(collegate);
    return true;
}

// A data file may link into another folder, even another workshop's: two
// programs, each on its own workshop, would rewrite one file. The folders
// the files live in are locked as the workshop's own is.
bool Officina::bloccaCollegate(const std::string& cartella, std::vector<std::unique_ptr<Blocco>>& blocchi) {
    // The workshop's own folder, its links followed, is locked already.
    const std::string nomeBlocco = cartella + file.separatore() + std::string(formato::nomeBlocco);
    std::vector<std::string> fatte(1);
    if (!riuscita(file.cartellaVera(nomeBlocco, fatte[0]), testi::leggereLaCartella)) return false;
    if (fatte[0].empty()) return true;
    for (const std::string* dati : {&fileRiparazione, &fileRiparate}) {
        std::string sua;
        Esito trovata = file.cartellaVera(*dati, sua);
        // Missing, or a link to nothing: the loading tells.
        if (trovata.tipo() == Esito::NonTrovato || trovata.causa() == Causa::CollegamentoInterrotto) continue;
        if (!riuscita(trovata, testi::leggereIlFile)) return false;
        if (std::find(fatte.begin(), fatte.end(), sua) != fatte.end()) continue;
        std::unique_ptr<Blocco> suo;
        if (!bloccata(file.bloccaCartella(sua, formato::nomeBlocco, suo), testi::leggereLaCartella)) return false;
        fatte.push_back(std::move(sua));
        if (suo) blocchi.push_back(std::move(suo));
    }
    return true;
}

// Every temporary file is written afresh under a name that ends as the
// platform's do; one still there belongs to a run that was interrupted,
// since this run holds the lock.
bool Officina::togliTemporanei(const std::string& cartella, std::vector<std::string>& nomi) {
    if (!riuscita(file.elencaCartella(cartella, nomi), testi::leggereLaCartella)) return false;
    // The data files' own temporaries, the record's and the copy's among them.
    const std::string_view radice = formato::nomeRiparazione.substr(0, formato::nomeRiparazione.find('.'));
    for (const std::string& nome : nomi) {
        std::string_view vista = nome;
        bool nostro = vista.starts_with(radice) || vista.starts_with(formato::nomeRiparate);
        if (!nostro || vista.size() <= suffissoTemporaneo.size() || !vista.ends_with(suffissoTemporaneo)) continue;
        Esito tolto = file.rimuoviFile(cartella + file.separatore() + nome);
        if (tolto.tipo() != Esito::NonTrovato && !riuscita(tolto, testi::rimuovereIlFile)) return false;
    }
    return true;
}

// A delivered file that is missing is made with its header; one left
// empty by a crash while it was being created (where the file system has
// no hard links) gets its header. Anything else that stands there is left
// to the hand-back, which reports what it cannot write; but a link to a file
// that is not there (a stick not put in), or memory that runs out before
// the file can be told, keeps the workshop closed.
bool Officina::intestaRiparate() {
    std::uint64_t lunghezza = 0;
    LetturaFile lettura(formato::File::Riparate);
    Esito letto = file.leggiFile(fileRiparate, [&](std::string_view pezzo) {
        lunghezza += pezzo.size();
        lettura.pezzo(pezzo);
    });
    if (letto.tipo() == Esito::NonTrovato) {
        Esito creato = file.creaFile(fileRiparate, formato::intestazioneCon(file.aCapo()));
        return creato.tipo() == Esito::Esiste || riuscita(creato, testi::creare);
    }
    if (letto.causa() == Causa::CollegamentoInterrotto || letto.causa() == Causa::MemoriaEsaurita)
        return riuscita(letto, testi::leggereIlFile);
    if (!letto.ok()) return true;
    lettura.fine();
    if (lettura.conSostituti() > 0) console.scriviErrore(testi::letterePerse(fileRiparate, lettura.conSostituti()));
    if (lunghezza > 0) return true;
    return riuscita(file.sostituisciFile(fileRiparate, formato::intestazioneCon(file.aCapo())), testi::creare);
}

// A new or incompatible file leaves the workshop usable with an empty list;
// a file that can be neither read nor created keeps the workshop closed.
// Rows end with LF, CR LF or CR alone (as a spreadsheet's "CSV (Macintosh)"
// saves them); a last row without its line break is a row all the same.
// The file is rewritten in the form it has: a BOM, UTF-8, its line break.
Officina::Caricamento Officina::caricaElenco(const std::string& cartella, bool allApertura) {
    // A first pass counts the rows, so that the list is allocated once, and
    // tells the file's form.
    LetturaFile conta(formato::File::Riparazione);
    size_t byte = 0;
    Misura presa;
    // A small workshop's file comes in one piece: kept from this reading,
    // it is not opened and read again.
    constexpr size_t pezzoTenuto = 1 << 17;
    std::string unico;
    size_t pezzi = 0;
    Esito letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) {
        conta.pezzo(pezzo);
        presa.pezzo(pezzo);
        byte += pezzo.size();
        if (++pezzi == 1 && pezzo.size() <= pezzoTenuto) unico.assign(pezzo);
        else if (pezzi == 2) std::string().swap(unico);
    });
    const bool tenuto = pezzi == 0 || (pezzi == 1 && !unico.empty());
    switch (letto.tipo()) {
        case Esito::Ok: break;
        case Esito::NonTrovato: {
            Esito creato = file.creaFile(fileRiparazione, "");
            if (!creato.ok() && creato.tipo() != Esito::Esiste) {
                console.scrivi(testi::impossibile(testi::creare, creato));
                return Caricamento::Fallito;
            }
            contenutoLetto = misura("");
            return Caricamento::Vuoto;
        }
        default:
            // Opening with an empty list would wipe the stored cars at the
            // next change.
            console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
            return Caricamento::Fallito;
    }
    conta.fine();
    contenutoLetto = presa.fine();
    if (conta.conSostituti() > 0) console.scriviErrore(testi::letterePerse(fileRiparazione, conta.conSostituti()));

    const formato::Forma forma = conta.forma(file.aCapo());
    const std::string_view aCapo = conta.primoACapo();
    // No more rows than the bytes hold of rows that load (eight ";" and a
    // line break each), so that a file of short lines reserves no more than
    // its cars could need.
    constexpr size_t rigaMinima = formato::colonneRiparazione.size() + 1;
    const size_t righe = static_cast<size_t>(std::min<std::uint64_t>(conta.righe(), byte / rigaMinima + 1));
    // A final Ctrl-Z is not written back, nor a line that is no row, nor a
    // line break other than the first row's.
    righeDiverse = conta.ctrlZ() || conta.senzaValori() > 0;
    try {
        // Room for the day's arrivals, so that the first one does not move
        // the whole list.
        elenco.inizia(righe + righe / 16 + 64, byte + byte / 16 + 4096, forma);
        // The rows alone: the form and the count are told.
        DivisoreRighe divisore = LetturaFile::divisoreDi(formato::File::Riparazione);
        auto caricaRiga = [&](const DivisoreRighe::Riga& riga) {
            estraiRiga(divisore, riga);
            // "\n", "\r\n" or "\r": told apart by length and first byte.
            if (!riga.aCapo.empty() && (riga.aCapo.size() != aCapo.size() || riga.aCapo[0] != aCapo[0]))
                righeDiverse = true;
        };
        if (tenuto) divisore.pezzo(unico, caricaRiga);
        else letto = file.leggiFile(fileRiparazione, [&](std::string_view pezzo) { divisore.pezzo(pezzo, caricaRiga); });
        if (letto.ok()) divisore.fine(caricaRiga);
    } catch (const std::bad_alloc&) {
        // Opening with an empty list would wipe the stored cars at the next
        // change.
        elenco.svuota(file.aCapo());
        console.scrivi(testi::memoriaPerLeggere(fileRiparazione));
        return Caricamento::Fallito;
    } catch (const RigaNonCompatibile&) {
        // The next change rewrites the file from the empty list: its exact
        // bytes are kept in a copy first.
        elenco.svuota(file.aCapo());
        bool copiata = copiaDelFile(cartella, testi::fileNonCompatibile);
        // The opening waits for a key after the message; a change refused
        // for it says so itself, and a script's next byte is its own.
        // Ctrl-C here, at a terminal, leaves the opening once the register
        // is as the loading leaves it: the copy is made.
        if (allApertura) {
            suggerisciUnTasto(console);
            try {
                console.leggiTastoInAttesa();
            } catch (const Abbandono&) {
                tastoAbbandonato = true;
            }
        }
        return copiata ? Caricamento::NonCompatibile : Caricamento::Fallito;
    }
    if (!letto.ok()) {
        elenco.svuota(file.aCapo());
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return Caricamento::Fallito;
    }
    // The next change would write those rows otherwise: what the list cannot
    // give back is kept in a copy first.
    if (righeDiverse && !copiaDelFile(cartella, testi::righeDiverse)) {
        elenco.svuota(file.aCapo());
        return Caricamento::Fallito;
    }
    return Caricamento::Caricato;
}

void Officina::estraiRiga(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
    switch (elenco.leggi(divisore, riga)) {
        case formato::Lettura::Esatta: break;
        case formato::Lettura::Diversa: righeDiverse = true; break;
        case formato::Lettura::NonCompatibile: throw RigaNonCompatibile{};
    }
}

bool Officina::copiaDelFile(const std::string& cartella, std::string_view perche) {
    std::string_view azione;
    Esito copiata = copiaDellOfficina(file, cartella, fileRiparazione, ultimaCopia, azione);
    console.scriviErrore(testi::avvisoFile(perche, ultimaCopia));
    if (!copiata.ok()) console.scrivi(testi::impossibile(azione, copiata));
    return copiata.ok();
}

Esito Officina::riscrivi() {
    Impronta scritto;
    Esito salvato = file.sostituisciFile(fileRiparazione, elenco.testo(), scritto);
    if (salvato.ok() || salvato.tipo() == Esito::NonDurevole) listaScritta(scritto);
    return salvato;
}

// A rewrite that failed may have left a temporary name half given, or, on
// some file systems, the file replaced after all: the old content, which is
// the list's again, is put back as well as can be, so that a change the
// operator was told was not made does not show up at the next opening.
void Officina::rimettiContenuto() { (void)riscrivi(); }

void Officina::prendiImpronta() { improntaNota = file.impronta(fileRiparazione, impronta).ok(); }

void Officina::listaScritta(const Impronta& scritto) {
    impronta = scritto;
    improntaNota = listaLetta = true;
    contenutoLetto.reset();
}

Contenuto Officina::contenutoNoto() const {
    return Consegne::misurato(elenco, contenutoLetto);
}

namespace {

// Whether a file written at that time may have been written again within
// the same tick of its file system's clock, so that its fingerprint cannot
// tell: where the times have no fraction of a millisecond (FAT and exFAT
// sticks, some network shares) a tick lasts up to two seconds; elsewhere it
// is a few milliseconds, shorter than any save by hand.
bool troppoRecente(const Impronta& impronta) {
    if (impronta.modificato % 1000000 != 0) return false;
    const std::int64_t adesso = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    return adesso - impronta.modificato < 2000000000;
}

}  // namespace

// Someone may have saved the file meanwhile (a spreadsheet, an editor, a
// second desk, a backup put back): a rewrite from the list would drop what
// they wrote. So a file that is not what the program last read or wrote is
// read again first, as at opening, and the change is made on what is there.
bool Officina::rileggiSeCambiato(bool forza) {
    riletto = false;
    Impronta ora;
    Esito trovata = file.impronta(fileRiparazione, ora);
    // Gone: nothing of anyone else's is there, and the change writes the
    // list's cars again.
    if (trovata.tipo() == Esito::NonTrovato) {
        improntaNota = false;
        return true;
    }
    if (!riuscita(trovata, testi::leggereIlFile)) return false;
    // Still the file that did not load, and kept already: refused again,
    // with no second copy.
    if (nonCompatibile && ora == improntaNonCompatibile && !troppoRecente(ora)) {
        console.scrivi(testi::nonCompatibileNonCambiato(fileRiparazione, copiaNonCompatibile));
        return false;
    }
    // An unknown fingerprint tells nothing: the file may be anything, and
    // the list is read again.
    bool cambiato = !improntaNota;
    // One that differs, or that cannot tell (a coarse clock, a lock taken
    // again), is settled by the content: the status-change time moves on
    // for a change of rights or a rename as well, which leave the content
    // as it was.
    if (!cambiato && (forza || !(ora == impronta) || troppoRecente(ora))) {
        Misura presa;
        if (!riuscita(file.leggiFile(fileRiparazione, [&](std::string_view pezzo) { presa.pezzo(pezzo); }),
                      testi::leggereIlFile))
            return false;
        cambiato = !(presa.fine() == contenutoNoto());
        if (!cambiato) impronta = ora;
    }
    if (!cambiato && !consegne.listaDaRileggere()) return true;
    if (cambiato) console.scrivi(testi::fileCambiato(fileRiparazione));
    impronta = ora;
    improntaNota = true;
    // A file that no longer loads is never written over by a change: the
    // list read before stays, for the operator to see and for the next
    // change to read the file again, mended or not.
    VetA prima = std::move(elenco);
    elenco.svuota(file.aCapo());
    const Caricamento caricamento = caricaElenco(piva, false);
    nonCompatibile = caricamento == Caricamento::NonCompatibile;
    if (nonCompatibile) {
        elenco = std::move(prima);
        improntaNonCompatibile = ora;
        copiaNonCompatibile = ultimaCopia;
        improntaNota = false;
        console.scrivi(testi::nonCompatibileNonCambiato(fileRiparazione, copiaNonCompatibile));
        return false;
    }
    if (caricamento == Caricamento::Fallito) {
        improntaNota = false;
        return false;
    }
    listaLetta = true;
    riletto = true;
    return true;
}

// A spreadsheet that has a data file open keeps a lock file of its own
// beside it (LibreOffice's ".~lock.<name>#"), and would save its copy over
// a change made meanwhile: the change is refused, as where the platform
// says another program holds the file. The lock file is the spreadsheet's:
// only looked at, never touched.
bool Officina::apertoInUnFoglio(const std::string& percorso, std::string_view azione) {
    const size_t barra = percorso.rfind(file.separatore());
    const size_t nome = barra == std::string::npos ? 0 : barra + 1;
    const std::string bloccoDelFoglio = percorso.substr(0, nome) + ".~lock." + percorso.substr(nome) + "#";
    Impronta vista;
    if (!file.impronta(bloccoDelFoglio, vista).ok()) return false;
    console.scrivi(testi::impossibile(azione, Esito(Esito::Errore, Causa::FileAperto, 0).su(percorso)));
    return true;
}

bool Officina::ancoraNostra(bool diPerche, bool& ripreso) {
    if (blocco) {
        Esito verificato = blocco->verifica().su(fileRiparazione);
        if (!verificato.ok()) return diPerche && bloccata(verificato, testi::salvareIlFile);
        ripreso = blocco->ripreso();
    }
    for (const std::unique_ptr<Blocco>& collegata : blocchiCollegati) {
        Esito verificato = collegata->verifica().su(fileRiparazione);
        if (!verificato.ok()) return diPerche && riuscita(verificato, testi::salvareIlFile);
    }
    return true;
}

bool Officina::puoCambiare(bool guardato, bool consegna) {
    if (consegna && apertoInUnFoglio(fileRiparate, testi::scrivereIlFile)) return false;
    if (apertoInUnFoglio(fileRiparazione, testi::salvareIlFile)) return false;
    bool ripreso = false;
    if (!guardato && !ancoraNostra(true, ripreso)) return false;
    if (consegne.daRiaprire()) {
        console.scrivi(testi::nonConfermataAvviso);
        return false;
    }
    // A lock found removed or replaced let another program in meanwhile:
    // the data files' content is compared.
    return (guardato || rileggiSeCambiato(ripreso)) && sistemaConsegne();
}

bool Officina::sistemaConsegne(const std::vector<std::string>* nomi) {
    bool riscritto = false;
    Impronta scritto;
    const bool sistemate = consegne.sistema({elenco, listaLetta, contenutoLetto}, riscritto, scritto, nomi);
    if (riscritto) listaScritta(scritto);
    return sistemate;
}

// What a folder moved or a lock taken by another program now names is
// not this workshop's, and is not read: the change says why.
bool Officina::aggiorna(bool& guardato) {
    guardato = false;
    if (fileRiparazione.empty() || consegne.daRiaprire() || consegne.listaDaRileggere()) return true;
    bool ripreso = false;
    if (!ancoraNostra(false, ripreso)) return true;
    guardato = rileggiSeCambiato(ripreso);
    return guardato;
}

std::optional<size_t> Officina::cerca(const Auto& temp, std::optional<bool> pronta, bool* guardato) {
    bool visto = false;
    if (!aggiorna(visto)) return std::nullopt;
    if (guardato) *guardato = visto;
    for (size_t indice = 0; indice < elenco.size(); ++indice)
        if (elenco[indice] == temp && (!pronta || elenco[indice].getStato() == *pronta)) return indice;
    return VetA::nessuna;
}

bool Officina::riuscita(const Esito& esito, std::string_view azione) {
    if (esito.ok()) return true;
    console.scrivi(testi::impossibile(azione, esito));
    return false;
}

bool Officina::bloccata(const Esito& esito, std::string_view azione) {
    if (esito.tipo() != Esito::Occupato) return riuscita(esito, azione);
    console.scrivi(testi::officinaInUso);
    return false;
}

// Each change makes what needs memory before it touches a file, so that
// memory running out leaves everything as it was; once a file has changed,
// nothing on the way allocates, and the outcome printed is what is on disk.
bool Officina::arriva(Auto nuova) {
    nonSalvato = false;
    bool guardato = false;
    const std::optional<size_t> trovata = cerca(nuova, std::nullopt, &guardato);
    if (!trovata) {
        console.scrivi(testi::nonAggiunta);
        nonSalvato = true;
        return false;
    }
    if (*trovata != VetA::nessuna) return true;
    if (!puoCambiare(guardato)) {
        console.scrivi(testi::nonAggiunta);
        nonSalvato = true;
        return false;
    }
    // Read again: the car may be there now.
    if (riletto && elenco.trova(nuova) != VetA::nessuna) return true;
    elenco.accoda(std::move(nuova));
    Esito salvato = riscrivi();
    if (salvato.tipo() == Esito::NonDurevole) {
        console.scrivi(testi::nonDurevole(salvato));
    } else if (!salvato.ok()) {
        elenco.togliUltima();
        rimettiContenuto();
        nonSalvato = true;
        console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
        console.scrivi(testi::nonAggiunta);
    }
    return false;
}

bool Officina::preparata(Auto nuova) {
    bool guardato = false;
    const std::optional<size_t> trovata = cerca(nuova, std::nullopt, &guardato);
    if (!trovata) {
        console.scrivi(testi::nonPreparata);
        return false;
    }
    size_t indice = *trovata;
    if (indice == VetA::nessuna) {
        console.scrivi(testi::autoNonInOfficina);
        return false;
    }
    if (!puoCambiare(guardato)) {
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
    elenco.setStato(indice, true);
    Esito salvato = riscrivi();
    if (salvato.tipo() == Esito::NonDurevole) {
        console.scrivi(testi::nonDurevole(salvato));
    } else if (!salvato.ok()) {
        elenco.setStato(indice, prima);
        rimettiContenuto();
        console.scrivi(testi::impossibile(testi::salvareIlFile, salvato));
        console.scrivi(testi::nonPreparata);
        return false;
    }
    console.scrivi(testi::autoPreparata);
    return true;
}

void Officina::parte(Auto nuova, std::string dataUscita) {
    // Asked again once the list may have been read anew from the file.
    const auto pronta = [&](size_t indice) { return puoPartire(postoDi(indice)); };
    bool guardato = false;
    const std::optional<size_t> trovata = cerca(nuova, std::nullopt, &guardato);
    if (!trovata) {
        console.scrivi(testi::nonConsegnata);
        return;
    }
    size_t indice = *trovata;
    if (!pronta(indice)) return;
    console.scrivi(testi::autoPronta);
    if (!puoCambiare(guardato, true)) {
        console.scrivi(testi::nonConsegnata);
        return;
    }
    indice = elenco.ritrova(nuova, indice);
    if (!pronta(indice)) return;
    Impronta scritto;
    const Consegne::Risultato risultato = consegne.consegna(elenco, indice, dataUscita, contenutoNoto(), scritto);
    if (risultato == Consegne::Risultato::Fatta && !consegne.listaDaRileggere()) listaScritta(scritto);
    switch (risultato) {
        case Consegne::Risultato::Fatta: console.scrivi(testi::autoConsegnata); break;
        case Consegne::Risultato::NonFatta: console.scrivi(testi::nonConsegnata); break;
        case Consegne::Risultato::NonConfermata: break;
    }
}

Officina::Posto Officina::postoDi(size_t indice) const {
    if (indice == VetA::nessuna) return Posto::Nessuno;
    return elenco[indice].getStato() ? Posto::Pronta : Posto::InRiparazione;
}

std::optional<Officina::Posto> Officina::dove(const Auto& temp) {
    const std::optional<size_t> trovata = cerca(temp);
    if (!trovata) return std::nullopt;
    return postoDi(*trovata);
}

bool Officina::puoPartire(Posto posto) {
    switch (posto) {
        case Posto::Nessuno: console.scrivi(testi::autoNonInOfficina); return false;
        case Posto::InRiparazione: console.scrivi(testi::autoNonPronta); return false;
        case Posto::Pronta: return true;
    }
    return false;
}

bool Officina::inRiparazione(Auto temp) {
    const std::optional<size_t> trovata = cerca(temp, false);
    return trovata && *trovata != VetA::nessuna;
}

bool Officina::pronta(Auto temp) {
    const std::optional<size_t> trovata = cerca(temp, true);
    return trovata && *trovata != VetA::nessuna;
}

void Officina::visualizzaInRiparazione() {
    bool guardato = false;
    (void)aggiorna(guardato);
    schermate::autoInOfficina(console, elenco);
}

bool Officina::visualizzaRiparate() {
    if (visualizzatore.apriDocumento(fileRiparate)) return true;
    // At a terminal with what the viewer said; through a pipe as before.
    // Both are bytes from outside, shown as every such byte is.
    const presentazione::Vista vista = presentazione::vistaDi(console);
    console.scrivi(testi::impossibileAprire(
        presentazione::mostrato(file.percorsoAssoluto(fileRiparate), vista),
        console.uscitaSulTerminale() ? presentazione::mostrato(visualizzatore.motivo(), vista) : ""));
    mostraRiparate();
    return false;
}

// The delivered cars, as the register can show them itself.
void Officina::mostraRiparate() {
    std::string contenuto;
    Esito letto = file.leggiFile(fileRiparate, [&](std::string_view pezzo) { contenuto.append(pezzo); });
    if (!letto.ok()) {
        console.scrivi(testi::impossibile(testi::leggereIlFile, letto));
        return;
    }
    schermate::consegnate(console, contenuto);
}

void Officina::esci() {
    if (fileRiparazione.empty()) return;
    const Consegne::InSospeso sospeso = consegne.inSospeso();
    if (sospeso.consegna) console.scriviErrore(testi::consegnaAllaProssimaApertura);
    if (sospeso.pezzo) console.scriviErrore(testi::pezzoAllaProssimaApertura(fileRiparate));
}

namespace {

void aggiungiUnaVolta(std::vector<std::string>& valori, std::string_view valore) {
    if (std::find(valori.begin(), valori.end(), valore) == valori.end()) valori.emplace_back(valore);
}

}  // namespace

std::vector<std::string> Officina::targhe(bool pronte) const {
    std::vector<std::string> trovate;
    for (const Auto& macchina : elenco)
        if (macchina.getStato() == pronte) aggiungiUnaVolta(trovate, macchina.testo(campi::Campo::Targa));
    return trovate;
}

std::vector<std::string> Officina::valori(campi::Campo campo) const {
    std::vector<std::string> trovati;
    for (const Auto& macchina : elenco) aggiungiUnaVolta(trovati, macchina.testo(campo));
    return trovati;
}

// A folder is a workshop when it holds one of the data files.
std::vector<std::string> Officina::officineQui() const {
    std::vector<std::string> nomi, officine;
    if (!file.elencaCartella(".", nomi).ok()) return officine;
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& nome : nomi) {
        if (!file.nomeCartellaValido(nome) || !file.esisteCartella(nome)) continue;
        for (std::string_view dati : {formato::nomeRiparazione, formato::nomeRiparate}) {
            Impronta suo;
            if (file.impronta(nome + file.separatore() + std::string(dati), suo).ok()) {
                officine.push_back(nome);
                break;
            }
        }
    }
    return officine;
}

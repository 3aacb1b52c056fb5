// The console front end: the main loop with its menu, and the dialogs that
// collect the operator's input.

#include "gestione.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <new>
#include <optional>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "Auto.h"
#include "codifica.h"
#include "pagine.h"
#include "presentazione.h"
#include "testi.h"

namespace {

// Thrown by a dialog when standard input ends: whatever was being typed is
// dropped, and the main loop ends as if "e" had been pressed.
struct FineIngresso {};

char leggiTasto(Console& console) {
    auto tasto = console.leggiTasto();
    if (!tasto) throw FineIngresso{};
    return *tasto;
}

// A key at a wait other than the menu's. Ctrl-C there, at a terminal,
// throws Abbandono.
char leggiTastoInAttesa(Console& console) {
    auto tasto = console.leggiTastoInAttesa();
    if (!tasto) throw FineIngresso{};
    return *tasto;
}

// Ctrl-C at the pause goes on to the menu, as any key does.
void pausa(Console& console) {
    suggerisciUnTasto(console);
    try {
        leggiTastoInAttesa(console);
    } catch (const Abbandono&) {
    }
}

// A stored or typed value as the terminal shows it, as every byte from a
// file is.
std::string comeSulTerminale(Console& console, std::string_view valore) {
    return presentazione::mostrato(valore, presentazione::vistaDi(console));
}

// What a field is asked with: what the line editor is offered, and the
// prompt as the screen shows it, to show it again.
struct Richiesta {
    Domanda domanda;
    std::string_view scritta;
};

// Where the operator sits at the terminal, a field asked again shows its
// prompt again: on a line of its own after Enter on an empty line, after
// the tab that a refusal ends with otherwise. A script is asked silently.
void richiediAncora(Console& console, const Richiesta& richiesta, bool dopoUnRifiuto) {
    if (!console.interattiva()) return;
    std::string_view riga = richiesta.scritta.substr(richiesta.scritta.rfind('\n') + 1);
    if (dopoUnRifiuto && riga.starts_with('\t')) riga.remove_prefix(1);
    console.scrivi(riga);
}

// A refusal, then the field asked again.
void rifiuta(Console& console, const Richiesta& richiesta, std::string_view perche) {
    console.scrivi(perche);
    richiediAncora(console, richiesta, true);
}

// A line that cannot be held in memory is dropped and asked again. From a
// UTF-8 terminal a line is kept as the files keep it, in Windows-1252, and
// one that holds a character that code page cannot hold is asked again,
// naming it; the VAT number (`comeNomeDiCartella`) names a folder, and
// stays as typed.
std::string leggiRigaIntera(Console& console, const Richiesta& richiesta, bool comeNomeDiCartella = false) {
    for (;;) {
        try {
            auto riga = console.leggiRiga(richiesta.domanda);
            if (!riga) throw FineIngresso{};
            if (comeNomeDiCartella || !console.ingressoUtf8()) return std::move(*riga);
            std::string_view rifiutato;
            auto salvabile = codifica::daUtf8(*riga, &rifiutato);
            if (salvabile) return std::move(*salvabile);
            rifiuta(console, richiesta, testi::carattereNonSalvabile(comeSulTerminale(console, rifiutato)));
        } catch (const std::bad_alloc&) {
            rifiuta(console, richiesta, testi::rigaTroppoLunga);
        }
    }
}

// Control bytes would drive the terminal when the field is shown, and NUL
// or Ctrl-Z end a text for many programs that read these files; the tab is
// plain text.
bool haControlli(std::string_view riga) {
    for (char c : riga)
        if (codifica::controllo(static_cast<unsigned char>(c))) return true;
    return false;
}

// Every typed line but the VAT number, which has a rule of its own. At a
// terminal Tab completes and is never text: a tab there is a key that came
// past the line editor, and would hide a plate from its search.
std::string leggiRigaPulita(Console& console, const Richiesta& richiesta) {
    for (;;) {
        std::string riga = leggiRigaIntera(console, richiesta);
        if (haControlli(riga)) {
            rifiuta(console, richiesta, testi::controlloNonAmmesso);
        } else if (console.ingressoSulTerminale() && riga.find('\t') != std::string::npos) {
            rifiuta(console, richiesta, testi::tabulazioneNonAmmessa);
        } else {
            return riga;
        }
    }
}

// Empty lines are skipped, silently through a pipe. A ";" would split the
// field in two when the file is read back, so such a line is refused.
std::string leggiRigaObbligatoria(Console& console, const Richiesta& richiesta) {
    for (;;) {
        std::string riga = leggiRigaPulita(console, richiesta);
        if (riga.empty()) {
            richiediAncora(console, richiesta, false);
            continue;
        }
        if (riga.find(';') != std::string::npos) {
            rifiuta(console, richiesta, testi::puntoEVirgolaNonAmmesso);
            continue;
        }
        return riga;
    }
}

// ------------------------------------------------ what a prompt offers Tab

std::string minuscole(std::string_view testo) {
    std::string risultato(testo);
    for (char& c : risultato)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return risultato;
}

// A plate as the operator may type it: without letter case, spaces and
// hyphens ("ef 789" finds "EF789GH").
std::string chiaveTarga(std::string_view targa) {
    std::string chiave;
    for (char c : targa)
        if (c != ' ' && c != '-') chiave += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return chiave;
}

// The stored values that what is typed may become, as a terminal shows
// them: what is typed is compared with them as the files keep it.
std::function<std::vector<std::string>(std::string_view)> tra(Console& console,
                                                              std::function<std::vector<std::string>()> valori,
                                                              std::function<std::string(std::string_view)> chiave) {
    return [&console, valori = std::move(valori), chiave = std::move(chiave)](std::string_view digitato) {
        std::vector<std::string> trovati;
        std::optional<std::string> comeNelFile =
            console.ingressoUtf8() ? codifica::daUtf8(digitato) : std::optional<std::string>(digitato);
        if (!comeNelFile) return trovati;
        const std::string inizio = chiave(*comeNelFile);
        // In the terminal's encoding, every byte kept: what cannot be typed
        // as it is (a control byte) the line editor lists and never types.
        for (const std::string& valore : valori())
            if (chiave(valore).rfind(inizio, 0) == 0)
                trovati.push_back(console.ingressoUtf8() ? codifica::inUtf8(valore) : valore);
        return trovati;
    };
}

Richiesta domandaDelCampo(Console& console, const Officina& officina, campi::Campo campo) {
    Richiesta richiesta{{}, campi::di(campo).domanda};
    Domanda& domanda = richiesta.domanda;
    domanda.genere = campi::di(campo).etichetta;
    if (campi::di(campo).completato) {
        domanda.candidati = tra(console, [&officina, campo] { return officina.valori(campo); }, minuscole);
        domanda.chiave = minuscole;
    }
    return richiesta;
}

Richiesta domandaTarga(Console& console, const Officina& officina, std::string_view scritta, std::string_view genere,
                       bool pronte) {
    Richiesta richiesta{{}, scritta};
    Domanda& domanda = richiesta.domanda;
    domanda.genere = genere;
    domanda.candidati = tra(console, [&officina, pronte] { return officina.targhe(pronte); }, chiaveTarga);
    domanda.chiave = chiaveTarga;
    return richiesta;
}

// Today, as gg/mm/aa. One thread: localtime's shared result is safe here.
std::string oggi() {
    std::time_t adesso = std::time(nullptr);
    const std::tm* giorno = std::localtime(&adesso);
    char data[16];
    if (giorno == nullptr || std::strftime(data, sizeof data, "%d/%m/%y", giorno) == 0) return "";
    return data;
}

bool cifra(char c) { return c >= '0' && c <= '9'; }

bool dataValida(const std::string& data) {
    if (data.size() != 8) return false;
    for (size_t posizione : {0, 1, 3, 4, 6, 7})
        if (!cifra(data[posizione])) return false;
    // The separators may be anything but the file's own.
    return data[2] != ';' && data[5] != ';';
}

Auto autoConTarga(std::string targa) {
    Auto trovata;
    trovata.setTesto(campi::Campo::Targa, std::move(targa));
    return trovata;
}

// The one plate among `targhe` that is the typed one written another way
// (letter case, spaces, hyphens), when no car has the typed one as it is.
// Plates are equal byte for byte: this is only what a terminal offers.
std::optional<std::string> scrittaAltrimenti(const Officina& officina, const std::vector<std::string>& targhe,
                                             const std::string& targa) {
    for (bool pronte : {false, true}) {
        const std::vector<std::string> tutte = officina.targhe(pronte);
        if (std::find(tutte.begin(), tutte.end(), targa) != tutte.end()) return std::nullopt;
    }
    const std::string chiave = chiaveTarga(targa);
    std::optional<std::string> trovata;
    for (const std::string& altra : targhe) {
        if (chiaveTarga(altra) != chiave) continue;
        if (trovata) return std::nullopt;  // two of them: the operator says which
        trovata = altra;
    }
    return trovata;
}

// At keys 2 and 3, at a terminal: the plate of the operation's car that the
// typed one is written another way, when the operator says it is that one.
std::string targaDaUsare(Console& console, const Officina& officina, bool pronte, std::string targa) {
    if (!console.interattiva()) return targa;
    std::optional<std::string> simile = scrittaAltrimenti(officina, officina.targhe(pronte), targa);
    if (!simile) return targa;
    console.scrivi(testi::intendevi(comeSulTerminale(console, *simile)));
    const bool si = leggiTastoInAttesa(console) == 's';
    console.scrivi("\n");
    return si ? *simile : targa;
}

// Runs a dialog; Ctrl-C at any of its prompts leaves it, with nothing
// stored, and says so.
template <typename Dialogo>
void dialogo(Console& console, Dialogo fai) {
    try {
        fai();
    } catch (const Abbandono&) {
        console.scrivi(testi::dialogoAbbandonato);
    }
}

// Acts on one menu key. False once the operator leaves.
bool scegli(Console& console, char scelta, Officina& officina, bool& aperta) {
    switch (scelta) {
        case 'a':
            if (aperta) {
                console.scrivi(testi::officinaGiaAperta);
            } else {
                dialogo(console, [&] {
                    if (!apriOfficina(console, officina)) return;
                    aperta = true;
                    console.scrivi(std::string(testi::officinaAperta) +
                                   presentazione::mostrato(officina.getPiva(), presentazione::vistaDi(console)));
                });
            }
            pausa(console);
            return true;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
            if (!aperta) {
                console.scrivi(testi::primaApri);
                pausa(console);
                return true;
            }
            if (scelta == '1') dialogo(console, [&] { arrivaAuto(console, officina); });
            if (scelta == '2') dialogo(console, [&] { parteAuto(console, officina); });
            if (scelta == '3') dialogo(console, [&] { preparaAuto(console, officina); });
            // Ctrl-C or "q" at a list's paging line: straight back to the menu.
            try {
                if (scelta == '4') {
                    titolo(console);
                    officina.visualizzaInRiparazione();
                }
                if (scelta == '5') {
                    titolo(console);
                    if (officina.visualizzaRiparate()) return true;
                }
            } catch (const Abbandono&) {
                return true;
            }
            pausa(console);
            return true;
        case 'e': return false;
        default: return true;
    }
}

}  // namespace

void titolo(Console& console) {
    console.pulisciSchermo();
    console.scrivi(testi::banner);
    console.scrivi(testi::sottotitolo);
}

char menu(Console& console, int dim) {
    titolo(console);
    console.scrivi(std::string(testi::autoInOfficina) + std::to_string(dim));
    console.scrivi(testi::voci);
    return leggiTasto(console);
}

std::string inserisciData(Console& console, std::string_view domandaScritta) {
    // Today's date, typed already at a terminal: Enter takes it.
    Richiesta richiesta{{}, domandaScritta};
    richiesta.domanda.genere = "data";
    // Only a line editor offers it: through a pipe the clock is not read.
    if (console.interattiva()) richiesta.domanda.proposta = oggi();
    for (;;) {
        std::string data = leggiRigaPulita(console, richiesta);
        if (dataValida(data)) return data;
        rifiuta(console, richiesta, testi::dataNonValida);
    }
}

bool apriOfficina(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::aperturaOfficina);
    console.scrivi(testi::domandaPartitaIva);
    Richiesta richiesta{{}, testi::domandaPartitaIva};
    Domanda& domanda = richiesta.domanda;
    domanda.genere = "partita iva";
    domanda.candidati = [&officina](std::string_view digitato) {
        std::vector<std::string> trovate;
        for (std::string& nome : officina.officineQui())
            if (nome.rfind(digitato, 0) == 0) trovate.push_back(std::move(nome));
        return trovate;
    };
    for (;;) {
        std::string piva = leggiRigaIntera(console, richiesta, true);
        while (!officina.pivaValida(piva)) {
            rifiuta(console, richiesta, testi::partitaIvaNonValidaRipeti);
            piva = leggiRigaIntera(console, richiesta, true);
        }
        // At a terminal a VAT number that names no workshop yet, a digit
        // missing or a space too many, is confirmed before a folder is made;
        // a script gets its folder at once.
        if (console.interattiva() && !officina.esisteOfficina(piva)) {
            console.scrivi(testi::confermaNuovaOfficina(piva));
            if (leggiTastoInAttesa(console) != 's') {
                console.scrivi(testi::domandaPartitaIva);
                continue;
            }
        }
        return officina.crea(piva);
    }
}

void arrivaAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::nuovaAuto);
    // The fields in the table's order, each with its prompt; then the date,
    // which has a check of its own.
    Auto nuova;
    for (bool date : {false, true}) {
        for (campi::Campo campo : campi::tutti) {
            if (campi::di(campo).data != date) continue;
            console.scrivi(campi::di(campo).domanda);
            if (date) {
                nuova.setTesto(campo, inserisciData(console, campi::di(campo).domanda));
                continue;
            }
            const Richiesta richiesta = domandaDelCampo(console, officina, campo);
            std::string valore = leggiRigaObbligatoria(console, richiesta);
            // At a terminal a plate that a car present has is refused at
            // once, and asked again; another car's plate written another way
            // is one car twice, unless the operator says otherwise, and is
            // asked again too.
            while (campo == campi::Campo::Targa && console.interattiva()) {
                // A file that cannot be read now would refuse the car at the
                // end as well: said once, and at once.
                const std::optional<Officina::Posto> posto = officina.dove(autoConTarga(valore));
                if (!posto) {
                    console.scrivi(testi::nonAggiunta);
                    return;
                }
                if (*posto != Officina::Posto::Nessuno) {
                    rifiuta(console, richiesta, testi::autoGiaInOfficina(comeSulTerminale(console, valore)));
                } else {
                    std::vector<std::string> tutte = officina.targhe(false), pronte = officina.targhe(true);
                    tutte.insert(tutte.end(), pronte.begin(), pronte.end());
                    std::optional<std::string> simile = scrittaAltrimenti(officina, tutte, valore);
                    if (!simile) break;
                    console.scrivi(testi::unAltraAuto(comeSulTerminale(console, *simile)));
                    const bool si = leggiTastoInAttesa(console) == 's';
                    console.scrivi("\n");
                    if (si) break;
                    console.scrivi(campi::di(campo).domanda);
                }
                valore = leggiRigaObbligatoria(console, richiesta);
            }
            nuova.setTesto(campo, std::move(valore));
        }
    }
    if (officina.arriva(nuova))
        console.scrivi(std::string(testi::autoGiaPresentePrima) + console.aAccentata() +
                       std::string(testi::autoGiaPresenteDopo));
    else if (!officina.cambioNonSalvato())
        console.scrivi(testi::autoAggiunta);
}

void parteAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::domandaTargaDaRitirare);
    // Tab completes from the cars that can go: the ready ones.
    std::string targa = leggiRigaObbligatoria(
        console, domandaTarga(console, officina, testi::domandaTargaDaRitirare, "targa da ritirare", true));
    // Asked before the date, so that nothing typed after it is lost.
    targa = targaDaUsare(console, officina, true, std::move(targa));
    // At a terminal a car that cannot go is said so before the date is
    // typed for nothing; a script gets the order it always had.
    if (console.interattiva()) {
        const std::optional<Officina::Posto> posto = officina.dove(autoConTarga(targa));
        if (!posto) console.scrivi(testi::nonConsegnata);
        if (!posto || !officina.puoPartire(*posto)) return;
    }
    console.scrivi(testi::domandaDataUscita);
    std::string data = inserisciData(console, testi::domandaDataUscita);
    officina.parte(autoConTarga(targa), data);
}

void preparaAuto(Console& console, Officina& officina) {
    titolo(console);
    console.scrivi(testi::domandaTargaPreparata);
    // Tab completes from the cars under repair.
    std::string targa = leggiRigaObbligatoria(
        console, domandaTarga(console, officina, testi::domandaTargaPreparata, "targa preparata", false));
    officina.preparata(autoConTarga(targaDaUsare(console, officina, false, std::move(targa))));
}

// Memory that runs out anywhere in a pass, the menu included, ends that
// pass with a message; a change on the way has left the register and its
// files agreeing, and the loop goes on.
int cicloPrincipale(Console& console, Officina& officina) {
    int dim = 0;
    bool aperta = false;
    try {
        for (;;) {
            try {
                if (aperta) dim = officina.numeroAuto();
                char scelta = menu(console, dim);
                if (!scegli(console, scelta, officina, aperta)) break;
            } catch (const std::bad_alloc&) {
                console.scrivi(testi::memoriaInsufficiente);
                pausa(console);
            }
        }
    } catch (const FineIngresso&) {
    }
    console.chiudiRiga();
    try {
        officina.esci();
    } catch (const std::bad_alloc&) {
        // Then the next opening finds what is left without being announced.
    }
    return 0;
}

// Every change of the register with every call of the file layer failing in
// turn, with each error: a change is made whole or not at all, the operator
// is told which, the next opening finds what the operator was told, and no
// temporary file outlives it.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>

#include "Officina.h"
#include "supporto.h"
#include "guasti_posix.h"

namespace {

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";
const std::string nonSalvato = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv";
const std::string nonScritto = "\n\n\t\aimpossibile scrivere il file IT01/riparate.csv";
const std::string riavvia = "\n\tconsegna non confermata: riavvia il programma!!";

// A change whose new file has its name, but whose folder's sync failed: it
// is made, and the operator is told that it may not last a power cut.
const std::string nonDurevole =
    "\n\n\t\ail file IT01/inRiparazione.csv e' salvato, ma potrebbe non reggere a un'interruzione di corrente";

const std::string vecchio = riga("AA1", true) + riga("BB2", false);
const std::string consegnata = rigaConsegnata();

// The file layer's calls that a change makes, each failing in turn.
const auto& passi = tutteLeChiamate;
// Each error, and the words that end the operator's message for it.
const std::pair<int, const char*> codici[] = {
    {ENOSPC, ": disco pieno"},
    {EIO, ": errore del disco"},
    {EROFS, ": disco protetto da scrittura"},
    {EACCES, ": accesso negato"},
    {ENOTCONN, ": disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)"},
    {EMLINK, ": errore di sistema 31"},
};

// How a change refused for a failed file call is told: the call, named by
// what the register was doing and the file, its cause, and what was not
// made.
bool rifiutato(const std::string& uscita, const std::string& perche, const std::string& nonFatto) {
    static const std::string inizi[] = {
        nonSalvato,
        "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv.consegna",
        "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv.consegna",
        "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv.consegnata",
        "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv.annullata",
        // Whether the file is as the program left it.
        "\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv",
        nonScritto,
    };
    for (const std::string& inizio : inizi)
        if (uscita == inizio + perche + nonFatto) return true;
    return false;
}

// The calls that the outcomes passed up during a change name, where they
// carry the armed failure's code: the armed call's, and any other.
struct Nomi {
    std::string passo;
    int codice = 0;  // 0: nothing armed
    bool nominata = false;
    std::set<std::string> altri;
} nomi;

// Arms the failure just before the change, whose outcomes `ambiente`
// passes up; `perche` is how the message for it ends.
struct Arma {
    std::function<void()> fai;
    std::string perche;
    void operator()(AmbienteProva& ambiente) const {
        ambiente.visto = [](const Esito& esito) {
            if (esito.ok() || nomi.codice == 0 || esito.codice() != nomi.codice) return;
            if (esito.chiamata() == nomi.passo) nomi.nominata = true;
            else nomi.altri.emplace(esito.chiamata());
        };
        fai();
    }
};

// What the change itself did, taken before the checks make calls of their
// own; the failures are disarmed.
struct Scatti {
    std::map<std::string, int> viste;
    bool primo = false;      // the failure armed first fired
    bool taglio = false;     // so did one of a cut
    Nomi nomi;
};

Scatti fineDelCambio() {
    Scatti scatti{guasti.viste, !guasti.iniezioni.empty() && guasti.iniezioni[0].scattata, false, nomi};
    for (const Iniezione& iniezione : guasti.iniezioni)
        scatti.taglio = scatti.taglio || (iniezione.passo == "tronca" && iniezione.scattata);
    nessunGuasto();
    nomi = {};
    return scatti;
}

// Counts the change's calls in a run without failures, then runs it once
// for each of those calls failing, with each error, and asserts that the
// failure happened. `poi` is armed as well: further failures on the way
// back. The change returns what fineDelCambio() took.
template <typename Prova>
void perOgniGuasto(Prova prova, std::vector<std::pair<std::string, int>> poi = {}) {
    GuastiAttivi attivi;
    std::map<std::string, int> chiamate;
    {
        CartellaProva cartella;
        chiamate = prova(Arma{[] { guasta("", 0, 0, true); }, ""}).viste;
    }
    int armati = 0;
    std::set<std::string> nominate;
    for (const auto& [codice, perche] : codici) {
        for (const char* passo : passi) {
            for (int ennesima = 1; ennesima <= chiamate[passo]; ++ennesima) {
                SCOPED_TRACE(std::string(passo) + " #" + std::to_string(ennesima) + " " + std::strerror(codice));
                CartellaProva cartella;
                Scatti scatti = prova(Arma{[&] {
                                               guasta(passo, ennesima, codice, true);
                                               for (const auto& [altro, volta] : poi) aggiungiGuasto(altro, volta, EIO);
                                               nomi = {passo, codice, false, {}};
                                           },
                                           perche});
                EXPECT_TRUE(scatti.primo);
                // An outcome names the call that failed, never another.
                EXPECT_TRUE(scatti.nomi.altri.empty()) << *scatti.nomi.altri.begin();
                if (scatti.nomi.nominata) nominate.insert(passo);
                ++armati;
            }
        }
    }
    EXPECT_GT(armati, 0);
    EXPECT_FALSE(nominate.empty());
}

// Each car in exactly one file, every delivered row whole: what an opening
// must find, whatever came before it.
void controllaUnaVolta(const RegistroProva& aperto) {
    const std::string consegne = leggiTutto(riparate);
    const bool uscita = consegne == intestazione + consegnata;
    EXPECT_TRUE(uscita || consegne == intestazione) << consegne;
    EXPECT_EQ(aperto.stato().find("AA1:") == std::string::npos, uscita) << aperto.stato();
}

// Opens IT01 holding the old content; the failure is armed just before the change.
struct OfficinaAperta {
    OfficinaAperta() {
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, vecchio);
        scriviTutto(riparate, intestazione);
        EXPECT_TRUE(registro.crea("IT01"));
        ambiente.prendiUscita();
    }
    // After the failure a plain change stores the whole list, unless the
    // run was told to start again; the next opening finds exactly the list
    // in memory, or settles by the record, and nothing else is left.
    void dopo(bool daRiaprire = false) {
        std::string uscita = ambiente.prendiUscita();
        daRiaprire = daRiaprire || uscita.find("riavvia il programma") != std::string::npos;
        EXPECT_FALSE(registro.arriva(macchina("DOPO")));
        EXPECT_EQ(registro.cambioNonSalvato(), daRiaprire);
        EXPECT_EQ(ambiente.prendiUscita() == "", !daRiaprire);
        std::string atteso;
        for (const Auto& car : registro.elenco)
            atteso += riga(car.testo(campi::Campo::Targa), car.getStato());
        if (!daRiaprire) {
            EXPECT_EQ(leggiTutto(riparazione), atteso);
        }
        registro.rilascia();
        AmbienteProva altroAmbiente;
        RegistroProva riaperto(altroAmbiente);
        ASSERT_TRUE(riaperto.crea("IT01")) << altroAmbiente.uscita;
        if (!daRiaprire) {
            EXPECT_EQ(riaperto.stato(), registro.stato());
        } else {
            controllaUnaVolta(riaperto);
        }
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        ambiente.uscita = uscita;
    }
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

TEST(Guasti, Arrivo) {
    perOgniGuasto([](auto arma) {
        OfficinaAperta officina;
        arma(officina.ambiente);
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        Scatti scatti = fineDelCambio();
        const std::string contenuto = leggiTutto(riparazione);
        const std::string& uscita = officina.ambiente.uscita;
        if (officina.registro.cambioNonSalvato()) {
            EXPECT_TRUE(rifiutato(uscita, arma.perche, "\n\tauto non aggiunta!!")) << uscita;
            EXPECT_EQ(contenuto, vecchio);
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
        } else {
            EXPECT_TRUE(uscita == "" || uscita == nonDurevole + arma.perche) << uscita;
            EXPECT_EQ(contenuto, vecchio + riga("NUOVA", false));
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 NUOVA:0 ");
        }
        officina.dopo();
        return scatti;
    });
}

TEST(Guasti, Preparata) {
    perOgniGuasto([](auto arma) {
        OfficinaAperta officina;
        arma(officina.ambiente);
        bool preparata = officina.registro.preparata(macchina("BB2"));
        Scatti scatti = fineDelCambio();
        const std::string contenuto = leggiTutto(riparazione);
        const std::string& uscita = officina.ambiente.uscita;
        if (preparata) {
            EXPECT_TRUE(uscita == "\n\n\tAuto preparata!!" || uscita == nonDurevole + arma.perche + "\n\n\tAuto preparata!!")
                << uscita;
            EXPECT_EQ(contenuto, riga("AA1", true) + riga("BB2", true));
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:1 ");
        } else {
            EXPECT_TRUE(rifiutato(uscita, arma.perche, "\n\tauto non preparata!!")) << uscita;
            EXPECT_EQ(contenuto, vecchio);
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
        }
        officina.dopo();
        return scatti;
    });
}

const std::string fatta = "\n\n\tauto pronta\n\n\tAuto consegnata!!";

// What a hand-back of AA1 reported, and what it left: delivered (its row
// on disk, the in-repair file rewritten now or before the next change),
// not delivered (nothing of it, or a torn piece where the cut failed as
// well, which the record cuts back later), or not confirmed (the next
// opening decides).
void controllaConsegna(OfficinaAperta& officina, const Scatti& scatti, const std::string& perche) {
    const std::string contenuto = leggiTutto(riparazione);
    const std::string consegne = leggiTutto(riparate);
    const std::string& uscita = officina.ambiente.uscita;
    if (uscita == fatta || uscita == "\n\n\tauto pronta" + nonDurevole + perche + "\n\n\tAuto consegnata!!") {
        EXPECT_EQ(consegne, intestazione + consegnata);
        EXPECT_EQ(officina.registro.stato(), "BB2:0 ");
        EXPECT_TRUE(contenuto == riga("BB2", false) || contenuto == vecchio) << contenuto;
        return;
    }
    EXPECT_EQ(contenuto, vecchio);
    // The row is on disk, but neither the rewrite nor the record's rename
    // to done went through: the next opening decides by the record, and
    // the list already shows what it will find.
    if (uscita == "\n\n\tauto pronta" + nonSalvato + perche + riavvia) {
        EXPECT_EQ(consegne, intestazione + consegnata);
        EXPECT_EQ(officina.registro.stato(), "BB2:0 ");
        return;
    }
    EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
    if (uscita == "\n\n\tauto pronta" + nonScritto + perche + riavvia) {
        EXPECT_TRUE(scatti.taglio);
        return;
    }
    // The in-repair file, looked at before the car is looked up, may be
    // what cannot be read: then nothing is said of the car.
    const std::string pronta = "\n\n\tauto pronta";
    if (!uscita.starts_with(pronta)) {
        EXPECT_TRUE(uscita.starts_with("\n\n\t\aimpossibile leggere il file IT01/inRiparazione.csv:")) << uscita;
    }
    EXPECT_TRUE(rifiutato(uscita.starts_with(pronta) ? uscita.substr(pronta.size()) : uscita, perche,
                          "\n\tauto non consegnata!!"))
        << uscita;
    // Only a cut that failed as well leaves anything of the row.
    if (!scatti.taglio) {
        EXPECT_EQ(consegne, intestazione);
    }
    EXPECT_LT(consegne.size(), (intestazione + consegnata).size());
    EXPECT_EQ((intestazione + consegnata).compare(0, consegne.size(), consegne), 0) << consegne;
}

TEST(Guasti, Consegna) {
    perOgniGuasto([](auto arma) {
        OfficinaAperta officina;
        arma(officina.ambiente);
        officina.registro.parte(macchina("AA1"), "01/06/11");
        Scatti scatti = fineDelCambio();
        controllaConsegna(officina, scatti, arma.perche);
        officina.dopo();
        return scatti;
    });
}

// Two faults in a row: the cut-back of the row fails too. A torn piece is
// cut back to exactly where it began before the next row; a row whose sync
// failed and could not be taken back is neither reported delivered nor
// not: no further change is made, and the next opening decides.
TEST(Guasti, ConsegnaConIlTaglioGuasto) {
    std::set<std::string> esiti;
    perOgniGuasto(
        [&](auto arma) {
            OfficinaAperta officina;
            arma(officina.ambiente);
            officina.registro.parte(macchina("AA1"), "01/06/11");
            Scatti scatti = fineDelCambio();
            controllaConsegna(officina, scatti, arma.perche);
            const std::string uscita = officina.ambiente.prendiUscita();
            const std::string consegne = leggiTutto(riparate);
            const bool fattaOra =
                uscita == fatta || uscita == "\n\n\tauto pronta" + nonDurevole + arma.perche + "\n\n\tAuto consegnata!!";
            const bool nonConfermataOra = uscita == "\n\n\tauto pronta" + nonScritto + arma.perche + riavvia ||
                                          uscita == "\n\n\tauto pronta" + nonSalvato + arma.perche + riavvia;
            esiti.insert(fattaOra ? "fatta" : nonConfermataOra ? "non confermata"
                                  : consegne.size() > intestazione.size() ? "troncata" : "non fatta");
            officina.registro.preparata(macchina("BB2"));
            officina.registro.parte(macchina("BB2"), "02/06/11");
            if (nonConfermataOra) {
                const std::string rifiuto = "\n\n\t\aconsegna non confermata: riavvia il programma!!";
                EXPECT_EQ(officina.ambiente.prendiUscita(),
                          rifiuto + "\n\tauto non preparata!!\n\n\tl'auto non e' pronta");
                EXPECT_EQ(leggiTutto(riparate), consegne);
                officina.dopo(true);
                return scatti;
            }
            EXPECT_EQ(officina.ambiente.prendiUscita(), "\n\n\tAuto preparata!!" + fatta) << uscita;
            const std::string prima = fattaOra ? intestazione + consegnata : intestazione;
            EXPECT_EQ(leggiTutto(riparate), prima + rigaConsegnata("02/06/11")) << uscita;
            officina.dopo();
            return scatti;
        },
        {{"tronca", 1}});
    EXPECT_EQ(esiti, (std::set<std::string>{"fatta", "non confermata", "non fatta", "troncata"}));
}

TEST(Guasti, Apertura) {
    for (bool esistente : {false, true}) {
        SCOPED_TRACE(esistente ? "officina esistente" : "officina nuova");
        perOgniGuasto([esistente](auto arma) {
            if (esistente) {
                std::filesystem::create_directory("IT01");
                scriviTutto(riparazione, vecchio);
                scriviTutto(riparate, intestazione);
            }
            AmbienteProva ambiente;
            RegistroProva registro(ambiente);
            arma(ambiente);
            bool aperta = registro.crea("IT01");
            Scatti scatti = fineDelCambio();
            if (aperta) {
                EXPECT_EQ(ambiente.uscita, "");
                EXPECT_EQ(registro.stato(), esistente ? "AA1:1 BB2:0 " : "");
            } else if (ambiente.uscita == "\n\n\t\aofficina gia' in uso in un altro programma!!") {
                // A lock refused with EACCES is how the system says that
                // another program holds it.
                EXPECT_EQ(arma.perche, ": accesso negato");
            } else {
                EXPECT_EQ(ambiente.uscita.rfind("\n\n\t\aimpossibile ", 0), 0u) << ambiente.uscita;
                EXPECT_TRUE(ambiente.uscita.ends_with(arma.perche)) << ambiente.uscita;
                EXPECT_EQ(registro.getPiva(), "");
                EXPECT_EQ(registro.numeroAuto(), 0);
            }
            // Whatever exists is whole.
            if (esistente || std::filesystem::exists(riparazione)) {
                EXPECT_EQ(leggiTutto(riparazione), esistente ? vecchio : "");
            }
            if (std::filesystem::exists(riparate)) {
                EXPECT_EQ(leggiTutto(riparate), intestazione);
            }
            // Opening again without the failure works, leaves nothing else
            // behind, and so does the next change.
            registro.rilascia();
            ambiente.prendiUscita();
            RegistroProva riaperto(ambiente);
            EXPECT_TRUE(riaperto.crea("IT01"));
            EXPECT_EQ(ambiente.uscita, "");
            EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
            EXPECT_FALSE(riaperto.arriva(macchina("DOPO")));
            EXPECT_EQ(leggiTutto(riparazione), (esistente ? vecchio : "") + riga("DOPO", false));
            EXPECT_EQ(leggiTutto(riparate), intestazione);
            return scatti;
        });
    }
}

// A stick pulled out: every call of one kind fails from the Nth on, as long
// as it stays out. Each change of a session either is made whole or is
// refused with the cause; once the stick is back the next change works and
// the next opening finds what the operator was told.
TEST(Guasti, ChiavettaToltaAMetaGiornata) {
    const std::string nonDisponibile = ": disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)";
    GuastiAttivi attivi;
    int rifiutati = 0;
    for (const char* passo : tutteLeChiamate) {
        for (int daLa : {1, 2, 3}) {
            SCOPED_TRACE(std::string(passo) + " dalla " + std::to_string(daLa));
            CartellaProva cartella;
            OfficinaAperta officina;
            nessunGuasto();
            guastoPersistente(passo, daLa, ENOTCONN);
            const bool aggiunta = !officina.registro.arriva(macchina("NUOVA")) && !officina.registro.cambioNonSalvato();
            std::string uscita = officina.ambiente.prendiUscita();
            // In place, its folder's sync failing: made, with the warning.
            const std::string avviso = nonDurevole + nonDisponibile;
            EXPECT_TRUE(aggiunta ? uscita.empty() || uscita == avviso
                                 : rifiutato(uscita, nonDisponibile, "\n\tauto non aggiunta!!"))
                << uscita;
            const bool preparata = officina.registro.preparata(macchina("BB2"));
            uscita = officina.ambiente.prendiUscita();
            EXPECT_TRUE(preparata ? uscita == "\n\n\tAuto preparata!!" || uscita == avviso + "\n\n\tAuto preparata!!"
                                  : rifiutato(uscita, nonDisponibile, "\n\tauto non preparata!!"))
                << uscita;
            officina.registro.parte(macchina("AA1"), "01/06/11");
            uscita = officina.ambiente.prendiUscita();
            const bool consegnataOra =
                uscita == fatta || uscita == "\n\n\tauto pronta" + avviso + "\n\n\tAuto consegnata!!";
            EXPECT_TRUE(consegnataOra || rifiutato(uscita.substr(std::string("\n\n\tauto pronta").size()), nonDisponibile,
                                                 "\n\tauto non consegnata!!") ||
                        uscita == "\n\n\tauto pronta" + nonScritto + nonDisponibile + riavvia ||
                        uscita == "\n\n\tauto pronta" + nonSalvato + nonDisponibile + riavvia)
                << uscita;
            rifiutati += !aggiunta + !preparata + !consegnataOra;
            const bool daRiaprire = uscita.find("riavvia il programma") != std::string::npos;
            // Its row on disk, the record's rename failing too: out of the
            // list, as the next opening will leave it.
            const bool fuori = consegnataOra || uscita == "\n\n\tauto pronta" + nonSalvato + nonDisponibile + riavvia;
            nessunGuasto();
            EXPECT_EQ(officina.registro.stato(), std::string(fuori ? "" : "AA1:1 ") + "BB2:" + (preparata ? "1 " : "0 ") +
                                                     (aggiunta ? "NUOVA:0 " : ""));
            officina.dopo(daRiaprire);
        }
    }
    EXPECT_GT(rifiutati, 0);
}

// Faults that land on the way back of a failed hand-back, in a row, each
// with what the operator is told and what the next opening must find. The
// file calls fail by name and path here, as many times as asked.
struct Rifiuti {
    std::map<std::string, int> ancora;  // "call path": how many more to refuse
    std::map<std::string, int> fatti;
    Esito operator()(const std::string& chiamata, const std::string& percorso) {
        std::string chiave = chiamata + " " + percorso;
        if (ancora[chiave] == 0) return Esito(Esito::Ok);
        --ancora[chiave];
        ++fatti[chiave];
        return guastoDelDisco;
    }
};

void riapriETrova(OfficinaAperta& officina, const std::string& stato, const std::string& consegne) {
    officina.registro.rilascia();
    AmbienteProva altro;
    RegistroProva riaperto(altro);
    ASSERT_TRUE(riaperto.crea("IT01")) << altro.uscita;
    EXPECT_EQ(riaperto.stato(), stato);
    EXPECT_EQ(leggiTutto(riparate), consegne);
    EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
}

// A hand-back of AA1 whose second write fails, and the cut back of what
// the first wrote as well: a piece of its row is left in the file.
void lasciaUnPezzo(OfficinaAperta& officina) {
    guasti.parziale = true;
    guastoSulFile("scrivi", "riparate.csv", 2, EIO);
    guastoSulFile("tronca", "riparate.csv", 1, EIO);
    officina.registro.parte(macchina("AA1"), "01/06/11");
    ASSERT_TRUE(tuttiScattati());
    nessunGuasto();
    ASSERT_GT(leggiTutto(riparate).size(), intestazione.size());
}

TEST(Guasti, ConsegnaConPiuGuastiDiSeguito) {
    const std::string record = "IT01/inRiparazione.csv.consegna";

    // The append fails and the record cannot be removed: the next change
    // settles it first, from the delivered file, which holds nothing of it.
    // Were it left, a later hand-back could not write its own.
    {
        SCOPED_TRACE("accodamento e rimozione");
        CartellaProva cartella;
        OfficinaAperta officina;
        Rifiuti rifiuti;
        rifiuti.ancora = {{"accodaFile " + riparate, 1}, {"rimuoviFile " + record, 1}};
        officina.ambiente.guasto = std::ref(rifiuti);
        officina.registro.parte(macchina("AA1"), "01/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(),
                  "\n\n\tauto pronta" + nonScritto + perGuastoDelDisco + "\n\tauto non consegnata!!");
        EXPECT_TRUE(std::filesystem::exists(record));
        EXPECT_TRUE(officina.registro.preparata(macchina("BB2")));
        EXPECT_EQ(officina.ambiente.prendiUscita(), "\n\n\tAuto preparata!!");
        EXPECT_FALSE(std::filesystem::exists(record));
        EXPECT_EQ(rifiuti.fatti, (std::map<std::string, int>{{"accodaFile " + riparate, 1}, {"rimuoviFile " + record, 1}}));
        officina.registro.parte(macchina("AA1"), "02/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(), fatta);
        riapriETrova(officina, "BB2:1 ", intestazione + rigaConsegnata("02/06/11"));
    }

    // The in-repair file refuses its rewrite and the record its rename to
    // done: the operator is not told that the car is delivered, no change
    // is made, and the next opening completes the hand-back by the record
    // found "in corso" beside its row.
    {
        SCOPED_TRACE("riscrittura e rinomina");
        CartellaProva cartella;
        OfficinaAperta officina;
        Rifiuti rifiuti;
        // Renamed twice: to say the row is on disk, then once the rewrite
        // has failed.
        rifiuti.ancora = {{"sostituisciFile " + riparazione, 1}, {"rinominaFile " + record, 2}};
        officina.ambiente.guasto = std::ref(rifiuti);
        officina.registro.parte(macchina("AA1"), "01/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(), "\n\n\tauto pronta" + nonSalvato + perGuastoDelDisco + riavvia);
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        EXPECT_EQ(officina.ambiente.prendiUscita(),
                  "\n\n\t\aconsegna non confermata: riavvia il programma!!\n\tauto non aggiunta!!");
        EXPECT_EQ(leggiTutto(riparazione), vecchio);
        EXPECT_EQ(rifiuti.fatti,
                  (std::map<std::string, int>{{"sostituisciFile " + riparazione, 1}, {"rinominaFile " + record, 2}}));
        riapriETrova(officina, "BB2:0 ", intestazione + consegnata);
    }

    // The in-repair file refuses its rewrite twice: the record kept as done
    // completes the hand-back before the next change, which waits while
    // the rewrite still fails.
    {
        SCOPED_TRACE("riscrittura, poi ancora riscrittura");
        CartellaProva cartella;
        OfficinaAperta officina;
        Rifiuti rifiuti;
        rifiuti.ancora = {{"sostituisciFile " + riparazione, 2}};
        officina.ambiente.guasto = std::ref(rifiuti);
        officina.registro.parte(macchina("AA1"), "01/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(), fatta);
        officina.registro.parte(macchina("AA1"), "01/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(), "\n\n\tL'auto non e' in officina!!");
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        EXPECT_EQ(officina.ambiente.prendiUscita(), nonSalvato + perGuastoDelDisco + "\n\tauto non aggiunta!!");
        EXPECT_EQ(leggiTutto(riparazione), vecchio);
        EXPECT_EQ(officina.registro.stato(), "BB2:0 ");
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        EXPECT_EQ(officina.ambiente.prendiUscita(), "");
        EXPECT_EQ(leggiTutto(riparazione), riga("BB2", false) + riga("NUOVA", false));
        EXPECT_EQ(rifiuti.fatti, (std::map<std::string, int>{{"sostituisciFile " + riparazione, 2}}));
        riapriETrova(officina, "BB2:0 NUOVA:0 ", intestazione + consegnata);
    }

    // A piece of the row is left (the write failed, and its cut too); then
    // an editor adds a line after it. Nothing is cut that the program did not
    // write: the piece stays, the car too, and the operator is told which
    // car and file to look at; the next row goes on a line of its own.
    {
        SCOPED_TRACE("pezzo di riga, poi una riga aggiunta a mano");
        CartellaProva cartella;
        GuastiAttivi attivi;
        OfficinaAperta officina;
        lasciaUnPezzo(officina);
        const std::string pezzo = leggiTutto(riparate);
        ASSERT_GT(pezzo.size(), intestazione.size());
        const std::string aMano = "nota aggiunta a mano\n";
        scriviTutto(riparate, pezzo + aMano);
        officina.ambiente.prendiUscita();
        officina.registro.parte(macchina("AA1"), "02/06/11");
        EXPECT_EQ(officina.ambiente.prendiUscita(), fatta);
        EXPECT_EQ(officina.ambiente.errori,
                  "\n\t\aconsegna interrotta da controllare: l'auto AA1 (uscita 01/06/11) e' rimasta in officina; "
                  "guarda se il file IT01/riparate.csv ha gia' la sua riga");
        EXPECT_EQ(leggiTutto(riparate), pezzo + aMano + rigaConsegnata("02/06/11"));
    }

    // The same piece and nothing after it: cut back to where it began at the
    // next opening, by the record, even after the program has gone; the
    // operator, told the car was not delivered, is told so at exit.
    {
        SCOPED_TRACE("pezzo di riga, poi l'uscita");
        CartellaProva cartella;
        GuastiAttivi attivi;
        OfficinaAperta officina;
        lasciaUnPezzo(officina);
        officina.registro.esci();
        EXPECT_EQ(officina.ambiente.errori,
                  "\n\n\t\ail pezzo di riga della consegna non riuscita sara' tolto da IT01/riparate.csv "
                  "alla prossima apertura dell'officina!!");
        riapriETrova(officina, "AA1:1 BB2:0 ", intestazione);
    }
}

}  // namespace

// Every change of the register with every call of the file layer failing in
// turn, with each error: a change is made whole or not at all, the operator
// is told which, the next opening finds what the operator was told, and no
// temporary file outlives it.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "Officina.h"
#include "supporto.h"
#include "guasti_posix.h"

namespace {

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";
const std::string nonSalvato = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv";
const std::string nonScritto = "\n\n\t\aimpossibile scrivere il file IT01/riparate.csv";
const std::vector<std::string> fileOfficina = {"inRiparazione.csv", "officina.blocco", "riparate.csv"};

const std::string vecchio = riga("AA1", true) + riga("BB2", false);
const std::string consegnata = rigaConsegnata();

const char* const passi[] = {"apri", "scrivi", "sincronizza", "chiudi", "rinomina", "collega", "tronca", "rimuovi"};
const int codici[] = {ENOSPC, EIO, EROFS};

// What the change itself did, taken before the checks make calls of their own.
std::map<std::string, int> visteNelCambio;
bool primoScattato = false;
bool troncaScattata = false;

void fineDelCambio() {
    visteNelCambio = guasti.viste;
    primoScattato = !guasti.iniezioni.empty() && guasti.iniezioni[0].scattata;
    troncaScattata = false;
    for (const Iniezione& iniezione : guasti.iniezioni)
        troncaScattata = troncaScattata || (iniezione.passo == "tronca" && iniezione.scattata);
    nessunGuasto();
}

// Counts the change's calls in a run without failures, then runs it once
// for each of those calls failing, with each error, and asserts that the
// failure happened. `poi` is armed as well: a second failure on the way back.
template <typename Prova>
void perOgniGuasto(Prova prova, std::vector<std::pair<std::string, int>> poi = {}) {
    GuastiAttivi attivi;
    std::map<std::string, int> chiamate;
    {
        CartellaProva cartella;
        prova([] { guasta("", 0, 0, true); });
        chiamate = visteNelCambio;
    }
    int armati = 0;
    for (int codice : codici) {
        for (const char* passo : passi) {
            for (int ennesima = 1; ennesima <= chiamate[passo]; ++ennesima) {
                SCOPED_TRACE(std::string(passo) + " #" + std::to_string(ennesima) + " " + std::strerror(codice));
                CartellaProva cartella;
                prova([&] {
                    guasta(passo, ennesima, codice, true);
                    for (const auto& [altro, volta] : poi) aggiungiGuasto(altro, volta, EIO);
                });
                EXPECT_TRUE(primoScattato);
                ++armati;
            }
        }
    }
    EXPECT_GT(armati, 0);
}

// Opens IT01 holding the old content; the failure is armed just before the change.
struct Banco {
    Banco() {
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, vecchio);
        scriviTutto(riparate, intestazione);
        EXPECT_TRUE(registro.crea("IT01"));
        ambiente.prendiUscita();
    }
    // After the failure a plain change stores the whole list; the next
    // opening finds exactly the list in memory, and nothing else is left.
    void dopo() {
        std::string uscita = ambiente.prendiUscita();
        EXPECT_FALSE(registro.arriva(macchina("DOPO")));
        EXPECT_EQ(ambiente.prendiUscita(), "");
        std::string atteso;
        for (const Auto& car : registro.elenco) atteso += riga(car.getTarga(), car.getStato());
        EXPECT_EQ(leggiTutto(riparazione), atteso);
        registro.rilascia();
        AmbienteProva altroAmbiente;
        RegistroProva riaperto(altroAmbiente);
        ASSERT_TRUE(riaperto.crea("IT01")) << altroAmbiente.uscita;
        EXPECT_EQ(riaperto.stato(), registro.stato());
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        ambiente.uscita = uscita;
    }
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

TEST(Guasti, Arrivo) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        EXPECT_FALSE(banco.registro.arriva(macchina("NUOVA")));
        fineDelCambio();
        const std::string contenuto = leggiTutto(riparazione);
        const std::string& uscita = banco.ambiente.uscita;
        if (banco.registro.cambioNonSalvato()) {
            EXPECT_EQ(uscita, nonSalvato + "\n\tauto non aggiunta!!");
            EXPECT_EQ(contenuto, vecchio);
            EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
        } else {
            EXPECT_EQ(uscita, "");
            EXPECT_EQ(contenuto, vecchio + riga("NUOVA", false));
            EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 NUOVA:0 ");
        }
        banco.dopo();
    });
}

TEST(Guasti, Preparata) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        bool preparata = banco.registro.preparata(macchina("BB2"));
        fineDelCambio();
        const std::string contenuto = leggiTutto(riparazione);
        const std::string& uscita = banco.ambiente.uscita;
        if (preparata) {
            EXPECT_EQ(uscita, "\n\n\tAuto preparata!!");
            EXPECT_EQ(contenuto, riga("AA1", true) + riga("BB2", true));
            EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:1 ");
        } else {
            EXPECT_EQ(uscita, nonSalvato + "\n\tauto non preparata!!");
            EXPECT_EQ(contenuto, vecchio);
            EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
        }
        banco.dopo();
    });
}

void controllaConsegna(Banco& banco) {
    const std::string contenuto = leggiTutto(riparazione);
    const std::string consegne = leggiTutto(riparate);
    const std::string& uscita = banco.ambiente.uscita;
    if (banco.registro.numeroAuto() == 1) {
        EXPECT_EQ(uscita, "\n\n\tauto pronta\n\n\tAuto consegnata!!");
        EXPECT_EQ(consegne, intestazione + consegnata);
        EXPECT_EQ(contenuto, riga("BB2", false));
        EXPECT_EQ(banco.registro.stato(), "BB2:0 ");
        return;
    }
    EXPECT_TRUE(uscita == "\n\n\tauto pronta" + nonScritto + "\n\tauto non consegnata!!" ||
                uscita == "\n\n\tauto pronta" + nonSalvato + "\n\tauto non consegnata!!")
        << uscita;
    EXPECT_EQ(contenuto, vecchio);
    EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
    // Only a cut that failed as well leaves anything of the row.
    if (!troncaScattata) {
        EXPECT_EQ(consegne, intestazione);
    }
    EXPECT_EQ((intestazione + consegnata).compare(0, consegne.size(), consegne), 0) << consegne;
}

TEST(Guasti, Consegna) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        banco.registro.parte(macchina("AA1"), "01/06/11");
        fineDelCambio();
        controllaConsegna(banco);
        banco.dopo();
    });
}

// The row was written but could not be taken back: whatever is left of it
// is cut back to the last line break before the next row, never glued to it.
TEST(Guasti, ConsegnaConIlTaglioGuasto) {
    bool rimasta = false;
    perOgniGuasto(
        [&](auto arma) {
            Banco banco;
            arma();
            banco.registro.parte(macchina("AA1"), "01/06/11");
            fineDelCambio();
            controllaConsegna(banco);
            const std::string consegne = leggiTutto(riparate);
            rimasta = rimasta || consegne.size() > intestazione.size();
            banco.ambiente.prendiUscita();
            EXPECT_TRUE(banco.registro.preparata(macchina("BB2")));
            banco.registro.parte(macchina("BB2"), "02/06/11");
            EXPECT_EQ(banco.ambiente.prendiUscita(), "\n\n\tAuto preparata!!\n\n\tauto pronta\n\n\tAuto consegnata!!");
            const std::string intera = consegne.back() == '\n' ? consegne : intestazione;
            EXPECT_EQ(leggiTutto(riparate), intera + rigaConsegnata("02/06/11"));
        },
        {{"tronca", 1}});
    EXPECT_TRUE(rimasta);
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
            arma();
            bool aperta = registro.crea("IT01");
            fineDelCambio();
            if (aperta) {
                EXPECT_EQ(ambiente.uscita, "");
                EXPECT_EQ(registro.stato(), esistente ? "AA1:1 BB2:0 " : "");
            } else {
                EXPECT_EQ(ambiente.uscita.rfind("\n\n\t\aimpossibile ", 0), 0u) << ambiente.uscita;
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
        });
    }
}

}  // namespace

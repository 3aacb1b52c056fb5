// Every change of the register with every step of the file layer failing in
// turn, with each error: the files hold the old or the new content, no
// temporary file is left, the operator is told, and the next change stores
// everything.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "Officina.h"
#include "ambiente_prova.h"
#include "guasti_posix.h"

namespace {

const std::string intestazione =
    "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";
const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";
const std::string nonSalvato = "\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv";
const std::vector<std::string> fileOfficina = {"inRiparazione.csv", "officina.blocco", "riparate.csv"};

class Registro : public Officina {
public:
    using Officina::Officina;
    using Officina::elenco;
    std::string stato() const {
        std::string testo;
        for (const Auto& car : elenco) testo += car.getTarga() + (car.getStato() ? ":1 " : ":0 ");
        return testo;
    }
};

std::string riga(const std::string& targa, bool pronta) {
    return "Fiat;Punto;benzina;1200;" + targa + ";60;freni;12/05/11;" + (pronta ? "1" : "0") + "\n";
}

Auto macchina(const std::string& targa) {
    return Auto("Fiat", "Punto", "benzina", targa, "1200", "60", "freni", "12/05/11", false);
}

const std::string vecchio = riga("AA1", true) + riga("BB2", false);
const std::string consegnata = "Fiat;Punto;benzina;1200;60;freni;12/05/11;01/06/11\n";

const char* const passi[] = {"apri", "scrivi", "sincronizza", "chiudi", "rinomina", "collega"};
const int codici[] = {ENOSPC, EIO, EROFS};

// Runs the step with each failure in turn, until the step no longer reaches
// the Nth call of that kind.
template <typename Prova>
void perOgniGuasto(Prova prova) {
    GuastiAttivi guasti;
    for (int codice : codici) {
        for (const char* passo : passi) {
            for (int ennesima = 1;; ++ennesima) {
                SCOPED_TRACE(std::string(passo) + " #" + std::to_string(ennesima) + " " +
                             std::strerror(codice));
                CartellaProva cartella;
                bool scattata = prova([&] { guasta(passo, ennesima, codice, true); });
                if (!scattata) break;
            }
        }
    }
}

// Opens IT01 holding the old content; the failure is armed just before the change.
struct Banco {
    Banco() {
        std::filesystem::create_directory("IT01");
        scriviTutto(riparazione, vecchio);
        scriviTutto(riparate, intestazione);
        EXPECT_TRUE(registro.crea("IT01"));
    }
    // Disarms the failure; true if it happened.
    bool chiudi() {
        bool scattata = iniezione.scattata;
        nessunGuasto();
        return scattata;
    }
    // After the failure a plain change stores the whole list.
    void cambioSuccessivo() {
        ambiente.prendiUscita();
        EXPECT_FALSE(registro.arriva(macchina("DOPO")));
        EXPECT_EQ(ambiente.prendiUscita(), "");
        std::string atteso;
        for (const Auto& car : registro.elenco) atteso += riga(car.getTarga(), car.getStato());
        EXPECT_EQ(leggiTutto(riparazione), atteso);
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
    AmbienteProva ambiente;
    Registro registro{ambiente};
};

TEST(Guasti, Arrivo) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        EXPECT_FALSE(banco.registro.arriva(macchina("NUOVA")));
        if (!banco.chiudi()) return false;
        const std::string nuovo = vecchio + riga("NUOVA", false);
        const std::string contenuto = leggiTutto(riparazione);
        EXPECT_TRUE(contenuto == vecchio || contenuto == nuovo) << contenuto;
        // Silence means the new content is in place.
        if (contenuto == vecchio) {
            EXPECT_EQ(banco.ambiente.uscita, nonSalvato);
        }
        if (banco.ambiente.uscita.empty()) {
            EXPECT_EQ(contenuto, nuovo);
        }
        EXPECT_TRUE(banco.ambiente.uscita.empty() || banco.ambiente.uscita == nonSalvato);
        EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 NUOVA:0 ");
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        banco.cambioSuccessivo();
        return true;
    });
}

TEST(Guasti, Preparata) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        EXPECT_TRUE(banco.registro.preparata(macchina("BB2")));
        if (!banco.chiudi()) return false;
        const std::string nuovo = riga("AA1", true) + riga("BB2", true);
        const std::string contenuto = leggiTutto(riparazione);
        EXPECT_TRUE(contenuto == vecchio || contenuto == nuovo) << contenuto;
        const std::string& uscita = banco.ambiente.uscita;
        EXPECT_TRUE(uscita == "\n\n\tAuto preparata!!" || uscita == nonSalvato + "\n\n\tAuto preparata!!")
            << uscita;
        if (contenuto == vecchio) {
            EXPECT_EQ(uscita, nonSalvato + "\n\n\tAuto preparata!!");
        }
        EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:1 ");
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        banco.cambioSuccessivo();
        return true;
    });
}

TEST(Guasti, Consegna) {
    perOgniGuasto([](auto arma) {
        Banco banco;
        arma();
        banco.registro.parte(macchina("AA1"), "01/06/11");
        if (!banco.chiudi()) return false;
        const std::string nuovo = riga("BB2", false);
        const std::string contenuto = leggiTutto(riparazione);
        const std::string consegne = leggiTutto(riparate);
        const std::string& uscita = banco.ambiente.uscita;
        if (consegne == intestazione) {
            // The row did not reach the delivered file: the car stays.
            EXPECT_EQ(uscita, "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01/riparate.csv"
                              "\n\tauto non consegnata!!");
            EXPECT_EQ(contenuto, vecchio);
            EXPECT_EQ(banco.registro.stato(), "AA1:1 BB2:0 ");
        } else {
            EXPECT_EQ(consegne, intestazione + consegnata);
            EXPECT_TRUE(contenuto == vecchio || contenuto == nuovo) << contenuto;
            EXPECT_TRUE(uscita == "\n\n\tauto pronta\n\n\tAuto consegnata!!" ||
                        uscita == "\n\n\tauto pronta" + nonSalvato + "\n\n\tAuto consegnata!!")
                << uscita;
            if (contenuto == vecchio) {
                EXPECT_EQ(uscita, "\n\n\tauto pronta" + nonSalvato + "\n\n\tAuto consegnata!!");
            }
            EXPECT_EQ(banco.registro.stato(), "BB2:0 ");
        }
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
        banco.cambioSuccessivo();
        return true;
    });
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
            Registro registro(ambiente);
            arma();
            bool aperta = registro.crea("IT01");
            bool scattata = iniezione.scattata;
            nessunGuasto();
            if (!scattata) return false;
            if (aperta) {
                EXPECT_EQ(ambiente.uscita, "");
                EXPECT_EQ(registro.stato(), esistente ? "AA1:1 BB2:0 " : "");
            } else {
                EXPECT_EQ(ambiente.uscita.rfind("\n\n\t\aimpossibile ", 0), 0u) << ambiente.uscita;
                EXPECT_EQ(registro.getPiva(), "");
                EXPECT_EQ(registro.numeroAuto(), 0);
            }
            // Whatever exists is whole; no temporary file is left.
            if (esistente || std::filesystem::exists(riparazione)) {
                EXPECT_EQ(leggiTutto(riparazione), esistente ? vecchio : "");
            }
            if (std::filesystem::exists(riparate)) {
                EXPECT_EQ(leggiTutto(riparate), intestazione);
            }
            if (std::filesystem::exists("IT01"))
                for (const auto& nome : elencaCartella("IT01")) {
                    EXPECT_NE(std::find(fileOfficina.begin(), fileOfficina.end(), nome), fileOfficina.end())
                        << nome;
                }
            // Opening again without the failure works; so does the next change.
            if (!aperta) {
                ambiente.prendiUscita();
                EXPECT_TRUE(registro.crea("IT01"));
                EXPECT_EQ(ambiente.uscita, "");
            }
            EXPECT_FALSE(registro.arriva(macchina("DOPO")));
            EXPECT_EQ(leggiTutto(riparazione), (esistente ? vecchio : "") + riga("DOPO", false));
            EXPECT_EQ(leggiTutto(riparate), intestazione);
            return true;
        });
    }
}

}  // namespace

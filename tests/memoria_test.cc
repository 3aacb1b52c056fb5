// Memory that runs out at any allocation of a session at the desk: every
// allocation of a day of arrivals, readies and a hand-back fails in turn
// (and, in a second pass, every one from there on). The program never
// aborts; at every key it waits for, the list in memory and the in-repair
// file agree, each car is in exactly one of the two files, and "memoria
// insufficiente!!" comes only for a change that left the files as they
// were when the operator chose it.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>

#include "allocazioni.h"
#include "consegna.h"
#include "gestione.h"
#include "supporto.h"

namespace {

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";
const std::string memoriaInsufficiente = "\n\n\t\amemoria insufficiente!!";

// A data file as the program wrote it, with the platform's line breaks as LF.
std::string leggiDati(const std::string& percorso) {
    std::string testo = leggiTutto(percorso);
    return Ambiente::predefinito().file.aCapo() == "\n" ? testo : senzaCrLf(testo);
}

// A console that checks the register at every key it hands out, and at
// every "memoria insufficiente!!". Its own writes do not allocate, as the
// program's writes to standard output do not.
class ConsoleControllata : public ConsoleProva {
public:
    ConsoleControllata() { uscita.reserve(1 << 22); }
    RegistroProva* registro = nullptr;

    std::optional<char> leggiTasto() override {
        {
            AllocazioniLibere libere;
            controlla();
            istantanea = fileDellOfficina();
        }
        return ConsoleProva::leggiTasto();
    }

    // The prompts' offers are not kept: the bookkeeping would allocate.
    std::optional<std::string> leggiRiga(const Domanda&) override { return ConsoleProva::leggiRiga(); }

    void scrivi(std::string_view testo) override {
        if (testo == memoriaInsufficiente) {
            AllocazioniLibere libere;
            ++memorieInsufficienti;
            if (!istantanea.empty()) {
                EXPECT_EQ(fileDellOfficina(), istantanea) << "a change on disk said not made";
            }
        }
        if (uscita.size() + testo.size() <= uscita.capacity()) uscita += testo;
    }

    int memorieInsufficienti = 0;

private:
    std::string cartella() const { return registro == nullptr ? std::string() : registro->getPiva(); }

    std::string fileDellOfficina() const {
        const std::string piva = cartella();
        if (piva.empty()) return "";
        return leggiDati(piva + "/inRiparazione.csv") + "|" + leggiDati(piva + "/riparate.csv");
    }

    // The list is the in-repair file, and every hand-back the operator was
    // told of has its row, whole, in the delivered file. A hand-back whose
    // rewrite ran out of memory has left its record, which takes its car
    // out of the file before any later change: the file is read as that
    // will leave it.
    void controlla() {
        const std::string piva = cartella();
        if (piva.empty()) return;
        std::string contenuto = leggiDati(piva + "/inRiparazione.csv");
        for (const std::string nome : {"/inRiparazione.csv.consegnata", "/inRiparazione.csv.consegna"}) {
            if (!std::filesystem::exists(piva + nome)) continue;
            auto registrazione = Registrazione::leggi(leggiTutto(piva + nome));
            ASSERT_TRUE(registrazione.has_value());
            // The file's rows, and which of them are the recorded car's.
            std::vector<std::string> righe;
            for (size_t da = 0; da < contenuto.size();) {
                size_t fine = contenuto.find('\n', da);
                fine = fine == std::string::npos ? contenuto.size() : fine + 1;
                righe.push_back(contenuto.substr(da, fine - da));
                da = fine;
            }
            // The file as the list reads it, and the facts the settling goes by.
            VetA lista;
            lista.inizia(righe.size(), contenuto.size());
            righeInRiparazione(contenuto, [&](DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
                (void)lista.leggi(divisore, riga);
            });
            // As on disk: the record measured the bytes there.
            const std::string consegnate = leggiTutto(piva + "/riparate.csv");
            const consegne::Genere genere =
                nome.ends_with("consegnata") ? consegne::Genere::Consegnata : consegne::Genere::InCorso;
            const consegne::Fatti fatti{
                genere,
                consegne::rigaDi(*registrazione, genere,
                                 std::filesystem::exists(piva + "/riparate.csv")
                                     ? std::optional<std::string_view>(consegnate)
                                     : std::nullopt),
                consegne::inOfficinaDi(*registrazione, misura(leggiTutto(piva + "/inRiparazione.csv")), &lista)};
            if (consegne::decidi(fatti).officina != consegne::SullOfficina::TogliAlSuoPosto) continue;
            righe.erase(righe.begin() + static_cast<std::ptrdiff_t>(registrazione->posto));
            contenuto.clear();
            for (const std::string& riga : righe) contenuto += riga;
        }
        EXPECT_EQ(contenuto, comeScritta(registro->elenco));
        const std::string consegne = leggiDati(piva + "/riparate.csv");
        size_t dette = 0;
        for (size_t da = 0; (da = uscita.find("Auto consegnata!!", da)) != std::string::npos; ++da) ++dette;
        // A hand-back the operator was told is not confirmed has its row or
        // not: the next opening decides by its record.
        size_t nonConfermate = 0;
        for (size_t da = 0; (da = uscita.find("consegna non confermata", da)) != std::string::npos; ++da)
            ++nonConfermate;
        EXPECT_EQ(consegne.rfind(intestazione, 0), 0u) << consegne;
        const auto righeConsegnate = static_cast<size_t>(std::count(consegne.begin(), consegne.end(), '\n'));
        EXPECT_GE(righeConsegnate, 1 + dette) << consegne;
        EXPECT_LE(righeConsegnate, 1 + dette + nonConfermate) << consegne;
        EXPECT_TRUE(consegne.ends_with("\n")) << consegne;
    }

    std::string istantanea;
};

struct Esito_ {
    long chieste = 0;
    bool scattata = false;
    int memorieInsufficienti = 0;
};

// The session, with the Nth allocation failing (0: none).
Esito_ giornata(long ennesima, bool persistente) {
    CartellaProva cartella;
    AmbienteProva file;
    ConsoleControllata console;
    RegistroProva registro(console, file, file);
    console.registro = &registro;
    console.ingresso = "aIT01\nx" + tastiArrivo("AA1") + "x" + tastiArrivo("BB2", "Lancia") + "x3AA1\nx" +
                       "2AA1\n01/06/11\nx4x3BB2\nxe";
    Esito_ esito;
    int codice = -1;
    {
        AllocazioneCheFallisce fallisce(ennesima == 0 ? -1 : ennesima, persistente);
        codice = cicloPrincipale(console, registro);
        esito.chieste = fallisce.chieste();
        esito.scattata = fallisce.scattata();
    }
    EXPECT_EQ(codice, 0);
    esito.memorieInsufficienti = console.memorieInsufficienti;
    // What the next opening finds is the list the session ended with.
    if (!registro.getPiva().empty()) {
        std::string prima = registro.stato();
        registro.rilascia();
        AmbienteProva altro;
        RegistroProva riaperto(altro);
        EXPECT_TRUE(riaperto.crea("IT01")) << altro.uscita;
        EXPECT_EQ(riaperto.stato(), prima);
        EXPECT_EQ(altro.errori, "");
    }
    return esito;
}

TEST(Memoria, OgniAllocazioneDiUnaGiornataFallisce) {
    Esito_ senza = giornata(0, false);
    ASSERT_FALSE(senza.scattata);
    ASSERT_EQ(senza.memorieInsufficienti, 0);
    ASSERT_GT(senza.chieste, 50);
    int dette = 0;
    for (bool persistente : {false, true}) {
        for (long ennesima = 1; ennesima <= senza.chieste; ennesima += persistente ? 5 : 1) {
            SCOPED_TRACE((persistente ? "dalla " : "la ") + std::to_string(ennesima) + " di " +
                         std::to_string(senza.chieste));
            Esito_ esito = giornata(ennesima, persistente);
            EXPECT_TRUE(esito.scattata);
            dette += esito.memorieInsufficienti;
        }
    }
    // The message was seen, for changes as well as elsewhere.
    EXPECT_GT(dette, 0);
}

}  // namespace

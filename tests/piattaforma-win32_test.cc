// The Windows platform layer, run under Wine on the build machine.

#include "piattaforma.h"

#include <filesystem>
#include <windows.h>
#include <gtest/gtest.h>

#include "Officina.h"
#include "supporto.h"

namespace {

Ambiente& reale() { return Ambiente::predefinito(); }

class Win32Test : public ::testing::Test {
protected:
    CartellaProva cartella;
};

TEST_F(Win32Test, NomiDiCartella) {
    struct Caso {
        std::string nome;
        bool valido;
    } casi[] = {
        {"01234567890", true}, {"IT 0123", true}, {"caff\xE8", true}, {"CONTO", true},
        {"COM", true},         {"LPTX", true},    {"", false},         {".", false},
        {"..", false},         {"a/b", false},    {"a\\b", false},    {"a:b", false},
        {"a<b", false},        {"a>b", false},    {"a\"b", false},    {"a|b", false},
        {"a?b", false},        {"a*b", false},    {"fine.", false},   {"fine ", false},
        {"CON", false},        {"con", false},    {"NUL.txt", false}, {"Prn", false},
        {"AUX", false},        {"COM1", false},   {"lpt9", false},    {"a\tb", false},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(reale().nomeCartellaValido(caso.nome), caso.valido) << caso.nome;
}

TEST_F(Win32Test, FileDiTestoConCrLf) {
    EXPECT_EQ(reale().separatore(), '\\');
    EXPECT_EQ(reale().creaFile("nuovo.csv", "intestazione\nriga\n"), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "altro\n"), Esito::Esiste);
    EXPECT_EQ(reale().accodaFile("nuovo.csv", "coda\n"), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\ncoda\r\n");
    EXPECT_EQ(reale().sostituisciFile("nuovo.csv", "a\nb\n"), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "a\r\nb\r\n");
    // A copy keeps the exact bytes.
    EXPECT_EQ(reale().creaCopiaEsatta("copia.csv", "x\r\ny\n"), Esito::Ok);
    EXPECT_EQ(leggiTutto("copia.csv"), "x\r\ny\n");
    EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"copia.csv", "nuovo.csv"}));

    std::string letto;
    EXPECT_EQ(reale().leggiFile("nuovo.csv", [&](std::string_view pezzo) { letto.append(pezzo); }), Esito::Ok);
    EXPECT_EQ(letto, "a\r\nb\r\n");
    EXPECT_EQ(reale().leggiFile("manca.csv", [&](std::string_view) {}), Esito::NonTrovato);
}

TEST_F(Win32Test, SostituzioneFallitaLasciaIlVecchio) {
    scriviTutto("dati.csv", "vecchio\r\n");
    // A directory in the temporary file's place makes the write fail.
    std::filesystem::create_directory("dati.csv.tmp");
    EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n"), Esito::Errore);
    EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\r\n");
    // Appending to a directory fails and changes nothing.
    EXPECT_EQ(reale().accodaFile("dati.csv.tmp", "riga\n"), Esito::Errore);
}

TEST_F(Win32Test, CartelleBlocchiENomiAccentati) {
    EXPECT_EQ(reale().creaCartella("caff\xE8"), Esito::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(L"caff\u00e8")));
    EXPECT_TRUE(reale().esisteCartella("caff\xE8"));
    EXPECT_EQ(reale().creaCartella("caff\xE8"), Esito::Esiste);

    std::unique_ptr<Blocco> primo, secondo;
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", primo), Esito::Ok);
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", secondo), Esito::Occupato);
    primo.reset();
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", secondo), Esito::Ok);
}

TEST_F(Win32Test, OfficinaLeggeLfECrLfEScriveCrLf) {
    const std::string lancia = "Lancia;Y;gpl;1100;BB2;70;luci;01/02/03;1\n";
    const std::string lf = riga("AA1") + lancia;
    for (const std::string& contenuto : {lf, conCrLf(lf)}) {
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", contenuto);
        AmbienteProva ambiente;
        ambiente.guasto = nullptr;
        RegistroProva registro(ambiente);
        // AmbienteProva uses this platform's files underneath.
        ASSERT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.errori, "");
        ASSERT_EQ(registro.numeroAuto(), 2);
        EXPECT_EQ(registro.elenco[0].getTarga(), "AA1");
        EXPECT_FALSE(registro.elenco[0].getStato());
        EXPECT_TRUE(registro.elenco[1].getStato());
        EXPECT_TRUE(registro.preparata(Auto("", "", "", "AA1", "", "", "", "", false)));
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true) + lancia));
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), conCrLf(intestazione));
    }
}

TEST_F(Win32Test, CtrlZChiudeIlFileDiTesto) {
    const std::string prima = conCrLf(riga("AA1"));
    for (const std::string& coda : {std::string("\x1a"), std::string("\x1a" "dopo;la;fine\r\n")}) {
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", prima + coda);
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.errori, "");
        ASSERT_EQ(registro.numeroAuto(), 1);
        // The next rewrite writes the file without it.
        EXPECT_TRUE(registro.preparata(Auto("", "", "", "AA1", "", "", "", "", false)));
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true)));
    }
}

TEST_F(Win32Test, OperazioniSuiFile) {
    EXPECT_EQ(reale().creaCartella("caff\xE8"), Esito::Ok);
    scriviTutto("caff\xE8\\a\xE0.csv", "prima\r\nseconda\r\n");
    std::vector<std::string> nomi;
    EXPECT_EQ(reale().elencaCartella("caff\xE8", nomi), Esito::Ok);
    EXPECT_EQ(nomi, std::vector<std::string>{"a\xE0.csv"});
    EXPECT_EQ(reale().elencaCartella("manca", nomi), Esito::NonTrovato);
    std::string coda;
    std::uint64_t lunghezza = 0;
    EXPECT_EQ(reale().leggiCoda("caff\xE8\\a\xE0.csv", 5, coda, lunghezza), Esito::Ok);
    EXPECT_EQ(coda, "nda\r\n");
    EXPECT_EQ(lunghezza, 16u);
    EXPECT_EQ(reale().troncaFile("caff\xE8\\a\xE0.csv", 7), Esito::Ok);
    EXPECT_EQ(leggiTutto("caff\xE8\\a\xE0.csv"), "prima\r\n");
    scriviTutto("caff\xE8\\b.csv", "nuovo\r\n");
    EXPECT_EQ(reale().rinominaFile("caff\xE8\\b.csv", "caff\xE8\\a\xE0.csv", false), Esito::Ok);
    EXPECT_EQ(leggiTutto("caff\xE8\\a\xE0.csv"), "nuovo\r\n");
    EXPECT_EQ(reale().rimuoviFile("caff\xE8\\a\xE0.csv"), Esito::Ok);
    EXPECT_EQ(reale().rimuoviFile("caff\xE8\\a\xE0.csv"), Esito::NonTrovato);
}

// A spreadsheet holding the in-repair file open keeps it from being
// replaced: the hand-back is not made, and the delivered file is as before.
TEST_F(Win32Test, ConsegnaConIlFileApertoAltrove) {
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01"));
    const std::string consegne = leggiTutto("IT01\\riparate.csv");
    HANDLE foglio = CreateFileW(L"IT01\\inRiparazione.csv", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(foglio, INVALID_HANDLE_VALUE);
    ambiente.prendiUscita();
    registro.parte(Auto("", "", "", "AA1", "", "", "", "", false), "01/06/11");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv"
                                       "\n\tauto non consegnata!!");
    EXPECT_EQ(registro.numeroAuto(), 1);
    EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne);
    CloseHandle(foglio);
    registro.parte(Auto("", "", "", "AA1", "", "", "", "", false), "01/06/11");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), "");
    EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne + conCrLf(rigaConsegnata()));
    EXPECT_EQ(elencaCartella("IT01"),
              (std::vector<std::string>{"inRiparazione.csv", "officina.blocco", "riparate.csv"}));
}

// An interrupted hand-back is settled at opening on this platform too.
TEST_F(Win32Test, ConsegnaInterrottaSistemataAllApertura) {
    const std::string consegne = conCrLf(intestazione);
    const std::string consegnata = conCrLf(rigaConsegnata());
    for (bool scritta : {false, true}) {
        SCOPED_TRACE(scritta ? "riga scritta" : "riga non scritta");
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
        scriviTutto("IT01/riparate.csv", consegne + (scritta ? consegnata : ""));
        scriviTutto("IT01/inRiparazione.csv.consegna-" + std::to_string(consegne.size()), "");
        scriviTutto("IT01/inRiparazione.csv.tmp", "avanzo");
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01")) << ambiente.uscita;
        EXPECT_EQ(registro.numeroAuto(), scritta ? 0 : 1);
        EXPECT_EQ(elencaCartella("IT01"),
                  (std::vector<std::string>{"inRiparazione.csv", "officina.blocco", "riparate.csv"}));
    }
}

}  // namespace

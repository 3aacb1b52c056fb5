// The main loop and the dialogs, driven in this process through the
// console and the files of the test support, on every platform.

#include "gestione.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

#include "supporto.h"

namespace {

const std::string pulisci = "<pulisci>";
const std::string banner = schermoTitolo(pulisci);
std::string menu(int auto_) { return schermoMenu(auto_, pulisci); }

const std::string apertura = banner + "\n\n\tApertura officina\n\n\n\n\tInserisci la partita iva : ";
const std::string aperta = "\n\tOfficina aperta!!\n\n\tIT01";
const std::string domandeArrivo = banner + "\n\n\t\tNuova auto in arrivo\n\n" +
                                  "\n\tmarca : \tmodello : \talimentazione : \ttarga : "
                                  "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): ";
const std::string arrivo = tastiArrivo("AA1") + "x";

// The desk: the console and the files in memory, the register, the loop.
struct Sportello {
    explicit Sportello(SistemaFile& file) : ambiente(file) {}
    Sportello() : Sportello(memoria) {}
    int esegui(const std::string& ingresso) {
        ambiente.ingresso = ingresso;
        return cicloPrincipale(ambiente, registro);
    }
    FileMemoria memoria;
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

TEST(Gestione, UnaGiornataAlBanco) {
    Sportello banco;
    EXPECT_EQ(banco.esegui("aIT01\nx" + arrivo + "3AA1\nx4x2AA1\n01/06/11\nx5e"), 0);
    EXPECT_EQ(banco.ambiente.uscita,
              menu(0) + apertura + aperta + menu(0) + domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(1) + banner +
                  "\n\n\tinserisci la targa dell'auto preparata : \n\n\tAuto preparata!!" + menu(1) + banner +
                  "\n\n\tAuto in officina\n\n\n\tAuto n.0" + macchina("AA1", true).toString() + menu(1) + banner +
                  "\n\n\tinserisci la targa dell'auto da ritirare : \tinserisci la data (gg/mm/aa): "
                  "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(0) + banner + menu(0));
    EXPECT_EQ(banco.memoria.file["IT01/inRiparazione.csv"], "");
    EXPECT_EQ(banco.memoria.file["IT01/riparate.csv"], intestazione + rigaConsegnata());
    EXPECT_EQ(banco.ambiente.documentiAperti, std::vector<std::string>{"IT01/riparate.csv"});
}

// Input that ends at any point ends the run with 0, and leaves stored only
// what was whole.
TEST(Gestione, FineDellIngressoInOgniPunto) {
    const std::string giornata = "aIT01\nx" + arrivo + "3AA1\nx2AA1\n01/06/11\nxe";
    for (size_t fine = 0; fine <= giornata.size(); ++fine) {
        SCOPED_TRACE(giornata.substr(0, fine));
        Sportello banco;
        EXPECT_EQ(banco.esegui(giornata.substr(0, fine)), 0);
        const std::string contenuto = banco.memoria.file["IT01/inRiparazione.csv"];
        EXPECT_TRUE(contenuto.empty() || contenuto == riga("AA1") || contenuto == riga("AA1", true)) << contenuto;
    }
}

// The lines each dialog refuses, each answered again on the next line.
TEST(Gestione, RigheRifiutateERichieste) {
    const std::string controllo = "\t\ail carattere di controllo non e' ammesso!!Ripeti!\n\t";
    const std::string troppo = "\t\ariga troppo lunga!!Ripeti!\n\t";
    Sportello banco;
    EXPECT_EQ(banco.esegui("a\n..\n<troppo lunga>\nIT01\nx1<troppo lunga>\nFi\x1b" "at\nFiat\n\nPunto\nben;zina\nbenzina\n"
                           "AA1\n1200\n60\nfreni\n1/5/11\n12/05/11\nxe"),
              0);
    const std::string nonValida = "\t\apartita iva non valida!!Ripeti!\n\t";
    EXPECT_EQ(banco.ambiente.uscita,
              menu(0) + banner + "\n\n\tApertura officina\n\n\n\n\tInserisci la partita iva : " + nonValida +
                  nonValida + troppo + aperta + menu(0) + banner + "\n\n\t\tNuova auto in arrivo\n\n\n\tmarca : " +
                  troppo + controllo + "\tmodello : \talimentazione : \t\ail carattere ';' non e' ammesso!!Ripeti!\n\t"
                  "\ttarga : \tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): "
                  "\t\aformato data non valido!!Ripeti!\n\t\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(banco.memoria.file["IT01/inRiparazione.csv"], riga("AA1"));
}

}  // namespace

namespace {

const std::string annullata = "\n\n\toperazione annullata: niente e' stato salvato!!";

// Ctrl-C at any prompt of any dialog leaves it: nothing is stored, the
// register is as it was, the program says so and, after a key, the menu
// comes back. At the menu Ctrl-C is the terminal's, and ends the program.
TEST(Gestione, CtrlCLasciaOgniDialogo) {
    const std::string campi[] = {"Fiat\n", "Punto\n", "benzina\n", "BB2\n", "1200\n", "60\n", "freni\n"};
    std::vector<std::pair<std::string, std::string>> casi = {
        {"partita iva", "a<ctrl-c>\n"},
        {"targa da ritirare", "2<ctrl-c>\n"},
        {"data di uscita", "2AA1\n<ctrl-c>\n"},
        {"targa preparata", "3<ctrl-c>\n"},
    };
    std::string finora = "1";
    for (const std::string& campo : campi) {
        casi.push_back({"arrivo, dopo " + std::to_string(casi.size() - 4) + " campi", finora + "<ctrl-c>\n"});
        finora += campo;
    }
    casi.push_back({"arrivo, alla data", finora + "<ctrl-c>\n"});
    for (const auto& [nome, tasti] : casi) {
        SCOPED_TRACE(nome);
        Sportello banco;
        banco.memoria.file["IT01/inRiparazione.csv"] = riga("AA1", true);
        const bool allApertura = nome == "partita iva";
        EXPECT_EQ(banco.esegui((allApertura ? "" : "aIT01\nx") + tasti + "x4xe"), 0);
        const std::string& uscita = banco.ambiente.uscita;
        size_t dove = uscita.find(annullata);
        ASSERT_NE(dove, std::string::npos) << uscita;
        // Then the key pause, and the menu drawn again.
        EXPECT_EQ(uscita.compare(dove + annullata.size(), menu(allApertura ? 0 : 1).size(), menu(allApertura ? 0 : 1)), 0);
        EXPECT_EQ(banco.registro.stato(), allApertura ? "" : "AA1:1 ");
        EXPECT_EQ(banco.memoria.file["IT01/inRiparazione.csv"], riga("AA1", true));
        EXPECT_EQ(banco.memoria.file.count("IT01/riparate.csv"), allApertura ? 0u : 1u);
        if (!allApertura) {
            EXPECT_EQ(banco.memoria.file["IT01/riparate.csv"], intestazione);
        }
    }
}

// What each prompt offers a terminal's line editor: today's date at both
// date prompts; at the plate prompts, Tab completes from the cars the
// operation applies to, without regard to letter case, spaces and hyphens,
// giving the plate as stored; at make, model and fuel, from the values of
// the cars present; at the VAT number, from the workshop folders here.
TEST(Gestione, CioCheOgniDomandaOffre) {
    CartellaProva cartella;
    std::filesystem::create_directories("IT01");
    std::filesystem::create_directories("IT02");
    std::filesystem::create_directories("altra cartella");
    std::filesystem::create_directories("IT03");
    scriviTutto("IT01/inRiparazione.csv", riga("EF 789GH", true) + riga("ef-123", true, "Lancia") +
                                              riga("EF789GJ", false, "lancia") + riga("XY1", true));
    scriviTutto("IT02/riparate.csv", intestazione);
    scriviTutto("IT03/nota.txt", "");
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ambiente.tastiera = true;
    // At a terminal EF789GH is offered as EF 789GH, and taken with "s".
    ambiente.ingresso = "aIT01\nx2EF789GH\ns01/06/11\nx3EF789GJ\nx" + tastiArrivo("NUOVA") + "xe";
    // The candidates as each prompt, while it is asked, offers them.
    using V = std::vector<std::string>;
    const std::vector<std::string> digitati = {"IT", "IT02", "al", "ef", "ef 78", "EF-789-g", "x", "L", "fi", "p", "BEN"};
    std::vector<std::map<std::string, V>> offerti;
    ambiente.allaDomanda = [&](const Domanda& domanda) {
        offerti.emplace_back();
        if (domanda.candidati)
            for (const std::string& digitato : digitati) offerti.back()[digitato] = domanda.candidati(digitato);
    };
    EXPECT_EQ(cicloPrincipale(ambiente, registro), 0);
    const std::vector<Domanda>& domande = ambiente.domande;
    ASSERT_EQ(domande.size(), 1u + 2 + 1 + 8);
    auto candidati = [&](size_t quale, const std::string& digitato) { return offerti[quale][digitato]; };
    // The VAT number.
    EXPECT_EQ(candidati(0, "IT"), (V{"IT01", "IT02"}));
    EXPECT_EQ(candidati(0, "IT02"), (V{"IT02"}));
    EXPECT_EQ(candidati(0, "al"), V{});
    // Key 2: the ready cars.
    EXPECT_EQ(candidati(1, "ef"), (V{"EF 789GH", "ef-123"}));
    EXPECT_EQ(candidati(1, "ef 78"), (V{"EF 789GH"}));
    EXPECT_EQ(candidati(1, "EF-789-g"), (V{"EF 789GH"}));
    EXPECT_EQ(candidati(1, "x"), (V{"XY1"}));
    // Key 3, after the hand-back of EF 789GH: the car under repair.
    EXPECT_EQ(candidati(3, "ef"), (V{"EF789GJ"}));
    EXPECT_EQ(candidati(3, "x"), V{});
    EXPECT_EQ(domande[3].chiave("ef 789-gj"), "EF789GJ");
    // Make, model and fuel: the values present, each once, any letter case.
    EXPECT_EQ(candidati(4, "L"), (V{"Lancia", "lancia"}));
    EXPECT_EQ(candidati(4, "fi"), (V{"Fiat"}));
    EXPECT_EQ(candidati(5, "p"), (V{"Punto"}));
    EXPECT_EQ(candidati(6, "BEN"), (V{"benzina"}));
    // The plate, displacement and the rest complete nothing.
    for (size_t quale = 7; quale < 11; ++quale) EXPECT_FALSE(domande[quale].candidati) << quale;
    EXPECT_TRUE(domande[0].candidati && domande[1].candidati && domande[3].candidati && domande[4].candidati);
    // Today's date at both date prompts, and only there.
    char oggi[16];
    std::time_t adesso = std::time(nullptr);
    std::strftime(oggi, sizeof oggi, "%d/%m/%y", std::localtime(&adesso));
    EXPECT_EQ(domande[2].proposta, oggi);
    EXPECT_EQ(domande[11].proposta, oggi);
    for (size_t quale : {0, 1, 3, 4, 8}) EXPECT_EQ(domande[quale].proposta, "") << quale;
    // Each kind of prompt keeps its own answers.
    EXPECT_EQ(domande[1].genere, "targa da ritirare");
    EXPECT_EQ(domande[3].genere, "targa preparata");
    EXPECT_EQ(domande[4].genere, "Marca");
    EXPECT_EQ(domande[2].genere, domande[11].genere);
}

// Through a pipe nothing is offered, and the clock is not read.
TEST(Gestione, DaUnaPipeNessunaDataProposta) {
    CartellaProva cartella;
    std::filesystem::create_directories("IT01");
    scriviTutto("IT01/inRiparazione.csv", riga("EF789GH", true));
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ambiente.ingresso = "aIT01\nx2EF789GH\n01/06/11\nx" + tastiArrivo("NUOVA") + "xe";
    EXPECT_EQ(cicloPrincipale(ambiente, registro), 0);
    ASSERT_EQ(ambiente.domande.size(), 1u + 2 + 8);
    for (const Domanda& domanda : ambiente.domande) EXPECT_EQ(domanda.proposta, "") << domanda.genere;
}

// The workshop's folder name, as "Officina aperta!!" shows it: with its
// control bytes visible on a terminal, as named through a pipe.
TEST(Gestione, OfficinaApertaMostraIlNomeDellaCartella) {
    const std::string nome = "IT\x9b" "2J";
    for (bool terminale : {false, true}) {
        SCOPED_TRACE(terminale ? "terminale" : "pipe");
        Sportello banco;
        banco.ambiente.terminale = terminale;
        EXPECT_EQ(banco.esegui("a" + nome + "\nxe"), 0);
        EXPECT_EQ(banco.ambiente.uscita, menu(0) + apertura + "\n\tOfficina aperta!!\n\n\t" +
                                             (terminale ? "ITM-^[2J" : nome) + menu(0));
        EXPECT_EQ(banco.registro.getPiva(), nome);
    }
}

}  // namespace

// The plate typed another way: offered at a terminal only when exactly one
// car of the operation has it once letter case, spaces and hyphens are set
// aside and none has it as typed; two such cars are left to the operator;
// through a pipe nothing is asked.
TEST(Gestione, TargaScrittaAltrimenti) {
    const std::string domanda = "\t\aintendevi EF789GH? (s per si') \n";
    struct Caso {
        const char* nome;
        bool tastiera;
        std::string file, ingresso, stato;
        bool chiesto;
    } casi[] = {
        {"al terminale, si'", true, riga("EF789GH"), "aIT01\nx3ef 789-gh\nsxe", "EF789GH:1 ", true},
        {"al terminale, no", true, riga("EF789GH"), "aIT01\nx3ef 789-gh\nnxe", "EF789GH:0 ", true},
        {"scritta com'e'", true, riga("EF789GH"), "aIT01\nx3EF789GH\nxe", "EF789GH:1 ", false},
        {"due auto cosi'", true, riga("EF789GH") + riga("ef-789gh"), "aIT01\nx3EF 789GH\nxe", "EF789GH:0 ef-789gh:0 ",
         false},
        {"solo le auto dell'operazione", true, riga("EF789GH", true), "aIT01\nx3ef789gh\nxe", "EF789GH:1 ", false},
        {"da una pipe", false, riga("EF789GH"), "aIT01\nx3ef789gh\nxe", "EF789GH:0 ", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Sportello banco;
        banco.memoria.file["IT01/inRiparazione.csv"] = caso.file;
        banco.memoria.file["IT01/riparate.csv"] = intestazione;
        banco.ambiente.tastiera = caso.tastiera;
        EXPECT_EQ(banco.esegui(caso.ingresso), 0);
        EXPECT_EQ(banco.ambiente.uscita.find(domanda) != std::string::npos, caso.chiesto) << banco.ambiente.uscita;
        EXPECT_EQ(banco.registro.stato(), caso.stato);
    }
}

// The main loop and the dialogs, driven in this process through the
// console and the files of the test support, on every platform.

#include "gestione.h"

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

TEST(GestioneTest, UnaGiornataAlBanco) {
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
TEST(GestioneTest, FineDellIngressoInOgniPunto) {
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
TEST(GestioneTest, RigheRifiutateERichieste) {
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

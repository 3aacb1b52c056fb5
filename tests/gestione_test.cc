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
    ambiente.tastiera = ambiente.terminale = true;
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
        banco.ambiente.tastiera = banco.ambiente.terminale = caso.tastiera;
        EXPECT_EQ(banco.esegui(caso.ingresso), 0);
        EXPECT_EQ(banco.ambiente.uscita.find(domanda) != std::string::npos, caso.chiesto) << banco.ambiente.uscita;
        EXPECT_EQ(banco.registro.stato(), caso.stato);
    }
}

namespace {

const std::string suggerimento = "\n\t(un tasto per continuare)";
const std::string nuovaAuto = banner + "\n\n\t\tNuova auto in arrivo\n\n";

// Where the operator sits at the terminal: a field asked again shows its
// prompt again, a plate that cannot be used is refused as soon as it is
// typed, and every key wait that does not say its keys says that one is
// awaited. Through a pipe the same keys keep the order and the bytes they
// always had (the end-to-end pipe tests).
TEST(Gestione, AlTerminaleDomandeRipetuteERifiutiSubito) {
    const std::string resto = "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): ";
    const std::string aggiunta = "\n\n\tAuto aggiunta!!" + suggerimento;
    struct Caso {
        const char* nome;
        std::string file, ingresso;
        std::string atteso;  // from the dialog's banner to its pause
        std::string stato;
    } casi[] = {
        {"una riga vuota a un campo", "", "1\nFiat\nPunto\nbenzina\n\nAA1\n1200\n60\nfreni\n12/05/11\n",
         nuovaAuto + "\n\tmarca : \tmarca : \tmodello : \talimentazione : \ttarga : \ttarga : " + resto + aggiunta,
         "AA1:0 "},
        {"una data rifiutata", "", tastiArrivo("AA1", "Fiat", "1/5/11\n12/05/11"),
         domandeArrivo + "\t\aformato data non valido!!Ripeti!\n\tdata di arrivo (gg/mm/aa): " + aggiunta, "AA1:0 "},
        {"un punto e virgola", "", "1Fi;at\nFiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12/05/11\n",
         nuovaAuto + "\n\tmarca : \t\ail carattere ';' non e' ammesso!!Ripeti!\n\tmarca : \tmodello : "
                     "\talimentazione : \ttarga : " + resto + aggiunta,
         "AA1:0 "},
        {"una targa gia' in officina", riga("AA1"), "1Fiat\nPunto\nbenzina\nAA1\nBB2\n1200\n60\nfreni\n12/05/11\n",
         nuovaAuto + "\n\tmarca : \tmodello : \talimentazione : \ttarga : \t\al'auto AA1 e' gia' in officina!!Ripeti!"
                     "\n\ttarga : " + resto + aggiunta,
         "AA1:0 BB2:0 "},
        {"parte un'auto assente", riga("AA1", true), "2ZZ9\n",
         banner + "\n\n\tinserisci la targa dell'auto da ritirare : \n\n\tL'auto non e' in officina!!" + suggerimento,
         "AA1:1 "},
        {"parte un'auto in riparazione", riga("AA1"), "2AA1\n",
         banner + "\n\n\tinserisci la targa dell'auto da ritirare : \n\n\tl'auto non e' pronta" + suggerimento,
         "AA1:0 "},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Sportello banco;
        banco.memoria.file["IT01/inRiparazione.csv"] = caso.file;
        banco.ambiente.terminale = banco.ambiente.tastiera = true;
        EXPECT_EQ(banco.esegui("aIT01\nx" + caso.ingresso + "xe"), 0);
        const int prima = caso.file.empty() ? 0 : 1;
        const int dopo = static_cast<int>(std::count(caso.stato.begin(), caso.stato.end(), ' '));
        EXPECT_EQ(banco.ambiente.uscita,
                  menu(0) + apertura + aperta + suggerimento + menu(prima) + caso.atteso + menu(dopo));
        EXPECT_EQ(banco.registro.stato(), caso.stato);
    }
}

// Ctrl-C at the plate asked again leaves the arrival, with nothing stored.
TEST(Gestione, AlTerminaleCtrlCAllaTargaRichiesta) {
    Sportello banco;
    banco.memoria.file["IT01/inRiparazione.csv"] = riga("AA1");
    banco.ambiente.terminale = banco.ambiente.tastiera = true;
    EXPECT_EQ(banco.esegui("aIT01\nx1Fiat\nPunto\nbenzina\nAA1\n<ctrl-c>\nxe"), 0);
    EXPECT_NE(banco.ambiente.uscita.find("gia' in officina!!Ripeti!\n\ttarga : \n\n\toperazione annullata"),
              std::string::npos)
        << banco.ambiente.uscita;
    EXPECT_EQ(banco.memoria.file["IT01/inRiparazione.csv"], riga("AA1"));
}

// A UTF-8 terminal's console, for what the files cannot hold.
class TerminaleUtf8 : public AmbienteProva {
public:
    TerminaleUtf8() { terminale = tastiera = true; }
    bool ingressoUtf8() const override { return true; }
    bool uscitaUtf8() const override { return true; }
};

// The character Windows-1252 cannot hold is named, as the terminal shows
// it, and the field asked again.
TEST(Gestione, IlCarattereNonSalvabileNominato) {
    CartellaProva cartella;
    std::filesystem::create_directory("IT01");
    TerminaleUtf8 ambiente;
    RegistroProva registro(ambiente);
    ambiente.ingresso = "aIT01\nx1Fiat\nPunto\nbenzina\nAA1\n1200\n60\npi\xC3\xB9 \xE6\x97\xA5\npi\xC3\xB9\n12/05/11\nxe";
    EXPECT_EQ(cicloPrincipale(ambiente, registro), 0);
    EXPECT_NE(ambiente.uscita.find("\tdifetto : \t\ail carattere \xE6\x97\xA5 non si puo' salvare nei file!!Ripeti!"
                                   "\n\tdifetto : \tdata di arrivo"),
              std::string::npos)
        << ambiente.uscita;
    EXPECT_EQ(senzaCrLf(leggiTutto("IT01/inRiparazione.csv")), "Fiat;Punto;benzina;1200;AA1;60;pi\xF9;12/05/11;0\n");
}

// At a UTF-8 terminal Tab is offered the stored values in the terminal's
// encoding, every byte kept: a control byte stays one, for the line editor
// to list and never to type as the two characters it is shown with.
TEST(Gestione, ICandidatiComeNelFile) {
    CartellaProva cartella;
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", riga("AA1", false, "Citro\xEBn") + riga("AA2", false, "Ci\x1b" "a"));
    TerminaleUtf8 ambiente;
    RegistroProva registro(ambiente);
    ambiente.ingresso = "aIT01\nx1<ctrl-c>\nxe";
    std::vector<std::string> offerti;
    ambiente.allaDomanda = [&](const Domanda& domanda) {
        if (domanda.genere == "Marca") offerti = domanda.candidati("ci");
    };
    EXPECT_EQ(cicloPrincipale(ambiente, registro), 0);
    EXPECT_EQ(offerti, (std::vector<std::string>{"Citro\xC3\xABn", "Ci\x1b" "a"}));
}

// A stored plate's control byte reaches the terminal made visible in the
// questions about it, as in the lists: "intendevi ...?" at key 3, "c'e'
// gia' l'auto ..." at an arrival.
TEST(Gestione, LeDomandeMostranoLaTargaComeLeListe) {
    const std::string targa = "EF\x9b" "1";
    for (const char* tasti : {"3ef\x9b" "1\nn", "1Fiat\nPunto\nbenzina\nef\x9b" "1\ns1200\n60\nfreni\n12/05/11\n"}) {
        SCOPED_TRACE(tasti);
        Sportello banco;
        banco.memoria.file["IT01/inRiparazione.csv"] = riga(targa);
        banco.ambiente.terminale = banco.ambiente.tastiera = true;
        EXPECT_EQ(banco.esegui(std::string("aIT01\nx") + tasti + "xe"), 0);
        const std::string& uscita = banco.ambiente.uscita;
        const bool intendevi = tasti[0] == '3';
        EXPECT_NE(uscita.find(intendevi ? "intendevi EFM-^[1?" : "c'e' gia' l'auto EFM-^[1:"), std::string::npos)
            << uscita;
        EXPECT_EQ(uscita.find('\x9b'), std::string::npos) << uscita;
    }
}

// Ctrl-C at the key after an incompatible file, at a terminal: it leaves
// the opening, the workshop closed and its file as it was, its copy made;
// then the dialog's line, a key, and the menu. (A change that finds the
// file so is refused with no key to wait for.)
TEST(Gestione, AlTerminaleCtrlCDopoUnFileNonCompatibile) {
    const std::string nonCompatibile = "questa non e' una riga\n";
    struct Caso {
        const char* nome;
        std::string file, ingresso;
        bool aperta;
    } casi[] = {
        {"all'apertura", nonCompatibile, "aIT01\n\x03x1", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Sportello banco;
        banco.memoria.file["IT01/inRiparazione.csv"] = caso.file;
        banco.ambiente.terminale = banco.ambiente.tastiera = true;
        // Saved by another program meanwhile, as no row can be read.
        banco.ambiente.allaDomanda = [&](const Domanda& domanda) {
            if (domanda.genere == "data") banco.memoria.file["IT01/inRiparazione.csv"] = nonCompatibile;
        };
        EXPECT_EQ(banco.esegui(caso.ingresso + "xe"), 0);
        const std::string& uscita = banco.ambiente.uscita;
        EXPECT_NE(banco.ambiente.errori.find("file non compatibile!!"), std::string::npos);
        EXPECT_NE(uscita.find(annullata + suggerimento), std::string::npos) << uscita;
        EXPECT_EQ(uscita.find("Auto aggiunta!!"), std::string::npos);
        EXPECT_EQ(uscita.find("Officina aperta!!") != std::string::npos, caso.aperta);
        EXPECT_EQ(uscita.find("Devi prima aprire") == std::string::npos, caso.aperta) << uscita;
        EXPECT_EQ(banco.memoria.file["IT01/inRiparazione.csv"], nonCompatibile);
        const auto copia = std::find_if(banco.memoria.file.begin(), banco.memoria.file.end(), [](const auto& voce) {
            return voce.first.rfind("IT01/inRiparazione-", 0) == 0;
        });
        ASSERT_NE(copia, banco.memoria.file.end());
        EXPECT_EQ(copia->second, nonCompatibile);
    }
}

}  // namespace

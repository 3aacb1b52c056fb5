// The dialogue through pipes, compared byte for byte with what the operator
// must see: the menu, the opening, the arrivals, the hand-backs, the lists
// and every line refused.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "e2e.h"

namespace {

// ------------------------------------------------------------ the shell

TEST_F(Programma, AvvioEUscita) {
    // The script "e" quits at the first menu: exactly one menu is drawn, nothing goes to standard
    // error, and no file or directory is created while no workshop is open.
    Risultato risultato = esegui("e");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0));
    EXPECT_EQ(risultato.errori, "");
    EXPECT_TRUE(elencaCartella(".").empty());
}

// Each script stops at a different wait; the run must still end with code 0, and the output must
// stop exactly where the input ran out.
TEST_F(Programma, FineDellIngressoInOgniAttesa) {
    struct Caso {
        const char* dove;
        std::string ingresso;
        std::string uscita;
    } casi[] = {
        {"menu", "", menu(0)},
        {"pausa", "1", menu(0) + rifiuto},
        {"partita iva", "a", menu(0) + apertura},
        {"partita iva a meta'", "aIT0", menu(0) + apertura},
        {"pausa dopo l'apertura", "aIT01\n", menu(0) + apertura + aperta("IT01")},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        Risultato risultato = esegui(caso.ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, caso.uscita);
    }
    // The partial line IT0, left without a newline when input ended, is never taken as a VAT
    // number.
    EXPECT_FALSE(std::filesystem::exists("IT0"));
}

TEST_F(Programma, TastiPrimaDiAprireRifiutati) {
    // Each of 1 to 5 gets the refusal, then the x dismisses its pause and the menu is drawn again,
    // five times over.
    Risultato risultato = esegui("1x2x3x4x5xe");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 5; ++volte) atteso += menu(0) + rifiuto;
    EXPECT_EQ(risultato.uscita, atteso + menu(0));
    EXPECT_TRUE(elencaCartella(".").empty());
}

TEST_F(Programma, AltriTastiRidisegnanoIlMenu) {
    // Eight bytes come before the e (the capitals A and E, two digits, a space, a newline, ESC and
    // 0xE0), and each redraws the menu; with the first menu that makes nine.
    Risultato risultato = esegui("AE06 \n\x1b\xE0" "e");
    atteseFinePulita(risultato);
    std::string atteso;
    for (int volte = 0; volte < 9; ++volte) atteso += menu(0);
    EXPECT_EQ(risultato.uscita, atteso);
}

TEST_F(Programma, AperturaDiUnaNuovaOfficina) {
    // Opening a new number creates the directory with an empty in-repair file and a repaired file
    // holding only its header.
    Risultato risultato = esegui("aIT01\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(Programma, AperturaConAutoGiaPresentiESecondaApertura) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true));
    // The CR of a CR LF ending is not part of the VAT number. The count of 2 includes the car
    // already ready. The second a is answered with a message, and the x after it brings the menu
    // back.
    Risultato risultato = esegui("aIT01\r\nxaxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) +
                                    "\n\n\t\aOfficina gia' aperta" + menu(2));
}

TEST_F(Programma, PartitaIvaNonValidaSiRipete) {
    // Seven lines are refused, the empty one included: ., .., a slash, a backslash, a control byte
    // and an absolute path each get the message and the prompt again. Only IT01 is created.
    Risultato risultato = esegui("a\n.\n..\nIT/01\nIT\\01\nIT\x01\n/tmp\nIT01\nxe");
    atteseFinePulita(risultato);
    std::string ripeti;
    for (int volte = 0; volte < 7; ++volte) ripeti += "\t\apartita iva non valida!!Ripeti!\n\t";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + ripeti + aperta("IT01") + menu(0));
    EXPECT_EQ(elencaCartella("."), std::vector<std::string>{"IT01"});
}

TEST_F(Programma, FileNonCompatibile) {
    preparaOfficina("IT01", riga("AA1") + "rotta\n");
    Risultato risultato = esegui("aIT01\nkx4xe");
    atteseFinePulita(risultato);
    std::vector<std::string> nomi = elencaCartella("IT01");
    // The copy is the first of the four sorted names in IT01 and holds the rejected file
    // unchanged; the workshop still opens, and its list shows no car with the count at 0.
    ASSERT_EQ(nomi.size(), 4u);
    const std::string copia = "IT01/" + nomi[0];
    EXPECT_EQ(leggiDati(copia), riga("AA1") + "rotta\n");
    EXPECT_EQ(risultato.errori, "\n\t\afile non compatibile!!\n\tcopia del file salvata in : " + copia);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                    "\n\n\tAuto in officina\n\n" + menu(0));
}

// The in-repair file saved meanwhile in a form that does not load (another
// separator): the change is refused, saying which file and where its copy
// is; the file is not written over, and the workshop stays open with its
// cars. No key is awaited for it: the script's next byte is the menu's.
// Refused again with no second copy while the file stands so; mended, it
// loads, and the same change goes through.
TEST_F(Programma, FileNonCompatibileMentreAperto) {
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true));
    // One process stays alive across the edits, so the file can be changed between one command and
    // the next.
    Processo officina;
    officina.scrivi("aIT01\nx");
    ASSERT_TRUE(officina.aspetta("Auto in officina : 2", 60000)) << officina.uscita();
    const std::string rotto = "Fiat,Punto,benzina,1200,AA1,60,freni,12/05/11,0\n";
    scriviTutto("IT01/inRiparazione.csv", rotto);
    // The arrival first reports the file as changed by another program and rereads it, and only
    // then refuses.
    officina.scrivi(arrivo("CC3"));
    ASSERT_TRUE(officina.aspetta("auto non aggiunta!!", 60000)) << officina.uscita();
    officina.scrivi("3BB2\nx");
    ASSERT_TRUE(officina.aspetta("auto non preparata!!", 60000)) << officina.uscita();
    // The copy sorts first among the four names and matches the broken file, which itself is left
    // as written.
    std::vector<std::string> nomi = elencaCartella("IT01");
    ASSERT_EQ(nomi.size(), 4u);
    const std::string copia = "IT01/" + nomi[0];
    EXPECT_EQ(leggiDati(copia), rotto);
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), rotto);
    // The mended file holds AA1 and ZZ9: BB2 is gone, and the arrival of CC3 goes after them, so
    // the list and the file show three cars.
    scriviTutto("IT01/inRiparazione.csv", riga("AA1") + riga("ZZ9"));
    officina.scrivi(arrivo("CC3") + "4xe");
    officina.chiudiIngresso();
    Risultato risultato = officina.attendi(60000);
    atteseFinePulita(risultato);
    const std::string rifiutato = "\n\n\t\ail file IT01/inRiparazione.csv non e' compatibile: niente e' stato "
                                  "cambiato, correggilo e riprova (copia del file salvata in : " + copia + ")";
    const std::string cambiato =
        "\n\n\t\ail file IT01/inRiparazione.csv e' stato cambiato da un altro programma: le auto sono state rilette";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + domandeArrivo + cambiato +
                                    rifiutato + "\n\tauto non aggiunta!!" + menu(2) + domandaPreparata + rifiutato +
                                    "\n\tauto non preparata!!" + menu(2) + domandeArrivo + cambiato +
                                    "\n\n\tAuto aggiunta!!" + menu(3) + banner + "\n\n\tAuto in officina\n\n" +
                                    scheda(0, "AA1", false) + scheda(1, "ZZ9", false) + scheda(2, "CC3", false) +
                                    menu(3));
    // The copy's message reaches standard error once, although the change was refused twice.
    EXPECT_EQ(risultato.errori, "\n\t\afile non compatibile!!\n\tcopia del file salvata in : " + copia);
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1") + riga("ZZ9") + riga("CC3"));
    EXPECT_EQ(elencaCartella("IT01").size(), 4u);
}

TEST_F(Programma, CartellaImpossibileLasciaChiusa) {
    // A regular file named IT01 keeps the directory from being created; the workshop stays closed,
    // so the next 1 is refused as before any opening.
    scriviTutto("IT01", "");
    Risultato risultato = esegui("aIT01\nx1xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura +
                                    "\n\n\t\aimpossibile creare IT01: c'e' gia' un file con questo nome" + menu(0) +
                                    rifiuto + menu(0));
}

TEST_F(Programma, SecondoProgrammaRifiutato) {
    // The first program, on a terminal, holds the workshop open while a second one, through a
    // pipe, is refused with inUso.
    RICHIEDE(Bisogno::terminalePosix);
    preparaOfficina("IT01", riga("AA1"));
    const std::string inUso = "\n\n\t\aofficina gia' in uso in un altro programma!!";
    {
        Terminale primo;
        ASSERT_TRUE(primo.aspetta("scelta : "));
        ASSERT_TRUE(primo.rispondi("a", "partita iva : "));
        ASSERT_TRUE(primo.rispondi("IT01\n", "Officina aperta!!"));

        Risultato secondo = esegui("aIT01\nxe");
        atteseFinePulita(secondo);
        EXPECT_EQ(secondo.uscita, menu(0) + apertura + inUso + menu(0));
        // Killed outright: the system lets go of the lock.
        primo.segnala(SIGKILL);
        primo.attendi();
    }
    // With the first terminal gone at the end of the block, a third run opens IT01 and loads its
    // one car.
    Risultato terzo = esegui("aIT01\nxe");
    EXPECT_EQ(terzo.uscita, menu(0) + apertura + aperta("IT01") + menu(1));
}

// --------------------------------------------------- movements and lists

TEST_F(Programma, ListaDelleAuto) {
    // Cars are numbered from 0 in the file's order; BB2, stored as ready, shows pronta and its own
    // make.
    preparaOfficina("IT01", riga("AA1") + riga("BB2", true, "Lancia"));
    Risultato risultato = esegui("aIT01\nx4xe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + banner +
                                    "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false) +
                                    scheda(1, "BB2", true, "Lancia") + menu(2));
}

// ---------------------------------------------------------- the dialogs

TEST_F(Programma, UnaGiornataInOfficina) {
    // Three arrivals, the list, BB2 prepared, AA1 refused at hand-back because it is not ready,
    // then CC3 prepared and handed back; the refusal comes only after both the plate and the date
    // are asked.
    const std::string giornata = "aIT01\nx" + arrivo("AA1", "Alfa") + arrivo("BB2", "Bmw") +
                                 arrivo("CC3", "Citroen") + "4x" + "3BB2\nx" + "2AA1\n20/05/11\nx" +
                                 "3CC3\nx" + "2CC3\n21/05/11\nx" + "e";
    Risultato risultato = esegui(giornata);
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.errori, "");
    EXPECT_EQ(risultato.uscita,
              menu(0) + apertura + aperta("IT01") + menu(0) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(1) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(2) +
              domandeArrivo + "\n\n\tAuto aggiunta!!" + menu(3) +
              banner + "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false, "Alfa") +
              scheda(1, "BB2", false, "Bmw") + scheda(2, "CC3", false, "Citroen") + menu(3) +
              domandaPreparata + "\n\n\tAuto preparata!!" + menu(3) +
              domandeParte + "\n\n\tl'auto non e' pronta" + menu(3) +
              domandaPreparata + "\n\n\tAuto preparata!!" + menu(3) +
              domandeParte + "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(2));
    // CC3 leaves the in-repair file and is appended to the repaired one with its hand-back date;
    // AA1 and BB2 keep their arrival order.
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Alfa") + riga("BB2", true, "Bmw"));
    EXPECT_EQ(leggiDati("IT01/riparate.csv"),
              intestazione + rigaConsegnata("21/05/11", "Citroen"));

    // The next morning the same cars are there.
    Risultato dopo = esegui("aIT01\nx4xe");
    // BB2's ready state is read back from the file.
    EXPECT_EQ(dopo.uscita, menu(0) + apertura + aperta("IT01") + menu(2) + banner +
                               "\n\n\tAuto in officina\n\n" + scheda(0, "AA1", false, "Alfa") +
                               scheda(1, "BB2", true, "Bmw") + menu(2));
}

// A date is two digits, a separator, two digits, a separator, two digits. The values are not
// checked, so 99.99.99 is stored, while a ';', a trailing space or a missing digit refuses the
// line.
TEST_F(Programma, DateAccettateERifiutate) {
    struct Caso {
        std::string righe;  // the lines typed at the date prompt
        int rifiuti;
        std::string data;   // the date stored
    } casi[] = {
        {"12/05/11\n", 0, "12/05/11"},
        {"12-05-11\n", 0, "12-05-11"},
        {"99.99.99\n", 0, "99.99.99"},
        {"1/5/2011\n12/05/11\n", 1, "12/05/11"},
        {"12/5/11\n12/05/11\n", 1, "12/05/11"},
        {"\n12/05/11\n", 1, "12/05/11"},
        {"ab/cd/ef\n12/05/11\n", 1, "12/05/11"},
        {"12/05/11 \n12/05/11\n", 1, "12/05/11"},
        {"12;05;11\n12/05/11\n", 1, "12/05/11"},
        {"\n\nx\n31/12/99\n", 3, "31/12/99"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.righe);
        // A fresh directory per case, so every case opens a new workshop and adds its car as the
        // first.
        CartellaProva altra;
        Risultato risultato =
            esegui("aIT01\nx1Fiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n" + caso.righe + "xe");
        atteseFinePulita(risultato);
        std::string rifiuti;
        // One dataErrata for each refused line: the last case refuses two empty lines and x, three
        // in all.
        for (int volte = 0; volte < caso.rifiuti; ++volte) rifiuti += dataErrata;
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeArrivo +
                                        rifiuti + "\n\n\tAuto aggiunta!!" + menu(1));
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Fiat", caso.data));
    }
}

TEST_F(Programma, RigheVuoteSaltateESpaziTenuti) {
    // Empty lines, and a CR LF line that is empty once its CR is dropped, are skipped without a
    // message; the two spaces are kept as the plate.
    Risultato risultato =
        esegui("aIT01\nx1\n\nFiat\n\nPunto\n\r\nbenzina\n  \n\n1200\n60\n\n\xE0 destra\n12/05/11\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeArrivo +
                                    "\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "Fiat;Punto;benzina;1200;  ;60;\xE0 destra;12/05/11;0\n");
}

TEST_F(Programma, PuntoEVirgolaRifiutato) {
    // Fi;at and the plate ; are each refused after their own prompt and asked again; only the
    // accepted answers are stored.
    Risultato risultato = esegui("aIT01\nx1Fi;at\nFiat\nPunto\nbenzina\n;\nAA1\n1200\n60\nfreni\n12/05/11\nxe");
    atteseFinePulita(risultato);
    const std::string ripeti = "\t\ail carattere ';' non e' ammesso!!Ripeti!\n\t";
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + banner +
                                    "\n\n\t\tNuova auto in arrivo\n\n\n\tmarca : " + ripeti +
                                    "\tmodello : \talimentazione : \ttarga : " + ripeti +
                                    "\tcilindrata : \tcavalli : \tdifetto : \tdata di arrivo (gg/mm/aa): "
                                    "\n\n\tAuto aggiunta!!" + menu(1));
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1"));
}

// Bytes that the files and the terminal cannot carry are refused in every
// typed line, as the ";" is, and the line is asked again: in a field, in a
// date's separator, in a plate.
TEST_F(Programma, CaratteriDiControlloRifiutati) {
    const std::string controllo = "\t\ail carattere di controllo non e' ammesso!!Ripeti!\n\t";
    // NUL and a CR in the middle of a line are among them, unlike the CR of a CR LF ending.
    const std::string casi[] = {std::string(1, '\0'), "\x01", "\x1b", "\x1a", "\x1f", "\x7f", "\r"};
    for (const std::string& byte : casi) {
        SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(byte[0])));
        CartellaProva altra;
        // Each byte is tried at four prompts: inside the make, as a date separator, inside the
        // plate to prepare and as the hand-back date's separator; each time the refused line is
        // followed by the right one.
        const std::string ingresso = "aIT01\nx1Fi" + byte + "at\nFiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12" + byte +
                                     "05/11\n12/05/11\nx3AA" + byte + "1\nAA1\nx2AA1\n01" + byte +
                                     "06/11\n01/06/11\nxe";
        Risultato risultato = esegui(ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita,
                  menu(0) + apertura + aperta("IT01") + menu(0) + banner + "\n\n\t\tNuova auto in arrivo\n\n" +
                      "\n\tmarca : " + controllo +
                      "\tmodello : \talimentazione : \ttarga : \tcilindrata : \tcavalli : \tdifetto : "
                      "\tdata di arrivo (gg/mm/aa): " + controllo + "\n\n\tAuto aggiunta!!" + menu(1) +
                      domandaPreparata + controllo + "\n\n\tAuto preparata!!" + menu(1) + domandeParte + controllo +
                      "\n\n\tauto pronta\n\n\tAuto consegnata!!" + menu(0));
        // AA1 was handed back, so the in-repair file is empty and the repaired file holds its row.
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), "");
        EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione + rigaConsegnata());
    }
    // Input that ends while the line is asked again ends the run.
    Risultato finito = esegui("aIT01\nx1Fi\x01" "at\n");
    // The output's last bytes are the make prompt and its refusal, with nothing after them.
    atteseFinePulita(finito);
    const std::string fine = "\tmarca : " + controllo;
    EXPECT_EQ(finito.uscita.substr(finito.uscita.size() - fine.size()), fine);
    // The tab is plain text.
    Risultato tab = esegui("aIT01\nx1Fiat\tPunto\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n12/05/11\nxe");
    // The tab stays inside the stored make.
    EXPECT_NE(tab.uscita.find("Auto aggiunta!!"), std::string::npos);
    EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1", false, "Fiat\tPunto"));
}

TEST_F(Programma, TargaGiaPresenteRifiutataDopoTuttiIValori) {
    // Needs the POSIX locales: the message's à is written in the locale's encoding, the byte 0xE0
    // under C and C3 A0 under C.UTF-8.
    RICHIEDE(Bisogno::localiPosix);
    preparaOfficina("IT01", riga("AA1"));
    for (const auto& [locale, a] : {std::pair<std::string, std::string>{"LC_ALL=C", "\xE0"},
                                    {"LC_ALL=C.UTF-8", "\xC3\xA0"}}) {
        SCOPED_TRACE(locale);
        Opzioni opzioni;
        opzioni.variabili = {locale};
        // All eight answers are taken before the duplicate plate AA1 is refused, and the file
        // keeps its one row.
        Risultato risultato = esegui("aIT01\nx" + arrivo("AA1", "Altra") + "e", opzioni);
        atteseFinePulita(risultato);
        EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(1) + domandeArrivo +
                                        "\n\n\timpossibile aggiungere un'auto gi" + a +
                                        " presente in officina!!" + menu(1));
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), riga("AA1"));
    }
}

// Through a pipe a typed line goes into the in-repair file in the file's
// encoding: as typed into a Windows-1252 file; into one kept in UTF-8 each
// valid UTF-8 sequence as typed and any other byte from Windows-1252, a
// line that mixes the two never encoded twice.
TEST_F(Programma, RigheDaUnaPipeNellaCodificaDelFile) {
    // The existing row sets the file's encoding: Citroën with ë as C3 AB or as EB.
    const std::string utf8 = riga("AA1", false, "Citro\xC3\xABn");
    const std::string w1252 = riga("AA1", false, "Citro\xEBn");
    const struct {
        const char* nome;
        std::string file, marca, scritta;
    } casi[] = {
        {"Windows-1252, un byte", w1252, "Pu\xE0nto", "Pu\xE0nto"},
        {"Windows-1252, UTF-8", w1252, "Pu\xC3\xA0nto", "Pu\xC3\xA0nto"},
        {"UTF-8, un byte", utf8, "Pu\xE0nto", "Pu\xC3\xA0nto"},
        {"UTF-8, UTF-8", utf8, "Pu\xC3\xA0nto", "Pu\xC3\xA0nto"},
        {"UTF-8, misti", utf8, "\xC3\xA0\xE0", "\xC3\xA0\xC3\xA0"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        preparaOfficina("IT01", caso.file);
        Risultato risultato = esegui("aIT01\nx" + arrivo("BB2", caso.marca) + "e");
        atteseFinePulita(risultato);
        // The new row is appended after the existing one, in the file's encoding.
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), caso.file + riga("BB2", false, caso.scritta));
    }
}

TEST_F(Programma, ConsegnaDiUnAutoAssenteChiedeLaData) {
    // The empty line before ZZ9 is skipped. The date is still asked for an absent car; xx is
    // refused once, and only then is the absence reported. The repaired file keeps only its
    // header.
    Risultato risultato = esegui("aIT01\nx2\nZZ9\nxx\n01/01/11\nx3zz9\nxe");
    atteseFinePulita(risultato);
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0) + domandeParte +
                                    dataErrata + "\n\n\tL'auto non e' in officina!!" + menu(0) +
                                    domandaPreparata + "\n\n\tL'auto non e' in officina!!" + menu(0));
    EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
}

TEST_F(Programma, FineDellIngressoNeiDialoghi) {
    // Input ends at each prompt of the three dialogues, at a line's start or partway; nothing half
    // entered is written, so both files stay as they were.
    const std::string iniziale = riga("AA1", true);
    struct Caso {
        const char* dove;
        std::string ingresso;
    } casi[] = {
        {"arrivo, marca", "1"},
        {"arrivo, difetto", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\n"},
        {"arrivo, difetto a meta'", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfre"},
        {"arrivo, data", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfreni\n"},
        {"arrivo, data errata", "1Fiat\nPunto\nbenzina\nBB2\n1200\n60\nfreni\n1/1/1\n"},
        {"consegna, targa", "2\n\n"},
        {"consegna, data", "2AA1\n"},
        {"consegna, data a meta'", "2AA1\n01/01/1"},
        {"preparata, targa", "3"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        // Rewrites the in-repair file before each case, since all cases share the fixture's
        // directory.
        preparaOfficina("IT01", iniziale);
        Risultato risultato = esegui("aIT01\nx" + caso.ingresso);
        atteseFinePulita(risultato);
        EXPECT_EQ(leggiDati("IT01/inRiparazione.csv"), iniziale);
        EXPECT_EQ(leggiDati("IT01/riparate.csv"), intestazione);
    }
}

// Input that does not block (a pipe whose writer is late, a terminal left
// so by another program) is waited on, never taken for its end.
TEST_F(Programma, IngressoCheNonBloccaSiAspetta) {
    RICHIEDE(Bisogno::ingressoNonBloccante);
    Opzioni opzioni;
    // Standard input is opened with O_NONBLOCK. The 300 ms pauses let the program find no input
    // ready before any bytes arrive, a read it must retry rather than take as the end.
    opzioni.ingressoNonBloccante = true;
    Processo processo(opzioni);
    ASSERT_TRUE(processo.aspetta("scelta : "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    processo.scrivi("aIT01\n");
    ASSERT_TRUE(processo.aspetta("IT01"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    processo.scrivi("xe");
    processo.chiudiIngresso();
    Risultato risultato = processo.attendi(10000);
    atteseFinePulita(risultato);
    // Only the menus, the opening and its pause appear: the waiting added nothing to the output.
    EXPECT_EQ(risultato.uscita, menu(0) + apertura + aperta("IT01") + menu(0));
}

}  // namespace

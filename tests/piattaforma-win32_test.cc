// The Windows platform layer, run under Wine on the build machine.

#include "piattaforma.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <windows.h>
#include <gtest/gtest.h>

#include "Officina.h"
#include "consegna.h"
#include "piattaforma-win32.h"
#include "supporto.h"

namespace {

SistemaFile& reale() { return Ambiente::predefinito().file; }

// The calls of the file layer, swapped for one that fails, for as long as
// the guard lives.
struct ChiamateGuaste {
    ChiamateGuaste() : prima(chiamateWin32) {}
    ~ChiamateGuaste() { chiamateWin32 = prima; }
    ChiamateWin32 prima;
};


class Win32 : public ::testing::Test {
protected:
    CartellaProva cartella;
};

TEST_F(Win32, NomiDiCartella) {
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
        // Windows takes these for its devices too.
        {"AUX .a", false},     {"COM1 .a", false}, {"NUL .x", false}, {"nul  .txt.bak", false},
        {"CON.a.b", false},    {"COM\xB9", false}, {"LPT\xB2", false}, {"COM\xB9X", true},
        {"AUXA .a", true},     {"A AUX", true},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(reale().nomeCartellaValido(caso.nome), caso.valido) << caso.nome;
}

// Every call writes exactly its bytes: the line breaks are the formatter's,
// those inside a value too.
TEST_F(Win32, FileConIByteComeDati) {
    EXPECT_EQ(reale().separatore(), '\\');
    EXPECT_EQ(reale().aCapo(), "\r\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "intestazione\r\nriga\r\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "altro\n").tipo(), Esito::Esiste);
    // An append writes exactly its bytes, and only to a file that exists.
    EXPECT_EQ(reale().accodaFile("nuovo.csv", "coda\r\n\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\ncoda\r\n\n");
    EXPECT_EQ(reale().accodaFile("manca.csv", "coda\r\n").tipo(), Esito::NonTrovato);
    EXPECT_EQ(reale().sostituisciFile("nuovo.csv", "a;\"b\nc\"\r\nb\r\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "a;\"b\nc\"\r\nb\r\n");
    // A copy keeps the exact bytes.
    EXPECT_EQ(reale().creaFile("copia.csv", "x\r\ny\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("copia.csv"), "x\r\ny\n");
    EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"copia.csv", "nuovo.csv"}));

    std::string letto;
    EXPECT_EQ((reale().leggiFile("nuovo.csv", [&](std::string_view pezzo) { letto.append(pezzo); })).tipo(), Esito::Ok);
    EXPECT_EQ(letto, "a;\"b\nc\"\r\nb\r\n");
    EXPECT_EQ(reale().leggiFile("manca.csv", [&](std::string_view) {}).tipo(), Esito::NonTrovato);
}

TEST_F(Win32, SostituzioneFallitaLasciaIlVecchio) {
    scriviTutto("dati.csv", "vecchio\r\n");
    // A directory in the temporary file's place makes the write fail.
    std::filesystem::create_directory("dati.csv.tmp");
    EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").tipo(), Esito::Errore);
    EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\r\n");
    // Appending to a directory fails and changes nothing.
    EXPECT_EQ(reale().accodaFile("dati.csv.tmp", "riga\n").tipo(), Esito::Errore);
}

TEST_F(Win32, CartelleBlocchiENomiAccentati) {
    EXPECT_EQ(reale().creaCartella("caff\xE8").tipo(), Esito::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(L"caff\u00e8")));
    EXPECT_TRUE(reale().esisteCartella("caff\xE8"));
    EXPECT_EQ(reale().creaCartella("caff\xE8").tipo(), Esito::Esiste);

    std::unique_ptr<Blocco> primo, secondo;
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", primo).tipo(), Esito::Ok);
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", secondo).tipo(), Esito::Occupato);
    primo.reset();
    EXPECT_EQ(reale().bloccaFile("caff\xE8\\officina.blocco", secondo).tipo(), Esito::Ok);
}

TEST_F(Win32, OfficinaLeggeLfECrLfEScriveCrLf) {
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
        EXPECT_EQ(registro.elenco[0].testo(campi::Campo::Targa), "AA1");
        EXPECT_FALSE(registro.elenco[0].getStato());
        EXPECT_TRUE(registro.elenco[1].getStato());
        EXPECT_TRUE(registro.preparata(soloTarga("AA1")));
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true) + lancia));
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), conCrLf(intestazione));
    }
}

// A value with a line break inside, as a spreadsheet's multi-line cell
// saves it: rows end with CR LF, the break inside the value stays the LF
// it was, change after change.
TEST_F(Win32, AcapoDentroUnValoreRestaComE) {
    const std::string freni = "Fiat;Punto;benzina;1200;AA1;60;\"freni\nolio\";12/05/11;0\r\n";
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", freni);
    AmbienteProva ambiente;
    ambiente.guasto = nullptr;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01"));
    EXPECT_EQ(ambiente.errori, "");
    ASSERT_EQ(registro.numeroAuto(), 1);
    EXPECT_EQ(registro.elenco[0].testo(campi::Campo::Difetto), "freni\nolio");
    EXPECT_FALSE(registro.arriva(macchina("BB2")));
    EXPECT_FALSE(registro.arriva(macchina("CC3")));
    EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), freni + conCrLf(riga("BB2") + riga("CC3")));
    registro.rilascia();
    RegistroProva riaperto(ambiente);
    ASSERT_TRUE(riaperto.crea("IT01"));
    EXPECT_EQ(riaperto.elenco[0].testo(campi::Campo::Difetto), "freni\nolio");
}

// Old editors end a text file with a Ctrl-Z: that last byte ends the text,
// and since the rewrite leaves it out, an exact copy is kept first.
// Anywhere else it is a byte like any other, also where it ends one of the
// pieces the file is read in, and the copy of an incompatible file holds
// it as it stands.
TEST_F(Win32, CtrlZSoloInFondoChiudeIlFile) {
    const std::string prima = conCrLf(riga("AA1"));
    // Rows enough to pass the first piece read, with a Ctrl-Z in a field
    // as its last byte.
    std::string lungo;
    while (lungo.size() < (1u << 18) - 200) lungo += conCrLf(riga("T" + std::to_string(lungo.size())));
    const std::string campi = "Fiat;Punto;benzina;1200;ZZ;60;";
    lungo += campi + std::string((1u << 18) - 1 - lungo.size() - campi.size(), 'x') + "\x1a;12/05/11;0\r\n";
    ASSERT_EQ(lungo[(1u << 18) - 1], '\x1a');
    struct Caso {
        const char* nome;
        std::string file;
    } casi[] = {
        {"in fondo", prima + "\x1a"},
        {"in un campo", prima + "Fiat;Punto;benzina;1200;B\x1a" "B;60;freni;12/05/11;0\r\n"},
        {"alla fine di un pezzo letto", lungo},
        {"alla fine di un pezzo letto e in fondo", lungo + "\x1a"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", caso.file);
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.errori.empty(), caso.file.back() != '\x1a') << ambiente.errori;
        size_t righe = 0;
        for (size_t dove = caso.file.find("\r\n"); dove != std::string::npos; dove = caso.file.find("\r\n", dove + 1))
            ++righe;
        EXPECT_EQ(static_cast<size_t>(registro.numeroAuto()), righe);
        // The next rewrite writes every car as it was, without the last Ctrl-Z.
        EXPECT_TRUE(registro.riscrivi().ok());
        std::string atteso = caso.file;
        if (atteso.back() == '\x1a') atteso.pop_back();
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), atteso);
    }
    // An incompatible file is copied byte for byte, Ctrl-Z included.
    std::filesystem::create_directory("IT02");
    const std::string rotto = "rotto\x1a" "dopo\r\n\x1a";
    scriviTutto("IT02/inRiparazione.csv", rotto);
    AmbienteProva ambiente;
    ambiente.ingresso = "x";
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT02"));
    // The reading that stopped at the bad row let go of the file.
    HANDLE solo = CreateFileW(L"IT02\\inRiparazione.csv", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(solo, INVALID_HANDLE_VALUE);
    CloseHandle(solo);
    std::vector<std::string> nomi = elencaCartella("IT02");
    ASSERT_EQ(nomi.size(), 4u);
    EXPECT_EQ(leggiTutto("IT02\\" + nomi[0]), rotto);
}

TEST_F(Win32, OperazioniSuiFile) {
    EXPECT_EQ(reale().creaCartella("caff\xE8").tipo(), Esito::Ok);
    scriviTutto("caff\xE8\\a\xE0.csv", "prima\r\nseconda\r\n");
    std::vector<std::string> nomi;
    EXPECT_EQ(reale().elencaCartella("caff\xE8", nomi).tipo(), Esito::Ok);
    EXPECT_EQ(nomi, std::vector<std::string>{"a\xE0.csv"});
    EXPECT_EQ(reale().elencaCartella("manca", nomi).tipo(), Esito::NonTrovato);
    std::string tratto;
    EXPECT_EQ((reale().leggiTratto("caff\xE8\\a\xE0.csv", 11, 100, [&](std::string_view pezzo) { tratto.append(pezzo); }))
                  .tipo(),
              Esito::Ok);
    EXPECT_EQ(tratto, "nda\r\n");
    // The length is the fingerprint's, which a folder has none of.
    Impronta impronta;
    EXPECT_EQ(reale().impronta("caff\xE8\\a\xE0.csv", impronta).tipo(), Esito::Ok);
    EXPECT_EQ(impronta.lunghezza, 16u);
    EXPECT_EQ(reale().impronta("caff\xE8", impronta).causa(), Causa::NonUnFile);
    EXPECT_EQ(reale().troncaFile("caff\xE8\\a\xE0.csv", 7).tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("caff\xE8\\a\xE0.csv"), "prima\r\n");
    scriviTutto("caff\xE8\\b.csv", "nuovo\r\n");
    EXPECT_EQ(reale().rinominaFile("caff\xE8\\b.csv", "caff\xE8\\a\xE0.csv", false).tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("caff\xE8\\a\xE0.csv"), "nuovo\r\n");
    EXPECT_EQ(reale().rimuoviFile("caff\xE8\\a\xE0.csv").tipo(), Esito::Ok);
    EXPECT_EQ(reale().rimuoviFile("caff\xE8\\a\xE0.csv").tipo(), Esito::NonTrovato);
}

// A spreadsheet holds a file open, shared for reading only. Held on the
// delivered file, the hand-back is not made, and works once it is let go;
// held on the in-repair file, the row is on disk and the car delivered, and
// the in-repair file follows before any later change, which waits for it.
TEST_F(Win32, ConsegnaConIlFileApertoAltrove) {
    const Auto aa1 = soloTarga("AA1");
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true) + riga("BB2", true)));
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01"));
    const std::string consegne = leggiTutto("IT01\\riparate.csv");
    auto apriNelFoglio = [](const wchar_t* nome) {
        return CreateFileW(nome, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE foglio = apriNelFoglio(L"IT01\\riparate.csv");
    ASSERT_NE(foglio, INVALID_HANDLE_VALUE);
    ambiente.prendiUscita();
    registro.parte(aa1, "01/06/11");
    const std::string aperto = ": il file e' aperto in un altro programma: chiudilo e riprova";
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01\\riparate.csv" +
                                           aperto + "\n\tauto non consegnata!!");
    EXPECT_EQ(registro.numeroAuto(), 2);
    EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne);
    CloseHandle(foglio);
    registro.parte(aa1, "01/06/11");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("BB2", true)));
    EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne + conCrLf(rigaConsegnata()));

    foglio = apriNelFoglio(L"IT01\\inRiparazione.csv");
    ASSERT_NE(foglio, INVALID_HANDLE_VALUE);
    registro.parte(soloTarga("BB2"), "02/06/11");
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\tauto pronta\n\n\tAuto consegnata!!");
    EXPECT_EQ(registro.numeroAuto(), 0);
    EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne + conCrLf(rigaConsegnata() + rigaConsegnata("02/06/11")));
    EXPECT_FALSE(registro.arriva(macchina("CC3")));
    EXPECT_TRUE(registro.cambioNonSalvato());
    EXPECT_EQ(ambiente.prendiUscita(),
              "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv" + aperto + "\n\tauto non aggiunta!!");
    CloseHandle(foglio);
    EXPECT_FALSE(registro.arriva(macchina("CC3")));
    EXPECT_FALSE(registro.cambioNonSalvato());
    EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("CC3")));
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

// Each error Windows may give a write, and how the operator's message for
// it ends: through the table of calls, for an arrival and for a hand-back.
// A write that fails with that code; one function for each, as the table
// of calls takes plain functions.
template <DWORD codice>
BOOL scriviGuasto(HANDLE, const void*, DWORD, DWORD*) {
    SetLastError(codice);
    return FALSE;
}

TEST_F(Win32, OgniCausaArrivaAllOperatore) {
    const std::string nonDisponibile = ": disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)";
    const std::string aperto = ": il file e' aperto in un altro programma: chiudilo e riprova";
    const std::pair<decltype(ChiamateWin32::scrivi), std::string> casi[] = {
        {scriviGuasto<ERROR_DISK_FULL>, ": disco pieno"},
        {scriviGuasto<ERROR_HANDLE_DISK_FULL>, ": disco pieno"},
        {scriviGuasto<ERROR_WRITE_PROTECT>, ": disco protetto da scrittura"},
        {scriviGuasto<ERROR_ACCESS_DENIED>, ": accesso negato"},
        {scriviGuasto<ERROR_SHARING_VIOLATION>, aperto},
        {scriviGuasto<ERROR_LOCK_VIOLATION>, aperto},
        {scriviGuasto<ERROR_CRC>, ": errore del disco"},
        {scriviGuasto<ERROR_IO_DEVICE>, ": errore del disco"},
        {scriviGuasto<ERROR_DEVICE_NOT_CONNECTED>, nonDisponibile},
        {scriviGuasto<ERROR_NOT_READY>, nonDisponibile},
        {scriviGuasto<ERROR_DEV_NOT_EXIST>, nonDisponibile},
        {scriviGuasto<ERROR_BAD_NETPATH>, nonDisponibile},
        {scriviGuasto<ERROR_NETNAME_DELETED>, nonDisponibile},
        {scriviGuasto<ERROR_INVALID_NAME>, ": errore di sistema 123"},
    };
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01"));
    const std::string consegne = leggiTutto("IT01\\riparate.csv");
    ambiente.prendiUscita();
    for (const auto& [guasto, perche] : casi) {
        SCOPED_TRACE(perche);
        {
            ChiamateGuaste guaste;
            chiamateWin32.scrivi = guasto;
            EXPECT_FALSE(registro.arriva(macchina("BB2")));
            registro.parte(soloTarga("AA1"), "01/06/11");
        }
        EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv" + perche +
                                               "\n\tauto non aggiunta!!\n\n\tauto pronta"
                                               "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv.consegna" +
                                               perche + "\n\tauto non consegnata!!");
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true)));
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne);
    }
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

// An interrupted hand-back is settled at opening on this platform too, by
// its record of the files as they are on disk, CR LF included: stopped
// before its row was appended, and after, the in-repair file not rewritten.
TEST_F(Win32, ConsegnaInterrottaSistemataAllApertura) {
    const std::string consegne = conCrLf(intestazione);
    const std::string consegnata = conCrLf(rigaConsegnata());
    for (bool scritta : {false, true}) {
        SCOPED_TRACE(scritta ? "riga scritta" : "riga non scritta");
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
        scriviTutto("IT01/riparate.csv", consegne);
        {
            AmbienteProva prima;
            RegistroProva aperto(prima);
            ASSERT_TRUE(aperto.crea("IT01"));
            prima.guasto = [&](const std::string& chiamata, const std::string& percorso) {
                if (!scritta && chiamata == "accodaFile") return Esito(Esito::Incerto, Causa::ErroreDelDisco, 5);
                if (scritta && (chiamata == "rinominaFile" ||
                                (chiamata == "sostituisciFile" && percorso == "IT01\\inRiparazione.csv")))
                    return guastoDelDisco;
                return Esito(Esito::Ok);
            };
            aperto.parte(soloTarga("AA1"), "01/06/11");
            EXPECT_NE(prima.uscita.find("consegna non confermata"), std::string::npos) << prima.uscita;
        }
        ASSERT_TRUE(std::filesystem::exists("IT01/inRiparazione.csv.consegna"));
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne + (scritta ? consegnata : ""));
        scriviTutto("IT01/inRiparazione.csv.tmp", "avanzo");
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01")) << ambiente.uscita;
        EXPECT_EQ(ambiente.errori, "");
        EXPECT_EQ(registro.numeroAuto(), scritta ? 0 : 1);
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), consegne + (scritta ? consegnata : ""));
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), scritta ? "" : conCrLf(riga("AA1", true)));
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
}

template <DWORD codice>
BOOL leggiGuasto(HANDLE, void*, DWORD, DWORD*) {
    SetLastError(codice);
    return FALSE;
}
template <DWORD codice>
BOOL bloccaGuasto(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    SetLastError(codice);
    return FALSE;
}
DWORD tipoSconosciuto(HANDLE) { return FILE_TYPE_PIPE; }
template <DWORD codice>
BOOL informazioniGuaste(HANDLE, BY_HANDLE_FILE_INFORMATION*) {
    SetLastError(codice);
    return FALSE;
}

// A file whose time has no fraction of a millisecond (as FAT keeps it) is
// compared byte for byte before a change: its CR LF, as this platform
// writes it, is no change made by someone else; a car edited in it since
// the opening, as long and at the same time, is.
TEST_F(Win32, FileAlSecondoConfrontatoComeScritto) {
    const std::string cambiato =
        "\n\n\t\ail file IT01\\inRiparazione.csv e' stato cambiato da un altro programma: le auto sono state rilette";
    struct Caso {
        const char* nome;
        std::string dopoLApertura;  // what is written over the file, if anything
        std::string detto;
        std::string risultato;
    } casi[] = {
        {"come scritto", "", "", conCrLf(riga("AA1", true) + riga("BB2"))},
        {"cambiato nello stesso secondo", conCrLf(riga("AA1", false)), cambiato,
         conCrLf(riga("AA1", false) + riga("BB2"))},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        // At the start of a second: the changes below come well within the
        // two seconds in which such a time cannot tell.
        while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
               std::chrono::milliseconds(100))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
        const auto alSecondo =
            std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time("IT01/inRiparazione.csv"));
        std::filesystem::last_write_time("IT01/inRiparazione.csv", alSecondo);
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01"));
        if (!caso.dopoLApertura.empty()) {
            scriviTutto("IT01/inRiparazione.csv", caso.dopoLApertura);
            std::filesystem::last_write_time("IT01/inRiparazione.csv", alSecondo);
        }
        EXPECT_FALSE(registro.arriva(macchina("BB2")));
        EXPECT_EQ(ambiente.prendiUscita(), caso.detto);
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), caso.risultato);
    }
}

// The reads, the lock and the question of what a file is, each failing:
// the opening says why and stays closed; a failure of the check that the
// lock still holds refuses the change.
TEST_F(Win32, LettureEBlocchiGuasti) {
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
    const std::string disco = ": errore del disco";
    {
        ChiamateGuaste guaste;
        chiamateWin32.leggi = leggiGuasto<ERROR_CRC>;
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        EXPECT_FALSE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.uscita, "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv" + disco);
    }
    {
        ChiamateGuaste guaste;
        chiamateWin32.blocca = bloccaGuasto<ERROR_LOCK_VIOLATION>;
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        EXPECT_FALSE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.uscita, "\n\n\t\aofficina gia' in uso in un altro programma!!");
    }
    {
        ChiamateGuaste guaste;
        chiamateWin32.tipo = tipoSconosciuto;
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        EXPECT_FALSE(registro.crea("IT01"));
        EXPECT_EQ(ambiente.uscita, "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv: non e' un file");
    }
    {
        // A link to a file that is not there (a stick not put in): its name
        // is there as a reparse point, and is never taken for a new, empty
        // workshop.
        ChiamateGuaste guaste;
        std::filesystem::create_directory("IT02");
        chiamateWin32.apri = [](LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione,
                                DWORD attributi) -> HANDLE {
            if (std::wstring_view(percorso).ends_with(L"IT02\\inRiparazione.csv")) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            return chiamateWin32Reali().apri(percorso, accesso, condivisione, creazione, attributi);
        };
        chiamateWin32.attributi = [](LPCWSTR percorso) -> DWORD {
            if (std::wstring_view(percorso).ends_with(L"IT02\\inRiparazione.csv"))
                return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
            return GetFileAttributesW(percorso);
        };
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        EXPECT_FALSE(registro.crea("IT02"));
        EXPECT_EQ(ambiente.uscita, "\n\n\t\aimpossibile leggere il file IT02\\inRiparazione.csv: collegamento a un "
                                   "file che non c'e' (chiavetta non inserita?)");
        EXPECT_FALSE(std::filesystem::exists("IT02/inRiparazione.csv"));
    }
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea("IT01"));
    {
        ChiamateGuaste guaste;
        chiamateWin32.informazioni = informazioniGuaste<ERROR_DEVICE_NOT_CONNECTED>;
        EXPECT_FALSE(registro.arriva(macchina("BB2")));
        EXPECT_TRUE(registro.cambioNonSalvato());
    }
    EXPECT_EQ(ambiente.prendiUscita(), "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv: disco non "
                                       "disponibile (chiavetta rimossa o cartella di rete scollegata?)"
                                       "\n\tauto non aggiunta!!");
    EXPECT_FALSE(registro.arriva(macchina("BB2")));
    EXPECT_EQ(ambiente.prendiUscita(), "");
    EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true) + riga("BB2")));
}

// ------------------------------------------- every call failing in turn

// The table's calls by name, in its order.
#define OFFICINA_NOME_WIN32(nome, tipo, parametri, fallita) #nome,
const char* const tutteLeChiamate[] = {OFFICINA_CHIAMATE_WIN32(OFFICINA_NOME_WIN32)};
#undef OFFICINA_NOME_WIN32

// One call made to fail: the Nth of its name, from 1, with an error code.
struct Iniezione {
    std::string nome;
    int ennesima = 0;
    DWORD codice = 0;
    bool scattata = false;
};

struct Guasti {
    std::vector<Iniezione> iniezioni;
    std::map<std::string, int> viste;
    std::map<std::string, int> delCambio;  // the calls of the change, as fineDelCambio() took them
    bool parziale = false;                 // writes go through at most half at a time
} guasti;

const ChiamateWin32 vere = chiamateWin32Reali();

bool colpisci(const char* nome) {
    const int vista = ++guasti.viste[nome];
    for (Iniezione& iniezione : guasti.iniezioni) {
        if (iniezione.nome != nome || iniezione.ennesima != vista) continue;
        iniezione.scattata = true;
        SetLastError(iniezione.codice);
        return true;
    }
    return false;
}

// Every call of the table through colpisci(), for as long as it lives; a
// call that fails returns what the real one returns when it fails.
struct GuastiAttivi {
    GuastiAttivi() {
        guasti = {};
#define OFFICINA_GUASTABILE(nome, tipo, parametri, fallita) \
    .nome = [](auto... argomenti) -> tipo { return colpisci(#nome) ? fallita : vere.nome(argomenti...); },
        chiamateWin32 = {OFFICINA_CHIAMATE_WIN32(OFFICINA_GUASTABILE)};
#undef OFFICINA_GUASTABILE
        chiamateWin32.scrivi = [](HANDLE file, const void* dati, DWORD quanti, DWORD* scritti) -> BOOL {
            if (colpisci("scrivi")) return FALSE;
            if (guasti.parziale && quanti > 1) quanti /= 2;
            return vere.scrivi(file, dati, quanti, scritti);
        };
        // A failed close lets go of the handle all the same, so that the
        // file is not held open for the rest of the test.
        chiamateWin32.chiudi = [](HANDLE file) -> BOOL {
            const bool guasto = colpisci("chiudi");
            const DWORD codice = GetLastError();
            vere.chiudi(file);
            SetLastError(codice);
            return !guasto;
        };
        chiamateWin32.chiudiRicerca = [](HANDLE ricerca) -> BOOL {
            const bool guasto = colpisci("chiudiRicerca");
            const DWORD codice = GetLastError();
            vere.chiudiRicerca(ricerca);
            SetLastError(codice);
            return !guasto;
        };
    }
    ~GuastiAttivi() {
        chiamateWin32 = vere;
        guasti = {};
    }
    GuastiAttivi(const GuastiAttivi&) = delete;
    GuastiAttivi& operator=(const GuastiAttivi&) = delete;
};

void guasta(const std::string& nome, int ennesima, DWORD codice) {
    guasti.iniezioni = {{nome, ennesima, codice, false}};
    guasti.viste.clear();
}
void aggiungiGuasto(const std::string& nome, int ennesima, DWORD codice) {
    guasti.iniezioni.push_back({nome, ennesima, codice, false});
}
bool scattato(const std::string& nome) {
    for (const Iniezione& iniezione : guasti.iniezioni)
        if (iniezione.nome == nome && iniezione.scattata) return true;
    return false;
}

// Each outcome of an append that fails, and what it leaves in the file:
// the bytes that reached it are cut back; a cut that fails leaves a piece
// of them (Troncato) or all (Incerto), and a cut whose flush fails may
// have cut them or not, and is told the same way.
TEST_F(Win32, AccodamentoFallitoETaglio) {
    const std::string prima = "intestazione\r\n";
    const std::string coda = "Fiat;Punto;benzina;1200;60;freni;12/05/11;01/06/11\r\n";
    enum Resta { Niente, UnPezzo, Tutto };
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, int>> guasti;  // the calls that fail, with ERROR_CRC
        Esito::Tipo tipo;
        Resta resta;
    } casi[] = {
        {"seconda scrittura", {{"scrivi", 2}}, Esito::Errore, Niente},
        {"svuotamento", {{"svuota", 1}}, Esito::Errore, Niente},
        {"seconda scrittura e taglio", {{"scrivi", 2}, {"tronca", 1}}, Esito::Troncato, UnPezzo},
        {"seconda scrittura e posizione del taglio", {{"scrivi", 2}, {"posiziona", 2}}, Esito::Troncato, UnPezzo},
        {"seconda scrittura e svuotamento del taglio", {{"scrivi", 2}, {"svuota", 1}}, Esito::Troncato, Niente},
        {"svuotamento e taglio", {{"svuota", 1}, {"tronca", 1}}, Esito::Incerto, Tutto},
        {"svuotamento e posizione del taglio", {{"svuota", 1}, {"posiziona", 2}}, Esito::Incerto, Tutto},
        {"svuotamento e svuotamento del taglio", {{"svuota", 1}, {"svuota", 2}}, Esito::Incerto, Niente},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        scriviTutto("riparate.csv", prima);
        Esito esito = Esito::Ok;
        {
            GuastiAttivi attivi;
            guasti.parziale = true;
            for (const auto& [nome, ennesima] : caso.guasti) aggiungiGuasto(nome, ennesima, ERROR_CRC);
            esito = reale().accodaFile("riparate.csv", coda);
            for (const Iniezione& iniezione : guasti.iniezioni) EXPECT_TRUE(iniezione.scattata) << iniezione.nome;
        }
        EXPECT_EQ(esito.tipo(), caso.tipo);
        EXPECT_EQ(esito.causa(), Causa::ErroreDelDisco);
        // The failure told is the append's, not the cut's.
        EXPECT_EQ(esito.chiamata(), caso.guasti[0].first);
        const std::string dopo = leggiTutto("riparate.csv");
        switch (caso.resta) {
            case Niente: EXPECT_EQ(dopo, prima); break;
            case Tutto: EXPECT_EQ(dopo, prima + coda); break;
            case UnPezzo:
                EXPECT_GT(dopo.size(), prima.size());
                EXPECT_LT(dopo.size(), (prima + coda).size());
                EXPECT_EQ((prima + coda).compare(0, dopo.size(), dopo), 0) << dopo;
        }
    }
}

// Wine shows no link as one: through the calls in use, "dati.csv" says
// here that it is a reparse point, and its final path is vero\dati.csv's.
void fingiCollegamento() {
    static std::wstring finale;
    finale = L"\\\\?\\" + std::filesystem::absolute("vero\\dati.csv").wstring();
    chiamateWin32.attributi = [](LPCWSTR percorso) -> DWORD {
        if (colpisci("attributi")) return INVALID_FILE_ATTRIBUTES;
        if (std::wstring_view(percorso) == L"dati.csv") return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
        return vere.attributi(percorso);
    };
    chiamateWin32.percorsoFinale = [](HANDLE, LPWSTR percorso, DWORD capienza, DWORD) -> DWORD {
        if (colpisci("percorsoFinale")) return 0;
        if (finale.size() >= capienza) return static_cast<DWORD>(finale.size() + 1);
        finale.copy(percorso, finale.size());
        percorso[finale.size()] = L'\0';
        return static_cast<DWORD>(finale.size());
    };
}

// A data file that is a link (to a stick, to another folder): the file it
// leads to is replaced in its own folder, and the link stays. Whichever
// call fails on the way, that file holds its old content or the new one,
// the link is never replaced, and nothing is left beside either.
TEST_F(Win32, CollegamentoSostituitoNelSuoFile) {
    std::filesystem::create_directory("vero");
    // The console asks what its handles are once, as it is first made.
    (void)reale();
    GuastiAttivi attivi;
    fingiCollegamento();
    auto sostituisci = [] {
        scriviTutto("dati.csv", "il collegamento");
        scriviTutto("vero\\dati.csv", "vecchio\r\n");
        const Esito esito = reale().sostituisciFile("dati.csv", "nuovo\r\n");
        EXPECT_EQ(leggiTutto("vero\\dati.csv"), esito.ok() ? "nuovo\r\n" : "vecchio\r\n");
        EXPECT_EQ(leggiTutto("dati.csv"), "il collegamento");
        EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"dati.csv", "vero"}));
        EXPECT_EQ(elencaCartella("vero"), std::vector<std::string>{"dati.csv"});
        return esito;
    };
    guasta("", 0, 0);
    EXPECT_EQ(sostituisci().tipo(), Esito::Ok);
    const std::map<std::string, int> chiamate = guasti.viste;
    ASSERT_GT(chiamate.count("percorsoFinale"), 0u);
    for (const char* nome : tutteLeChiamate) {
        const auto fatte = chiamate.find(nome);
        for (int ennesima = 1; fatte != chiamate.end() && ennesima <= fatte->second; ++ennesima) {
            SCOPED_TRACE(std::string(nome) + " #" + std::to_string(ennesima));
            guasta(nome, ennesima, ERROR_CRC);
            const Esito esito = sostituisci();
            EXPECT_TRUE(scattato(nome));
            // Only the failure to let go of a handle after it is done with
            // leaves the change made; a change not made names the call.
            EXPECT_EQ(esito.tipo(), std::string(nome) == "chiudi" ? esito.tipo() : Esito::Errore);
            if (!esito.ok()) {
                EXPECT_EQ(esito.chiamata(), nome);
            }
        }
    }
    // A link whose file is not there (a stick not put in) is never taken
    // for a missing file: nothing is made in its place.
    guasta("", 0, 0);
    std::filesystem::remove("vero\\dati.csv");
    scriviTutto("dati.csv", "il collegamento");
    chiamateWin32.apri = [](LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione,
                            DWORD attributi) -> HANDLE {
        if (std::wstring_view(percorso) == L"dati.csv") {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return vere.apri(percorso, accesso, condivisione, creazione, attributi);
    };
    EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").causa(), Causa::CollegamentoInterrotto);
    EXPECT_EQ(leggiTutto("dati.csv"), "il collegamento");
    EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"dati.csv", "vero"}));
    EXPECT_EQ(elencaCartella("vero"), std::vector<std::string>{});
}

// What another program (a spreadsheet, a viewer) could open of the data
// file while the program wrote to it: for reading, for writing.
struct AltriNelFrattempo {
    int prove = 0, letture = 0, scritture = 0;
} altri;

void provaAltri() {
    ++altri.prove;
    for (const DWORD accesso : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        HANDLE altro = CreateFileW(L"dati.csv", accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (altro == INVALID_HANDLE_VALUE) continue;
        ++(accesso == GENERIC_READ ? altri.letture : altri.scritture);
        CloseHandle(altro);
    }
}

// While the program appends to a data file or cuts it, another program
// may read the file, never write it.
TEST_F(Win32, MentreScriveAltriPossonoSoloLeggere) {
    (void)reale();
    ChiamateGuaste guardia;
    chiamateWin32.scrivi = [](HANDLE file, const void* dati, DWORD quanti, DWORD* scritti) -> BOOL {
        provaAltri();
        return vere.scrivi(file, dati, quanti, scritti);
    };
    chiamateWin32.tronca = [](HANDLE file) -> BOOL {
        provaAltri();
        return vere.tronca(file);
    };
    altri = {};
    scriviTutto("dati.csv", "riga\r\n");
    EXPECT_EQ(reale().accodaFile("dati.csv", "altra\r\n").tipo(), Esito::Ok);
    EXPECT_EQ(reale().troncaFile("dati.csv", 6).tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("dati.csv"), "riga\r\n");
    EXPECT_EQ(altri.prove, 2);
    EXPECT_EQ(altri.letture, 2);
    EXPECT_EQ(altri.scritture, 0);
}

const std::string inRiparazione = "IT01\\inRiparazione.csv";
const std::string consegne = "IT01\\riparate.csv";
const std::string vecchio = conCrLf(riga("AA1", true) + riga("BB2", false));
const std::string fatta = "\n\n\tauto pronta\n\n\tAuto consegnata!!";
const std::string nonConfermata = "\n\tconsegna non confermata: riavvia il programma!!";

// Each error, and the words that end the operator's message for it.
const std::pair<DWORD, const char*> codici[] = {
    {ERROR_DISK_FULL, ": disco pieno"},
    {ERROR_CRC, ": errore del disco"},
    {ERROR_SHARING_VIOLATION, ": il file e' aperto in un altro programma: chiudilo e riprova"},
    {ERROR_DEVICE_NOT_CONNECTED, ": disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)"},
    {ERROR_INVALID_NAME, ": errore di sistema 123"},
};

// How a change refused for a failed call is told: the file it was at, the
// cause, and what was not made.
bool rifiutato(const std::string& uscita, const std::string& perche, const std::string& nonFatto) {
    static const std::string inizi[] = {
        "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv",
        "\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv.consegna",
        "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv.consegna",
        "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv.consegnata",
        "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv.annullata",
        // Whether the file is as the program left it.
        "\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv",
        "\n\n\t\aimpossibile scrivere il file IT01\\riparate.csv",
    };
    for (const std::string& inizio : inizi)
        if (uscita == inizio + perche + nonFatto) return true;
    return false;
}

// The workshop IT01 with AA1 ready and BB2 under repair, open.
struct OfficinaAperta {
    OfficinaAperta() {
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", vecchio);
        scriviTutto("IT01/riparate.csv", conCrLf(intestazione));
        EXPECT_TRUE(registro.crea("IT01"));
        ambiente.prendiUscita();
    }
    // The next opening, without failures, finds the list the operator was
    // told of, or settles by the record when the run was told to start
    // again, and nothing else is left.
    void riapri(bool daRiaprire) {
        const std::string stato = registro.stato();
        registro.rilascia();
        AmbienteProva altro;
        RegistroProva riaperto(altro);
        ASSERT_TRUE(riaperto.crea("IT01")) << altro.uscita;
        if (!daRiaprire) {
            EXPECT_EQ(riaperto.stato(), stato);
        }
        EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
    }
    AmbienteProva ambiente;
    RegistroProva registro{ambiente};
};

// Counts the calls of a change in a run without failures, then runs it
// once for each of them failing, with each error. The change calls `arma`
// just before it starts, gets the words that end the operator's message
// for the failure ("" in the run that counts), and returns whether the
// failure fired. `poi` fails as well: further calls on the way back.
template <typename Prova>
void perOgniGuasto(Prova prova, std::vector<std::pair<std::string, int>> poi = {}) {
    GuastiAttivi attivi;
    std::map<std::string, int> chiamate;
    {
        CartellaProva cartella;
        auto conta = [] {
            guasta("", 0, 0);
            guasti.parziale = true;
        };
        EXPECT_TRUE(prova(conta, ""));
        chiamate = guasti.delCambio;
    }
    int armati = 0;
    for (const auto& [codice, perche] : codici) {
        for (const char* nome : tutteLeChiamate) {
            for (int ennesima = 1; ennesima <= chiamate[nome]; ++ennesima) {
                SCOPED_TRACE(std::string(nome) + " #" + std::to_string(ennesima) + " " + perche);
                CartellaProva cartella;
                auto arma = [&] {
                    guasta(nome, ennesima, codice);
                    guasti.parziale = true;
                    for (const auto& [altro, volta] : poi) aggiungiGuasto(altro, volta, ERROR_CRC);
                };
                // A type that fails tells that the file is no disk file.
                EXPECT_TRUE(prova(arma, std::strcmp(nome, "tipo") == 0 ? ": non e' un file" : perche));
                ++armati;
            }
        }
    }
    EXPECT_GT(armati, 0);
}

// Disarms the failures after the change, before the checks make calls of
// their own, and says whether the first fired.
bool fineDelCambio() {
    guasti.delCambio = guasti.viste;
    const bool primo = !guasti.iniezioni.empty() && guasti.iniezioni[0].scattata;
    guasti.iniezioni.clear();
    guasti.parziale = false;
    return primo;
}

TEST_F(Win32, GuastiInOgniChiamataDellArrivo) {
    perOgniGuasto([](auto arma, const std::string& perche) {
        OfficinaAperta officina;
        arma();
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        const bool scattata = fineDelCambio();
        const std::string& uscita = officina.ambiente.uscita;
        if (officina.registro.cambioNonSalvato()) {
            EXPECT_TRUE(rifiutato(uscita, perche, "\n\tauto non aggiunta!!")) << uscita;
            EXPECT_EQ(leggiTutto(inRiparazione), vecchio);
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
        } else {
            EXPECT_EQ(uscita, "");
            EXPECT_EQ(leggiTutto(inRiparazione), vecchio + conCrLf(riga("NUOVA")));
        }
        officina.riapri(false);
        return scattata || perche.empty();
    });
}

TEST_F(Win32, GuastiInOgniChiamataDellaPreparazione) {
    perOgniGuasto([](auto arma, const std::string& perche) {
        OfficinaAperta officina;
        arma();
        const bool preparata = officina.registro.preparata(macchina("BB2"));
        const bool scattata = fineDelCambio();
        const std::string& uscita = officina.ambiente.uscita;
        if (preparata) {
            EXPECT_EQ(uscita, "\n\n\tAuto preparata!!");
            EXPECT_EQ(leggiTutto(inRiparazione), conCrLf(riga("AA1", true) + riga("BB2", true)));
        } else {
            EXPECT_TRUE(rifiutato(uscita, perche, "\n\tauto non preparata!!")) << uscita;
            EXPECT_EQ(leggiTutto(inRiparazione), vecchio);
            EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
        }
        officina.riapri(false);
        return scattata || perche.empty();
    });
}

// What a hand-back of AA1 reported, and what it left: delivered (its row
// on disk, the in-repair file rewritten now or before the next change),
// not delivered (nothing of it, or a piece where the cut failed as well),
// or not confirmed (the next opening decides). Returns which.
std::string controllaConsegna(OfficinaAperta& officina, const std::string& perche, bool taglio) {
    const std::string righe = conCrLf(intestazione);
    const std::string consegnata = conCrLf(rigaConsegnata());
    const std::string dopo = leggiTutto(consegne);
    const std::string& uscita = officina.ambiente.uscita;
    if (uscita == fatta) {
        EXPECT_EQ(dopo, righe + consegnata);
        EXPECT_EQ(officina.registro.stato(), "BB2:0 ");
        return "fatta";
    }
    EXPECT_EQ(leggiTutto(inRiparazione), vecchio);
    // The row is on disk, but neither the rewrite nor the record's rename
    // to done went through: out of the list, as the next opening will
    // leave it.
    if (uscita == "\n\n\tauto pronta\n\n\t\aimpossibile salvare il file IT01\\inRiparazione.csv" + perche +
                      nonConfermata) {
        EXPECT_EQ(dopo, righe + consegnata);
        EXPECT_EQ(officina.registro.stato(), "BB2:0 ");
        return "non confermata";
    }
    EXPECT_EQ(officina.registro.stato(), "AA1:1 BB2:0 ");
    if (uscita == "\n\n\tauto pronta\n\n\t\aimpossibile scrivere il file IT01\\riparate.csv" + perche + nonConfermata) {
        EXPECT_TRUE(taglio);
        EXPECT_EQ(dopo, righe + consegnata);
        return "non confermata";
    }
    // The in-repair file, looked at before the car is looked up, may be
    // what cannot be read: then nothing is said of the car.
    const std::string pronta = "\n\n\tauto pronta";
    if (!uscita.starts_with(pronta)) {
        EXPECT_TRUE(uscita.starts_with("\n\n\t\aimpossibile leggere il file IT01\\inRiparazione.csv:")) << uscita;
    }
    EXPECT_TRUE(rifiutato(uscita.starts_with(pronta) ? uscita.substr(pronta.size()) : uscita, perche,
                          "\n\tauto non consegnata!!"))
        << uscita;
    // Only a cut that failed as well leaves anything of the row.
    if (!taglio) {
        EXPECT_EQ(dopo, righe);
    }
    EXPECT_LT(dopo.size(), (righe + consegnata).size());
    EXPECT_EQ((righe + consegnata).compare(0, dopo.size(), dopo), 0) << dopo;
    return dopo.size() > righe.size() ? "troncata" : "non fatta";
}

TEST_F(Win32, GuastiInOgniChiamataDellaConsegna) {
    perOgniGuasto([](auto arma, const std::string& perche) {
        OfficinaAperta officina;
        arma();
        officina.registro.parte(macchina("AA1"), "01/06/11");
        const bool scattata = fineDelCambio();
        controllaConsegna(officina, perche, false);
        officina.riapri(false);
        return scattata || perche.empty();
    });
}

// The cut-back of the row fails too: a piece is left, cut back later by
// the record; a whole row whose flush failed is neither delivered nor not,
// and the next opening decides.
TEST_F(Win32, GuastiInOgniChiamataDellaConsegnaColTaglioGuasto) {
    std::set<std::string> esiti;
    perOgniGuasto(
        [&](auto arma, const std::string& perche) {
            OfficinaAperta officina;
            arma();
            officina.registro.parte(macchina("AA1"), "01/06/11");
            const bool taglio = scattato("tronca");
            const bool scattata = fineDelCambio();
            const std::string esito = controllaConsegna(officina, perche, taglio);
            if (!perche.empty()) esiti.insert(esito);
            officina.riapri(esito == "non confermata");
            if (esito == "non confermata" || esito == "troncata") {
                // The opening has settled by the record: the car is in one
                // file only, and its row, when delivered, is whole.
                AmbienteProva altro;
                RegistroProva riaperto(altro);
                EXPECT_TRUE(riaperto.crea("IT01"));
                const std::string dopo = leggiTutto(consegne);
                const bool uscita = dopo == conCrLf(intestazione + rigaConsegnata());
                EXPECT_TRUE(uscita || dopo == conCrLf(intestazione)) << dopo;
                EXPECT_EQ(riaperto.stato().find("AA1:") == std::string::npos, uscita) << riaperto.stato();
            }
            return scattata || perche.empty();
        },
        {{"tronca", 1}});
    EXPECT_EQ(esiti, (std::set<std::string>{"fatta", "non confermata", "non fatta", "troncata"}));
}

TEST_F(Win32, GuastiInOgniChiamataDellApertura) {
    for (bool esistente : {false, true}) {
        SCOPED_TRACE(esistente ? "officina esistente" : "officina nuova");
        perOgniGuasto([esistente](auto arma, const std::string& perche) {
            if (esistente) {
                std::filesystem::create_directory("IT01");
                scriviTutto("IT01/inRiparazione.csv", vecchio);
                scriviTutto("IT01/riparate.csv", conCrLf(intestazione));
                scriviTutto("IT01/inRiparazione.csv.tmp", "avanzo");
            }
            AmbienteProva ambiente;
            RegistroProva registro(ambiente);
            arma();
            const bool aperta = registro.crea("IT01");
            const bool scattata = fineDelCambio();
            if (aperta) {
                EXPECT_EQ(ambiente.uscita, "");
                EXPECT_EQ(registro.stato(), esistente ? "AA1:1 BB2:0 " : "");
            } else {
                EXPECT_EQ(ambiente.uscita.rfind("\n\n\t\aimpossibile ", 0), 0u) << ambiente.uscita;
                EXPECT_TRUE(ambiente.uscita.ends_with(perche)) << ambiente.uscita;
                EXPECT_EQ(registro.numeroAuto(), 0);
            }
            // Whatever exists is whole, and an opening without the failure
            // finds the workshop as it was.
            if (std::filesystem::exists("IT01/inRiparazione.csv")) {
                EXPECT_EQ(leggiTutto(inRiparazione), esistente ? vecchio : "");
            }
            registro.rilascia();
            AmbienteProva altro;
            RegistroProva riaperto(altro);
            EXPECT_TRUE(riaperto.crea("IT01")) << altro.uscita;
            EXPECT_EQ(riaperto.stato(), esistente ? "AA1:1 BB2:0 " : "");
            EXPECT_EQ(elencaCartella("IT01"), fileOfficina);
            return scattata || perche.empty();
        });
    }
}

// Every call of the table is made by one of the changes swept above, by
// the failed append whose cut-back the first test fails, or by the
// replacement through a link.
TEST_F(Win32, OgniChiamataEFattaDaQualcheProva) {
    GuastiAttivi attivi;
    {
        CartellaProva altra;
        {
            AmbienteProva ambiente;
            RegistroProva nuova(ambiente);
            EXPECT_TRUE(nuova.crea("IT02"));
        }
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv.tmp", "avanzo");
        OfficinaAperta officina;
        EXPECT_FALSE(officina.registro.arriva(macchina("NUOVA")));
        EXPECT_TRUE(officina.registro.preparata(macchina("BB2")));
        officina.registro.parte(macchina("AA1"), "01/06/11");
        EXPECT_EQ(officina.ambiente.uscita, "\n\n\tAuto preparata!!" + fatta);
        const int svuotate = guasti.viste["svuota"];
        aggiungiGuasto("svuota", svuotate + 1, ERROR_CRC);
        EXPECT_EQ(reale().accodaFile(consegne, "riga\r\n").tipo(), Esito::Errore);
        EXPECT_TRUE(scattato("svuota"));
        std::filesystem::create_directory("vero");
        scriviTutto("dati.csv", "il collegamento");
        fingiCollegamento();
        EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\r\n").tipo(), Esito::Ok);
        EXPECT_EQ(leggiTutto("vero\\dati.csv"), "nuovo\r\n");
    }
    for (const char* nome : tutteLeChiamate) EXPECT_GT(guasti.viste[nome], 0) << nome;
}

}  // namespace

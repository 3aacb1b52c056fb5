// The Windows platform layer, run under Wine on the build machine.

#include "piattaforma.h"

#include <filesystem>
#include <windows.h>
#include <gtest/gtest.h>

#include "Officina.h"
#include "consegna.h"
#include "piattaforma-win32.h"
#include "supporto.h"

namespace {

Ambiente& reale() { return Ambiente::predefinito(); }

// The calls of the file layer, swapped for one that fails, for as long as
// the guard lives.
struct ChiamateGuaste {
    ChiamateGuaste() : prima(chiamateWin32) {}
    ~ChiamateGuaste() { chiamateWin32 = prima; }
    ChiamateWin32 prima;
};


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
        // Windows takes these for its devices too.
        {"AUX .a", false},     {"COM1 .a", false}, {"NUL .x", false}, {"nul  .txt.bak", false},
        {"CON.a.b", false},    {"COM\xB9", false}, {"LPT\xB2", false}, {"COM\xB9X", true},
        {"AUXA .a", true},     {"A AUX", true},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(reale().nomeCartellaValido(caso.nome), caso.valido) << caso.nome;
}

TEST_F(Win32Test, FileDiTestoConCrLf) {
    EXPECT_EQ(reale().separatore(), '\\');
    EXPECT_EQ(reale().aCapo(), "\r\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "intestazione\nriga\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\n");
    EXPECT_EQ(reale().creaFile("nuovo.csv", "altro\n").tipo(), Esito::Esiste);
    // An append writes exactly its bytes, and only to a file that exists.
    EXPECT_EQ(reale().accodaFile("nuovo.csv", "coda\r\n\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "intestazione\r\nriga\r\ncoda\r\n\n");
    EXPECT_EQ(reale().accodaFile("manca.csv", "coda\r\n").tipo(), Esito::NonTrovato);
    EXPECT_EQ(reale().sostituisciFile("nuovo.csv", "a\nb\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("nuovo.csv"), "a\r\nb\r\n");
    // A copy keeps the exact bytes.
    EXPECT_EQ(reale().creaCopiaEsatta("copia.csv", "x\r\ny\n").tipo(), Esito::Ok);
    EXPECT_EQ(leggiTutto("copia.csv"), "x\r\ny\n");
    EXPECT_EQ(elencaCartella("."), (std::vector<std::string>{"copia.csv", "nuovo.csv"}));

    std::string letto;
    EXPECT_EQ((reale().leggiFile("nuovo.csv", [&](std::string_view pezzo) { letto.append(pezzo); })).tipo(), Esito::Ok);
    EXPECT_EQ(letto, "a\r\nb\r\n");
    EXPECT_EQ(reale().leggiFile("manca.csv", [&](std::string_view) {}).tipo(), Esito::NonTrovato);
}

TEST_F(Win32Test, SostituzioneFallitaLasciaIlVecchio) {
    scriviTutto("dati.csv", "vecchio\r\n");
    // A directory in the temporary file's place makes the write fail.
    std::filesystem::create_directory("dati.csv.tmp");
    EXPECT_EQ(reale().sostituisciFile("dati.csv", "nuovo\n").tipo(), Esito::Errore);
    EXPECT_EQ(leggiTutto("dati.csv"), "vecchio\r\n");
    // Appending to a directory fails and changes nothing.
    EXPECT_EQ(reale().accodaFile("dati.csv.tmp", "riga\n").tipo(), Esito::Errore);
}

TEST_F(Win32Test, CartelleBlocchiENomiAccentati) {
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
        EXPECT_TRUE(registro.preparata(soloTarga("AA1")));
        EXPECT_EQ(leggiTutto("IT01\\inRiparazione.csv"), conCrLf(riga("AA1", true) + lancia));
        EXPECT_EQ(leggiTutto("IT01\\riparate.csv"), conCrLf(intestazione));
    }
}

// Old editors end a text file with a Ctrl-Z: that last byte ends the text,
// and since the rewrite leaves it out, an exact copy is kept first.
// Anywhere else it is a byte like any other, also where it ends one of the
// pieces the file is read in, and the copy of an incompatible file holds
// it as it stands.
TEST_F(Win32Test, CtrlZSoloInFondoChiudeIlFile) {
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
        EXPECT_TRUE(registro.salvaInRiparazione());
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

TEST_F(Win32Test, OperazioniSuiFile) {
    EXPECT_EQ(reale().creaCartella("caff\xE8").tipo(), Esito::Ok);
    scriviTutto("caff\xE8\\a\xE0.csv", "prima\r\nseconda\r\n");
    std::vector<std::string> nomi;
    EXPECT_EQ(reale().elencaCartella("caff\xE8", nomi).tipo(), Esito::Ok);
    EXPECT_EQ(nomi, std::vector<std::string>{"a\xE0.csv"});
    EXPECT_EQ(reale().elencaCartella("manca", nomi).tipo(), Esito::NonTrovato);
    std::string tratto;
    std::uint64_t lunghezza = 0;
    EXPECT_EQ((reale().leggiTratto("caff\xE8\\a\xE0.csv", 11, 100, [&](std::string_view pezzo) { tratto.append(pezzo); },
                                  lunghezza)).tipo(),
              Esito::Ok);
    EXPECT_EQ(tratto, "nda\r\n");
    EXPECT_EQ(lunghezza, 16u);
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
TEST_F(Win32Test, ConsegnaConIlFileApertoAltrove) {
    const Auto aa1("", "", "", "AA1", "", "", "", "", false);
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

TEST_F(Win32Test, OgniCausaArrivaAllOperatore) {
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
// its record of the bytes as they are on disk, CR LF included.
TEST_F(Win32Test, ConsegnaInterrottaSistemataAllApertura) {
    const std::string consegne = conCrLf(intestazione);
    const std::string consegnata = conCrLf(rigaConsegnata());
    for (bool scritta : {false, true}) {
        SCOPED_TRACE(scritta ? "riga scritta" : "riga non scritta");
        CartellaProva altra;
        std::filesystem::create_directory("IT01");
        scriviTutto("IT01/inRiparazione.csv", conCrLf(riga("AA1", true)));
        scriviTutto("IT01/riparate.csv", consegne + (scritta ? consegnata : ""));
        Registrazione registrazione;
        registrazione.lunghezzaPrima = consegne.size();
        registrazione.aggiunti = consegnata;
        registrazione.targa = "AA1";
        scriviTutto("IT01/inRiparazione.csv.consegna", registrazione.testo());
        scriviTutto("IT01/inRiparazione.csv.tmp", "avanzo");
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        ASSERT_TRUE(registro.crea("IT01")) << ambiente.uscita;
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

// The reads, the lock and the question of what a file is, each failing:
// the opening says why and stays closed; a failure of the check that the
// lock still holds refuses the change.
TEST_F(Win32Test, LettureEBlocchiGuasti) {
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

}  // namespace

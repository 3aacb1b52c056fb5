// What the front desk is promised: at any moment each data file holds its
// old or its new content in full, every change reported is on disk, and no
// input makes the program crash, hang or store a row that does not load.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Officina.h"
#include "supporto.h"
#include "processo.h"

namespace {

using namespace std::chrono_literals;

const std::string nonCompatibile = "file non compatibile!!";


// A workshop of n plausible cars.
std::string molteAuto(int n) {
    static const char* marche[] = {"Fiat", "Alfa Romeo", "Lancia", "Volkswagen", "Renault"};
    static const char* difetti[] = {"freni", "cinghia di distribuzione", "frizione che slitta",
                                    "spia motore accesa", "tagliando"};
    std::string testo;
    for (int i = 0; i < n; ++i)
        testo += std::string(marche[i % 5]) + ";Modello " + std::to_string(i % 97) + ";diesel;1600;TG" +
                 std::to_string(100000 + i) + ";110;" + difetti[i % 5] + ";12/05/11;" +
                 (i % 2 ? "1" : "0") + "\n";
    return testo;
}

std::string arrivo(const std::string& targa) { return tastiArrivo(targa); }

// Loads the workshop in this process: whatever the program left must load
// without complaint and be written back byte for byte.
void ricaricaUguale(const std::string& piva) {
    const std::string file = piva + "/inRiparazione.csv";
    const std::string prima = leggiTutto(file);
    AmbienteProva ambiente;
    RegistroProva registro(ambiente);
    ASSERT_TRUE(registro.crea(piva)) << ambiente.uscita;
    EXPECT_EQ(ambiente.errori, "");
    ASSERT_TRUE(registro.riscrivi().ok());
    EXPECT_EQ(leggiTutto(file), prima);
}

class Affidabilita : public ::testing::Test {
protected:
    void preparaOfficina(const std::string& inRiparazione, const std::string& riparate = intestazione) {
        std::filesystem::create_directories("IT01");
        scriviTutto("IT01/inRiparazione.csv", inRiparazione);
        scriviTutto("IT01/riparate.csv", riparate);
    }
    CartellaProva cartella;
};

// ------------------------------------------------------ crash at any moment

// The stretch of a run that a change takes: what to type, and the texts
// that the program prints as the change begins and once it is over.
struct Intervallo {
    std::string ingresso;
    std::string inizio;  // printed just before the change writes
    std::string fine;    // printed once it has written
};

// How long the change takes, from the first text to the second, at most.
std::chrono::microseconds durata(const Intervallo& intervallo, const std::function<void()>& prepara) {
    std::chrono::microseconds massima{0};
    for (int volta = 0; volta < 3; ++volta) {
        prepara();
        Processo processo;
        processo.scrivi(intervallo.ingresso);
        processo.chiudiIngresso();
        EXPECT_TRUE(processo.aspetta(intervallo.inizio, 60000));
        auto partenza = std::chrono::steady_clock::now();
        EXPECT_TRUE(processo.aspetta(intervallo.fine, 60000));
        massima = std::max(massima, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - partenza));
        processo.attendi(60000);
    }
    return massima;
}

// Kills the program with SIGKILL at delays spread over the change, and
// hands each outcome to the check.
void uccidiDurante(const Intervallo& intervallo, const std::function<void()>& prepara,
                   const std::function<void()>& controlla) {
    auto lunga = durata(intervallo, prepara);
    std::mt19937 caso(12345);
    const int volte = 60;
    for (int volta = 0; volta < volte; ++volta) {
        SCOPED_TRACE("volta " + std::to_string(volta));
        prepara();
        // Evenly over 0 .. 1.2 of the change's duration, with a little jitter.
        std::uniform_real_distribution<double> scarto(0.0, 1.0);
        auto ritardo = std::chrono::microseconds(
            static_cast<long>((volta + scarto(caso)) * 1.2 * static_cast<double>(lunga.count()) / volte));
        // Input stays open: the program waits at the menu once the change
        // is over, so that every run ends by the kill.
        Processo processo;
        processo.scrivi(intervallo.ingresso);
        ASSERT_TRUE(processo.aspetta(intervallo.inizio, 60000));
        std::this_thread::sleep_for(ritardo);
        processo.segnala(SIGKILL);
        Risultato ucciso = processo.attendi(60000);
        // The kill happened before the run could end by itself.
        ASSERT_EQ(ucciso.segnale, SIGKILL);
        // A restart loads without complaint and settles what was interrupted.
        Risultato dopo = esegui("aIT01\nxe");
        EXPECT_EQ(dopo.errori.find(nonCompatibile), std::string::npos);
        EXPECT_EQ(dopo.codice, 0);
        controlla();
        EXPECT_EQ(elencaCartella("IT01"),
                  fileOfficina);
    }
}

TEST_F(Affidabilita, UccisoDuranteLaRiscrittura) {
    const std::string vecchio = molteAuto(100000);
    const std::string nuovo = vecchio + riga("NUOVA", false);
    int vecchi = 0, nuovi = 0;
    uccidiDurante({"aIT01\nx" + arrivo("NUOVA") + "x", "data di arrivo (gg/mm/aa): ", "Auto aggiunta!!"},
                  [&] { preparaOfficina(vecchio); },
                  [&] {
                      std::string contenuto = leggiTutto("IT01/inRiparazione.csv");
                      EXPECT_TRUE(contenuto == vecchio || contenuto == nuovo) << contenuto.size();
                      vecchi += contenuto == vecchio;
                      nuovi += contenuto == nuovo;
                      EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione);
                  });
    std::cout << "[          ] old content " << vecchi << " times, new " << nuovi << " times\n";
    EXPECT_GT(vecchi, 0);
    EXPECT_GT(nuovi, 0);
}

TEST_F(Affidabilita, UccisoDuranteLaConsegna) {
    const std::string resto = molteAuto(100000);
    const std::string vecchio = riga("VIA", true) + resto;
    const std::string riparateVecchio = intestazione + "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
    int vecchi = 0, nuovi = 0;
    uccidiDurante({"aIT01\nx2VIA\n01/06/11\nx", "inserisci la data (gg/mm/aa): ", "Auto consegnata!!"},
                  [&] { preparaOfficina(vecchio, riparateVecchio); },
                  [&] {
                      std::string contenuto = leggiTutto("IT01/inRiparazione.csv");
                      std::string consegne = leggiTutto("IT01/riparate.csv");
                      // Once reopened the car is in exactly one file.
                      bool presente = contenuto == vecchio && consegne == riparateVecchio;
                      bool consegnata = contenuto == resto && consegne == riparateVecchio + rigaConsegnata();
                      EXPECT_TRUE(presente || consegnata) << contenuto.size() << " " << consegne;
                      vecchi += presente;
                      nuovi += consegnata;
                  });
    std::cout << "[          ] still present " << vecchi << " times, delivered " << nuovi << " times\n";
    EXPECT_GT(vecchi, 0);
    EXPECT_GT(nuovi, 0);
}

// The program killed at each call of each file-system call of a session
// with a hand-back in turn, the Nth call of that kind; then, before the
// workshop is opened again (twice), someone else edits the files as a
// spreadsheet or an editor would, or nobody does. The car is in exactly
// one file, or in at least one and the operator is told which car to look
// at; nothing anyone else wrote is lost, and the directory holds nothing
// but its three files (and a copy, where an edit left rows the program
// cannot give back). The edits of one kill go side by side, each in a
// folder of its own: processes are started with system(), which a program
// with threads may call. A kill that left both files as they were and no
// record (the opening, the menu, the reading of the files) leaves nothing
// to settle: the case without an edit shows it, and the edits of those
// files are not tried again there.
TEST_F(Affidabilita, UccisoAOgniChiamataDellaConsegna) {
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
    const std::string vecchio = riga("VIA", true) + riga("RESTA", false);
    const std::string vecchiaRiga = "Opel;Corsa;gpl;1000;55;luci;01/01/11;02/01/11\n";
    const std::string riparateVecchio = intestazione + vecchiaRiga;
    const std::string aMano = "Lancia;Ypsilon;metano;1200;70;aggiunta a mano;01/01/11;02/01/11\n";
    const std::string aggiunta = riga("AMANO", false, "Opel");
    const std::string gemellaDiTarga = riga("VIA", false, "Opel");
    // Each edit is made in the workshop folder it is given.
    auto riscrivi = [](const std::function<std::string(std::string)>& cambia) {
        return [cambia](const std::string& officina) {
            scriviTutto(officina + "/riparate.csv", cambia(leggiTutto(officina + "/riparate.csv")));
        };
    };
    auto sostituisci = [](std::string testo, const std::string& da, const std::string& a) {
        for (size_t dove = 0; (dove = testo.find(da, dove)) != std::string::npos; dove += a.size())
            testo.replace(dove, da.size(), a);
        return testo;
    };
    struct Modifica {
        const char* nome;
        std::function<void(const std::string& officina)> fai;
        std::string riparate;      // riparate.csv before the session
        std::string riparazione;   // inRiparazione.csv before the session
        int gemelle = 0;           // delivered rows like the car's before the session
    } modifiche[] = {
        {"nessuna", [](const std::string&) {}, riparateVecchio, vecchio},
        {"una riga aggiunta al file delle consegnate", riscrivi([&](std::string t) { return t + aMano; }),
         riparateVecchio, vecchio},
        {"una riga piu' su allungata", riscrivi([&](std::string t) { return sostituisci(t, "luci;", "luci e clacson;"); }),
         riparateVecchio, vecchio},
        {"un'auto aggiunta a mano in officina, salvata con una rinomina",
         [&](const std::string& officina) {
             scriviTutto(officina + "/salvato", leggiTutto(officina + "/inRiparazione.csv") + aggiunta);
             std::filesystem::rename(officina + "/salvato", officina + "/inRiparazione.csv");
         },
         riparateVecchio, vecchio},
        // What an editor or a spreadsheet does to the delivered file.
        {"l'ultimo a capo tolto", riscrivi([](std::string t) { return t.ends_with('\n') ? t.substr(0, t.size() - 1) : t; }),
         riparateVecchio, vecchio},
        {"la data d'uscita corretta", riscrivi([&](std::string t) { return sostituisci(t, ";01/06/11", ";02/06/11"); }),
         riparateVecchio, vecchio},
        {"salvato con CR LF", riscrivi([&](std::string t) { return sostituisci(t, "\n", "\r\n"); }), riparateVecchio,
         vecchio},
        {"salvato con i soli CR", riscrivi([&](std::string t) { return sostituisci(t, "\n", "\r"); }), riparateVecchio,
         vecchio},
        {"salvato con le virgole", riscrivi([&](std::string t) { return sostituisci(t, ";", ","); }), riparateVecchio,
         vecchio},
        {"salvato in ordine", riscrivi([](std::string t) {
             std::vector<std::string> righe;
             std::istringstream flusso(t);
             for (std::string riga; std::getline(flusso, riga);) righe.push_back(riga);
             if (righe.size() > 1) std::sort(righe.begin() + 1, righe.end());
             std::string ordinato;
             for (const std::string& riga : righe) ordinato += riga + "\n";
             return ordinato;
         }),
         riparateVecchio, vecchio},
        {"date gg/mm/aaaa", riscrivi([&](std::string t) { return sostituisci(t, "/11", "/2011"); }), riparateVecchio,
         vecchio},
        {"una consegnata gemella, poi una riga piu' su allungata",
         riscrivi([&](std::string t) { return sostituisci(t, "luci;", "luci e clacson;"); }),
         riparateVecchio + rigaConsegnata(), vecchio, 1},
        {"due auto con la stessa targa", [](const std::string&) {}, riparateVecchio, vecchio + gemellaDiTarga},
    };
    std::atomic<int> presente{0}, consegnata{0}, uccisioni{0}, primaDellaConsegna{0};
    enum class Uccisa { No, PrimaDiOgniCambio, Si };
    // Whether the session was killed at that call, and before it changed
    // anything; then what the edit and the openings left.
    auto perModifica = [&](const std::string& chiamata, int volta, const Modifica& modifica,
                           const std::string& suaCartella) {
        SCOPED_TRACE(chiamata + " #" + std::to_string(volta) + ", " + modifica.nome);
        const std::string officina = suaCartella + "/IT01";
        std::filesystem::remove_all(officina);
        std::filesystem::create_directories(officina);
        scriviTutto(officina + "/inRiparazione.csv", modifica.riparazione);
        scriviTutto(officina + "/riparate.csv", modifica.riparate);
        const std::string comando = "cd " + suaCartella + " && ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null "
                                    "-e inject=" + chiamata + ":signal=SIGKILL:when=" + std::to_string(volta) +
                                    " " + programma() + " < ingresso > /dev/null 2>&1";
        const int stato = system(comando.c_str());
        if (!(WIFEXITED(stato) && WEXITSTATUS(stato) == 128 + SIGKILL)) {
            // Past the last call of that kind the run ends by itself.
            EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << stato;
            return Uccisa::No;
        }
        ++uccisioni;
        // The lock aside, which the opening makes.
        std::vector<std::string> lasciati = elencaCartella(officina);
        std::erase(lasciati, "officina.blocco");
        const bool comePrima = lasciati == std::vector<std::string>{"inRiparazione.csv", "riparate.csv"} &&
                               leggiTutto(officina + "/inRiparazione.csv") == modifica.riparazione &&
                               leggiTutto(officina + "/riparate.csv") == modifica.riparate;
        modifica.fai(officina);
        std::string errori;
        for (int apertura = 0; apertura < 2; ++apertura) {
            const std::string apri = "cd " + suaCartella + " && " + programma() + " < apri > uscita 2> errori";
            const int aperta = system(apri.c_str());
            EXPECT_TRUE(WIFEXITED(aperta) && WEXITSTATUS(aperta) == 0) << aperta;
            const std::string detti = leggiTutto(suaCartella + "/errori");
            EXPECT_EQ(detti.find(nonCompatibile), std::string::npos) << detti;
            errori += detti;
        }
        std::string contenuto = leggiTutto(officina + "/inRiparazione.csv");
        std::string consegne = leggiTutto(officina + "/riparate.csv");
        // The car's delivered rows, in whatever form the edit left
        // them: only it is a Fiat in the delivered file.
        int righeFiat = 0;
        for (size_t da = 0; (da = consegne.find("Fiat", da)) != std::string::npos; ++da) ++righeFiat;
        const int righeDellAuto = righeFiat - modifica.gemelle;
        const bool viaQui = contenuto.find(riga("VIA", true)) != std::string::npos;
        // In exactly one file; where the files could not tell, in
        // at least one (its row perhaps twice), and the operator is
        // told which car to look at.
        const bool avvisato = errori.find("consegna interrotta da controllare: l'auto VIA") !=
                                  std::string::npos ||
                              errori.find("consegna interrotta da controllare: la riga dell'auto VIA") !=
                                  std::string::npos;
        EXPECT_GE(righeDellAuto, 0) << consegne;
        EXPECT_LE(righeDellAuto, avvisato ? 2 : 1) << consegne;
        if (avvisato) {
            EXPECT_TRUE(viaQui || righeDellAuto >= 1) << contenuto << "---\n" << consegne;
        } else {
            EXPECT_NE(righeDellAuto == 1, viaQui) << contenuto << "---\n" << consegne;
        }
        // Nothing that someone else wrote is gone.
        EXPECT_NE(consegne.find("Corsa"), std::string::npos) << consegne;
        EXPECT_EQ(consegne.rfind("Marca", 0), 0u) << consegne;
        if (std::string(modifica.nome).find("aggiunta al file") != std::string::npos) {
            EXPECT_EQ(consegne.find(aMano), consegne.rfind(aMano)) << consegne;
            EXPECT_NE(consegne.find(aMano), std::string::npos) << consegne;
        }
        if (std::string(modifica.nome).find("allungata") != std::string::npos) {
            EXPECT_NE(consegne.find("luci e clacson"), std::string::npos) << consegne;
        }
        if (std::string(modifica.nome).find("in officina") != std::string::npos) {
            EXPECT_NE(contenuto.find(aggiunta), std::string::npos) << contenuto;
        }
        if (std::string(modifica.nome).find("stessa targa") != std::string::npos) {
            EXPECT_NE(contenuto.find(gemellaDiTarga), std::string::npos) << contenuto;
        }
        EXPECT_NE(contenuto.find(riga("RESTA", false)), std::string::npos) << contenuto;
        // A car taken out of a file saved meanwhile leaves an exact
        // copy of that file, holding the car.
        std::vector<std::string> nomi = elencaCartella(officina);
        if (nomi.size() == fileOfficina.size() + 1 && nomi[0].starts_with("inRiparazione-") &&
            std::string(modifica.nome).find("in officina") != std::string::npos) {
            EXPECT_NE(leggiTutto(officina + "/" + nomi[0]).find(riga("VIA", true)), std::string::npos);
            nomi.erase(nomi.begin());
        }
        EXPECT_EQ(nomi, fileOfficina);
        presente += viaQui;
        consegnata += righeDellAuto == 1 && !viaQui;
        return comePrima ? Uccisa::PrimaDiOgniCambio : Uccisa::Si;
    };
    for (size_t numero = 0; numero < std::size(modifiche); ++numero) {
        const std::string suaCartella = "caso-" + std::to_string(numero);
        std::filesystem::create_directories(suaCartella);
        scriviTutto(suaCartella + "/ingresso", "aIT01\nx2VIA\n01/06/11\nxe");
        scriviTutto(suaCartella + "/apri", "aIT01\nxe");
    }
    for (const char* chiamata : {"openat", "write", "fsync", "close", "rename", "link", "unlink", "ftruncate",
                                 "pread64", "newfstatat", "flock", "fcntl", "getdents64"}) {
        // Past the last call of that kind the runs end by themselves.
        for (int volta = 1;; ++volta) {
            const Uccisa senzaModifica = perModifica(chiamata, volta, modifiche[0], "caso-0");
            if (senzaModifica == Uccisa::No) break;
            // Those with the same files are killed as it was.
            std::vector<std::pair<std::future<Uccisa>, bool>> uccise;
            for (size_t numero = 1; numero < std::size(modifiche); ++numero) {
                const Modifica& modifica = modifiche[numero];
                // Other files before the session may take other calls.
                const bool stessiFile =
                    modifica.riparate == modifiche[0].riparate && modifica.riparazione == modifiche[0].riparazione;
                if (senzaModifica == Uccisa::PrimaDiOgniCambio && stessiFile) {
                    ++primaDellaConsegna;
                    continue;
                }
                uccise.emplace_back(std::async(std::launch::async, perModifica, std::string(chiamata), volta,
                                               std::cref(modifica), "caso-" + std::to_string(numero)),
                                    stessiFile);
            }
            for (auto& [uccisa, stessiFile] : uccise)
                if (uccisa.get() == Uccisa::No) {
                    EXPECT_FALSE(stessiFile) << chiamata << " #" << volta;
                }
        }
    }
    std::cout << "[          ] " << uccisioni << " kills: still present " << presente << " times, delivered "
              << consegnata << " times; " << primaDellaConsegna << " edits not tried after a kill that changed nothing\n";
    EXPECT_GT(uccisioni, 0);
    EXPECT_GT(primaDellaConsegna, 0);
    EXPECT_GT(presente, 0);
    EXPECT_GT(consegnata, 0);
}

// ------------------------------------------------------- durability order

std::vector<std::string> righeDi(const std::string& testo) {
    std::vector<std::string> righe;
    std::istringstream flusso(testo);
    for (std::string riga; std::getline(flusso, riga);) righe.push_back(riga);
    return righe;
}

// Index of the first line from `da` holding every piece; -1 if none.
int trova(const std::vector<std::string>& righe, std::initializer_list<std::string> pezzi, int da = 0) {
    for (int i = da; i < static_cast<int>(righe.size()); ++i) {
        bool tutti = true;
        for (const auto& pezzo : pezzi) tutti = tutti && righe[i].find(pezzo) != std::string::npos;
        if (tutti) return i;
    }
    return -1;
}

std::string descrittore(const std::string& riga) { return riga.substr(riga.rfind("= ") + 2); }

TEST_F(Affidabilita, OrdineDelleChiamateDiSistema) {
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
    preparaOfficina(riga("AA1", true));
    const std::string ingresso = "aIT01\nx" + arrivo("BB2") + "x2AA1\n01/06/11\nxe";
    scriviTutto("ingresso", ingresso);
    // LeakSanitizer cannot run under ptrace; the leak check has its own runs.
    std::string comando = "ASAN_OPTIONS=detect_leaks=0 strace -qq -s 4096 -e trace=openat,write,fsync,fdatasync,close,rename,"
                          "renameat,renameat2,link,linkat,unlink -o traccia " + programma() +
                          " < ingresso > uscita 2>&1";
    ASSERT_EQ(system(comando.c_str()), 0);
    auto righe = righeDi(leggiTutto("traccia"));

    // The rewrite: the new content written and synced, then renamed, then the
    // directory synced.
    int apertura = trova(righe, {"openat(", "\"IT01/inRiparazione.csv.tmp\"", "O_CREAT"});
    ASSERT_GE(apertura, 0);
    std::string fd = descrittore(righe[apertura]);
    int scrittura = trova(righe, {"write(" + fd + ", \"Fiat;Punto;benzina;1200;AA1"}, apertura);
    int sincronia = trova(righe, {"fsync(" + fd + ")", "= 0"}, apertura);
    int chiusura = trova(righe, {"close(" + fd + ")"}, apertura);
    int rinomina = trova(righe, {"rename(\"IT01/inRiparazione.csv.tmp\", \"IT01/inRiparazione.csv\")"}, apertura);
    int aperturaCartella = trova(righe, {"openat(", "\"IT01\"", "O_DIRECTORY"}, rinomina);
    ASSERT_GE(aperturaCartella, 0);
    int sincroniaCartella = trova(righe, {"fsync(" + descrittore(righe[aperturaCartella]) + ")", "= 0"}, aperturaCartella);
    int messaggio = trova(righe, {"write(1, ", "Auto aggiunta!!"});
    EXPECT_LT(apertura, scrittura);
    EXPECT_LT(scrittura, sincronia);
    EXPECT_LT(sincronia, chiusura);
    EXPECT_LT(chiusura, rinomina);
    EXPECT_LT(rinomina, aperturaCartella);
    EXPECT_LT(aperturaCartella, sincroniaCartella);
    EXPECT_LT(sincroniaCartella, messaggio);

    // The hand-back: its record (the bytes to append) synced and given its
    // name, the name synced; then the row appended and synced; then the
    // record renamed to say so, and the in-repair file rewritten as above,
    // whose folder's sync makes the new name last; the record removed, and
    // only then the outcome shown; five syncs in all.
    int inizioConsegna = trova(righe, {"openat(", "\"IT01/inRiparazione.csv.consegna.tmp\"", "O_EXCL"});
    ASSERT_GE(inizioConsegna, 0);
    const std::string fdRecord = descrittore(righe[inizioConsegna]);
    int recordScritto = trova(righe, {"write(" + fdRecord + ", \"officina consegna 3\\n"}, inizioConsegna);
    ASSERT_GE(recordScritto, 0);
    int recordSincronizzato = trova(righe, {"fsync(" + fdRecord + ")", "= 0"}, inizioConsegna);
    int nomeRecord = trova(righe, {"link(\"IT01/inRiparazione.csv.consegna.tmp\", \"IT01/inRiparazione.csv.consegna\")"},
                           inizioConsegna);
    int cartellaRecord = trova(righe, {"openat(", "\"IT01\"", "O_DIRECTORY"}, nomeRecord);
    ASSERT_GE(cartellaRecord, 0);
    int nomeSincronizzato = trova(righe, {"fsync(" + descrittore(righe[cartellaRecord]) + ")", "= 0"}, cartellaRecord);
    int accodo = trova(righe, {"openat(", "\"IT01/riparate.csv\"", "O_APPEND"}, inizioConsegna);
    int rigaScritta = trova(righe, {"write(", "\"Fiat;Punto;benzina;1200;60;freni;12/05/11;01/06/11"}, accodo);
    ASSERT_GE(rigaScritta, 0);
    std::string fdRiparate = righe[rigaScritta].substr(6, righe[rigaScritta].find(',') - 6);
    int rigaSincronizzata = trova(righe, {"fsync(" + fdRiparate + ")", "= 0"}, rigaScritta);
    int fatta = trova(righe, {"rename(\"IT01/inRiparazione.csv.consegna\", \"IT01/inRiparazione.csv.consegnata\")"},
                      rigaSincronizzata);
    ASSERT_GE(fatta, 0);
    int riscrittura = trova(righe, {"openat(", "\"IT01/inRiparazione.csv.tmp\"", "O_CREAT"}, rigaSincronizzata);
    ASSERT_GE(riscrittura, 0);
    int riscrittaSincronizzata = trova(righe, {"fsync(" + descrittore(righe[riscrittura]) + ")", "= 0"}, riscrittura);
    int alSuoPosto = trova(righe, {"rename(\"IT01/inRiparazione.csv.tmp\", \"IT01/inRiparazione.csv\")"}, riscrittura);
    int cartellaDopo = trova(righe, {"openat(", "\"IT01\"", "O_DIRECTORY"}, alSuoPosto);
    ASSERT_GE(cartellaDopo, 0);
    int cartellaSincronizzata = trova(righe, {"fsync(" + descrittore(righe[cartellaDopo]) + ")", "= 0"}, cartellaDopo);
    int recordTolto = trova(righe, {"unlink(\"IT01/inRiparazione.csv.consegnata\")"}, cartellaSincronizzata);
    ASSERT_GE(recordTolto, 0);
    int consegnata = trova(righe, {"write(1, ", "Auto consegnata!!"});
    EXPECT_LT(recordScritto, recordSincronizzato);
    EXPECT_LT(recordSincronizzato, nomeRecord);
    EXPECT_LT(nomeRecord, nomeSincronizzato);
    EXPECT_LT(nomeSincronizzato, accodo);
    EXPECT_LT(rigaScritta, rigaSincronizzata);
    EXPECT_LT(rigaSincronizzata, fatta);
    EXPECT_LT(fatta, riscrittura);
    EXPECT_LT(rigaSincronizzata, riscrittaSincronizzata);
    EXPECT_LT(riscrittaSincronizzata, alSuoPosto);
    EXPECT_LT(alSuoPosto, cartellaSincronizzata);
    EXPECT_LT(cartellaSincronizzata, recordTolto);
    EXPECT_LT(recordTolto, consegnata);
    int sincronie = 0;
    for (int i = inizioConsegna; i < consegnata; ++i) sincronie += righe[i].rfind("fsync(", 0) == 0;
    EXPECT_EQ(sincronie, 5);
}

// Today, as the date prompts offer it.
std::string oggi() {
    char data[16];
    std::time_t adesso = std::time(nullptr);
    std::strftime(data, sizeof data, "%d/%m/%y", std::localtime(&adesso));
    return data;
}

// ------------------------------------------------ an exFAT stick

// An exFAT file system through FUSE on a loop device, as a USB stick or an
// SD card is: no hard links, no rename that refuses to replace. Skipped
// where the machine has no loop device, no FUSE or no exFAT tools.
class ChiavettaExFat : public Affidabilita {
protected:
    void SetUp() override {
        if (system("(command -v mkfs.exfat && command -v mount.exfat-fuse && test -e /dev/fuse) >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no exFAT tools or no FUSE (apt-get install exfatprogs exfat-fuse)";
        std::ofstream(("disco.img")).close();
        std::filesystem::resize_file("disco.img", 64u << 20);
        ASSERT_EQ(system("mkfs.exfat disco.img > /dev/null"), 0);
        FILE* uscita = popen("losetup -f --show disco.img 2>/dev/null", "r");
        char nome[256] = {};
        if (uscita == nullptr || fgets(nome, sizeof nome, uscita) == nullptr) {
            if (uscita != nullptr) pclose(uscita);
            GTEST_SKIP() << "no loop device";
        }
        pclose(uscita);
        dispositivo = nome;
        while (!dispositivo.empty() && dispositivo.back() == '\n') dispositivo.pop_back();
        std::filesystem::create_directory("chiavetta");
        if (system(("mount.exfat-fuse " + dispositivo + " chiavetta > /dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << "cannot mount through FUSE";
        montata = true;
        std::filesystem::current_path("chiavetta");
    }
    void TearDown() override {
        std::filesystem::current_path(cartella.percorso());
        if (montata) {
            EXPECT_EQ(system("umount chiavetta"), 0);
        }
        if (!dispositivo.empty()) {
            EXPECT_EQ(system(("losetup -d " + dispositivo).c_str()), 0);
        }
    }
    std::string dispositivo;
    bool montata = false;
};

TEST_F(ChiavettaExFat, UnaGiornataSullaChiavetta) {
    // Hard links are refused here, which is the point of the test.
    std::ofstream("prova").close();
    ASSERT_NE(link("prova", "prova2"), 0);
    std::filesystem::remove("prova");

    Processo primo;
    primo.scrivi("aIT01\nx" + arrivo("AA1") + "x3AA1\nx2AA1\n01/06/11\nx" + arrivo("BB2") + "x");
    ASSERT_TRUE(primo.aspetta("Auto aggiunta!!", 30000));
    ASSERT_TRUE(primo.aspetta("Auto preparata!!", 30000));
    ASSERT_TRUE(primo.aspetta("Auto consegnata!!", 30000));
    // The lock holds on the stick too.
    Risultato secondo = esegui("aIT01\nxe");
    EXPECT_NE(secondo.uscita.find("officina gia' in uso in un altro programma!!"), std::string::npos);
    primo.scrivi("e");
    primo.chiudiIngresso();
    Risultato fine = primo.attendi(30000);
    EXPECT_EQ(fine.codice, 0);
    EXPECT_EQ(fine.uscita.find("impossibile"), std::string::npos) << fine.uscita;

    Risultato dopo = esegui("aIT01\nxe");
    EXPECT_EQ(dopo.codice, 0);
    EXPECT_EQ(dopo.errori, "");
    EXPECT_NE(dopo.uscita.find("Auto in officina : 1"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), riga("BB2", false));
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), intestazione + rigaConsegnata("01/06/11"));
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);
}

// The stick pulled out during the session: its FUSE process ends, and every
// file call on it fails. The next changes say why and store nothing, the
// program neither crashes nor hangs, "e" leaves with status 0 and the
// terminal is as it was.
TEST_F(ChiavettaExFat, ChiavettaTolta) {
    const std::string nonDisponibile = ": disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)";
    Opzioni larga;
    larga.colonne = 200;  // each message on one line, as compared below
    Terminale terminale(larga);
    // Past the first step that fails, the others wait for nothing.
    auto passo = [&](const std::string& tasti, const std::string& atteso) {
        if (HasFatalFailure()) return;
        ASSERT_TRUE(terminale.rispondi(tasti, atteso, 30000)) << terminale.uscita();
    };
    ASSERT_TRUE(terminale.aspetta("scelta : "));
    passo("a", "partita iva : ");
    // At a terminal a new workshop is confirmed with "s".
    passo("IT01\n", "crearla?");
    passo("s", "\tIT01");
    passo("x", "scelta : ");
    // A line at a time, each once its prompt is there, as fingers type.
    auto campi = [&](const std::vector<std::string>& valori, const std::string& data, const std::string& atteso) {
        const char* domande[] = {"modello : ", "alimentazione : ", "targa : ", "cilindrata : ", "cavalli : ",
                                 "difetto : ", "(gg/mm/aa): "};
        // Today's date is on the screen from earlier arrivals too.
        const size_t inizio = terminale.uscita().size();
        for (size_t campo = 0; campo < valori.size(); ++campo) passo(valori[campo] + "\n", domande[campo]);
        if (HasFatalFailure()) return;
        // The date prompt offers today's date, typed already once the
        // editor has the line; Ctrl-U clears it.
        ASSERT_TRUE(terminale.aspetta(oggi(), 30000, inizio));
        passo("\x15" + data + "\n", atteso);
    };
    passo("1", "marca : ");
    campi({"Fiat", "Punto", "benzina", "AA1", "1200", "60", "freni"}, "12/05/11", "Auto aggiunta!!");
    passo("x", "scelta : ");
    passo("3", "preparata : ");
    passo("AA1\n", "Auto preparata!!");
    passo("x", "scelta : ");
    if (HasFatalFailure()) return;
    // Pulled out.
    // The brackets keep the pattern from matching the shell that runs it.
    ASSERT_EQ(system(("pkill -KILL -f '[m]ount.exfat-fuse " + dispositivo + "'").c_str()), 0);
    std::error_code errore;
    for (int attesa = 0; attesa < 100 && errore != std::errc::not_connected; ++attesa) {
        std::this_thread::sleep_for(10ms);
        (void)std::filesystem::status("IT01", errore);
    }
    ASSERT_EQ(errore, std::errc::not_connected);
    passo("1", "marca : ");
    campi({"Lancia", "Y", "gpl", "BB2", "1100", "70", "luci"}, "13/05/11",
          "impossibile salvare il file IT01/inRiparazione.csv" + nonDisponibile + "\r\n\tauto non aggiunta!!");
    passo("x", "scelta : ");
    passo("2", "ritirare : ");
    // The first call to fail is the check that the workshop's folder is
    // still where it was opened.
    const size_t primaDellaData = terminale.uscita().size();
    passo("AA1\n", "(gg/mm/aa): ");
    ASSERT_TRUE(terminale.aspetta(oggi(), 30000, primaDellaData));
    passo("\x15" "01/06/11\n",
          "impossibile salvare il file IT01/inRiparazione.csv" + nonDisponibile + "\r\n\tauto non consegnata!!");
    passo("x", "scelta : ");
    terminale.scrivi("e");
    Risultato fine = terminale.attendi(30000);
    EXPECT_FALSE(fine.scaduto);
    EXPECT_EQ(fine.segnale, 0);
    EXPECT_EQ(fine.codice, 0);
    EXPECT_EQ(fine.uscita.find("Auto aggiunta!!", fine.uscita.find("Lancia")), std::string::npos);
    EXPECT_EQ(fine.uscita.find("Auto consegnata!!"), std::string::npos);
    EXPECT_TRUE(terminale.comeAllInizio());
}

// ------------------------------------------------- a real full disk

// A tiny file system of its own, as root; skipped where mounting is refused.
class DiscoPieno : public Affidabilita {
protected:
    void SetUp() override {
        std::filesystem::create_directory("disco");
        if (mount("officina", "disco", "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount tmpfs";
        montato = true;
        std::filesystem::current_path("disco");
    }
    void TearDown() override {
        if (!montato) return;
        std::filesystem::current_path(cartella.percorso());
        umount2("disco", MNT_DETACH);
    }
    // Fills what space is left.
    void riempi() {
        std::ofstream riempitivo("riempitivo", std::ios::binary);
        std::string blocco(4096, 'r');
        while (riempitivo.write(blocco.data(), static_cast<std::streamsize>(blocco.size()))) riempitivo.flush();
    }
    void libera() { std::filesystem::remove("riempitivo"); }
    bool montato = false;
};

TEST_F(DiscoPieno, ArrivoEConsegnaConIlDiscoPieno) {
    // The delivered file fills its last block exactly, so a new row needs a new one.
    std::string riparate = intestazione;
    std::string riempimento = "Opel;Corsa;gpl;1000;55;";
    std::string coda = ";01/01/11;02/01/11\n";
    riparate += riempimento + std::string(4096 - riparate.size() - riempimento.size() - coda.size(), 'x') + coda;
    ASSERT_EQ(riparate.size(), 4096u);
    const std::string vecchio = riga("AA1", true) + molteAuto(40);
    preparaOfficina(vecchio, riparate);
    riempi();

    Processo processo;
    processo.scrivi("aIT01\nx" + arrivo("NUOVA"));
    ASSERT_TRUE(processo.aspetta("auto non aggiunta!!"));
    EXPECT_NE(processo.uscita().find("\n\n\t\aimpossibile salvare il file IT01/inRiparazione.csv: disco pieno"
                                     "\n\tauto non aggiunta!!"),
              std::string::npos);
    EXPECT_EQ(processo.uscita().find("Auto aggiunta!!"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), vecchio);
    processo.scrivi("x2AA1\n01/06/11\n");
    ASSERT_TRUE(processo.aspetta("auto non consegnata!!"));
    EXPECT_EQ(processo.uscita().find("Auto consegnata!!"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), riparate);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), vecchio);
    EXPECT_EQ(elencaCartella("IT01"),
              fileOfficina);

    // Space is freed: the same changes go through.
    libera();
    processo.scrivi("x" + arrivo("NUOVA"));
    ASSERT_TRUE(processo.aspetta("Auto aggiunta!!"));
    processo.scrivi("x3NUOVA\n");
    ASSERT_TRUE(processo.aspetta("Auto preparata!!"));
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), vecchio + riga("NUOVA", true));
    processo.scrivi("x2AA1\n01/06/11\nxe");
    processo.chiudiIngresso();
    Risultato risultato = processo.attendi(30000);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_EQ(leggiTutto("IT01/riparate.csv"), riparate + rigaConsegnata("01/06/11"));
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), molteAuto(40) + riga("NUOVA", true));
}

// A stick whose write-protect switch is on: a read-only view of the same
// file system. The workshop cannot be opened, and the operator reads why.
TEST_F(DiscoPieno, DiscoProtettoDaScrittura) {
    preparaOfficina(riga("AA1"));
    std::filesystem::create_directory("sola-lettura");
    ASSERT_EQ(mount(".", "sola-lettura", nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, "sola-lettura", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    std::filesystem::current_path("sola-lettura");
    Risultato risultato = esegui("aIT01\nx1xe");
    std::filesystem::current_path("..");
    umount2("sola-lettura", MNT_DETACH);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_NE(risultato.uscita.find("\n\n\t\aimpossibile creare IT01/officina.blocco: disco protetto da scrittura"),
              std::string::npos)
        << risultato.uscita;
    EXPECT_NE(risultato.uscita.find("Devi prima aprire un'officina !!"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), riga("AA1"));
}

TEST_F(DiscoPieno, AperturaConIlDiscoPieno) {
    riempi();
    Processo processo;
    processo.scrivi("aIT02\nx1x");
    ASSERT_TRUE(processo.aspetta("Devi prima aprire"));
    // The directory itself may still fit; what does not is named, and why.
    const std::string& uscita = processo.uscita();
    size_t messaggio = uscita.find("\n\n\t\aimpossibile creare IT02");
    ASSERT_NE(messaggio, std::string::npos) << uscita;
    EXPECT_EQ(uscita.substr(uscita.find(':', messaggio), 13), ": disco pieno") << uscita;
    EXPECT_EQ(processo.uscita().find("Officina aperta!!"), std::string::npos);
    libera();
    processo.scrivi("aIT02\nxe");
    processo.chiudiIngresso();
    Risultato risultato = processo.attendi(30000);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_NE(risultato.uscita.find("Officina aperta!!\n\n\tIT02"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT02/riparate.csv"), intestazione);
    EXPECT_EQ(leggiTutto("IT02/inRiparazione.csv"), "");
}

// ------------------------------------------- files that would exhaust the loader

// Each file either loads or is refused as incompatible, with status 0, well
// within the time-out; none reserves memory for rows it does not hold.
TEST_F(Affidabilita, FileCheNonEsaurisconoIlCaricamento) {
    struct Caso {
        const char* nome;
        std::function<std::string()> contenuto;
        int auto_;  // cars loaded, or -1 when refused
        bool copia = false;  // loaded, and kept in a copy: the rewrite drops the empty lines
    } casi[] = {
        {"100 MB di righe vuote", [] { return std::string(100u << 20, '\n'); }, 0, true},
        {"una riga enorme", [] { return std::string(64u << 20, 'x') + "\n"; }, -1},
        {"una riga enorme valida", [] { return std::string(32u << 20, 'x') + ";;;;;;;;0\n"; }, 1},
        {"righe vuote dopo una buona", [] { return riga("A1", false) + std::string(50u << 20, '\n'); }, 1, true},
        {"10 milioni di righe minime", [] {
             std::string testo;
             testo.reserve(100'000'000);
             for (int i = 0; i < 10'000'000; ++i) testo += ";;;;;;;;1\n";
             return testo;
         }, 10'000'000},
    };
    Opzioni opzioni;
    opzioni.secondi = 120;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove_all("IT01");
        preparaOfficina(caso.contenuto());
        Risultato risultato = esegui("aIT01\nxxe", opzioni);
        EXPECT_FALSE(risultato.scaduto);
        EXPECT_EQ(risultato.segnale, 0);
        EXPECT_EQ(risultato.codice, 0);
        if (caso.auto_ < 0) {
            EXPECT_NE(risultato.errori.find(nonCompatibile), std::string::npos);
            EXPECT_NE(risultato.uscita.find("Auto in officina : 0"), std::string::npos);
        } else {
            EXPECT_EQ(risultato.errori.find("non si possono riscrivere uguali!!") != std::string::npos, caso.copia)
                << risultato.errori;
            EXPECT_NE(risultato.uscita.find("Auto in officina : " + std::to_string(caso.auto_)), std::string::npos);
        }
    }
}

// When memory runs out while loading, the workshop stays closed: opening it
// empty would wipe the stored cars at the next change.
TEST_F(Affidabilita, MemoriaEsauritaLasciaChiusa) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#endif
    const std::string contenuto = molteAuto(1'000'000);
    preparaOfficina(contenuto);
    Opzioni opzioni;
    opzioni.limiteMemoria = 256u << 20;
    opzioni.secondi = 60;
    Risultato risultato = esegui("aIT01\nx1xe", opzioni);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_NE(risultato.uscita.find("\n\n\t\amemoria insufficiente per leggere il file IT01/inRiparazione.csv"),
              std::string::npos);
    EXPECT_EQ(risultato.uscita.find("Officina aperta!!"), std::string::npos);
    EXPECT_NE(risultato.uscita.find("Devi prima aprire un'officina !!"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), contenuto);
}

// A file of short lines holds far fewer rows that could load than rows:
// what the list reserves for them stays within what its bytes could hold,
// and the file is refused as incompatible, not for want of memory.
TEST_F(Affidabilita, RigheCorteNonRiservanoMemoria) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#endif
    std::string contenuto;
    for (int i = 0; i < 2'000'000; ++i) contenuto += "x\n";
    preparaOfficina(contenuto);
    Opzioni opzioni;
    opzioni.limiteMemoria = 256u << 20;
    opzioni.secondi = 60;
    Risultato risultato = esegui("aIT01\nxxe", opzioni);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_NE(risultato.errori.find(nonCompatibile), std::string::npos) << risultato.uscita;
    EXPECT_NE(risultato.uscita.find("Auto in officina : 0"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), contenuto);
}

// A typed line larger than the memory the program may use is dropped with a
// message and asked again, at the VAT number as in a field; the program
// goes on and stores the next line.
TEST_F(Affidabilita, RigaPiuGrandeDellaMemoria) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#endif
    const std::string enorme(300u << 20, 'x');
    Opzioni opzioni;
    opzioni.limiteMemoria = 400u << 20;
    opzioni.secondi = 120;
    Risultato risultato = esegui("a" + enorme + "\nIT01\nx1" + enorme + "\nFiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n" +
                                     enorme + "\n12/05/11\nxe",
                                 opzioni);
    EXPECT_FALSE(risultato.scaduto);
    EXPECT_EQ(risultato.segnale, 0);
    EXPECT_EQ(risultato.codice, 0);
    EXPECT_EQ(risultato.errori, "");
    const std::string troppo = "\t\ariga troppo lunga!!Ripeti!\n\t";
    EXPECT_NE(risultato.uscita.find("Inserisci la partita iva : " + troppo), std::string::npos);
    EXPECT_NE(risultato.uscita.find("\tmarca : " + troppo + "\tmodello : "), std::string::npos);
    EXPECT_NE(risultato.uscita.find("(gg/mm/aa): " + troppo + "\n\n\tAuto aggiunta!!"), std::string::npos);
    EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv"), riga("AA1"));
}

// --------------------------------------------------- hostile input

// A stream of keys and lines, most of them plausible, some hostile.
std::string flussoCasuale(std::mt19937& caso) {
    std::uniform_int_distribution<int> dado(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    auto rigaCasuale = [&] {
        std::string riga;
        int lunghezza = dado(caso) < 3 ? 1 << 20 : dado(caso) % 30;
        for (int i = 0; i < lunghezza; ++i) {
            int scelta = dado(caso);
            char c = scelta < 5 ? ';' : scelta < 8 ? '\0' : scelta < 10 ? '\r' : scelta < 30 ? static_cast<char>(byte(caso))
                                                                                           : static_cast<char>('a' + scelta % 26);
            if (c != '\n') riga += c;
        }
        return riga;
    };
    auto targa = [&] { return std::string(1, static_cast<char>('A' + dado(caso) % 4)) + "1"; };
    auto data = [&] {
        int scelta = dado(caso);
        return scelta < 60 ? "12/05/11" : scelta < 80 ? "1/5/11" : rigaCasuale();
    };
    std::string flusso = "aIT01\nx";
    int azioni = dado(caso) % 40;
    for (int a = 0; a < azioni; ++a) {
        int scelta = dado(caso);
        if (scelta < 25) {
            flusso += "1";
            for (int campo = 0; campo < 7; ++campo)
                flusso += (campo == 3 ? targa() : dado(caso) < 70 ? "campo" : rigaCasuale()) + "\n";
            flusso += data() + "\n";
        } else if (scelta < 45) {
            flusso += "2" + targa() + "\n" + data() + "\n";
        } else if (scelta < 65) {
            flusso += "3" + targa() + "\n";
        } else if (scelta < 75) {
            flusso += "4";
        } else if (scelta < 80) {
            flusso += "5";
        } else if (scelta < 90) {
            flusso += static_cast<char>(byte(caso));
        } else {
            flusso += rigaCasuale() + "\n";
        }
        flusso += static_cast<char>(dado(caso) < 90 ? 'x' : byte(caso));  // the key pause
    }
    // End of input anywhere.
    std::uniform_int_distribution<size_t> taglio(0, flusso.size());
    return dado(caso) < 50 ? flusso.substr(0, taglio(caso)) : flusso;
}

TEST_F(Affidabilita, IngressoOstile) {
    std::mt19937 caso(2011);
    Opzioni opzioni;
    opzioni.variabili = {"PATH=/nonesiste"};  // no viewer is started
    opzioni.secondi = 60;
    preparaOfficina(riga("A1", true) + riga("B1", false));
    for (int volta = 0; volta < 150; ++volta) {
        std::string flusso = flussoCasuale(caso);
        SCOPED_TRACE("volta " + std::to_string(volta) + ", " + std::to_string(flusso.size()) + " byte");
        Risultato risultato = esegui(flusso, opzioni);
        ASSERT_FALSE(risultato.scaduto);
        ASSERT_EQ(risultato.segnale, 0);
        ASSERT_EQ(risultato.codice, 0);
        EXPECT_EQ(risultato.errori, "");
        ricaricaUguale("IT01");
        for (const auto& nome : elencaCartella("IT01"))
            ASSERT_TRUE(nome == "inRiparazione.csv" || nome == "riparate.csv" || nome == "officina.blocco") << nome;
    }
}

TEST_F(Affidabilita, SoloByteCasuali) {
    std::mt19937 caso(29052011);
    std::uniform_int_distribution<int> byte(0, 255);
    Opzioni opzioni;
    opzioni.variabili = {"PATH=/nonesiste"};
    for (int volta = 0; volta < 40; ++volta) {
        std::string flusso;
        size_t lunghezza = volta < 35 ? 2000 : 4u << 20;
        for (size_t i = 0; i < lunghezza; ++i) flusso += static_cast<char>(byte(caso));
        Risultato risultato = esegui(flusso, opzioni);
        ASSERT_FALSE(risultato.scaduto) << volta;
        ASSERT_EQ(risultato.codice, 0) << volta;
    }
    for (const auto& nome : elencaCartella("."))
        if (std::filesystem::exists(nome + "/inRiparazione.csv")) ricaricaUguale(nome);
}

// ------------------------------------------------ two programs, one workshop

TEST_F(Affidabilita, DueProgrammiSullaStessaOfficina) {
    preparaOfficina(riga("A1", false));
    const std::string inUso = "officina gia' in uso in un altro programma!!";
    for (bool ucciso : {false, true}) {
        SCOPED_TRACE(ucciso ? "il primo e' ucciso" : "il primo esce");
        Processo primo;
        primo.scrivi("aIT01\n");
        ASSERT_TRUE(primo.aspetta("Officina aperta!!"));
        Risultato secondo = esegui("aIT01\nxe");
        EXPECT_NE(secondo.uscita.find(inUso), std::string::npos);
        if (ucciso) {
            primo.segnala(SIGKILL);
        } else {
            primo.scrivi("xe");
            primo.chiudiIngresso();
        }
        primo.attendi(10000);
        Risultato terzo = esegui("aIT01\nxe");
        EXPECT_EQ(terzo.uscita.find(inUso), std::string::npos);
        EXPECT_NE(terzo.uscita.find("Officina aperta!!"), std::string::npos);
    }
}

// ------------------------------------------------------- the terminal

char statoDel(pid_t pid) {
    std::string stat = leggiTutto("/proc/" + std::to_string(pid) + "/stat");
    size_t parentesi = stat.rfind(')');
    return parentesi == std::string::npos || parentesi + 2 >= stat.size() ? '?' : stat[parentesi + 2];
}

bool aspettaStato(pid_t pid, char atteso) {
    for (int volta = 0; volta < 200; ++volta) {
        if (statoDel(pid) == atteso) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(Affidabilita, CtrlZSospendeERiprendeOvunque) {
    struct Caso {
        const char* dove;
        std::string prima;   // typed before Ctrl-Z
        std::string attesa;  // shown when the program waits there
        std::string dopo;    // typed after resuming, ending the run
    } casi[] = {
        {"al menu", "", "scelta : ", "e"},
        {"nella pausa", "1", "officina !!", "xe"},
        {"nella partita iva", "a", "partita iva : ", "IT01\nxe"},
        // At a terminal the date prompt offers today's date: Enter takes it.
        {"in un dialogo", "aIT01\nx1", "marca : ", "Fiat\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n\nxe"},
        {"a meta' di una riga", "aIT01\nx1Fia", "marca : Fia", "t\nPunto\nbenzina\nAA1\n1200\n60\nfreni\n\nxe"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dove);
        CartellaProva altra;
        // An existing workshop, which opens without a question.
        std::filesystem::create_directory("IT01");
        Opzioni opzioni;
        opzioni.lavoroInPrimoPiano = true;
        Terminale terminale(opzioni);
        ASSERT_TRUE(terminale.aspetta("scelta : "));
        for (char c : caso.prima) {
            terminale.scrivi(std::string(1, c));
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(terminale.aspetta(caso.attesa));
        std::this_thread::sleep_for(200ms);
        pid_t lavoro = terminale.primoPiano();
        ASSERT_GT(lavoro, 0);
        terminale.scrivi("\x1a");  // Ctrl-Z
        ASSERT_TRUE(aspettaStato(lavoro, 'T'));
        EXPECT_TRUE(terminale.comeAllInizio());
        kill(-lavoro, SIGCONT);
        ASSERT_TRUE(aspettaStato(lavoro, 'S'));
        std::this_thread::sleep_for(100ms);
        for (char c : caso.dopo) {
            terminale.scrivi(std::string(1, c));
            std::this_thread::sleep_for(20ms);
        }
        Risultato risultato = terminale.attendi();
        EXPECT_FALSE(risultato.scaduto);
        EXPECT_EQ(risultato.codice, 0);
        EXPECT_TRUE(terminale.comeAllInizio());
        if (caso.dopo.find("Punto") != std::string::npos) {
            // The line half-typed before the suspension was drawn again at
            // the return, and is stored whole.
            EXPECT_EQ(leggiTutto("IT01/inRiparazione.csv").rfind("Fiat;Punto;benzina;1200;AA1;60;freni;", 0), 0u);
        }
    }
}

}  // namespace

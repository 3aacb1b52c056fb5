// A power cut at every step of every change. Each change runs on the real
// file system with its calls recorded; a model disk then replays the calls
// up to step k and keeps only what had been made durable by then: file data
// up to the file's last sync, and names as they were at their directory's
// last sync. Of a file's writes not yet synced the disk may keep the old
// length or the new, and any of their 512-byte sectors, the others reading
// as zeros. That disk is laid out afresh, the workshop opened on it, and
// the promises checked: each car in exactly one file, every delivered row
// whole, a reported change on disk, nothing left over.

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>

#include "Officina.h"
#include "supporto.h"
#include "guasti_posix.h"

namespace {

const std::string riparazione = "IT01/inRiparazione.csv";
const std::string riparate = "IT01/riparate.csv";

const std::string vecchio = riga("AA1", true) + riga("BB2", false);
// Long enough that the next row straddles the end of the first sector.
const std::string consegnatePrima =
    intestazione + "Opel;Corsa;gpl;1000;55;" + std::string(490 - intestazione.size() - 42, 'x') + ";01/01/11;02/01/11\n";
const std::string rigaUscita = rigaConsegnata();

std::string cartellaDi(const std::string& percorso) {
    size_t barra = percorso.rfind('/');
    return barra == std::string::npos ? "." : percorso.substr(0, barra);
}

constexpr size_t settore = 512;

// What a power cut keeps of a file's writes not yet synced: the old length
// or the new, and of the sectors they touched none, all, the first half or
// the second half; the same choice for every file.
struct Variante {
    bool lunghezzaNuova;
    enum { Nessuno, Tutti, PrimaMeta, SecondaMeta } settori;
};
const Variante varianti[] = {
    {true, Variante::Nessuno},   {true, Variante::Tutti},      {true, Variante::PrimaMeta},
    {true, Variante::SecondaMeta}, {false, Variante::Nessuno}, {false, Variante::Tutti},
    {false, Variante::PrimaMeta}, {false, Variante::SecondaMeta},
};

// What a disk holds: files by name, each with what was written and what of
// it was synced; the names of each directory as they are and as they were
// at its last sync, and the name changes made since, in order. A power cut
// keeps any first part of those changes, as a journal that commits them in
// order may.
class Disco {
public:
    // Everything found on the real disk is taken as durable.
    void fotografa(const std::string& radice) {
        for (const auto& voce : std::filesystem::recursive_directory_iterator(radice)) {
            std::string percorso = std::filesystem::relative(voce.path(), radice).string();
            if (voce.is_directory()) {
                cartelle.insert(percorso);
            } else {
                std::string contenuto = leggiTutto(voce.path().string());
                nodi.push_back({contenuto, contenuto});
                nomi[percorso] = static_cast<int>(nodi.size()) - 1;
            }
        }
        nomiDurevoli = nomi;
        cartelleDurevoli = cartelle;
    }

    void applica(const Operazione& operazione) {
        const std::string& tipo = operazione.tipo;
        if (tipo == "apri") {
            if (operazione.modo & O_DIRECTORY) {
                aperti[operazione.fd] = {-1, 0, false, operazione.da};
                return;
            }
            auto trovato = nomi.find(operazione.da);
            int nodo;
            if (trovato == nomi.end()) {
                nodi.push_back({"", ""});
                nodo = static_cast<int>(nodi.size()) - 1;
                nomi[operazione.da] = nodo;
                inSospeso.push_back({"crea", operazione.da, "", nodo});
            } else {
                nodo = trovato->second;
            }
            if (operazione.modo & O_TRUNC) nodi[nodo].attuale.clear();
            aperti[operazione.fd] = {nodo, 0, (operazione.modo & O_APPEND) != 0, ""};
        } else if (tipo == "scrivi") {
            Aperto& aperto = aperti.at(operazione.fd);
            std::string& dati = nodi[aperto.nodo].attuale;
            size_t da = aperto.accoda ? dati.size() : aperto.posizione;
            if (dati.size() < da + operazione.dati.size()) dati.resize(da + operazione.dati.size());
            dati.replace(da, operazione.dati.size(), operazione.dati);
            aperto.posizione = da + operazione.dati.size();
        } else if (tipo == "sincronizza") {
            const Aperto& aperto = aperti.at(operazione.fd);
            if (aperto.nodo >= 0) nodi[aperto.nodo].durevole = nodi[aperto.nodo].attuale;
            else sincronizzaCartella(aperto.cartella);
        } else if (tipo == "chiudi") {
            aperti.erase(operazione.fd);
        } else if (tipo == "tronca") {
            nodi[aperti.at(operazione.fd).nodo].attuale.resize(static_cast<size_t>(operazione.lunghezza));
        } else if (tipo == "rinomina" || tipo == "collega" || tipo == "rimuovi" || tipo == "creaCartella") {
            Sospeso cambio{tipo, operazione.da, operazione.a, -1};
            applicaNome(cambio, nomi, cartelle);
            inSospeso.push_back(cambio);
        } else {
            ADD_FAILURE() << "unknown call " << tipo;
        }
    }

    // How many name changes are not yet durable.
    size_t inSospesoOra() const { return inSospeso.size(); }

    // Whether some file has writes not yet synced.
    bool datiInSospeso() const {
        return std::any_of(nodi.begin(), nodi.end(), [](const Nodo& nodo) { return nodo.durevole != nodo.attuale; });
    }

    // Lays out in the working directory what survives a power cut now, with
    // the first `tenuti` of the name changes not yet synced and the file
    // data as the variant keeps it.
    void stendiDopoIlBlackout(size_t tenuti, const Variante& variante) const {
        std::map<std::string, int> nomiRimasti = nomiDurevoli;
        std::set<std::string> cartelleRimaste = cartelleDurevoli;
        for (size_t i = 0; i < tenuti; ++i) applicaNome(inSospeso[i], nomiRimasti, cartelleRimaste);
        for (const std::string& cartella : cartelleRimaste)
            if (cartelleRimaste.count(cartellaDi(cartella)) || cartellaDi(cartella) == ".")
                std::filesystem::create_directory(cartella);
        for (const auto& [nome, nodo] : nomiRimasti)
            if (std::filesystem::is_directory(cartellaDi(nome))) scriviTutto(nome, sopravvissuto(nodi[nodo], variante));
    }

    // What survives the program's being killed: everything it did.
    void stendiDopoLUccisione() const {
        for (const std::string& cartella : cartelle) std::filesystem::create_directories(cartella);
        for (const auto& [nome, nodo] : nomi) scriviTutto(nome, nodi[nodo].attuale);
    }

private:
    struct Nodo {
        std::string durevole, attuale;
    };

    static std::string sopravvissuto(const Nodo& nodo, const Variante& variante) {
        const std::string& durevole = nodo.durevole;
        const std::string& nuovo = nodo.attuale;
        if (durevole == nuovo) return durevole;
        std::vector<size_t> toccati;
        for (size_t inizio = 0; inizio < std::max(durevole.size(), nuovo.size()); inizio += settore)
            if (durevole.compare(std::min(inizio, durevole.size()), settore, nuovo, std::min(inizio, nuovo.size()), settore) != 0)
                toccati.push_back(inizio);
        size_t meta = (toccati.size() + 1) / 2;
        size_t da = variante.settori == Variante::SecondaMeta ? meta : 0;
        size_t a = variante.settori == Variante::Nessuno     ? 0
                   : variante.settori == Variante::PrimaMeta ? meta
                                                             : toccati.size();
        std::string risultato = durevole;
        risultato.resize(variante.lunghezzaNuova ? nuovo.size() : durevole.size(), '\0');
        for (size_t i = da; i < a; ++i)
            for (size_t byte = toccati[i]; byte < toccati[i] + settore && byte < risultato.size() && byte < nuovo.size(); ++byte)
                risultato[byte] = nuovo[byte];
        return risultato;
    }
    struct Aperto {
        int nodo;  // -1 for a directory
        size_t posizione;
        bool accoda;
        std::string cartella;
    };
    struct Sospeso {
        std::string tipo, da, a;
        int nodo;  // for "crea"
    };

    static void applicaNome(const Sospeso& cambio, std::map<std::string, int>& nomi, std::set<std::string>& cartelle) {
        if (cambio.tipo == "crea") {
            nomi[cambio.da] = cambio.nodo;
        } else if (cambio.tipo == "creaCartella") {
            cartelle.insert(cambio.da);
        } else if (nomi.count(cambio.da)) {
            int nodo = nomi.at(cambio.da);
            if (cambio.tipo != "collega") nomi.erase(cambio.da);
            if (cambio.tipo != "rimuovi") nomi[cambio.a] = nodo;
        }
    }

    void sincronizzaCartella(const std::string& cartella) {
        for (auto voce = nomiDurevoli.begin(); voce != nomiDurevoli.end();)
            voce = cartellaDi(voce->first) == cartella ? nomiDurevoli.erase(voce) : std::next(voce);
        for (const auto& [nome, nodo] : nomi)
            if (cartellaDi(nome) == cartella) nomiDurevoli[nome] = nodo;
        for (auto voce = cartelleDurevoli.begin(); voce != cartelleDurevoli.end();)
            voce = cartellaDi(*voce) == cartella ? cartelleDurevoli.erase(voce) : std::next(voce);
        for (const std::string& altra : cartelle)
            if (cartellaDi(altra) == cartella) cartelleDurevoli.insert(altra);
        // What the sync made durable is no longer pending.
        std::vector<Sospeso> resto;
        for (const Sospeso& cambio : inSospeso)
            if (cartellaDi(cambio.da) != cartella) resto.push_back(cambio);
        inSospeso = std::move(resto);
    }

    std::vector<Nodo> nodi;
    std::map<std::string, int> nomi, nomiDurevoli;
    std::set<std::string> cartelle, cartelleDurevoli;
    std::map<int, Aperto> aperti;
    std::vector<Sospeso> inSospeso;
};

// What the two data files hold.
struct Contenuti {
    std::string riparazione, consegnate;
    bool operator==(const Contenuti& altro) const {
        return riparazione == altro.riparazione && consegnate == altro.consegnate;
    }
};

// One or more changes in a row, each with what it leaves in the files.
struct Cambio {
    const char* nome;
    bool officinaNuova;
    std::vector<std::pair<std::function<void(RegistroProva&)>, Contenuti>> passi;
};

// Opens the workshop laid out in the working directory and returns what it
// holds, after the opening has settled whatever was interrupted.
struct Trovato {
    std::string riparazione, consegnate, stato;
    std::vector<std::string> nomi;
};

Trovato apriDopo() {
    Trovato trovato;
    {
        AmbienteProva ambiente;
        RegistroProva registro(ambiente);
        EXPECT_TRUE(registro.crea("IT01")) << ambiente.uscita;
        EXPECT_EQ(ambiente.errori, "");
        trovato = {leggiTutto(riparazione), leggiTutto(riparate), registro.stato(), elencaCartella("IT01")};
    }
    // A second opening finds it settled.
    AmbienteProva ambiente;
    RegistroProva ancora(ambiente);
    EXPECT_TRUE(ancora.crea("IT01")) << ambiente.uscita;
    EXPECT_EQ(ancora.stato(), trovato.stato);
    EXPECT_EQ(leggiTutto(riparazione), trovato.riparazione);
    EXPECT_EQ(leggiTutto(riparate), trovato.consegnate);
    return trovato;
}

TEST(Interruzione, BlackoutAOgniPassoDiOgniCambio) {
    auto arrivo = [](RegistroProva& r) { EXPECT_FALSE(r.arriva(macchina("NUOVA"))); };
    auto consegnaAA1 = [](RegistroProva& r) { r.parte(macchina("AA1"), "01/06/11"); };
    auto preparaBB2 = [](RegistroProva& r) { EXPECT_TRUE(r.preparata(macchina("BB2"))); };
    auto consegnaBB2 = [](RegistroProva& r) { r.parte(macchina("BB2"), "01/06/11"); };
    // As on exFAT: no hard links, no rename that refuses to replace.
    auto senzaCollegamenti = [](std::function<void(RegistroProva&)> fai) {
        return [fai](RegistroProva& r) {
            nessunGuasto();
            for (int volta = 1; volta <= 20; ++volta) {
                aggiungiGuasto("collega", volta, EPERM);
                aggiungiGuasto("rinominaSenzaSostituire", volta, EINVAL);
            }
            fai(r);
            EXPECT_TRUE(qualcunoScattato());
            nessunGuasto();
        };
    };
    const Contenuti iniziale{vecchio, consegnatePrima};
    const Contenuti consegnata{riga("BB2", false), consegnatePrima + rigaUscita};
    const Cambio cambi[] = {
        {"arrivo", false, {{arrivo, {vecchio + riga("NUOVA", false), consegnatePrima}}}},
        {"preparata", false, {{preparaBB2, {riga("AA1", true) + riga("BB2", true), consegnatePrima}}}},
        {"consegna", false, {{consegnaAA1, consegnata}}},
        {"apertura di una nuova officina", true,
         {{[](RegistroProva& r) { EXPECT_TRUE(r.crea("IT01")); }, {"", intestazione}}}},
        {"apertura di una nuova officina senza collegamenti", true,
         {{senzaCollegamenti([](RegistroProva& r) { EXPECT_TRUE(r.crea("IT01")); }), {"", intestazione}}}},
        {"consegna senza collegamenti", false, {{senzaCollegamenti(consegnaAA1), consegnata}}},
        // The rename that ends a hand-back is made durable by the next
        // change's sync: a cut anywhere in that change too.
        {"consegna, poi un arrivo", false,
         {{consegnaAA1, consegnata}, {arrivo, {riga("BB2", false) + riga("NUOVA", false), consegnatePrima + rigaUscita}}}},
        {"due consegne", false,
         {{consegnaAA1, consegnata},
          {preparaBB2, {riga("BB2", true), consegnatePrima + rigaUscita}},
          {consegnaBB2, {"", consegnatePrima + rigaUscita + rigaUscita}}}},
    };
    GuastiAttivi attivi;
    // The cuts did leave delivered files holding zeros, and openings cut
    // torn rows back.
    int conZeri = 0, tagliati = 0;
    for (const Cambio& cambio : cambi) {
        SCOPED_TRACE(cambio.nome);
        Disco disco;
        std::vector<Operazione> registro;
        std::vector<size_t> fineDelPasso;  // how many calls had returned when each change was reported
        std::vector<Contenuti> sequenza = {cambio.officinaNuova ? Contenuti{"", intestazione} : iniziale};
        {
            CartellaProva cartella;
            if (!cambio.officinaNuova) {
                std::filesystem::create_directory("IT01");
                scriviTutto(riparazione, vecchio);
                scriviTutto(riparate, consegnatePrima);
            }
            AmbienteProva ambiente;
            RegistroProva aperto(ambiente);
            if (!cambio.officinaNuova) {
                ASSERT_TRUE(aperto.crea("IT01"));
            }
            disco.fotografa(".");
            guasti.registro.clear();
            guasti.registra = true;
            for (const auto& [fai, dopo] : cambio.passi) {
                fai(aperto);
                fineDelPasso.push_back(guasti.registro.size());
                sequenza.push_back(dopo);
            }
            guasti.registra = false;
            registro = guasti.registro;
            // Every change was reported as made.
            EXPECT_EQ(ambiente.uscita.find("impossibile"), std::string::npos) << ambiente.uscita;
        }
        ASSERT_GT(registro.size(), 3u);
        std::set<size_t> visti;
        for (size_t passo = 0; passo <= registro.size(); ++passo) {
            if (passo > 0) disco.applica(registro[passo - 1]);
            // The changes reported by then must be there; the one under way
            // may be there or not.
            size_t riportati = 0;
            while (riportati < fineDelPasso.size() && fineDelPasso[riportati] <= passo) ++riportati;
            const std::string dove = std::to_string(passo) + " di " + std::to_string(registro.size()) +
                                     (passo > 0 ? " (" + registro[passo - 1].tipo + " " + registro[passo - 1].da + ")" : "");
            const size_t quanteVarianti = disco.datiInSospeso() ? std::size(varianti) : 1;
            for (size_t tenuti = 0; tenuti <= disco.inSospesoOra() + 1; ++tenuti) {
                bool ucciso = tenuti > disco.inSospesoOra();
                for (size_t v = 0; v < (ucciso ? 1 : quanteVarianti); ++v) {
                    SCOPED_TRACE(ucciso ? "ucciso dopo il passo " + dove
                                        : "blackout dopo il passo " + dove + ", tenuti " + std::to_string(tenuti) +
                                              " dei nomi in sospeso, variante " + std::to_string(v));
                    CartellaProva dopoIlGuasto;
                    if (ucciso) disco.stendiDopoLUccisione();
                    else disco.stendiDopoIlBlackout(tenuti, varianti[v]);
                    const std::string steso = leggiTutto(riparate);
                    Trovato trovato = apriDopo();
                    Contenuti ora{trovato.riparazione, trovato.consegnate};
                    bool comePrima = ora == sequenza[riportati];
                    bool comeDopo = riportati + 1 < sequenza.size() && ora == sequenza[riportati + 1];
                    EXPECT_TRUE(comePrima || comeDopo) << trovato.riparazione << "\n---\n" << trovato.consegnate;
                    EXPECT_EQ(trovato.nomi, fileOfficina);
                    for (size_t i = 0; i < sequenza.size(); ++i)
                        if (ora == sequenza[i]) visti.insert(i);
                    if (steso.find('\0') != std::string::npos) ++conZeri;
                    if (steso != trovato.consegnate && std::filesystem::exists(riparate)) ++tagliati;
                }
            }
        }
        // Every state was reached at some cut.
        std::set<size_t> distinti;
        for (size_t i = 0; i < sequenza.size(); ++i)
            if (std::find(sequenza.begin(), sequenza.begin() + static_cast<std::ptrdiff_t>(i), sequenza[i]) ==
                sequenza.begin() + static_cast<std::ptrdiff_t>(i))
                distinti.insert(i);
        for (size_t i : distinti) {
            EXPECT_TRUE(visti.count(i)) << "state " << i << " never reached";
        }
    }
    EXPECT_GT(conZeri, 0);
    EXPECT_GT(tagliati, 0);
}

}  // namespace

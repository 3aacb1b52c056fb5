/*
 * Supplies the fakes and helpers the tests share: a scripted console that serves keys and lines
 * from a string, an in-memory file system, builders for cars and for the CSV lines and screens the
 * program writes, and a temporary working directory. ConsoleProva reads ingresso through the
 * single cursor letti, so key reads and line reads consume the same input in order, and reserved
 * lines make it throw as a Ctrl-C or a failed allocation would. FileMemoria keeps each file as one
 * string in a map keyed by its full path, with no real directories. CartellaProva changes the
 * process's current directory for its whole lifetime, and relative paths in the helpers below
 * depend on it.
 */
#include "supporto.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <random>

std::optional<char> ConsoleProva::leggiTasto() {
    // Once letti reaches the end of ingresso there are no more keys, which stands for end of
    // input.
    if (letti >= ingresso.size()) return std::nullopt;
    return ingresso[letti++];
}

std::optional<char> ConsoleProva::leggiTastoInAttesa() {
    auto tasto = leggiTasto();
    // With tastiera set, a Ctrl-C read while waiting throws Abbandono instead of being returned;
    // the key is consumed all the same.
    if (tastiera && tasto == tastoCtrlC) throw Abbandono{};
    return tasto;
}

// As the program's reader does, a line that cannot be held is skipped
// before the failure is passed on.
std::optional<std::string> ConsoleProva::leggiRiga() {
    size_t aCapo = ingresso.find('\n', letti);
    // A last piece with no newline is never returned as a line: it is consumed and the call
    // reports end of input, so "ab\ncd" gives "ab" and then nullopt.
    if (aCapo == std::string::npos) {
        letti = ingresso.size();
        return std::nullopt;
    }
    const size_t inizio = letti;
    // letti moves past the line before the check, so after a bad_alloc the next read starts on the
    // following line.
    letti = aCapo + 1;
    std::string riga = ingresso.substr(inizio, aCapo - inizio);
    if (riga == rigaTroppoLunga) throw std::bad_alloc();
    return riga;
}

std::optional<std::string> ConsoleProva::leggiRiga(const Domanda& domanda) {
    // Every question is recorded, and allaDomanda can act on it, before the answer is read, so a
    // test can observe or change state at the very moment the program asks.
    domande.push_back(domanda);
    if (allaDomanda) allaDomanda(domanda);
    auto riga = leggiRiga();
    // The Ctrl-C line is consumed before Abbandono is thrown, so reading resumes after it.
    if (riga && *riga == rigaCtrlC) throw Abbandono{};
    return riga;
}

SistemaFileInoltro::SistemaFileInoltro() : sotto(Ambiente::predefinito().file) {}

// ------------------------------------------------------------- in memory

bool FileMemoria::nomeCartellaValido(std::string_view nome) const {
    return Ambiente::predefinito().file.nomeCartellaValido(nome);
}

Esito FileMemoria::creaFile(const std::string& percorso, std::string_view contenuto) {
    // emplace leaves an existing file untouched, and the result is then Esiste with the path.
    return file.emplace(percorso, contenuto).second ? Esito(Esito::Ok) : Esito(Esito::Esiste).su(percorso);
}

Esito FileMemoria::sostituisciFile(const std::string& percorso, std::string_view contenuto) {
    // Creates the file or overwrites it, and always returns Ok.
    file[percorso] = contenuto;
    return Esito::Ok;
}

Esito FileMemoria::impronta(const std::string& percorso, Impronta& impronta) {
    auto trovato = file.find(percorso);
    if (trovato == file.end()) return Esito(Esito::NonTrovato).su(percorso);
    impronta = Impronta{};
    // There is no real file identity here: nodo is a hash of the contents, so two files with the
    // same contents share it, and changing the contents changes it.
    impronta.nodo = std::hash<std::string>()(trovato->second);
    impronta.lunghezza = trovato->second.size();
    return Esito::Ok;
}

Esito FileMemoria::accodaFile(const std::string& percorso, std::string_view contenuto) {
    auto trovato = file.find(percorso);
    if (trovato == file.end()) return Esito(Esito::NonTrovato).su(percorso);
    trovato->second += contenuto;
    return Esito::Ok;
}

Esito FileMemoria::elencaCartella(const std::string& cartella, std::vector<std::string>& nomi) {
    nomi.clear();
    for (const auto& [nome, contenuto] : file)
        if (nome.rfind(cartella + "/", 0) == 0) nomi.push_back(nome.substr(cartella.size() + 1));
    return Esito::Ok;
}

// The flag is ignored; the result depends only on whether the key existed.
Esito FileMemoria::rimuoviFile(const std::string& percorso, bool) {
    return file.erase(percorso) ? Esito(Esito::Ok) : Esito(Esito::NonTrovato).su(percorso);
}

Esito FileMemoria::rinominaFile(const std::string& da, const std::string& a, bool) {
    auto trovato = file.find(da);
    if (trovato == file.end()) return Esito(Esito::NonTrovato).su(da);
    // An existing destination is overwritten; the contents are moved, not copied, before the old
    // key is erased.
    std::string contenuto = std::move(trovato->second);
    file.erase(trovato);
    file[a] = std::move(contenuto);
    return Esito::Ok;
}

Esito FileMemoria::leggiTratto(const std::string& percorso, std::uint64_t inizio, std::uint64_t quanti,
                               const std::function<void(std::string_view)>& pezzo) {
    auto trovato = file.find(percorso);
    if (trovato == file.end()) return Esito(Esito::NonTrovato).su(percorso);
    std::string_view resto = trovato->second;
    // Offsets past the end are clamped, so reading beyond the file gives no pieces instead of an
    // error.
    resto.remove_prefix(static_cast<size_t>(std::min<std::uint64_t>(inizio, resto.size())));
    resto = resto.substr(0, static_cast<size_t>(std::min<std::uint64_t>(quanti, resto.size())));
    // Pieces have lengths 1, 2, … 13 and then start again at 1, so readers are tested on data
    // split at many boundaries: 20 bytes arrive as 1, 2, 3, 4, 5 and 5.
    for (size_t lunghezza = 1; !resto.empty(); lunghezza = lunghezza % 13 + 1) {
        pezzo(resto.substr(0, lunghezza));
        resto.remove_prefix(std::min(lunghezza, resto.size()));
    }
    return Esito::Ok;
}

Esito FileMemoria::troncaFile(const std::string& percorso, std::uint64_t lunghezza) {
    auto trovato = file.find(percorso);
    if (trovato == file.end()) return Esito(Esito::NonTrovato).su(percorso);
    // A larger length extends the text with zero bytes.
    trovato->second.resize(static_cast<size_t>(lunghezza));
    return Esito::Ok;
}

Esito FileMemoria::bloccaFile(const std::string&, std::unique_ptr<Blocco>& blocco) {
    // Every lock succeeds, and holders do not exclude each other.
    blocco = std::make_unique<Blocco>();
    return Esito::Ok;
}

// ------------------------------------------------------------- data files

const std::string intestazione =
    "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";

Auto conCampi(std::initializer_list<std::pair<campi::Campo, std::string_view>> valori, bool pronta) {
    Auto::Testi testi{};
    // Fields that are not listed keep their value-initialised text.
    for (const auto& [campo, valore] : valori) testi[campi::indice(campo)] = valore;
    return Auto(testi, pronta);
}

Auto macchina(const std::string& targa, bool pronta, const std::string& marca) {
    using campi::Campo;
    return conCampi({{Campo::Marca, marca}, {Campo::Modello, "Punto"}, {Campo::Alimentazione, "benzina"},
                     {Campo::Targa, targa}, {Campo::Cilindrata, "1200"}, {Campo::Cavalli, "60"},
                     {Campo::Difetto, "freni"}, {Campo::DataArrivo, "12/05/11"}},
                    pronta);
}

std::string riga(const std::string& targa, bool pronta, const std::string& marca, const std::string& data,
                 const std::string& difetto) {
    // Targa comes after Cilindrata, and the line ends with the ready flag as 1 or 0;
    // rigaConsegnata has no targa and ends with the exit date instead, matching the columns of
    // intestazione.
    return marca + ";Punto;benzina;1200;" + targa + ";60;" + difetto + ";" + data + ";" + (pronta ? "1" : "0") +
           "\n";
}

std::string rigaConsegnata(const std::string& uscita, const std::string& marca) {
    return marca + ";Punto;benzina;1200;60;freni;12/05/11;" + uscita + "\n";
}

Registrazione registrazioneDi(const std::string& targa, std::uint64_t righeOfficina) {
    // The record describes a file that held only intestazione, one line of intestazione's length,
    // to which rigaConsegnata's line for 01/01/01 is added; its values come from macchina(targa,
    // true).
    Registrazione registrazione;
    const Auto car = macchina(targa, true);
    for (campi::Campo campo : campi::tutti) registrazione.valori[campi::indice(campo)] = car.testo(campo);
    registrazione.dataUscita = "01/01/01";
    registrazione.lunghezzaPrima = intestazione.size();
    registrazione.righePrima = 1;
    registrazione.aggiunti = rigaConsegnata("01/01/01");
    registrazione.righeOfficina = righeOfficina;
    registrazione.uguali = 1;
    return registrazione;
}

Auto soloTarga(const std::string& targa) { return conCampi({{campi::Campo::Targa, targa}}); }

// Only the field texts and the state are compared.
bool stessiDati(const Auto& a, const Auto& b) { return a.testi() == b.testi() && a.getStato() == b.getStato(); }

std::string comeScritta(const VetA& elenco) {
    std::string testo;
    for (const Auto& car : elenco) {
        // Each line is sized with lunghezzaRiga and filled in place by scriviRiga, so the result
        // is byte for byte what formato writes.
        std::string riga(formato::lunghezzaRiga(car), '\0');
        formato::scriviRiga(riga.data(), car);
        testo += riga;
    }
    return testo;
}

const std::vector<std::string> fileOfficina = {"inRiparazione.csv", "officina.blocco", "riparate.csv"};

std::string senzaCrLf(const std::string& testo) {
    std::string risultato;
    risultato.reserve(testo.size());
    // Only a CR directly before an LF is removed; any other CR stays, so "a\r\rb\r\n" becomes
    // "a\r\rb\n".
    for (size_t i = 0; i < testo.size(); ++i)
        if (!(testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n')) risultato += testo[i];
    return risultato;
}

std::string schermoTitolo(const std::string& pulisci) {
    return pulisci + "\n\tBrenvago Olmerio ITIS Verdaschi - Calvergo  IV informatici 29/05/2011\n\n"
                     "\t\t\tGestione di un'officina\n\n";
}

std::string schermoMenu(int auto_, const std::string& pulisci) {
    return schermoTitolo(pulisci) + "\t\tAuto in officina : " + std::to_string(auto_) +
           "\n\n\t\tMenu'\n\n\n\ta - apri officina\n\n\t1 - arriva auto\n\n\t2 - parte auto\n"
           "\n\t3 - auto preparata\n\n\t4 - visualizza auto in officina\n"
           "\n\t5 - visualizza auto consegnate\n\n\te - esci\n\n\tscelta : ";
}

std::string tastiArrivo(const std::string& targa, const std::string& marca, const std::string& data) {
    // The leading "1" picks menu choice 1, and each field follows in prompt order, ending with a
    // newline.
    return "1" + marca + "\nPunto\nbenzina\n" + targa + "\n1200\n60\nfreni\n" + data + "\n";
}

std::string conCrLf(const std::string& testo) {
    std::string risultato;
    for (char c : testo) {
        // Each LF gets a CR before it, even one already preceded by a CR, so "\r\n" becomes
        // "\r\r\n".
        if (c == '\n') risultato += '\r';
        risultato += c;
    }
    return risultato;
}

// ------------------------------------------------------------- directories

CartellaProva::CartellaProva() {
    precedente = std::filesystem::current_path().string();
    // The generator is shared and seeded once; random names are tried under the temp directory
    // until create_directory reports one it actually created.
    static std::mt19937_64 caso(std::random_device{}());
    for (;;) {
        auto candidata = std::filesystem::temp_directory_path() / ("officina-" + std::to_string(caso()));
        if (std::filesystem::create_directory(candidata)) {
            cartella = candidata.string();
            break;
        }
    }
    std::filesystem::current_path(cartella);
}

CartellaProva::~CartellaProva() {
    // Moves back to the previous directory before deleting, and ignores removal errors, so a
    // destructor never throws from here.
    std::filesystem::current_path(precedente);
    std::error_code ignorato;
    std::filesystem::remove_all(cartella, ignorato);
}

std::string leggiTutto(const std::string& percorso) {
    // A missing file gives an empty string instead of an error.
    std::ifstream file(percorso, std::ios::binary);
    std::ostringstream contenuto;
    contenuto << file.rdbuf();
    return contenuto.str();
}

void scriviTutto(const std::string& percorso, const std::string& contenuto) {
    std::ofstream file(percorso, std::ios::binary | std::ios::trunc);
    file << contenuto;
}

std::vector<std::string> elencaCartella(const std::string& percorso) {
    std::vector<std::string> nomi;
    for (const auto& voce : std::filesystem::directory_iterator(percorso))
        nomi.push_back(voce.path().filename().string());
    // Sorted, so results do not depend on the order the directory returns.
    std::sort(nomi.begin(), nomi.end());
    return nomi;
}

OfficinaDaAprire::OfficinaDaAprire(const std::string& inRiparazione, const std::string& tasti) {
    // IT01 is created relative to the current directory, so this belongs inside a CartellaProva;
    // the keys become the scripted console's input.
    std::filesystem::create_directory("IT01");
    scriviTutto("IT01/inRiparazione.csv", inRiparazione);
    ambiente.ingresso = tasti;
}

/*
 * Provides the test environment, test folders and file helpers. AmbienteProva serves keyboard and
 * line input from the ingresso string, using letti as a cursor shared by both readers. Each file
 * operation first asks controlla with an operation name and path, forwarding to reale() only on Ok
 * and otherwise returning controlla's Esito. CartellaProva makes a fresh temporary folder and
 * switches into it for its lifetime. The free helpers read, write and list real files directly.
 */
#include "ambiente_prova.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <random>

std::optional<char> AmbienteProva::leggiTasto() {
    // Once the cursor reaches the end, every later call returns nullopt.
    if (letti >= ingresso.size()) return std::nullopt;
    return ingresso[letti++];
}

std::optional<std::string> AmbienteProva::leggiRiga() {
    // Text after the last newline is never returned: "ab\ncd" yields "ab", then nullopt, and the
    // cursor jumps to the end so leggiTasto sees nothing either.
    size_t aCapo = ingresso.find('\n', letti);
    if (aCapo == std::string::npos) {
        letti = ingresso.size();
        return std::nullopt;
    }
    std::string riga = ingresso.substr(letti, aCapo - letti);
    letti = aCapo + 1;
    return riga;
}

Esito AmbienteProva::creaCartella(const std::string& percorso) {
    Esito esito = controlla("creaCartella", percorso);
    return esito == Esito::Ok ? reale().creaCartella(percorso) : esito;
}

Esito AmbienteProva::leggiFile(const std::string& percorso,
                               const std::function<void(std::string_view)>& pezzo) {
    Esito esito = controlla("leggiFile", percorso);
    return esito == Esito::Ok ? reale().leggiFile(percorso, pezzo) : esito;
}

Esito AmbienteProva::creaFile(const std::string& percorso, std::string_view contenuto) {
    Esito esito = controlla("creaFile", percorso);
    return esito == Esito::Ok ? reale().creaFile(percorso, contenuto) : esito;
}

Esito AmbienteProva::creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) {
    // Checked under the name "creaFile", so an outcome set for creaFile applies here too.
    Esito esito = controlla("creaFile", percorso);
    return esito == Esito::Ok ? reale().creaCopiaEsatta(percorso, contenuto) : esito;
}

Esito AmbienteProva::sostituisciFile(const std::string& percorso, std::string_view contenuto) {
    Esito esito = controlla("sostituisciFile", percorso);
    return esito == Esito::Ok ? reale().sostituisciFile(percorso, contenuto) : esito;
}

Esito AmbienteProva::accodaFile(const std::string& percorso, std::string_view contenuto) {
    Esito esito = controlla("accodaFile", percorso);
    return esito == Esito::Ok ? reale().accodaFile(percorso, contenuto) : esito;
}

Esito AmbienteProva::elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) {
    Esito esito = controlla("elencaCartella", percorso);
    return esito == Esito::Ok ? reale().elencaCartella(percorso, nomi) : esito;
}

Esito AmbienteProva::rimuoviFile(const std::string& percorso) {
    Esito esito = controlla("rimuoviFile", percorso);
    return esito == Esito::Ok ? reale().rimuoviFile(percorso) : esito;
}

Esito AmbienteProva::rinominaFile(const std::string& da, const std::string& a, bool durevole) {
    // Only the source path is checked, not the destination.
    Esito esito = controlla("rinominaFile", da);
    return esito == Esito::Ok ? reale().rinominaFile(da, a, durevole) : esito;
}

Esito AmbienteProva::leggiCoda(const std::string& percorso, size_t quanti, std::string& coda,
                               std::uint64_t& lunghezza) {
    Esito esito = controlla("leggiCoda", percorso);
    return esito == Esito::Ok ? reale().leggiCoda(percorso, quanti, coda, lunghezza) : esito;
}

Esito AmbienteProva::troncaFile(const std::string& percorso, std::uint64_t lunghezza) {
    Esito esito = controlla("troncaFile", percorso);
    return esito == Esito::Ok ? reale().troncaFile(percorso, lunghezza) : esito;
}

Esito AmbienteProva::bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) {
    Esito esito = controlla("bloccaFile", percorso);
    return esito == Esito::Ok ? reale().bloccaFile(percorso, blocco) : esito;
}

bool AmbienteProva::apriDocumento(const std::string& percorso) {
    // The path is recorded whether or not a viewer is present.
    documentiAperti.push_back(percorso);
    return visualizzatorePresente;
}

CartellaProva::CartellaProva() {
    precedente = std::filesystem::current_path().string();
    // Static, so the generator is seeded once and shared by every CartellaProva.
    static std::mt19937_64 caso(std::random_device{}());
    for (;;) {
        auto candidata = std::filesystem::temp_directory_path() / ("officina-" + std::to_string(caso()));
        // Returns false when the name already exists, so the loop draws another number; other
        // errors throw.
        if (std::filesystem::create_directory(candidata)) {
            cartella = candidata.string();
            break;
        }
    }
    // Changes the process's working directory, so relative paths in the test land inside the new
    // folder.
    std::filesystem::current_path(cartella);
}

CartellaProva::~CartellaProva() {
    // The working directory is restored before the folder is removed. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    std::filesystem::current_path(precedente);
    std::error_code ignorato;
    std::filesystem::remove_all(cartella, ignorato);
}

std::string leggiTutto(const std::string& percorso) {
    std::ifstream file(percorso, std::ios::binary);
    std::ostringstream contenuto;
    // An unopened file leaves the stream empty, so a missing path yields an empty string.
    contenuto << file.rdbuf();
    return contenuto.str();
}

void scriviTutto(const std::string& percorso, const std::string& contenuto) {
    // Truncates existing content; binary mode writes bytes without newline translation.
    std::ofstream file(percorso, std::ios::binary | std::ios::trunc);
    file << contenuto;
}

std::vector<std::string> elencaCartella(const std::string& percorso) {
    std::vector<std::string> nomi;
    for (const auto& voce : std::filesystem::directory_iterator(percorso))
        nomi.push_back(voce.path().filename().string());
    // Sorted because directory_iterator gives no defined order.
    std::sort(nomi.begin(), nomi.end());
    return nomi;
}

#include "formato.h"

#include <array>
#include <tuple>
#include <utility>

#include "piattaforma.h"
#include "testo.h"

namespace {

char* copiaCampo(char* destinazione, std::string_view campo) {
    destinazione = copiaTesto(destinazione, campo);
    *destinazione = ';';
    return destinazione + 1;
}

}  // namespace

// The state is the in-repair file's last column.
static_assert(Formato::colonneRiparazione.size() == std::tuple_size_v<decltype(std::declval<Auto>().testi())>);

size_t Formato::lunghezzaRiga(const Auto& macchina) {
    // A ";" after each text, the state, the line break.
    size_t lunghezza = colonneRiparazione.size() + 2;
    for (std::string_view testo : macchina.testi()) lunghezza += testo.size();
    return lunghezza;
}

char* Formato::scriviRiga(char* destinazione, const Auto& macchina) {
    const auto testi = macchina.testi();
    for (size_t campo : colonneRiparazione) destinazione = copiaCampo(destinazione, testi[campo]);
    *destinazione++ = macchina.getStato() ? '1' : '0';
    *destinazione++ = '\n';
    return destinazione;
}

Formato::Lettura Formato::leggiRiga(std::string_view riga, Auto& macchina) {
    std::array<std::string_view, colonneRiparazione.size()> testi;
    for (size_t campo : colonneRiparazione) {
        size_t puntoVirgola = riga.find(';');
        if (puntoVirgola == std::string_view::npos) return Lettura::NonCompatibile;
        testi[campo] = riga.substr(0, puntoVirgola);
        riga.remove_prefix(puntoVirgola + 1);
    }
    // Assigned in place: with a million rows every extra copy of a text shows.
    macchina.assegnaTesti(testi);
    macchina.setStato(riga != "0");
    return riga == "0" || riga == "1" ? Lettura::Esatta : Lettura::Diversa;
}

// The delivered row has the texts of its columns, a ";" after each, and
// ends with the exit date.
std::string Formato::rigaRiparate(const Auto& macchina, std::string_view dataUscita, std::string_view aCapo) {
    const auto testi = macchina.testi();
    size_t lunghezza = colonneRiparate.size() + dataUscita.size() + aCapo.size();
    for (size_t campo : colonneRiparate) lunghezza += testi[campo].size();
    std::string riga(lunghezza, '\0');
    char* punto = riga.data();
    for (size_t campo : colonneRiparate) punto = copiaCampo(punto, testi[campo]);
    punto = copiaTesto(punto, dataUscita);
    copiaTesto(punto, aCapo);
    return riga;
}

void ImmagineFile::inizia(size_t byte, size_t righe) {
    contenuto.clear();
    contenuto.reserve(byte);
    consigliaMemoriaGrande(contenuto.data(), contenuto.capacity());
    fini.clear();
    fini.reserve(righe);
    consigliaMemoriaGrande(fini.data(), fini.capacity() * sizeof(size_t));
}

void ImmagineFile::dimentica() {
    std::string().swap(contenuto);
    std::vector<size_t>().swap(fini);
}

void ImmagineFile::spazioPerUnaRiga() {
    if (fini.size() == fini.capacity()) fini.reserve(fini.capacity() * 2 + 16);
}

void ImmagineFile::accodaLetta(std::string_view riga) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.append(riga);
    try {
        contenuto += '\n';
    } catch (...) {
        contenuto.resize(prima);
        throw;
    }
    fini.push_back(contenuto.size());
}

void ImmagineFile::accoda(const Auto& macchina) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.resize(prima + Formato::lunghezzaRiga(macchina));
    Formato::scriviRiga(contenuto.data() + prima, macchina);
    fini.push_back(contenuto.size());
}

void ImmagineFile::togliUltima() noexcept {
    fini.pop_back();
    contenuto.resize(inizio(fini.size()));
}

std::string ImmagineFile::togli(size_t indice) {
    size_t da = inizio(indice);
    size_t lunghezza = fini[indice] - da;
    std::string riga = contenuto.substr(da, lunghezza);
    contenuto.erase(da, lunghezza);
    fini.erase(fini.begin() + static_cast<std::ptrdiff_t>(indice));
    for (size_t i = indice; i < fini.size(); ++i) fini[i] -= lunghezza;
    return riga;
}

void ImmagineFile::rimetti(size_t indice, const std::string& riga) noexcept {
    size_t da = inizio(indice);
    contenuto.insert(da, riga);
    for (size_t i = indice; i < fini.size(); ++i) fini[i] += riga.size();
    fini.insert(fini.begin() + static_cast<std::ptrdiff_t>(indice), da + riga.size());
}

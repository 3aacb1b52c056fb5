// Fuzzes the loader of the in-repair file: it must never crash, and
// whatever it loads must be written back and load again to the same list.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "Officina.h"

namespace {

// Files in memory, the console silent.
class AmbienteMemoria : public Ambiente {
public:
    std::map<std::string, std::string> file;
    std::string errori;

    void scrivi(std::string_view) override {}
    void scriviErrore(std::string_view testo) override { errori += testo; }
    std::optional<char> leggiTasto() override { return std::nullopt; }
    std::optional<std::string> leggiRiga() override { return std::nullopt; }
    void pulisciSchermo() override {}
    std::string aAccentata() override { return "\xE0"; }
    char separatore() const override { return '/'; }
    bool nomeCartellaValido(std::string_view) const override { return true; }
    bool esisteCartella(const std::string&) override { return true; }
    Esito creaCartella(const std::string&) override { return Esito::Ok; }
    // In small pieces of varying size, so that rows straddle them.
    Esito leggiFile(const std::string& percorso,
                    const std::function<void(std::string_view)>& pezzo) override {
        auto trovato = file.find(percorso);
        if (trovato == file.end()) return Esito::NonTrovato;
        std::string_view resto = trovato->second;
        for (size_t lunghezza = 1; !resto.empty(); lunghezza = lunghezza % 13 + 1) {
            pezzo(resto.substr(0, lunghezza));
            resto.remove_prefix(std::min(lunghezza, resto.size()));
        }
        return Esito::Ok;
    }
    Esito creaFile(const std::string& percorso, std::string_view contenuto) override {
        return file.emplace(percorso, contenuto).second ? Esito::Ok : Esito::Esiste;
    }
    Esito creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) override {
        return creaFile(percorso, contenuto);
    }
    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override {
        file[percorso] = contenuto;
        return Esito::Ok;
    }
    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override {
        file[percorso] += contenuto;
        return Esito::Ok;
    }
    Esito elencaCartella(const std::string& cartella, std::vector<std::string>& nomi) override {
        nomi.clear();
        for (const auto& [nome, contenuto] : file)
            if (nome.rfind(cartella + "/", 0) == 0) nomi.push_back(nome.substr(cartella.size() + 1));
        return Esito::Ok;
    }
    Esito rimuoviFile(const std::string& percorso) override {
        return file.erase(percorso) ? Esito::Ok : Esito::NonTrovato;
    }
    Esito rinominaFile(const std::string& da, const std::string& a, bool) override {
        auto trovato = file.find(da);
        if (trovato == file.end()) return Esito::NonTrovato;
        std::string contenuto = std::move(trovato->second);
        file.erase(trovato);
        file[a] = std::move(contenuto);
        return Esito::Ok;
    }
    Esito leggiCoda(const std::string& percorso, size_t quanti, std::string& coda,
                    std::uint64_t& lunghezza) override {
        auto trovato = file.find(percorso);
        if (trovato == file.end()) return Esito::NonTrovato;
        lunghezza = trovato->second.size();
        coda = trovato->second.substr(trovato->second.size() - std::min(quanti, trovato->second.size()));
        return Esito::Ok;
    }
    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override {
        auto trovato = file.find(percorso);
        if (trovato == file.end()) return Esito::NonTrovato;
        trovato->second.resize(static_cast<size_t>(lunghezza));
        return Esito::Ok;
    }
    Esito bloccaFile(const std::string&, std::unique_ptr<Blocco>& blocco) override {
        blocco = std::make_unique<Blocco>();
        return Esito::Ok;
    }
    bool apriDocumento(const std::string&) override { return true; }
    void consigliaMemoriaGrande(void*, size_t) override {}
};

class Registro : public Officina {
public:
    using Officina::elenco;
    using Officina::Officina;
    using Officina::salvaInRiparazione;
};

const std::string percorso = "F/inRiparazione.csv";

bool uguali(const Auto& a, const Auto& b) {
    return a.getMarca() == b.getMarca() && a.getModello() == b.getModello() &&
           a.getAlimentazione() == b.getAlimentazione() && a.getTarga() == b.getTarga() &&
           a.getCilindrata() == b.getCilindrata() && a.getCavalli() == b.getCavalli() &&
           a.getDifetto() == b.getDifetto() && a.getDataArrivo() == b.getDataArrivo() &&
           a.getStato() == b.getStato();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t quanti) {
    AmbienteMemoria primo;
    primo.file[percorso] = std::string(reinterpret_cast<const char*>(dati), quanti);
    Registro letto(primo);
    if (!letto.crea("F")) std::abort();
    if (!primo.errori.empty()) {
        // Incompatible: an empty list, and the exact bytes kept in a copy.
        if (letto.numeroAuto() != 0 || primo.file.size() != 3) std::abort();
        return 0;
    }
    if (!letto.salvaInRiparazione()) std::abort();
    const std::string scritto = primo.file[percorso];

    AmbienteMemoria secondo;
    secondo.file[percorso] = scritto;
    Registro riletto(secondo);
    if (!riletto.crea("F") || !secondo.errori.empty()) std::abort();
    if (riletto.elenco.size() != letto.elenco.size()) std::abort();
    for (size_t i = 0; i < letto.elenco.size(); ++i)
        if (!uguali(letto.elenco[i], riletto.elenco[i])) std::abort();
    if (!riletto.salvaInRiparazione() || secondo.file[percorso] != scritto) std::abort();

    // Changes edit the file's content in place: after them it must still
    // load to the list as it is in memory.
    letto.arriva(Auto("Nuova", "", "gpl", "ZZ-NUOVA", "1", "", "guasto", "01/01/01", false));
    if (!letto.elenco.empty()) {
        Auto primaAuto = letto.elenco[letto.elenco.size() / 2];
        letto.preparata(primaAuto);
        letto.parte(primaAuto, "02/02/02");
    }
    AmbienteMemoria terzo;
    terzo.file[percorso] = primo.file[percorso];
    Registro dopo(terzo);
    if (!dopo.crea("F") || !terzo.errori.empty() || dopo.elenco.size() != letto.elenco.size()) std::abort();
    for (size_t i = 0; i < letto.elenco.size(); ++i)
        if (!uguali(letto.elenco[i], dopo.elenco[i])) std::abort();
    return 0;
}

// Fuzzes the loader of the in-repair file: it must never crash, and
// whatever it loads must be written back and load again to the same list.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "Officina.h"
#include "supporto.h"

namespace {

const std::string percorso = "F/inRiparazione.csv";

// A register over files in memory, the in-repair file holding `contenuto`.
struct Prova {
    explicit Prova(std::string contenuto) { memoria.file[percorso] = std::move(contenuto); }
    FileMemoria memoria;
    AmbienteProva ambiente{memoria};
    RegistroProva registro{ambiente};
    const std::string& file() { return memoria.file[percorso]; }
    // What the opening said on standard error of the file's rows, but the
    // letters a save in another character set lost, which it only tells.
    std::string errori() const {
        std::string detti = ambiente.errori;
        const size_t perse = detti.find("\n\t\ail file " + percorso + " ha ");
        if (perse != std::string::npos && detti.find("con lettere perse (U+FFFD)", perse) != std::string::npos)
            detti.erase(perse, detti.find("\n\t\a", perse + 1) - perse);
        return detti;
    }
};

// The exact bytes of what the opening said it could not give back are in
// its copy, the copy the only file it added.
bool copiaEsatta(Prova& prova, std::string_view contenuto) {
    std::string copia;
    for (const auto& [nome, suo] : prova.memoria.file)
        if (nome.rfind("F/inRiparazione-", 0) == 0) copia = suo;
    return prova.memoria.file.size() == 3 && copia == contenuto;
}

// A value holding both the separator and a line break, as a spreadsheet's
// cell may, can make each of its lines look like a whole row of an older
// file, which is read so: the one text the program writes that it may read
// otherwise, and then says so.
bool ambiguo(const VetA& elenco) {
    for (size_t i = 0; i < elenco.size(); ++i)
        for (campi::Campo campo : campi::tutti) {
            const std::string_view valore = elenco[i].testo(campo);
            if (valore.find(';') != std::string_view::npos && valore.find_first_of("\r\n") != std::string_view::npos)
                return true;
        }
    return false;
}

// A file the program wrote loads again with no word, but where it is
// ambiguous, when its exact bytes are kept and told.
bool rilettoComeScritto(Prova& prova, const VetA& scritta, const std::string& contenuto) {
    return prova.errori().empty() || (ambiguo(scritta) && copiaEsatta(prova, contenuto));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t quanti) {
    Prova primo(std::string(reinterpret_cast<const char*>(dati), quanti));
    RegistroProva& letto = primo.registro;
    if (!letto.crea("F")) std::abort();
    if (!primo.errori().empty()) {
        // Incompatible, or rows that would be written otherwise: the exact
        // bytes are kept in a copy first.
        if (!copiaEsatta(primo, std::string_view(reinterpret_cast<const char*>(dati), quanti))) std::abort();
        if (primo.errori().find("file non compatibile!!") != std::string::npos) {
            if (letto.numeroAuto() != 0) std::abort();
            return 0;
        }
    }
    if (!letto.riscrivi().ok()) std::abort();
    const std::string scritto = primo.file();

    Prova secondo(scritto);
    RegistroProva& riletto = secondo.registro;
    if (!riletto.crea("F") || !rilettoComeScritto(secondo, letto.elenco, scritto)) std::abort();
    if (!secondo.errori().empty()) return 0;
    if (riletto.elenco.size() != letto.elenco.size()) std::abort();
    for (size_t i = 0; i < letto.elenco.size(); ++i)
        if (!stessiDati(letto.elenco[i], riletto.elenco[i])) std::abort();
    if (!riletto.riscrivi().ok() || secondo.file() != scritto) std::abort();

    // Changes edit the file's content in place: after them it must still
    // load to the list as it is in memory.
    using campi::Campo;
    letto.arriva(conCampi({{Campo::Marca, "Nuova"}, {Campo::Alimentazione, "gpl"}, {Campo::Targa, "ZZ-NUOVA"},
                           {Campo::Cilindrata, "1"}, {Campo::Difetto, "guasto"}, {Campo::DataArrivo, "01/01/01"}}));
    if (letto.elenco.size() > 0) {
        Auto primaAuto = letto.elenco[letto.elenco.size() / 2];
        letto.preparata(primaAuto);
        letto.parte(primaAuto, "02/02/02");
    }
    Prova terzo(primo.file());
    RegistroProva& dopo = terzo.registro;
    if (!dopo.crea("F") || !rilettoComeScritto(terzo, letto.elenco, primo.file())) std::abort();
    if (!terzo.errori().empty()) return 0;
    if (dopo.elenco.size() != letto.elenco.size()) std::abort();
    for (size_t i = 0; i < letto.elenco.size(); ++i)
        if (!stessiDati(letto.elenco[i], dopo.elenco[i])) std::abort();
    return 0;
}

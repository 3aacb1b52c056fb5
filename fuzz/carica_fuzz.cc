// Fuzzes the loader of the in-repair file: it must never crash, and
// whatever it loads must be written back and load again to the same list.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t quanti) {
    Prova primo(std::string(reinterpret_cast<const char*>(dati), quanti));
    RegistroProva& letto = primo.registro;
    if (!letto.crea("F")) std::abort();
    if (!primo.errori().empty()) {
        // Incompatible, or rows that would be written otherwise: the exact
        // bytes are kept in a copy first.
        std::string copia;
        for (const auto& [nome, contenuto] : primo.memoria.file)
            if (nome.rfind("F/inRiparazione-", 0) == 0) copia = contenuto;
        if (primo.memoria.file.size() != 3 || copia != std::string(reinterpret_cast<const char*>(dati), quanti))
            std::abort();
        if (primo.errori().find("file non compatibile!!") != std::string::npos) {
            if (letto.numeroAuto() != 0) std::abort();
            return 0;
        }
    }
    if (!letto.riscrivi().ok()) std::abort();
    const std::string scritto = primo.file();

    Prova secondo(scritto);
    RegistroProva& riletto = secondo.registro;
    if (!riletto.crea("F") || !secondo.errori().empty()) std::abort();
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
    if (!dopo.crea("F") || !terzo.errori().empty() || dopo.elenco.size() != letto.elenco.size())
        std::abort();
    for (size_t i = 0; i < letto.elenco.size(); ++i)
        if (!stessiDati(letto.elenco[i], dopo.elenco[i])) std::abort();
    return 0;
}

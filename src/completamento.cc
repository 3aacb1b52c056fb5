#include "completamento.h"

#include <algorithm>

Completamento completa(std::string_view digitato, const std::vector<std::string>& candidati, bool secondoTab,
                       const std::function<std::string(std::string_view)>& chiave) {
    Completamento esito{std::string(digitato), {}, false};
    if (candidati.empty()) {
        esito.campanello = true;
        return esito;
    }
    if (candidati.size() == 1) {
        esito.testo = candidati[0];
        return esito;
    }
    std::string_view comune = candidati[0];
    for (const std::string& altro : candidati) {
        size_t uguali = 0;
        while (uguali < comune.size() && uguali < altro.size() && comune[uguali] == altro[uguali]) ++uguali;
        comune = comune.substr(0, uguali);
    }
    if (chiave(comune).size() > chiave(digitato).size()) {
        esito.testo = std::string(comune);
        return esito;
    }
    if (secondoTab) {
        esito.elenco = candidati;
        std::sort(esito.elenco.begin(), esito.elenco.end());
    } else {
        esito.campanello = true;
    }
    return esito;
}

/*
 * Decides what one Tab press makes of the typed text from the candidate values: complete it,
 * extend it to the shared start, list the candidates, or ring the bell.
 */
#include "completamento.h"

#include <algorithm>

Completamento completa(std::string_view digitato, const std::vector<std::string>& candidati, bool secondoTab,
                       const std::function<std::string(std::string_view)>& chiave, const Digitabile& digitabile) {
    Completamento esito{std::string(digitato), {}, false};
    if (candidati.empty()) {
        esito.campanello = true;
        return esito;
    }
    // A value counts as typeable only when digitabile accepts every byte of it.
    const bool tuttiDigitabili = std::all_of(candidati.begin(), candidati.end(),
                                             [&](const std::string& valore) { return digitabile(valore) == valore.size(); });
    if (candidati.size() == 1 && tuttiDigitabili) {
        esito.testo = candidati[0];
        return esito;
    }
    std::string_view comune = candidati[0];
    for (const std::string& altro : candidati) {
        size_t uguali = 0;
        while (uguali < comune.size() && uguali < altro.size() && comune[uguali] == altro[uguali]) ++uguali;
        comune = comune.substr(0, uguali);
    }
    // Two values may part inside a character ("Citro\xC3\xAB", "Citro\xC3\xA9").
    comune = comune.substr(0, digitabile(comune));
    // Lengths are compared by key, so a shared start that adds only what the key ignores does not
    // replace the text.
    if (chiave(comune).size() > chiave(digitato).size()) {
        esito.testo = std::string(comune);
        return esito;
    }
    if (secondoTab || !tuttiDigitabili) {
        esito.elenco = candidati;
        std::sort(esito.elenco.begin(), esito.elenco.end());
    }
    // Rings when nothing is listed, since no progress was made, or when some value cannot be
    // typed.
    esito.campanello = esito.elenco.empty() || !tuttiDigitabili;
    return esito;
}

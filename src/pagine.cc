#include "pagine.h"

#include <algorithm>

#include "testi.h"

namespace {

std::size_t colonneDi(std::string_view testo, bool utf8) {
    if (!utf8) return testo.size();
    std::size_t colonne = 0;
    for (char c : testo) colonne += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return colonne;
}

// The bytes of the first `colonne` columns of the text.
std::size_t byteDi(std::string_view testo, std::size_t colonne, bool utf8) {
    if (!utf8) return std::min(colonne, testo.size());
    std::size_t byte = 0, viste = 0;
    while (byte < testo.size()) {
        if ((static_cast<unsigned char>(testo[byte]) & 0xC0) != 0x80) {
            if (viste == colonne) break;
            ++viste;
        }
        ++byte;
    }
    return byte;
}

}  // namespace

std::string etichettaDi(std::string_view didascalia) {
    std::string etichetta(lunghezzaEtichetta, ' ');
    scriviEtichettaDi(etichetta.data(), didascalia);
    return etichetta;
}

void righeDelCampo(std::vector<std::string>& righe, std::string_view etichetta, std::string_view valore,
                   std::size_t colonne, bool utf8) {
    std::string riga = "\n";
    riga += etichetta;
    // Too narrow a window to wrap in: as it is, and the terminal wraps it.
    const std::size_t spazio = colonne > colonnaDelValore + 10 ? colonne - colonnaDelValore - 1 : 0;
    if (spazio == 0 || colonneDi(valore, utf8) <= spazio) {
        righe.push_back(riga.append(valore));
        return;
    }
    while (colonneDi(valore, utf8) > spazio) {
        std::size_t taglio = byteDi(valore, spazio, utf8);
        std::size_t spazioBianco = valore.substr(0, taglio + 1).find_last_of(' ');
        std::size_t fine = spazioBianco == std::string_view::npos || spazioBianco == 0 ? taglio : spazioBianco;
        righe.push_back(riga.append(valore.substr(0, fine)));
        valore.remove_prefix(fine);
        if (!valore.empty() && valore[0] == ' ') valore.remove_prefix(1);
        riga.assign(1, '\n').append(colonnaDelValore / 8, '\t').append(colonnaDelValore % 8, ' ');
    }
    righe.push_back(riga.append(valore));
}

Pagine::Pagine(Console& suaConsole, std::string_view testoPrima, std::string_view testoDopo)
    : console(suaConsole), prima(testoPrima), dopo(testoDopo), usate(suaConsole.rigaAttuale()) {}

bool Pagine::mostra(const std::vector<std::string>& righe, std::size_t restanti) {
    if (fermato) return false;
    auto finestra = console.finestra();
    const int alte = static_cast<int>(righe.size());
    // One line is kept for the question; a block taller than the window
    // goes out all the same, from the top of one.
    if (finestra && usate > 0 && usate + alte > finestra->righe - 2) {
        console.scrivi("\n" + prima + std::to_string(restanti + 1) + dopo);
        auto tasto = console.leggiTasto();
        console.cancellaRiga();
        if (!tasto || *tasto == 'q' || *tasto == 'Q') {
            fermato = true;
            return false;
        }
        usate = 0;
    }
    std::string blocco;
    for (const std::string& riga : righe) blocco += riga;
    console.scrivi(blocco);
    usate += alte;
    return true;
}

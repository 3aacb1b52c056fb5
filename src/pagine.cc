#include "pagine.h"

#include <algorithm>

#include "codifica.h"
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

namespace {

// The columns of a tab at that column.
std::size_t tabulazione(std::size_t colonna) { return 8 - colonna % 8; }

std::size_t colonneDelRientro(std::string_view rientro) {
    std::size_t colonne = 0;
    for (char c : rientro) colonne += c == '\t' ? tabulazione(colonne) : 1;
    return colonne;
}

}  // namespace

std::string aCapoAgliSpazi(std::string_view testo, RigaSulTerminale& riga, std::size_t larghezza, bool utf8) {
    const std::size_t limite = larghezza > 1 ? larghezza - 1 : 1;
    std::string uscita;
    uscita.reserve(testo.size() + 16);
    std::string bianchi;  // held back until what follows them is known
    auto nuovaRiga = [&riga] {
        riga.colonna = 0;
        riga.rientro.clear();
        riga.soloRientro = true;
        riga.dopoSpazio = false;
    };
    // A line broken here: the next one indented as this one, unless that
    // leaves too little room.
    auto spezza = [&] {
        bianchi.clear();
        std::string rientro = riga.rientro;
        if (colonneDelRientro(rientro) + 20 > limite) rientro.clear();
        uscita += '\n';
        uscita += rientro;
        riga.colonna = colonneDelRientro(rientro);
        riga.dopoSpazio = false;
    };
    // Held blanks go out as they were where they fit.
    auto bianchiSeCiStanno = [&] {
        std::size_t colonneBianchi = 0;
        for (char c : bianchi) colonneBianchi += c == '\t' ? tabulazione(riga.colonna + colonneBianchi) : 1;
        if (riga.colonna + colonneBianchi <= limite) {
            uscita += bianchi;
            riga.colonna += colonneBianchi;
        }
        bianchi.clear();
    };
    std::size_t i = 0;
    while (i < testo.size()) {
        const auto byte = static_cast<unsigned char>(testo[i]);
        if (byte == '\n' || byte == '\r') {
            bianchiSeCiStanno();
            uscita += testo[i++];
            nuovaRiga();
        } else if (byte == 0x1B) {
            // An escape sequence as it stands; the cursor home is a new line.
            std::size_t fine = i + 1;
            if (fine < testo.size() && testo[fine] == '[') {
                ++fine;
                while (fine < testo.size() && !(testo[fine] >= 0x40 && testo[fine] <= 0x7E)) ++fine;
                if (fine < testo.size() && testo[fine] == 'H') nuovaRiga();
            }
            fine = std::min(fine + 1, testo.size());
            uscita.append(testo.substr(i, fine - i));
            i = fine;
        } else if (byte == ' ' || byte == '\t') {
            if (riga.soloRientro) {
                riga.rientro += testo[i];
                riga.colonna += byte == '\t' ? tabulazione(riga.colonna) : 1;
                uscita += testo[i];
            } else {
                bianchi += testo[i];
            }
            ++i;
        } else if (codifica::controllo(byte)) {
            uscita += testo[i++];
        } else {
            std::size_t fine = i;
            while (fine < testo.size()) {
                const auto altro = static_cast<unsigned char>(testo[fine]);
                if (altro == ' ' || altro == '\t' || codifica::controllo(altro)) break;
                ++fine;
            }
            std::string_view parola = testo.substr(i, fine - i);
            i = fine;
            std::size_t colonneBianchi = 0;
            for (char c : bianchi) colonneBianchi += c == '\t' ? tabulazione(riga.colonna + colonneBianchi) : 1;
            if (riga.colonna + colonneBianchi + colonneDi(parola, utf8) <= limite) {
                uscita += bianchi;
                riga.colonna += colonneBianchi;
                bianchi.clear();
            } else if (!bianchi.empty() || riga.dopoSpazio) {
                spezza();
            }
            // What does not fit even on a line of its own is cut.
            while (riga.colonna + colonneDi(parola, utf8) > limite) {
                const std::size_t spazio = limite > riga.colonna ? limite - riga.colonna : 0;
                const std::size_t taglio = byteDi(parola, spazio, utf8);
                if (taglio == 0 && riga.colonna == 0) break;  // a window too narrow for a character
                uscita.append(parola.substr(0, taglio));
                parola.remove_prefix(taglio);
                spezza();
            }
            uscita.append(parola);
            riga.colonna += colonneDi(parola, utf8);
            riga.soloRientro = false;
            riga.dopoSpazio = false;
        }
    }
    // Blanks at the end (a prompt's) go out when they fit; the next text
    // may break there all the same.
    if (!bianchi.empty()) {
        bianchiSeCiStanno();
        riga.dopoSpazio = true;
    }
    return uscita;
}

std::string suUnaRiga(std::string_view testo, std::size_t larghezza) {
    const std::size_t limite = larghezza > 1 ? larghezza - 1 : 1;
    std::size_t colonna = 0, fine = 0;
    for (; fine < testo.size(); ++fine) {
        const char c = testo[fine];
        if (c == '\n') {
            colonna = 0;
            continue;
        }
        const std::size_t passo = c == '\t' ? tabulazione(colonna) : 1;
        if (colonna + passo > limite) break;
        colonna += passo;
    }
    return std::string(testo.substr(0, fine));
}

Pagine::Pagine(Console& suaConsole, std::string_view testoPrima, std::string_view testoDopo,
               std::string_view testoPrimaUno, std::string_view testoDopoUno)
    : console(suaConsole), prima(testoPrima), dopo(testoDopo), primaUno(testoPrimaUno), dopoUno(testoDopoUno),
      usate(suaConsole.rigaAttuale()) {}

bool Pagine::mostra(const std::vector<std::string>& righe, std::size_t restanti) {
    if (fermato) return false;
    auto finestra = console.finestra();
    const int alte = static_cast<int>(righe.size());
    // One line is kept for the question; a block taller than the room
    // left goes out all the same when it is the first (under the heading, or
    // after a question), so that every question follows a car.
    if (finestra && usate > 0 && !primo && usate + alte > finestra->righe - 2) {
        const std::string domanda = restanti == 0 ? primaUno + "1" + dopoUno
                                                  : prima + std::to_string(restanti + 1) + dopo;
        console.scrivi("\n" + suUnaRiga(domanda, static_cast<std::size_t>(finestra->colonne)));
        auto tasto = console.leggiTastoInAttesa();
        console.cancellaRiga();
        if (!tasto) {
            fermato = true;
            return false;
        }
        if (*tasto == 'q' || *tasto == 'Q') throw Abbandono{};
        usate = 0;
    }
    std::string blocco;
    for (const std::string& riga : righe) blocco += riga;
    console.scrivi(blocco);
    usate += alte;
    primo = false;
    return true;
}

void seguiUltimaRiga(std::string& coda, std::string_view scritto) {
    size_t aCapo = scritto.rfind('\n');
    if (aCapo == std::string_view::npos) coda.append(scritto);
    else coda.assign(scritto.substr(aCapo + 1));
}

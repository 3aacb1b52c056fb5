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

void ScritturaSulTerminale::segui(std::string_view scritto) {
    seguiUltimaRiga(coda, scritto);
    righe += static_cast<int>(std::count(scritto.begin(), scritto.end(), '\n'));
}

void ScritturaSulTerminale::rigaCancellata() {
    inUnaRiga.reset();
    const std::size_t aCapo = schermo.rfind('\n');
    schermo.erase(aCapo == std::string::npos ? 0 : aCapo + 1);
    riga = {};
    coda.clear();
}

void ScritturaSulTerminale::rigaLetta(std::string_view mostrata) {
    if (tieni) schermo.append(mostrata).append(1, '\n');
    coda.clear();
    riga = {};
    ++righe;
}

void ScritturaSulTerminale::schermoPulito() {
    vuoto = true;
    misto = false;
    schermo.clear();
    inUnaRiga.reset();
    coda.clear();
    riga = {};
    righe = 0;
}

std::string ScritturaSulTerminale::ridisegno(std::optional<Console::Finestra> finestra, bool utf8) {
    disegnata = finestra;
    vuoto = misto = false;
    riga = {};
    coda.clear();
    righe = 0;
    std::string testo = finestra ? aCapoAgliSpazi(schermo, riga, static_cast<std::size_t>(finestra->colonne), utf8)
                                 : schermo;
    if (inUnaRiga)
        testo += finestra ? suUnaRiga(*inUnaRiga, static_cast<std::size_t>(finestra->colonne)) : *inUnaRiga;
    segui(testo);
    if (!finestra) return testo;
    // The rows that fit, counted from the last.
    std::size_t inizio = testo.size();
    for (int viste = 0; viste < finestra->righe; ++viste) {
        inizio = inizio == 0 ? std::string::npos : testo.rfind('\n', inizio - 1);
        if (inizio == std::string::npos) return testo;
    }
    return testo.substr(inizio + 1);
}

std::optional<Console::Finestra> finestraDellePagine(Console& console) {
    return console.interattiva() ? console.finestra() : std::nullopt;
}

Pagine::Pagine(Console& suaConsole, std::string_view testoPrima, std::string_view testoDopo,
               std::string_view testoPrimaUno, std::string_view testoDopoUno)
    : console(suaConsole), prima(testoPrima), dopo(testoDopo), primaUno(testoPrimaUno), dopoUno(testoDopoUno),
      usate(suaConsole.rigaAttuale()) {}

namespace {

// The block's lines as rows of a window that wide, each starting with a
// line break, and the line each comes from.
struct RigaDelBlocco {
    std::size_t linea;
    std::string testo;
};

std::vector<RigaDelBlocco> righeSulloSchermo(const std::vector<std::string>& righe,
                                              std::optional<Console::Finestra> finestra, bool utf8) {
    std::vector<RigaDelBlocco> schermo;
    for (std::size_t linea = 0; linea < righe.size(); ++linea) {
        if (!finestra) {
            schermo.push_back({linea, righe[linea]});
            continue;
        }
        RigaSulTerminale stato;
        const std::string spezzata =
            aCapoAgliSpazi(righe[linea], stato, static_cast<std::size_t>(finestra->colonne), utf8);
        for (std::size_t da = 0; da < spezzata.size();) {
            const std::size_t a = std::min(spezzata.find('\n', da + 1), spezzata.size());
            schermo.push_back({linea, spezzata.substr(da, a - da)});
            da = a;
        }
    }
    return schermo;
}

}  // namespace

// The window is read again at every screenful: in a width that changed, the
// line under way starts again at the top of the next one.
bool Pagine::mostra(const std::vector<std::string>& righe, std::size_t restanti) {
    if (fermato) return false;
    const bool utf8 = console.uscitaUtf8();
    auto finestra = finestraDellePagine(console);
    std::vector<RigaDelBlocco> schermo = righeSulloSchermo(righe, finestra, utf8);
    std::size_t prossima = 0;  // the first row not on the screen yet
    auto scriviFinoA = [&](std::size_t fine) {
        std::string testo;
        for (; prossima < fine; ++prossima) testo += schermo[prossima].testo;
        // After a question, the first row takes the question's, cleared.
        if (dopoLaDomanda && !testo.empty() && testo[0] == '\n') testo.erase(0, 1);
        dopoLaDomanda = false;
        console.scrivi(testo);
    };
    while (prossima < schermo.size()) {
        const int resto = static_cast<int>(schermo.size() - prossima);
        // Every row but the last is for the block; the last, for the question.
        const int posto = finestra ? finestra->righe - 2 - usate : resto;
        if (resto <= posto) {
            scriviFinoA(schermo.size());
            usate += resto;
            break;
        }
        // A block that fits a screenful of its own goes whole on the next;
        // a taller one, or the first under the heading, as much as fits.
        const bool suUnaPagina = prossima == 0 && resto <= finestra->righe - 2;
        if (!suQuestaPagina || (!suUnaPagina && posto > 0)) {
            const int quante = std::max(posto, 1);
            scriviFinoA(prossima + static_cast<std::size_t>(quante));
            usate += quante;
            suQuestaPagina = true;
            if (prossima == schermo.size()) break;
        }
        if (!chiedi(restanti)) return false;
        const auto ora = finestraDellePagine(console);
        if (!ora || ora->colonne != finestra->colonne) {
            const std::size_t linea = schermo[prossima].linea;
            schermo = righeSulloSchermo(righe, ora, utf8);
            prossima = 0;
            while (schermo[prossima].linea != linea) ++prossima;
        }
        finestra = ora;
    }
    suQuestaPagina = true;
    return true;
}

bool Pagine::chiedi(std::size_t restanti) {
    const std::string domanda =
        restanti == 0 ? primaUno + "1" + dopoUno : prima + std::to_string(restanti + 1) + dopo;
    console.scrivi("\n");
    console.scriviSuUnaRiga(domanda);
    auto tasto = console.leggiTastoInAttesa();
    console.cancellaRiga();
    if (!tasto) {
        fermato = true;
        return false;
    }
    if (*tasto == 'q' || *tasto == 'Q') throw Abbandono{};
    // The cursor is at the start of the question's row, which the next row
    // takes: one more row than under a line already written.
    usate = -1;
    dopoLaDomanda = true;
    suQuestaPagina = false;
    return true;
}

void suggerisciUnTasto(Console& console) {
    if (!console.interattiva()) return;
    console.scrivi("\n\t");
    console.scriviAttenuato(testi::unTastoPerContinuare);
}

void seguiUltimaRiga(std::string& coda, std::string_view scritto) {
    size_t aCapo = scritto.rfind('\n');
    if (aCapo == std::string_view::npos) coda.append(scritto);
    else coda.assign(scritto.substr(aCapo + 1));
}

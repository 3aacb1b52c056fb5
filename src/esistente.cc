#include "esistente.h"

#include <algorithm>
#include <memory>

namespace esistente {

namespace {

// A link whose file is not there (a stick not put in) is never taken for
// a missing file, which would be made anew, empty.
Esito collegamentoInterrotto(const Esito& nonTrovato) {
    return nonTrovato.come(Esito::Errore, Causa::CollegamentoInterrotto);
}

// Closes the file whatever leaves the scope: a reader's callback may throw
// (a row that does not load, memory exhausted). Once the bytes are synced
// a failing close changes nothing, and before that the failure of the
// step that matters is told.
class Chiusura {
public:
    explicit Chiusura(Passi& suoi) : passi(suoi) {}
    ~Chiusura() { (void)passi.chiudi(); }
    Chiusura(const Chiusura&) = delete;
    Chiusura& operator=(const Chiusura&) = delete;

private:
    Passi& passi;
};

// What nothing found at a name is: nothing, or a link to nothing.
Esito nonTrovato(Passi& passi, const Esito& niente) {
    bool collegato = false;
    Esito visto = passi.collegato(collegato);
    if (!visto.ok()) return visto;
    return collegato ? collegamentoInterrotto(niente) : niente;
}

// Cut to that length, and synced: only then is the cut sure to last.
Esito troncaDurevole(Passi& passi, std::uint64_t lunghezza) {
    Esito esito = passi.tronca(lunghezza);
    return esito.ok() ? passi.svuota() : esito;
}

}  // namespace

Esito apri(Passi& passi, Modo modo) {
    Esito aperto = passi.apri(modo);
    if (aperto.tipo() == Esito::NonTrovato) return nonTrovato(passi, aperto);
    // A socket cannot even be opened, a folder not as a file: what stands
    // there is told.
    if (!aperto.ok()) return passi.nonUnFile() ? aperto.come(Esito::Errore, Causa::NonUnFile) : aperto;
    // Opened without waiting, a FIFO or a device would make the read wait
    // or never end.
    Esito controllato = passi.controlla();
    if (!controllato.ok()) (void)passi.chiudi();
    return controllato;
}

Esito impronta(Passi& passi, Impronta& impronta) {
    Esito aperto = apri(passi, Modo::Impronta);
    if (!aperto.ok()) return aperto;
    Chiusura chiusura(passi);
    return passi.impronta(impronta);
}

Esito leggi(Passi& passi, std::uint64_t inizio, std::uint64_t quanti,
            const std::function<void(std::string_view)>& pezzo) {
    Esito aperto = apri(passi, Modo::Lettura);
    if (!aperto.ok()) return aperto;
    Chiusura chiusura(passi);
    if (quanti == 0) return Esito::Ok;
    if (inizio > 0) {
        Esito posizionato = passi.posiziona(inizio);
        if (!posizionato.ok()) return posizionato;
    }
    // Large files pass in pieces, never held whole here.
    constexpr std::size_t dimensione = 1 << 18;
    std::unique_ptr<char[]> blocco(new char[dimensione]);
    while (quanti > 0) {
        std::size_t letti = 0;
        Esito letto =
            passi.leggi(blocco.get(), static_cast<std::size_t>(std::min<std::uint64_t>(quanti, dimensione)), letti);
        if (!letto.ok()) return letto;
        if (letti == 0) break;
        pezzo(std::string_view(blocco.get(), letti));
        quanti -= letti;
    }
    return Esito::Ok;
}

Esito accoda(Passi& passi, std::string_view contenuto) {
    Esito aperto = apri(passi, Modo::Accodamento);
    if (!aperto.ok()) return aperto;
    Chiusura chiusura(passi);
    Impronta prima;
    Esito esito = passi.impronta(prima);
    if (!esito.ok()) return esito;
    const Esito scritto = passi.scrivi(contenuto);
    esito = scritto.ok() ? passi.svuota() : scritto;
    if (esito.ok()) return esito;
    // Whatever part of the bytes reached the file is cut off; only a
    // synced cut says that none of them is left.
    const bool tagliato = troncaDurevole(passi, prima.lunghezza).ok();
    const Esito::Tipo resta = tagliato ? Esito::Errore : scritto.ok() ? Esito::Incerto : Esito::Troncato;
    return esito.come(resta, esito.causa());
}

Esito tronca(Passi& passi, std::uint64_t lunghezza) {
    Esito aperto = apri(passi, Modo::Scrittura);
    if (!aperto.ok()) return aperto;
    Chiusura chiusura(passi);
    return troncaDurevole(passi, lunghezza);
}

Esito bersaglio(Passi& passi) {
    bool collegato = false;
    Esito visto = passi.collegato(collegato);
    if (!visto.ok() || !collegato) return visto;
    Esito trovato = passi.risolvi();
    return trovato.tipo() == Esito::NonTrovato ? collegamentoInterrotto(trovato) : trovato;
}

Esito risolto(Passi& passi) {
    Esito trovato = passi.risolvi();
    return trovato.tipo() == Esito::NonTrovato ? nonTrovato(passi, trovato) : trovato;
}

}  // namespace esistente

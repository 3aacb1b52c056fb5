#include "temporaneo.h"

namespace temporaneo {

namespace {

// The content in the temporary file, on disk, the file closed; on failure
// nothing of it is left, and the first step that failed is told. A name
// left by an interrupted run (even a second name of a data file) is
// removed first, never written into.
Esito scriviTemporaneo(Passi& passi, std::string_view contenuto) {
    Esito aperto = passi.apri();
    if (aperto.tipo() == Esito::Esiste) {
        Esito rimosso = passi.rimuovi();
        if (!rimosso.ok()) return rimosso;
        aperto = passi.apri();
        // Taken again meanwhile: a failure like any other.
        if (aperto.tipo() == Esito::Esiste) return aperto.come(Esito::Errore, aperto.causa());
    }
    if (!aperto.ok()) return aperto;
    Esito esito = passi.scrivi(contenuto);
    if (esito.ok()) esito = passi.svuota();
    if (esito.ok()) esito = passi.controllaLunghezza(contenuto.size());
    Esito chiuso = passi.chiudi();
    if (esito.ok()) esito = chiuso;
    if (!esito.ok()) (void)passi.rimuovi();
    return esito;
}

}  // namespace

Esito crea(Passi& passi, std::string_view contenuto) {
    if (passi.esiste()) return Esito::Esiste;
    Esito esito = scriviTemporaneo(passi, contenuto);
    if (!esito.ok()) return esito;
    esito = passi.daiNome();
    if (!esito.ok()) {
        (void)passi.rimuovi();
        return esito;
    }
    // A file that might not outlast a power cut is not told made: the
    // change that needs it is not made either.
    return passi.sincronizzaCartella();
}

Esito sostituisci(Passi& passi, std::string_view contenuto) {
    Esito esito = scriviTemporaneo(passi, contenuto);
    if (!esito.ok()) return esito;
    esito = passi.prendiPosto();
    if (!esito.ok()) {
        (void)passi.rimuovi();
        return esito;
    }
    // The new content has its name: from here on it is what the file
    // holds, whether or not the folder's sync lasts.
    esito = passi.sincronizzaCartella();
    return esito.ok() ? esito : esito.come(Esito::NonDurevole, esito.causa());
}

}  // namespace temporaneo

/*
 * Puts a failed file call into the operator's words: a system cause, when one is set, names the
 * reason; only without one does the outcome's own kind (already exists, not found) decide.
 */
#include "avvisi.h"

std::string testoCausa(const Esito& esito) {
    switch (esito.causa()) {
        case Causa::DiscoPieno: return "disco pieno";
        case Causa::ProtettoDaScrittura: return "disco protetto da scrittura";
        case Causa::AccessoNegato: return "accesso negato";
        case Causa::FileAperto: return "il file e' aperto in un altro programma: chiudilo e riprova";
        case Causa::ErroreDelDisco: return "errore del disco";
        case Causa::FileTroppoGrande: return "file troppo grande";
        case Causa::DiscoNonDisponibile:
            return "disco non disponibile (chiavetta rimossa o cartella di rete scollegata?)";
        case Causa::NonUnFile: return "non e' un file";
        // An unlisted cause shows the raw system code, so code 5 reads "errore di sistema 5".
        case Causa::Altra: return "errore di sistema " + std::to_string(esito.codice());
        case Causa::Nessuna: break;
    }
    // With no cause set, Esiste and NonTrovato get their own words and any other outcome is
    // unknown.
    switch (esito) {
        case Esito::Esiste: return "c'e' gia' un file con questo nome";
        case Esito::NonTrovato: return "cartella non trovata";
        default: return "errore sconosciuto";
    }
}

std::string impossibile(const std::string& azione, const std::string& percorso, const Esito& esito) {
    return "\n\n\t\aimpossibile " + azione + " " + percorso + ": " + testoCausa(esito);
}

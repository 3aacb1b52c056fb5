/*
 * Builds the messages that carry a variable part (a plate, a date, a file name, an Esito's cause)
 * by appending pieces to a fresh std::string and returning it, with no shared state. Two private
 * helpers hold the car-and-exit-date phrase that the interrupted hand-back messages share, so its
 * wording lives in one place. causa turns an Esito into its reason words, which impossibile and
 * nonDurevole put after a colon. The two-argument impossibileAprire builds on the one-argument
 * version.
 */
#include "testi.h"

#include "piattaforma.h"

namespace testi {

namespace {

// Gives "l'auto AB123CD (uscita 12/05/11)" for plate AB123CD and date 12/05/11. It is lower case
// because every caller puts it inside a sentence.
std::string lAuto(std::string_view targa, std::string_view data) {
    std::string testo = "l'auto ";
    return testo.append(targa).append(" (uscita ").append(data).append(")");
}

// Reuses lAuto without its first two bytes, so that "la riga dell'" followed by "auto AB123CD
// (uscita 12/05/11)" reads as one phrase. If the opening of lAuto changes length, the offset
// passed to substr must change with it.
std::string rigaDellAuto(std::string_view targa, std::string_view data) {
    std::string testo = "\n\t\aconsegna interrotta da controllare: la riga dell'";
    return testo.append(lAuto(targa, data).substr(2));
}

}  // namespace

std::string avvisoFile(std::string_view perche, std::string_view copia) {
    std::string testo = "\n\t\a";
    testo += perche;
    // The copy line appears only when a path is given, so an empty copia gives just the bell and
    // the reason.
    if (!copia.empty()) {
        testo += "\n\tcopia del file salvata in : ";
        testo += copia;
    }
    return testo;
}

// The same question both creates the folder and lets the operator retype: only "s" creates it, and
// any other key sends the operator back to retype the number.
std::string confermaNuovaOfficina(std::string_view piva) {
    std::string testo = "\n\n\t\anon c'e' un'officina con la partita iva ";
    return testo.append(piva).append(": crearla? (s per crearla, un altro tasto per riscriverla) ");
}

std::string consegnaDaControllare(std::string_view targa, std::string_view data, std::string_view file) {
    std::string testo = "\n\t\aconsegna interrotta da controllare: ";
    testo.append(lAuto(targa, data)).append(" e' rimasta in officina; guarda se il file ");
    return testo.append(file).append(" ha gia' la sua riga");
}

std::string consegnaRigaNelFile(std::string_view targa, std::string_view data, std::string_view riparate,
                                std::string_view riparazione) {
    std::string testo = rigaDellAuto(targa, data);
    testo.append(" e' nel file ").append(riparate).append("; guarda se l'auto e' ancora nel file ");
    return testo.append(riparazione);
}

std::string consegnaRigaAggiunta(std::string_view targa, std::string_view data, std::string_view riparate,
                                 std::string_view riparazione) {
    std::string testo = rigaDellAuto(targa, data);
    testo.append(" e' stata aggiunta al file ").append(riparate);
    return testo.append("; guarda se ora c'e' due volte e se l'auto e' ancora nel file ").append(riparazione);
}

std::string consegnaAggiunta(std::string_view targa, std::string_view data, std::string_view riparate,
                             std::string_view riparazione) {
    std::string testo = "\n\t\aconsegna interrotta completata: ";
    testo.append(lAuto(targa, data)).append(" non era piu' nel file ").append(riparazione);
    return testo.append(": la sua riga e' stata aggiunta al file ").append(riparate);
}

std::string consegnaTolta(std::string_view targa, std::string_view data, std::string_view riparazione) {
    // It has no leading break, tab or bell, because the text is the reason handed to avvisoFile,
    // which adds them and names the copy.
    std::string testo = "consegna interrotta completata: ";
    testo.append(lAuto(targa, data)).append(" e' stata tolta dal file ").append(riparazione);
    return testo.append(", salvato intanto da un altro programma");
}

std::string consegnaMessaDaParte(std::string_view copia, std::string_view targa, std::string_view data, bool auto_,
                                 int riga, std::string_view riparate, std::string_view riparazione) {
    std::string testo = "\n\t\aregistrazione di una consegna non valida, messa da parte in ";
    testo.append(copia).append(": ");
    // With no car read, there is neither plate nor date to name, so the message points only at the
    // two files.
    if (!auto_) return testo.append("guarda i file ").append(riparate).append(" e ").append(riparazione);
    testo.append(lAuto(targa, data));
    // riga is 1 when the row is known to be in the delivered file, 0 when the hand-back did not
    // happen, and -1 when unknown. A positive value leaves only the in-repair file to check.
    if (riga > 0)
        return testo.append(": la sua riga e' nel file ")
            .append(riparate)
            .append("; guarda se e' ancora nel file ")
            .append(riparazione);
    // With zero the car never left, but a partial write may have left a fragment of its row at the
    // end of the delivered file. Any negative value falls through to the last case, which asks for
    // both checks.
    if (riga == 0)
        return testo.append(": la consegna non e' avvenuta; guarda se il file ")
            .append(riparate)
            .append(" finisce con un pezzo della sua riga");
    return testo.append(": guarda se il file ")
        .append(riparate)
        .append(" ha la sua riga e se l'auto e' ancora nel file ")
        .append(riparazione);
}

std::string pezzoAllaProssimaApertura(std::string_view file) {
    std::string testo = "\n\n\t\ail pezzo di riga della consegna non riuscita sara' tolto da ";
    return testo.append(file).append(" alla prossima apertura dell'officina!!");
}

std::string fileCambiato(std::string_view file) {
    std::string testo = "\n\n\t\ail file ";
    return testo.append(file).append(" e' stato cambiato da un altro programma: le auto sono state rilette");
}

std::string nonCompatibileNonCambiato(std::string_view file, std::string_view copia) {
    std::string testo = "\n\n\t\ail file ";
    testo.append(file).append(" non e' compatibile: niente e' stato cambiato, correggilo e riprova");
    return testo.append(" (copia del file salvata in : ").append(copia).append(")");
}

std::string letterePerse(std::string_view file, std::uint64_t righe) {
    std::string testo = "\n\t\ail file ";
    // The count picks the noun: 1 gives "1 riga", while 0 or 2 gives "0 righe" or "2 righe".
    testo.append(file).append(" ha ").append(std::to_string(righe)).append(righe == 1 ? " riga" : " righe");
    return testo.append(" con lettere perse (U+FFFD): e' stato salvato con un altro set di caratteri. Correggile a "
                        "mano, o rimetti una copia di prima; per aprirlo in un foglio di calcolo importalo con il "
                        "set di caratteri Europa occidentale (Windows-1252)");
}

std::string nonDurevole(const Esito& esito) {
    std::string testo = "\n\n\t\ail file ";
    testo.append(esito.percorso()).append(" e' salvato, ma potrebbe non reggere a un'interruzione di corrente: ");
    return testo.append(causa(esito));
}

std::string intendevi(std::string_view targa) {
    std::string testo = "\t\aintendevi ";
    return testo.append(targa).append("? (s per si') ");
}

std::string unAltraAuto(std::string_view targa) {
    std::string testo = "\t\ac'e' gia' l'auto ";
    return testo.append(targa).append(": e' un'altra auto? (s per si', un altro tasto per riscrivere la targa) ");
}

// Ends with a line break and a tab, so the plate, asked again at once, is typed on a fresh
// indented line.
std::string autoGiaInOfficina(std::string_view targa) {
    std::string testo = "\t\al'auto ";
    return testo.append(targa).append(" e' gia' in officina!!Ripeti!\n\t");
}

std::string carattereNonSalvabile(std::string_view carattere) {
    std::string testo = "\t\ail carattere ";
    return testo.append(carattere).append(" non si puo' salvare nei file!!Ripeti!\n\t");
}

std::string causa(const Esito& esito) {
    // A cause with words of its own returns here. Altra carries the system's numeric code, so it
    // is the only reason that varies.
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
        case Causa::CollegamentoInterrotto: return "collegamento a un file che non c'e' (chiavetta non inserita?)";
        case Causa::CartellaSpostata: return "la cartella dell'officina e' stata spostata o rinominata: riavvia il programma";
        case Causa::ContenutoNonValido: return "contenuto non valido: spostalo altrove e riprova";
        case Causa::MemoriaEsaurita: return "memoria insufficiente";
        case Causa::NomeTroppoLungo: return "nome troppo lungo";
        case Causa::Altra: return "errore di sistema " + std::to_string(esito.codice());
        case Causa::Nessuna: break;
    }
    // Any cause without a case above, Nessuna included, is explained by the outcome's type: Esiste
    // and NonTrovato get words of their own, and any other type gives "errore sconosciuto".
    switch (esito.tipo()) {
        case Esito::Esiste: return "c'e' gia' un file con questo nome";
        case Esito::NonTrovato: return "cartella non trovata";
        default: return "errore sconosciuto";
    }
}

// The path printed is the one the Esito recorded as failing, which may differ from the file being
// worked on. For example, reading a missing file gives "impossibile leggere il file <path>: file
// non trovato".
std::string impossibile(std::string_view azione, const Esito& esito) {
    std::string testo = "\n\n\t\aimpossibile ";
    testo.append(azione).append(" ").append(esito.percorso()).append(": ");
    // A file that is not there to be read is missing itself, whatever
    // becomes of a folder when something is to be made in it.
    if (azione == leggereIlFile && esito.tipo() == Esito::NonTrovato) return testo.append("file non trovato");
    return testo.append(causa(esito));
}

std::string memoriaPerLeggere(std::string_view file) {
    std::string testo = "\n\n\t\amemoria insufficiente per leggere il file ";
    return testo.append(file);
}

std::string impossibileAprire(std::string_view file) {
    std::string testo = "\n\n\t\aimpossibile aprire ";
    return testo.append(file);
}

std::string impossibileAprire(std::string_view file, std::string_view perche) {
    std::string testo = impossibileAprire(file);
    if (!perche.empty()) testo.append(": ").append(perche);
    return testo;
}

}  // namespace testi

#include "testi.h"

#include "piattaforma.h"

namespace testi {

std::string avvisoFile(std::string_view perche, std::string_view copia) {
    std::string testo = "\n\t\a";
    testo += perche;
    if (!copia.empty()) {
        testo += "\n\tcopia del file salvata in : ";
        testo += copia;
    }
    return testo;
}

std::string confermaNuovaOfficina(std::string_view piva) {
    std::string testo = "\n\n\t\anon c'e' un'officina con la partita iva ";
    return testo.append(piva).append(": crearla? (s per crearla, un altro tasto per riscriverla) ");
}

std::string consegnaDaControllare(std::string_view targa, std::string_view data, std::string_view file) {
    std::string testo = "\n\t\aconsegna interrotta da controllare: l'auto ";
    testo.append(targa).append(" (uscita ").append(data).append(") e' rimasta in officina; guarda se il file ");
    return testo.append(file).append(" ha gia' la sua riga");
}

std::string pezzoAllaProssimaApertura(std::string_view file) {
    std::string testo = "\n\n\t\ail pezzo di riga della consegna non riuscita sara' tolto da ";
    return testo.append(file).append(" alla prossima apertura dell'officina!!");
}

std::string fileCambiato(std::string_view file) {
    std::string testo = "\n\n\t\ail file ";
    return testo.append(file).append(" e' stato cambiato da un altro programma: le auto sono state rilette");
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

std::string causa(const Esito& esito) {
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
    switch (esito.tipo()) {
        case Esito::Esiste: return "c'e' gia' un file con questo nome";
        case Esito::NonTrovato: return "cartella non trovata";
        default: return "errore sconosciuto";
    }
}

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

#ifndef OFFICINA_TESTI_H
#define OFFICINA_TESTI_H

// Every text the program prints, each once, named for what it says: the
// register and the front end both take their words from here. Most
// messages start with two line breaks and a tab and end without a line
// break; those that demand attention ring the bell ("\a").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Esito;

namespace testi {

// ------------------------------------------------------------ the car's fields

// The captions and prompts of a car's texts are in the fields' table
// (campi.h), with the rest of what each field is.
// The ready flag, shown last, and the exit date, the delivered file's last
// column.
inline constexpr std::string_view etichettaStato = "Stato";
inline constexpr std::string_view etichettaUscita = "Data uscita";
// A caption on the list screen is padded to this width.
inline constexpr std::size_t larghezzaEtichetta = 14;

// ------------------------------------------------------------ the shell

inline constexpr std::string_view banner =
    "\n\tBrenvago Olmerio ITIS Verdaschi - Calvergo  IV informatici 29/05/2011\n\n";
inline constexpr std::string_view sottotitolo = "\t\t\tGestione di un'officina\n\n";
inline constexpr std::string_view autoInOfficina = "\t\tAuto in officina : ";
inline constexpr std::string_view voci =
    "\n\n\t\tMenu'\n\n"
    "\n\ta - apri officina\n"
    "\n\t1 - arriva auto\n"
    "\n\t2 - parte auto\n"
    "\n\t3 - auto preparata\n"
    "\n\t4 - visualizza auto in officina\n"
    "\n\t5 - visualizza auto consegnate\n"
    "\n\te - esci\n"
    "\n\tscelta : ";
inline constexpr std::string_view officinaGiaAperta = "\n\n\t\aOfficina gia' aperta";
inline constexpr std::string_view officinaAperta = "\n\tOfficina aperta!!\n\n\t";
inline constexpr std::string_view primaApri = "\n\n\t\aDevi prima aprire un'officina !!";
inline constexpr std::string_view memoriaInsufficiente = "\n\n\t\amemoria insufficiente!!";

// ------------------------------------------------------------ the dialogs

inline constexpr std::string_view aperturaOfficina = "\n\n\tApertura officina\n\n";
inline constexpr std::string_view domandaPartitaIva = "\n\n\tInserisci la partita iva : ";
inline constexpr std::string_view partitaIvaNonValidaRipeti = "\t\apartita iva non valida!!Ripeti!\n\t";
// At a terminal, before a new workshop's folder is made: "s" makes it.
std::string confermaNuovaOfficina(std::string_view piva);
inline constexpr std::string_view rigaTroppoLunga = "\t\ariga troppo lunga!!Ripeti!\n\t";
inline constexpr std::string_view controlloNonAmmesso = "\t\ail carattere di controllo non e' ammesso!!Ripeti!\n\t";
// A line with a tab that reached the program at a terminal anyway (typed
// ahead, or read without a line editor): Tab only completes there.
inline constexpr std::string_view tabulazioneNonAmmessa = "\t\ail carattere di tabulazione non e' ammesso!!Ripeti!\n\t";
inline constexpr std::string_view puntoEVirgolaNonAmmesso = "\t\ail carattere ';' non e' ammesso!!Ripeti!\n\t";
inline constexpr std::string_view dataNonValida = "\t\aformato data non valido!!Ripeti!\n\t";
// A character typed at a UTF-8 terminal that Windows-1252, the files' code
// page, cannot hold, as the terminal shows it.
std::string carattereNonSalvabile(std::string_view carattere);
// Ctrl-C at a prompt of a dialog.
inline constexpr std::string_view dialogoAbbandonato = "\n\n\toperazione annullata: niente e' stato salvato!!";
inline constexpr std::string_view nuovaAuto = "\n\n\t\tNuova auto in arrivo\n\n";
inline constexpr std::string_view autoAggiunta = "\n\n\tAuto aggiunta!!";
// The program's own "a" with a grave accent goes between the two halves,
// spelled as the console spells it.
inline constexpr std::string_view autoGiaPresentePrima = "\n\n\timpossibile aggiungere un'auto gi";
inline constexpr std::string_view autoGiaPresenteDopo = " presente in officina!!";
inline constexpr std::string_view domandaTargaDaRitirare = "\n\n\tinserisci la targa dell'auto da ritirare : ";
inline constexpr std::string_view domandaDataUscita = "\tinserisci la data (gg/mm/aa): ";
inline constexpr std::string_view domandaTargaPreparata = "\n\n\tinserisci la targa dell'auto preparata : ";
// At a terminal, for a plate that is a car's plate written another way: at
// keys 2 and 3, whether it is that car; at an arrival, whether it is
// another car all the same ("s" for yes, at both).
std::string intendevi(std::string_view targa);
std::string unAltraAuto(std::string_view targa);
// At a terminal, an arrival's plate that a car present has already: the
// plate is asked again at once.
std::string autoGiaInOfficina(std::string_view targa);
// At a terminal, under a key wait that does not say its keys.
inline constexpr std::string_view unTastoPerContinuare = "(un tasto per continuare)";

// ------------------------------------------------------------ the register

inline constexpr std::string_view partitaIvaNonValida = "\n\n\t\apartita iva non valida!!";
inline constexpr std::string_view officinaInUso = "\n\n\t\aofficina gia' in uso in un altro programma!!";
inline constexpr std::string_view autoNonInOfficina = "\n\n\tL'auto non e' in officina!!";
inline constexpr std::string_view autoPreparata = "\n\n\tAuto preparata!!";
inline constexpr std::string_view autoNonPronta = "\n\n\tl'auto non e' pronta";
inline constexpr std::string_view autoPronta = "\n\n\tauto pronta";
inline constexpr std::string_view autoConsegnata = "\n\n\tAuto consegnata!!";
inline constexpr std::string_view nonAggiunta = "\n\tauto non aggiunta!!";
inline constexpr std::string_view nonPreparata = "\n\tauto non preparata!!";
inline constexpr std::string_view nonConsegnata = "\n\tauto non consegnata!!";
// After a hand-back whose bytes may or may not last: only the next opening
// can tell.
inline constexpr std::string_view nonConfermata = "consegna non confermata: riavvia il programma!!";
inline constexpr std::string_view nonConfermataAvviso = "\n\n\t\aconsegna non confermata: riavvia il programma!!";
inline constexpr std::string_view nonConfermataDopo = "\n\tconsegna non confermata: riavvia il programma!!";

// The list screen, and what stops it on a terminal when the window is full:
// "\t-- q: menu, un tasto: altre N auto --", the keys first, so that a
// narrow window cuts the count rather than the way out.
inline constexpr std::string_view elencoAuto = "\n\n\tAuto in officina\n\n";
inline constexpr std::string_view altre = "\t-- q: menu, un tasto: altre ";
inline constexpr std::string_view altreAuto = " auto --";
// The delivered file's rows, shown by the program itself when no viewer can.
inline constexpr std::string_view elencoConsegne = "\n\n\tAuto consegnate\n\n";
inline constexpr std::string_view consegnaNumero = "\n\tConsegna n.";
inline constexpr std::string_view altreConsegne = " consegne --";
// The same for the last one: "... altra 1 auto --", "... altra 1 consegna --".
inline constexpr std::string_view altra = "\t-- q: menu, un tasto: altra ";
inline constexpr std::string_view altraConsegna = " consegna --";
inline constexpr std::string_view autoNumero = "\n\tAuto n.";
inline constexpr std::string_view pronta = "pronta";
inline constexpr std::string_view inRiparazione = "in riparazione";

// ------------------------------------------------ the files, on standard error

inline constexpr std::string_view fileNonCompatibile = "file non compatibile!!";
inline constexpr std::string_view righeDiverse = "il file ha righe che non si possono riscrivere uguali!!";

// "\n\t\a<why>", and where the copy of the file went.
std::string avvisoFile(std::string_view perche, std::string_view copia);
// A hand-back interrupted, settled from its record: the car and its exit
// date, and, where the files could not tell, which file to look at. The
// car stays, its row perhaps in the delivered file already.
std::string consegnaDaControllare(std::string_view targa, std::string_view data, std::string_view file);
// Its row is in the delivered file; the car may still be in the in-repair file.
std::string consegnaRigaNelFile(std::string_view targa, std::string_view data, std::string_view riparate,
                                std::string_view riparazione);
// Its row appended now, perhaps a second time; the car may still be in the
// in-repair file.
std::string consegnaRigaAggiunta(std::string_view targa, std::string_view data, std::string_view riparate,
                                 std::string_view riparazione);
// Its row appended now: the car was no longer in the in-repair file.
std::string consegnaAggiunta(std::string_view targa, std::string_view data, std::string_view riparate,
                             std::string_view riparazione);
// The car taken out of an in-repair file saved meanwhile (the why of
// avvisoFile, which names the copy).
std::string consegnaTolta(std::string_view targa, std::string_view data, std::string_view riparazione);
// A record that cannot be followed, kept aside under another name, with
// what it held: the car (`auto_`, empty when nothing could be read) and
// whether its row is in the delivered file (`riga`: 1 yes, 0 no, -1 maybe).
std::string consegnaMessaDaParte(std::string_view copia, std::string_view targa, std::string_view data, bool auto_,
                                 int riga, std::string_view riparate, std::string_view riparazione);
// Before a change, when the in-repair file is not as the program left it.
std::string fileCambiato(std::string_view file);
// A change refused because the in-repair file, read again, does not load:
// which file, and where its copy is.
std::string nonCompatibileNonCambiato(std::string_view file, std::string_view copia);
// At the opening, for a data file saved in another character set: rows
// whose letters became U+FFFD, and what to do.
std::string letterePerse(std::string_view file, std::uint64_t righe);
// A change in place whose folder could not be synced.
std::string nonDurevole(const Esito& esito);
// At exit, for a hand-back whose in-repair file could not be rewritten.
inline constexpr std::string_view consegnaAllaProssimaApertura =
    "\n\n\t\ala consegna in sospeso sara' completata alla prossima apertura dell'officina!!";
// At exit, for a failed hand-back whose piece of a row could not be cut
// back from the delivered file yet.
std::string pezzoAllaProssimaApertura(std::string_view file);

// ------------------------------------------------------------ failures

// Why, after the colon: "disco pieno", "accesso negato", ...
std::string causa(const Esito& esito);
// "\n\n\t\aimpossibile <azione> <the failed path>: <why>".
std::string impossibile(std::string_view azione, const Esito& esito);
// What the register was doing when a file call failed.
inline constexpr std::string_view creare = "creare";
inline constexpr std::string_view leggereLaCartella = "leggere la cartella";
inline constexpr std::string_view leggereIlFile = "leggere il file";
inline constexpr std::string_view salvareIlFile = "salvare il file";
inline constexpr std::string_view scrivereIlFile = "scrivere il file";
inline constexpr std::string_view rimuovereIlFile = "rimuovere il file";
std::string memoriaPerLeggere(std::string_view file);
std::string impossibileAprire(std::string_view file);
// The same with what the viewer said, after a colon.
std::string impossibileAprire(std::string_view file, std::string_view perche);

}  // namespace testi

#endif

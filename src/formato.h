#ifndef OFFICINA_FORMATO_H
#define OFFICINA_FORMATO_H

// The two data files, byte for byte.
//
// inRiparazione.csv holds one row per car present, nine fields separated
// by ";" and a line break:
//     marca;modello;alimentazione;cilindrata;targa;cavalli;difetto;dataArrivo;stato
// The displacement comes before the plate. The state is "0" for a car under
// repair and "1" for one ready; any other text loads as ready.
//
// riparate.csv holds a header and then one row per car handed back: the
// same fields without the plate and the state, then the exit date.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"

class Formato {
public:
    // The workshop directory's files, and the names a change gives its
    // files for a moment.
    static constexpr std::string_view nomeRiparazione = "inRiparazione.csv";
    static constexpr std::string_view nomeRiparate = "riparate.csv";
    static constexpr std::string_view nomeBlocco = "officina.blocco";
    // A copy of an in-repair file that could not be read: this, the date and
    // ".csv".
    static constexpr std::string_view prefissoCopia = "inRiparazione-";
    // A hand-back's pending file: the in-repair file's name, this, the record.
    static constexpr std::string_view suffissoSospesa = ".consegna-";
    // A file being written, before it takes its name.
    static constexpr std::string_view suffissoTemporaneo = ".tmp";

    static constexpr std::string_view intestazioneRiparate =
        "Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n";

    // The in-repair row of the car, line break included, written straight
    // into a buffer of lunghezzaRiga() bytes.
    static size_t lunghezzaRiga(const Auto& macchina);
    static char* scriviRiga(char* destinazione, const Auto& macchina);

    enum class Lettura {
        Esatta,          // the row is what scriviRiga writes for the car
        Diversa,         // it loads, but would be written otherwise
        NonCompatibile,  // fewer than nine fields
    };
    // A row as read, without its line break, into the car. A CR before the
    // line break belongs to the line break: strip it with senzaRitorno first.
    static Lettura leggiRiga(std::string_view riga, Auto& macchina);
    static std::string_view senzaRitorno(std::string_view riga);

    // The delivered row of the car, ended by that line break.
    static std::string rigaRiparate(const Auto& macchina, std::string_view dataUscita,
                                    std::string_view aCapo = "\n");
};

// The in-repair file as the list would be written, with where each row
// ends. A change edits it in place, so that a rewrite writes bytes already
// there instead of formatting the whole list again. An edit that runs out
// of memory leaves it as it was.
class ImmagineFile {
public:
    // Empty and ready to be filled with about this many bytes and rows.
    void inizia(size_t byte, size_t righe);
    // Built afresh from a list.
    void costruisci(const std::vector<Auto>& elenco);
    // Empty again, its memory given back; costruita() is false until the
    // next inizia or costruisci.
    void dimentica();
    bool costruita() const { return inUso; }

    // A row read from the file that Formato::leggiRiga found Esatta, without
    // its line break.
    void accodaLetta(std::string_view riga);
    void accoda(const Auto& macchina);
    void togliUltima();
    // The row at that position, taken out; rimetti puts it back.
    std::string togli(size_t indice);
    void rimetti(size_t indice, const std::string& riga);
    // The state byte of the row at that position.
    char& stato(size_t indice) { return contenuto[fini[indice] - 2]; }

    std::string_view testo() const { return contenuto; }

private:
    size_t inizio(size_t indice) const { return indice == 0 ? 0 : fini[indice - 1]; }

    std::string contenuto;
    std::vector<size_t> fini;
    bool inUso = false;
};

#endif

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

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "campi.h"
#include "testi.h"

namespace colonneDeiFile {

// The fields in the order of a data file's columns, from the fields' table.
template <std::size_t campi::Descrizione::*colonna, std::size_t quante>
constexpr std::array<std::size_t, quante> ordine() {
    std::array<std::size_t, quante> campiInOrdine{};
    for (std::size_t campo = 0; campo < campi::numero; ++campo)
        if (campi::tabella[campo].*colonna != campi::senzaColonna) campiInOrdine[campi::tabella[campo].*colonna] = campo;
    return campiInOrdine;
}

constexpr std::size_t colonneRiparate() {
    std::size_t quante = 0;
    for (const campi::Descrizione& campo : campi::tabella) quante += campo.colonnaRiparate != campi::senzaColonna;
    return quante;
}

// The delivered file's header: the captions in its column order, then the
// exit date's, separated by ";".
constexpr std::size_t lunghezzaIntestazione() {
    std::size_t lunghezza = testi::etichettaUscita.size() + 1;
    for (const campi::Descrizione& campo : campi::tabella)
        if (campo.colonnaRiparate != campi::senzaColonna) lunghezza += campo.etichetta.size() + 1;
    return lunghezza;
}

inline constexpr std::array<char, lunghezzaIntestazione()> intestazione = [] {
    std::array<char, lunghezzaIntestazione()> testo{};
    std::size_t punto = 0;
    auto aggiungi = [&](std::string_view parte, char dopo) {
        for (char c : parte) testo[punto++] = c;
        testo[punto++] = dopo;
    };
    for (std::size_t campo : ordine<&campi::Descrizione::colonnaRiparate, colonneRiparate()>())
        aggiungi(campi::tabella[campo].etichetta, ';');
    aggiungi(testi::etichettaUscita, '\n');
    return testo;
}();

}  // namespace colonneDeiFile

class Formato {
public:
    // The workshop directory's files.
    static constexpr std::string_view nomeRiparazione = "inRiparazione.csv";
    static constexpr std::string_view nomeRiparate = "riparate.csv";
    static constexpr std::string_view nomeBlocco = "officina.blocco";
    // A copy of an in-repair file that could not be read: this, the date and
    // ".csv".
    static constexpr std::string_view prefissoCopia = "inRiparazione-";
    // A hand-back's record beside the in-repair file: while the row is being
    // appended, and once it is on disk but the in-repair file could not be
    // rewritten yet.
    static constexpr std::string_view suffissoInCorso = ".consegna";
    static constexpr std::string_view suffissoConsegnata = ".consegnata";

    static constexpr std::string_view intestazioneRiparate{colonneDeiFile::intestazione.data(),
                                                           colonneDeiFile::intestazione.size()};
    // The in-repair file's columns: the texts in the order the table gives,
    // then the state; and the delivered file's, the texts it has, then the
    // exit date.
    static constexpr auto colonneRiparazione = colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparazione, campi::numero>();
    static constexpr auto colonneRiparate =
        colonneDeiFile::ordine<&campi::Descrizione::colonnaRiparate, colonneDeiFile::colonneRiparate()>();

    // The in-repair row of the car, line break included, written straight
    // into a buffer of lunghezzaRiga() bytes.
    static size_t lunghezzaRiga(const Auto& macchina);
    static char* scriviRiga(char* destinazione, const Auto& macchina);

    enum class Lettura {
        Esatta,          // the row is what scriviRiga writes for the car
        Diversa,         // it loads, but would be written otherwise
        NonCompatibile,  // fewer than nine fields
    };
    // A row as read, without its line break (LF, CR LF or CR alone), into
    // the car.
    static Lettura leggiRiga(std::string_view riga, Auto& macchina);

    // The delivered row of the car, ended by that line break.
    static std::string rigaRiparate(const Auto& macchina, std::string_view dataUscita,
                                    std::string_view aCapo = "\n");
};

// The in-repair file as the list would be written, with where each row
// ends: the file image that VetA keeps in step with its cars. An edit that
// runs out of memory throws before it changes anything.
class ImmagineFile {
public:
    // Empty and ready to be filled with about this many bytes and rows.
    void inizia(size_t byte, size_t righe);
    // Empty again, its memory given back.
    void dimentica();

    // A row read from the file that Formato::leggiRiga found Esatta, without
    // its line break.
    void accodaLetta(std::string_view riga);
    void accoda(const Auto& macchina);
    void togliUltima() noexcept;
    // The row at that position, taken out; rimetti puts it back without
    // allocating, since the room it took is still there.
    std::string togli(size_t indice);
    void rimetti(size_t indice, const std::string& riga) noexcept;
    // The state byte of the row at that position.
    char& stato(size_t indice) { return contenuto[fini[indice] - 2]; }

    std::string_view testo() const { return contenuto; }
    std::string_view riga(size_t indice) const {
        return std::string_view(contenuto).substr(inizio(indice), fini[indice] - inizio(indice));
    }

private:
    size_t inizio(size_t indice) const { return indice == 0 ? 0 : fini[indice - 1]; }
    // Room for one more row's end, made before the row goes in, so that
    // nothing can fail once it is there; the room grows geometrically.
    void spazioPerUnaRiga();

    std::string contenuto;
    std::vector<size_t> fini;
};

#endif

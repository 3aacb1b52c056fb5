#ifndef OFFICINA_AUTO_H
#define OFFICINA_AUTO_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

// One car in the workshop's care. Every text is kept exactly as typed or read.
class Auto {
public:
    Auto(std::string marca, std::string modello, std::string alimentazione,
         std::string targa, std::string cilindrata, std::string cavalli,
         std::string difetto, std::string dataArrivo, bool stato);

    void setDati(std::string marca, std::string modello, std::string alimentazione,
                 std::string targa, std::string cilindrata, std::string cavalli,
                 std::string difetto, std::string dataArrivo, bool stato);

    void setMarca(std::string valore) { marca = std::move(valore); }
    void setModello(std::string valore) { modello = std::move(valore); }
    void setAlimentazione(std::string valore) { alimentazione = std::move(valore); }
    void setTarga(std::string valore) { targa = std::move(valore); }
    void setCilindrata(std::string valore) { cilindrata = std::move(valore); }
    void setCavalli(std::string valore) { cavalli = std::move(valore); }
    void setDifetto(std::string valore) { difetto = std::move(valore); }
    void setDataArrivo(std::string valore) { dataArrivo = std::move(valore); }
    void setStato(bool valore) { stato = valore; }

    std::string getMarca() const { return marca; }
    std::string getModello() const { return modello; }
    std::string getAlimentazione() const { return alimentazione; }
    std::string getTarga() const { return targa; }
    std::string getCilindrata() const { return cilindrata; }
    std::string getCavalli() const { return cavalli; }
    std::string getDifetto() const { return difetto; }
    std::string getDataArrivo() const { return dataArrivo; }
    bool getStato() const { return stato; }

    // A car is identified by its plate alone.
    bool operator==(const Auto& altra) const { return targa == altra.targa; }

    // The eight texts in field order, seen without a copy, and all eight
    // assigned in place: the files' rows of a large workshop are written
    // and read without a string per field.
    std::array<std::string_view, 8> testi() const {
        return {marca, modello, alimentazione, targa, cilindrata, cavalli, difetto, dataArrivo};
    }
    // Here, so that the loader's row reader does it without a call.
    void assegnaTesti(const std::array<std::string_view, 8>& valori) {
        marca.assign(valori[0]);
        modello.assign(valori[1]);
        alimentazione.assign(valori[2]);
        targa.assign(valori[3]);
        cilindrata.assign(valori[4]);
        cavalli.assign(valori[5]);
        difetto.assign(valori[6]);
        dataArrivo.assign(valori[7]);
    }

    std::string toString() const;

    // Where the display text goes: a pipe or a file, which get the bytes as
    // stored; a terminal, where each control byte of a field (a file
    // written elsewhere may hold one) is written as a caret and a letter,
    // "^[" for ESC, so that it cannot drive it; a UTF-8 terminal, where the
    // stored Windows-1252 is shown in its encoding as well.
    enum class Vista { ComeSalvato, Terminale, TerminaleUtf8 };

    // The display text, written straight into a buffer of lunghezzaTesto()
    // bytes: the list screen of a large workshop builds no string per car.
    size_t lunghezzaTesto(Vista vista = Vista::ComeSalvato) const;
    char* scriviTesto(char* destinazione, Vista vista = Vista::ComeSalvato) const;
    // A text as that view shows it.
    static std::string mostrato(std::string_view valore, Vista vista);
    // The same for a terminal `colonne` wide, a line each (each starting
    // with a line break), long values wrapped at a space under their column.
    void righeTesto(std::vector<std::string>& righe, Vista vista, size_t colonne) const;

protected:

    std::string marca;
    std::string modello;
    std::string alimentazione;
    std::string targa;
    std::string cilindrata;
    std::string cavalli;
    std::string difetto;
    std::string dataArrivo;
    bool stato;
};

#endif

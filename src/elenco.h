#ifndef OFFICINA_ELENCO_H
#define OFFICINA_ELENCO_H

// The cars present, in order, together with the in-repair file as they
// would be written. Every edit changes both in step, so that a rewrite
// writes bytes already there instead of formatting the whole list again,
// and the two can never disagree. An edit that runs out of memory throws
// before it changes anything; putting back a car taken out never allocates,
// since the room it took is still there, so that a car taken out for a
// rewrite that fails always goes back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Auto.h"
#include "formato.h"

class VetA {
public:
    using const_iterator = std::vector<Auto>::const_iterator;
    static constexpr size_t nessuna = static_cast<size_t>(-1);

    size_t size() const { return auto_.size(); }
    const Auto& operator[](size_t indice) const { return auto_[indice]; }
    const_iterator begin() const { return auto_.begin(); }
    const_iterator end() const { return auto_.end(); }
    // The first car with that plate, or nessuna.
    size_t trova(const Auto& temp) const;
    // The same, where it was found before unless the list changed there
    // since: one comparison instead of a search.
    size_t ritrova(const Auto& temp, size_t dove) const {
        return dove < auto_.size() && auto_[dove] == temp ? dove : trova(temp);
    }

    // Empty, with room for about this many rows and bytes of the file, so
    // that a loading allocates once; the file is written in that form (its
    // encoding, and the line break its image ends rows with).
    void inizia(size_t righe, size_t quantiByte, const formato::Forma& forma = {});
    // One row as the splitter hands it out: the car is appended, unless the
    // row does not load (NonCompatibile), and nothing changes then.
    formato::Lettura leggi(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga);
    // The form the file is written in.
    const formato::Forma& forma() const { return forma_; }
    // Empty again, its memory given back; new rows end with `aCapo`.
    void svuota(std::string_view aCapo);

    // A new car; in a file kept in UTF-8 its texts are stored in UTF-8.
    void accoda(Auto nuova);
    // Takes back the last accoda.
    void togliUltima() noexcept;

    // A car taken out, with what puts it back where it was.
    struct Tolta {
        size_t indice;
        Auto macchina;
        std::string riga;
    };
    Tolta togli(size_t indice);
    void rimetti(Tolta tolta) noexcept;

    // The car's ready flag, in the list and in its row.
    void setStato(size_t indice, bool pronta) noexcept;

    // The in-repair file as the list is written, and one car's row in it,
    // line break included.
    std::string_view testo() const { return immagine.testo(); }
    std::string_view riga(size_t indice) const { return immagine.riga(indice); }

private:
    std::vector<Auto> auto_;
    ImmagineFile immagine;
    formato::Forma forma_;
};

#endif

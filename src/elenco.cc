#include "elenco.h"

#include <algorithm>
#include <array>

#include "codifica.h"
#include "piattaforma.h"

size_t VetA::trova(const Auto& temp) const {
    auto trovata = std::find(auto_.begin(), auto_.end(), temp);
    return trovata == auto_.end() ? nessuna : static_cast<size_t>(trovata - auto_.begin());
}

void VetA::inizia(size_t righe, size_t quantiByte, const formato::Forma& forma) {
    auto_.clear();
    auto_.reserve(righe);
    consigliaMemoriaGrande(auto_.data(), auto_.capacity() * sizeof(Auto));
    forma_ = forma;
    immagine.inizia(quantiByte, auto_.capacity(), forma.codifica == formato::Codifica::Utf8ConBom ? "\xEF\xBB\xBF" : "",
                    forma.aCapo);
}

// Made in place from the row's texts: with a million rows every extra
// copy of a text shows. A row already as the writer would write it, the
// common case, goes to the image as read, for one copy.
formato::Lettura VetA::leggi(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga) {
    Auto::Testi testi;
    bool pronta = false;
    const formato::Lettura lettura = formato::leggiAuto(divisore, riga, testi, pronta);
    if (lettura == formato::Lettura::NonCompatibile) return lettura;
    const Auto& nuova = auto_.emplace_back(testi, pronta);
    try {
        if (lettura == formato::Lettura::Esatta) immagine.accodaLetta(riga.testo);
        else immagine.accoda(nuova);
    } catch (...) {
        auto_.pop_back();
        throw;
    }
    return lettura;
}

void VetA::svuota(std::string_view aCapo) {
    std::vector<Auto>().swap(auto_);
    immagine.dimentica(aCapo);
    forma_ = {};
    forma_.aCapo = aCapo;
}

void VetA::accoda(Auto nuova) {
    if (forma_.codifica != formato::Codifica::Windows1252) {
        const auto testi = nuova.testi();
        std::array<std::string, campi::numero> convertiti;
        std::array<std::string_view, campi::numero> viste;
        for (size_t campo = 0; campo < testi.size(); ++campo) viste[campo] = convertiti[campo] = codifica::inUtf8(testi[campo]);
        nuova.assegnaTesti(viste);
    }
    auto_.push_back(std::move(nuova));
    try {
        immagine.accoda(auto_.back());
    } catch (...) {
        auto_.pop_back();
        throw;
    }
}

void VetA::togliUltima() noexcept {
    auto_.pop_back();
    immagine.togliUltima();
}

VetA::Tolta VetA::togli(size_t indice) {
    std::string riga = immagine.togli(indice);
    Tolta tolta{indice, std::move(auto_[indice]), std::move(riga)};
    auto_.erase(auto_.begin() + static_cast<std::ptrdiff_t>(indice));
    return tolta;
}

// The vector keeps its capacity when a car is erased, so the insertion
// moves the others along without allocating.
void VetA::rimetti(Tolta tolta) noexcept {
    immagine.rimetti(tolta.indice, tolta.riga);
    auto_.insert(auto_.begin() + static_cast<std::ptrdiff_t>(tolta.indice), std::move(tolta.macchina));
}

void VetA::setStato(size_t indice, bool pronta) noexcept {
    auto_[indice].setStato(pronta);
    immagine.stato(indice) = pronta ? '1' : '0';
}

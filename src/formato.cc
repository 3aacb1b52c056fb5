#include "formato.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "codifica.h"
#include "piattaforma.h"
#include "copiatesto.h"

namespace {

constexpr std::string_view bomUtf8 = "\xEF\xBB\xBF";

}  // namespace

// ------------------------------------------------------------- formats

// The state is the in-repair file's last column.
static_assert(formato::colonneRiparazione.size() == std::tuple_size_v<decltype(std::declval<Auto>().testi())>);

namespace {

std::string inCodifica(std::string_view testo, formato::Codifica codifica) {
    if (codifica == formato::Codifica::Windows1252) return codifica::in1252(testo);
    return codifica::inUtf8(testo);
}

// A value that holds the separator, a quote or a line break is written
// quoted, its quotes doubled, so that every CSV reader reads it back
// exactly; every other value is written as it is.
constexpr std::array<bool, 256> speciali = [] {
    std::array<bool, 256> tabella{};
    tabella['"'] = tabella['\n'] = tabella['\r'] = true;
    return tabella;
}();

bool daVirgolettare(std::string_view valore, char separatore, bool primo = false) {
    // Nor would a BOM that begins a row's first value be part of it, when
    // the row comes to start the file.
    if (primo && valore.starts_with(bomUtf8)) return true;
    for (char c : valore)
        if (speciali[static_cast<unsigned char>(c)] || c == separatore) return true;
    return false;
}

size_t lunghezzaValore(std::string_view valore, char separatore, bool sempre, bool primo = false) {
    if (!sempre && !daVirgolettare(valore, separatore, primo)) return valore.size();
    return valore.size() + 2 + static_cast<size_t>(std::count(valore.begin(), valore.end(), '"'));
}

char* scriviValore(char* destinazione, std::string_view valore, char separatore, bool sempre, bool primo = false) {
    if (!sempre && !daVirgolettare(valore, separatore, primo)) return copiaTesto(destinazione, valore);
    *destinazione++ = '"';
    for (char c : valore) {
        *destinazione++ = c;
        if (c == '"') *destinazione++ = '"';
    }
    *destinazione++ = '"';
    return destinazione;
}

}  // namespace

size_t formato::lunghezzaRiga(const Auto& macchina, size_t aCapo) {
    // A ";" after each text, the state, the line break.
    size_t lunghezza = colonneRiparazione.size() + 1 + aCapo;
    const auto testi = macchina.testi();
    for (size_t campo : colonneRiparazione)
        lunghezza += lunghezzaValore(testi[campo], ';', false, campo == colonneRiparazione[0]);
    return lunghezza;
}

char* formato::scriviRiga(char* destinazione, const Auto& macchina, std::string_view aCapo) {
    const auto testi = macchina.testi();
    for (size_t campo : colonneRiparazione) {
        destinazione = scriviValore(destinazione, testi[campo], ';', false, campo == colonneRiparazione[0]);
        *destinazione++ = ';';
    }
    *destinazione++ = macchina.getStato() ? '1' : '0';
    return copiaTesto(destinazione, aCapo);
}

// The state is the ninth field: a spreadsheet pads every row with empty
// fields to the widest, and that must not make a car under repair ready.
formato::Lettura formato::leggiAuto(DivisoreRighe& divisore, const DivisoreRighe::Riga& riga, Auto::Testi& testi,
                                    bool& pronta) {
    const std::vector<std::string_view>& campi = divisore.campi();
    if (campi.size() <= colonneRiparazione.size()) return Lettura::NonCompatibile;
    for (size_t colonna = 0; colonna < colonneRiparazione.size(); ++colonna)
        testi[colonneRiparazione[colonna]] = campi[colonna];
    const std::string_view stato = campi[colonneRiparazione.size()];
    const bool altri = campi.size() > colonneRiparazione.size() + 1;
    pronta = stato != "0";
    if (altri || (stato != "0" && stato != "1")) return Lettura::Diversa;
    if (!riga.virgolette) return riga.testo.starts_with(bomUtf8) ? Lettura::Diversa : Lettura::Esatta;
    // Quotes: exact only where the writer puts them, which is where a
    // value needs them, since a well-formed quoted field has one spelling.
    for (size_t colonna = 0; colonna < campi.size(); ++colonna)
        if (divisore.traVirgolette(colonna) != daVirgolettare(campi[colonna], ';', colonna == 0))
            return Lettura::Diversa;
    return Lettura::Esatta;
}

// The delivered row has the texts of its columns, a separator after each,
// and ends with the exit date.
std::string formato::rigaRiparate(const Auto& macchina, std::string_view dataUscita, const Forma& forma) {
    const auto testi = macchina.testi();
    std::vector<std::string> valori(forma.colonne);
    for (size_t colonna = 0; colonna < colonneRiparate.size(); ++colonna)
        valori[forma.posti[colonna]] = inCodifica(testi[colonneRiparate[colonna]], forma.codifica);
    valori[forma.posti.back()] = inCodifica(dataUscita, forma.codifica);
    size_t lunghezza = valori.size() - 1 + forma.aCapo.size();
    for (const std::string& valore : valori) lunghezza += lunghezzaValore(valore, forma.separatore, forma.virgolette);
    std::string riga(lunghezza, '\0');
    char* punto = riga.data();
    for (size_t colonna = 0; colonna < valori.size(); ++colonna) {
        if (colonna > 0) *punto++ = forma.separatore;
        punto = scriviValore(punto, valori[colonna], forma.separatore, forma.virgolette);
    }
    copiaTesto(punto, forma.aCapo);
    return riga;
}

formato::Forma LetturaFile::forma(std::string_view aCapo) const {
    formato::Forma forma;
    forma.codifica = divisore.bom()              ? formato::Codifica::Utf8ConBom
                     : utf8.utf8ConMultibyte()   ? formato::Codifica::Utf8
                                                 : formato::Codifica::Windows1252;
    if (file == formato::File::Riparazione) {
        const std::string_view primo = divisore.primoACapo();
        // Rows ending in LF alone are rewritten with the platform's break.
        forma.aCapo = primo.empty() || primo == "\n" ? aCapo : primo;
        return forma;
    }
    forma.separatore = separatore;
    forma.virgolette = virgolette;
    forma.posti = posti;
    forma.colonne = colonne;
    const std::string_view ultimo = divisore.ultimoACapo();
    forma.aCapo = ultimo.empty() ? aCapo : ultimo;
    return forma;
}

// The header is the first row as the program writes it, read at ";": a
// spreadsheet's captions hold no line break, so that it ends where it would
// at any separator.
void LetturaFile::leggiIntestazione(std::string_view testa) {
    intestazioneDaLeggere = false;
    virgolette = testa.starts_with('"');
    // A header longer than this is no header of the program's.
    constexpr size_t massima = 4096;
    bool scelto = false;
    if (!testa.empty() && testa.size() <= massima) {
        for (char candidato : {';', ',', '\t'}) {
            std::vector<std::string> campi = DivisoreRighe::dividi(testa, candidato);
            // Each caption's first column; a column added anywhere (an
            // amount, a note, a spreadsheet's padding) moves none.
            std::array<std::size_t, formato::didascalieRiparate.size()> trovati{};
            bool didascalie = true;
            for (size_t didascalia = 0; didascalia < trovati.size() && didascalie; ++didascalia) {
                trovati[didascalia] = static_cast<size_t>(
                    std::find(campi.begin(), campi.end(), formato::didascalieRiparate[didascalia]) - campi.begin());
                didascalie = trovati[didascalia] < campi.size();
            }
            if (didascalie) {
                posti = trovati;
                colonne = campi.size();
            }
            // The first that gives as many fields, should none give the captions.
            if (didascalie || (campi.size() == formato::didascalieRiparate.size() && !scelto)) {
                separatore = candidato;
                intestazione = std::move(campi);
                scelto = true;
            }
            if (didascalie) break;
        }
    }
    if (!scelto) {
        const std::vector<std::string_view>& campi = divisore.campi();
        intestazione.assign(campi.begin(), campi.end());
    }
    divisore.usaSeparatore(separatore);
}

std::string formato::intestazioneCon(std::string_view aCapo) {
    std::string intestazione(intestazioneRiparate.substr(0, intestazioneRiparate.size() - 1));
    return intestazione.append(aCapo);
}

std::string formato::davantiAllaRiga(std::string_view contenuto, const LetturaFile& lettura, const Forma& forma) {
    std::string davanti;
    const std::string_view righe = contenuto.starts_with(bomUtf8) ? contenuto.substr(bomUtf8.size()) : contenuto;
    if (!righe.empty() && righe.back() != '\n' && righe.back() != '\r') davanti = forma.aCapo;
    if (lettura.righe() == 0) {
        davanti.append(intestazioneCon(forma.aCapo));
    }
    return davanti;
}

DivisoreRighe LetturaFile::divisoreDi(formato::File quale) {
    return DivisoreRighe(';', quale == formato::File::Riparazione ? formato::colonneRiparazione.size() + 1
                                                                  : formato::didascalieRiparate.size());
}

void ImmagineFile::inizia(size_t quantiByte, size_t righe, std::string_view inizio, std::string_view fine) {
    contenuto.clear();
    contenuto.reserve(std::max(quantiByte, inizio.size()));
    consigliaMemoriaGrande(contenuto.data(), contenuto.capacity());
    contenuto.assign(inizio);
    testa = inizio.size();
    aCapo = fine;
    fini.clear();
    fini.reserve(righe);
    consigliaMemoriaGrande(fini.data(), fini.capacity() * sizeof(size_t));
}

void ImmagineFile::dimentica(std::string_view fine) {
    std::string().swap(contenuto);
    std::vector<size_t>().swap(fini);
    testa = 0;
    aCapo = fine;
}

void ImmagineFile::spazioPerUnaRiga() {
    if (fini.size() == fini.capacity()) fini.reserve(fini.capacity() * 2 + 16);
}

void ImmagineFile::accodaLetta(std::string_view riga) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.append(riga);
    try {
        if (aCapo.size() == 1) contenuto += aCapo[0];
        else contenuto.append(aCapo);
    } catch (...) {
        contenuto.resize(prima);
        throw;
    }
    fini.push_back(contenuto.size());
}

void ImmagineFile::accoda(const Auto& macchina) {
    spazioPerUnaRiga();
    size_t prima = contenuto.size();
    contenuto.resize(prima + formato::lunghezzaRiga(macchina, aCapo.size()));
    formato::scriviRiga(contenuto.data() + prima, macchina, aCapo);
    fini.push_back(contenuto.size());
}

void ImmagineFile::togliUltima() noexcept {
    fini.pop_back();
    contenuto.resize(inizio(fini.size()));
}

std::string ImmagineFile::togli(size_t indice) {
    size_t da = inizio(indice);
    size_t lunghezza = fini[indice] - da;
    std::string riga = contenuto.substr(da, lunghezza);
    contenuto.erase(da, lunghezza);
    fini.erase(fini.begin() + static_cast<std::ptrdiff_t>(indice));
    for (size_t i = indice; i < fini.size(); ++i) fini[i] -= lunghezza;
    return riga;
}

void ImmagineFile::rimetti(size_t indice, const std::string& riga) noexcept {
    size_t da = inizio(indice);
    contenuto.insert(da, riga);
    for (size_t i = indice; i < fini.size(); ++i) fini[i] += riga.size();
    fini.insert(fini.begin() + static_cast<std::ptrdiff_t>(indice), da + riga.size());
}

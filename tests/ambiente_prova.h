#ifndef OFFICINA_AMBIENTE_PROVA_H
#define OFFICINA_AMBIENTE_PROVA_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Officina.h"
#include "piattaforma.h"

// A console that reads a script and records what is written, over the real
// file system; any file call can be made to fail.
class AmbienteProva : public Ambiente {
public:
    std::string ingresso;  // what the operator types, keys and lines alike
    std::string uscita;    // standard output
    std::string errori;    // standard error
    std::vector<std::string> documentiAperti;
    bool visualizzatorePresente = true;
    // Called before each file call with its name and path; returning an
    // outcome other than Ok makes the call fail with it, touching nothing.
    std::function<Esito(const std::string& chiamata, const std::string& percorso)> guasto;

    void scrivi(std::string_view testo) override { uscita += testo; }
    void scriviErrore(std::string_view testo) override { errori += testo; }
    std::optional<char> leggiTasto() override;
    std::optional<std::string> leggiRiga() override;
    void pulisciSchermo() override { uscita += "<pulisci>"; }
    std::string aAccentata() override { return "\xE0"; }

    char separatore() const override { return reale().separatore(); }
    bool nomeCartellaValido(std::string_view nome) const override {
        return reale().nomeCartellaValido(nome);
    }
    bool esisteCartella(const std::string& percorso) override {
        return reale().esisteCartella(percorso);
    }
    Esito creaCartella(const std::string& percorso) override;
    Esito leggiFile(const std::string& percorso,
                    const std::function<void(std::string_view)>& pezzo) override;
    Esito creaFile(const std::string& percorso, std::string_view contenuto) override;
    Esito creaCopiaEsatta(const std::string& percorso, std::string_view contenuto) override;
    Esito sostituisciFile(const std::string& percorso, std::string_view contenuto) override;
    Esito accodaFile(const std::string& percorso, std::string_view contenuto) override;
    Esito elencaCartella(const std::string& percorso, std::vector<std::string>& nomi) override;
    Esito rimuoviFile(const std::string& percorso) override;
    Esito rinominaFile(const std::string& da, const std::string& a, bool durevole) override;
    Esito leggiCoda(const std::string& percorso, size_t quanti, std::string& coda,
                    std::uint64_t& lunghezza) override;
    Esito troncaFile(const std::string& percorso, std::uint64_t lunghezza) override;
    Esito bloccaFile(const std::string& percorso, std::unique_ptr<Blocco>& blocco) override;
    bool apriDocumento(const std::string& percorso) override;
    void consigliaMemoriaGrande(void* inizio, size_t lunghezza) override {
        reale().consigliaMemoriaGrande(inizio, lunghezza);
    }

    // Takes what has been written so far, leaving the record empty.
    std::string prendiUscita() { return std::exchange(uscita, {}); }

private:
    static Ambiente& reale() { return Ambiente::predefinito(); }
    Esito controlla(const std::string& chiamata, const std::string& percorso) {
        return guasto ? guasto(chiamata, percorso) : Esito::Ok;
    }
    size_t letti = 0;
};

// The register with its list and its lock within the tests' reach.
class RegistroProva : public Officina {
public:
    using Officina::Officina;
    using Officina::elenco;
    using Officina::salvaInRiparazione;
    // Plates and states, as "AA1:1 BB2:0 ".
    std::string stato() const {
        std::string testo;
        for (const Auto& car : elenco) testo += car.getTarga() + (car.getStato() ? ":1 " : ":0 ");
        return testo;
    }
    // Lets go of the lock, as the end of the program does.
    void rilascia() { blocco.reset(); }
};

// A fresh empty working directory for one test, removed afterwards.
class CartellaProva {
public:
    CartellaProva();
    ~CartellaProva();
    CartellaProva(const CartellaProva&) = delete;
    CartellaProva& operator=(const CartellaProva&) = delete;

    const std::string& percorso() const { return cartella; }

private:
    std::string precedente;
    std::string cartella;
};

std::string leggiTutto(const std::string& percorso);
void scriviTutto(const std::string& percorso, const std::string& contenuto);
// Names of the entries of a directory, sorted.
std::vector<std::string> elencaCartella(const std::string& percorso);

#endif

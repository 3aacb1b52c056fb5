// In-process timings of the register's changes at 100,000 cars, each with
// its synced rewrite, against writing the same bytes with one write and one
// fsync; and of opening workshops of several sizes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Officina.h"

namespace {

// The real platform, with the console's output thrown away.
class AmbienteMuto : public Ambiente {
public:
    Ambiente& vero = Ambiente::predefinito();
    std::FILE* nulla = std::fopen("/dev/null", "w");

    void scrivi(std::string_view testo) override { std::fwrite(testo.data(), 1, testo.size(), nulla); }
    void scriviErrore(std::string_view testo) override { scrivi(testo); }
    std::optional<char> leggiTasto() override { return std::nullopt; }
    std::optional<std::string> leggiRiga() override { return std::nullopt; }
    void pulisciSchermo() override {}
    std::string aAccentata() override { return vero.aAccentata(); }
    char separatore() const override { return vero.separatore(); }
    bool nomeCartellaValido(std::string_view nome) const override { return vero.nomeCartellaValido(nome); }
    bool esisteCartella(const std::string& p) override { return vero.esisteCartella(p); }
    Esito creaCartella(const std::string& p) override { return vero.creaCartella(p); }
    Esito leggiFile(const std::string& p, const std::function<void(std::string_view)>& f) override {
        return vero.leggiFile(p, f);
    }
    Esito creaFile(const std::string& p, std::string_view c) override { return vero.creaFile(p, c); }
    Esito creaCopiaEsatta(const std::string& p, std::string_view c) override { return vero.creaCopiaEsatta(p, c); }
    Esito sostituisciFile(const std::string& p, std::string_view c) override { return vero.sostituisciFile(p, c); }
    Esito accodaFile(const std::string& p, std::string_view c) override { return vero.accodaFile(p, c); }
    Esito elencaCartella(const std::string& p, std::vector<std::string>& n) override { return vero.elencaCartella(p, n); }
    Esito rimuoviFile(const std::string& p) override { return vero.rimuoviFile(p); }
    Esito rinominaFile(const std::string& d, const std::string& a, bool s) override { return vero.rinominaFile(d, a, s); }
    Esito leggiCoda(const std::string& p, size_t q, std::string& c, std::uint64_t& l) override {
        return vero.leggiCoda(p, q, c, l);
    }
    Esito troncaFile(const std::string& p, std::uint64_t l) override { return vero.troncaFile(p, l); }
    Esito bloccaFile(const std::string& p, std::unique_ptr<Blocco>& b) override { return vero.bloccaFile(p, b); }
    bool apriDocumento(const std::string&) override { return true; }
    void consigliaMemoriaGrande(void* p, size_t n) override { vero.consigliaMemoriaGrande(p, n); }
};

std::string cartellaDati() {
    const char* valore = std::getenv("OFFICINA_BENCH_DATI");
    return valore ? valore : ".";
}

// A workshop directory with the generated file of that many cars.
std::string preparaOfficina(long n) {
    std::string piva = std::to_string(n);
    piva.insert(piva.begin(), 'B');
    std::filesystem::remove_all(piva);
    std::filesystem::create_directory(piva);
    std::filesystem::copy_file(cartellaDati() + "/auto-" + std::to_string(n) + ".csv", piva + "/inRiparazione.csv");
    return piva;
}

Auto nuova(long numero) {
    return Auto("Fiat", "Panda", "benzina", "NUOVA" + std::to_string(numero), "1200", "69",
                "freni", "15/12/26", false);
}

void Apertura(benchmark::State& stato) {
    std::string piva = preparaOfficina(stato.range(0));
    for (auto _ : stato) {
        AmbienteMuto ambiente;
        Officina officina(ambiente);
        officina.crea(piva);
        benchmark::DoNotOptimize(officina.numeroAuto());
    }
}
BENCHMARK(Apertura)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void Arrivo(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    AmbienteMuto ambiente;
    Officina officina(ambiente);
    officina.crea(piva);
    long numero = 0;
    for (auto _ : stato) officina.arriva(nuova(++numero));
}
BENCHMARK(Arrivo)->Unit(benchmark::kMillisecond)->UseRealTime();

void Preparata(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    AmbienteMuto ambiente;
    Officina officina(ambiente);
    officina.crea(piva);
    officina.arriva(nuova(0));
    for (auto _ : stato) officina.preparata(nuova(0));
}
BENCHMARK(Preparata)->Unit(benchmark::kMillisecond)->UseRealTime();

void Consegna(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    AmbienteMuto ambiente;
    Officina officina(ambiente);
    officina.crea(piva);
    long numero = 0;
    for (auto _ : stato) {
        stato.PauseTiming();
        Auto macchina = nuova(++numero);
        macchina.setStato(true);
        officina.arriva(macchina);
        stato.ResumeTiming();
        officina.parte(macchina, "16/12/26");
    }
}
BENCHMARK(Consegna)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plate of the last car in that state, so that finding it walks the list.
class Aperta : public Officina {
public:
    using Officina::Officina;
    Auto ultima(bool pronta) const {
        for (auto car = elenco.rbegin(); car != elenco.rend(); ++car)
            if (car->getStato() == pronta) return Auto("", "", "", car->getTarga(), "", "", "", "", false);
        return Auto("", "", "", "", "", "", "", "", false);
    }
};

// The first change after opening, each time on a freshly opened workshop:
// it must cost no more than the changes after it.
template <typename Cambio>
void primoCambio(benchmark::State& stato, Cambio cambio) {
    std::string piva = preparaOfficina(100000);
    for (auto _ : stato) {
        stato.PauseTiming();
        {
            std::filesystem::copy_file(cartellaDati() + "/auto-100000.csv", piva + "/inRiparazione.csv",
                                       std::filesystem::copy_options::overwrite_existing);
            // The copy's dirty pages would otherwise be written out by the
            // change's first sync, and counted against it.
            ::sync();
            AmbienteMuto ambiente;
            Aperta officina(ambiente);
            officina.crea(piva);
            stato.ResumeTiming();
            cambio(officina);
            stato.PauseTiming();
        }
        stato.ResumeTiming();
    }
}

void PrimoArrivo(benchmark::State& stato) {
    long numero = 0;
    primoCambio(stato, [&](Aperta& officina) { officina.arriva(nuova(++numero)); });
}
BENCHMARK(PrimoArrivo)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrimaPreparata(benchmark::State& stato) {
    primoCambio(stato, [](Aperta& officina) {
        Auto macchina = officina.ultima(false);
        officina.preparata(macchina);
    });
}
BENCHMARK(PrimaPreparata)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrimaConsegna(benchmark::State& stato) {
    primoCambio(stato, [](Aperta& officina) { officina.parte(officina.ultima(true), "16/12/26"); });
}
BENCHMARK(PrimaConsegna)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes, one write, one fsync.
void ScritturaGrezza(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    std::ifstream file(piva + "/inRiparazione.csv", std::ios::binary);
    std::string contenuto((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (auto _ : stato) {
        int fd = ::open((piva + "/grezzo.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (::write(fd, contenuto.data(), contenuto.size()) != static_cast<ssize_t>(contenuto.size()))
            stato.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
    }
}
BENCHMARK(ScritturaGrezza)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

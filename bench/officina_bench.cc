// In-process timings of the register's changes at 100,000 cars, each with
// its synced rewrite, against writing the same bytes with one write and one
// fsync; of opening workshops of several sizes; and of the row splitter on
// hostile text, whose growth with the text's size it fits.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Officina.h"
#include "formato.h"
#include "supporto.h"

namespace {

// The console silent, the files the platform's, no viewer.
class ConsoleMuta : public Console {
public:
    void scrivi(std::string_view) override {}
    void scriviErrore(std::string_view) override {}
    std::optional<char> leggiTasto() override { return std::nullopt; }
    std::optional<std::string> leggiRiga() override { return std::nullopt; }
    void pulisciSchermo() override {}
    bool uscitaSulTerminale() const override { return false; }
    std::string aAccentata() override { return "a'"; }
};

struct RegistroMuto {
    ConsoleMuta console;
    VisualizzatoreProva visualizzatore;
    RegistroProva officina{console, Ambiente::predefinito().file, visualizzatore};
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
    const std::string targa = "NUOVA" + std::to_string(numero);
    using campi::Campo;
    return conCampi({{Campo::Marca, "Fiat"}, {Campo::Modello, "Panda"}, {Campo::Alimentazione, "benzina"},
                     {Campo::Targa, targa}, {Campo::Cilindrata, "1200"}, {Campo::Cavalli, "69"},
                     {Campo::Difetto, "freni"}, {Campo::DataArrivo, "15/12/26"}});
}

void Apertura(benchmark::State& stato) {
    std::string piva = preparaOfficina(stato.range(0));
    for (auto _ : stato) {
        RegistroMuto banco;
        RegistroProva& officina = banco.officina;
        officina.crea(piva);
        benchmark::DoNotOptimize(officina.numeroAuto());
    }
}
BENCHMARK(Apertura)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void Arrivo(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    RegistroMuto banco;
    RegistroProva& officina = banco.officina;
    officina.crea(piva);
    long numero = 0;
    for (auto _ : stato) officina.arriva(nuova(++numero));
}
BENCHMARK(Arrivo)->Unit(benchmark::kMillisecond)->UseRealTime();

void Preparata(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    RegistroMuto banco;
    RegistroProva& officina = banco.officina;
    officina.crea(piva);
    officina.arriva(nuova(0));
    for (auto _ : stato) officina.preparata(nuova(0));
}
BENCHMARK(Preparata)->Unit(benchmark::kMillisecond)->UseRealTime();

void Consegna(benchmark::State& stato) {
    std::string piva = preparaOfficina(100000);
    RegistroMuto banco;
    RegistroProva& officina = banco.officina;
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
Auto ultima(const RegistroProva& officina, bool pronta) {
    for (size_t indice = officina.elenco.size(); indice-- > 0;)
        if (officina.elenco[indice].getStato() == pronta)
            return soloTarga(officina.elenco[indice].testo(campi::Campo::Targa));
    return soloTarga("");
}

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
            RegistroMuto banco;
            RegistroProva& officina = banco.officina;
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
    primoCambio(stato, [&](RegistroProva& officina) { officina.arriva(nuova(++numero)); });
}
BENCHMARK(PrimoArrivo)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrimaPreparata(benchmark::State& stato) {
    primoCambio(stato, [](RegistroProva& officina) {
        Auto macchina = ultima(officina, false);
        officina.preparata(macchina);
    });
}
BENCHMARK(PrimaPreparata)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrimaConsegna(benchmark::State& stato) {
    primoCambio(stato, [](RegistroProva& officina) { officina.parte(ultima(officina, true), "16/12/26"); });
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

// Hostile text: quotes that open everywhere and close nowhere, or far away,
// in the pieces the file layer reads. The splitter's work is linear in the
// text: the fit of each pattern's times from 1 to 8 MiB says O(N), where a
// quadratic reading would say N^2. The last two join lines that are each
// a whole row, which are read again line by line.
const std::string motiviOstili[] = {"\"a\n", "\"", "\"\n", "\"\"\"\"x\n", "\"\"\"x;", ";\"", "\"\";\"a\r",
                                    "a;b;c;d;e;f;\"g;h;i\n", "\"a;b;c;d;e;f;g;h;i\n\"\n"};

void DivisoreOstile(benchmark::State& stato, const std::string& motivo) {
    std::string testo = "\"a\n";
    while (testo.size() < static_cast<size_t>(stato.range(0))) testo += motivo;
    for (auto _ : stato) {
        DivisoreRighe divisore = LetturaFile::divisoreDi(formato::File::Riparazione);
        size_t campi = 0;
        auto conta = [&](const DivisoreRighe::Riga&) { campi += divisore.campi().size(); };
        for (size_t da = 0; da < testo.size(); da += 1 << 18)
            divisore.pezzo(std::string_view(testo).substr(da, 1 << 18), conta);
        divisore.fine(conta);
        benchmark::DoNotOptimize(campi);
    }
    stato.SetComplexityN(static_cast<int64_t>(testo.size()));
    stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * testo.size()));
}

const bool divisoreRegistrato = [] {
    for (size_t numero = 0; numero < std::size(motiviOstili); ++numero)
        benchmark::RegisterBenchmark(("DivisoreOstile/motivo" + std::to_string(numero)).c_str(), DivisoreOstile,
                                     motiviOstili[numero])
            ->RangeMultiplier(2)
            ->Range(1 << 20, 8 << 20)
            ->Unit(benchmark::kMillisecond)
            ->Complexity();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

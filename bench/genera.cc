// Writes a realistic in-repair file of N cars to standard output:
//   genera N > IT01/inRiparazione.csv

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: genera N\n");
        return 2;
    }
    // A text that is no number reads as 0, and a count of 0 or less writes no rows.
    const long n = std::strtol(argv[1], nullptr, 10);
    static const char* marche[] = {"Fiat", "Alfa Romeo", "Lancia", "Volkswagen", "Renault",
                                   "Peugeot", "Toyota", "Ford", "Opel", "Citro\xEBn"};
    static const char* modelli[] = {"Panda", "Punto", "Giulietta", "Ypsilon", "Golf", "Clio",
                                    "208", "Yaris", "Fiesta", "Corsa", "C3", "Tipo"};
    static const char* alimentazioni[] = {"benzina", "diesel", "gpl", "metano", "ibrida", "elettrica"};
    static const char* cilindrate[] = {"999", "1200", "1368", "1598", "1956", "0"};
    static const char* difetti[] = {"freni", "tagliando", "frizione che slitta",
                                    "cinghia di distribuzione", "spia motore accesa",
                                    "rumore alla sospensione anteriore", "cambio olio e filtri",
                                    "batteria scarica", "perdita d'olio dal motore", "gomme"};
    // A fixed seed makes the same N give the same file on every run.
    std::mt19937 caso(42);
    // Picks an entry by the generator's next value modulo the array's length, which sizeof yields
    // because the table arrives as a reference to an array: marche, of 10, uses caso() % 10.
    auto scegli = [&](auto& tabella) {
        return tabella[caso() % (sizeof tabella / sizeof tabella[0])];
    };
    std::string riga;
    for (long i = 0; i < n; ++i) {
        char targa[8];
        // The plate spells i in mixed bases 26, 26, 10, 10, 10, 26, 26, least significant first: i
        // = 27 gives BB000AA, so plates stay distinct up to 456,976,000 cars.
        long k = i;
        targa[0] = static_cast<char>('A' + k % 26), k /= 26;
        targa[1] = static_cast<char>('A' + k % 26), k /= 26;
        targa[2] = static_cast<char>('0' + k % 10), k /= 10;
        targa[3] = static_cast<char>('0' + k % 10), k /= 10;
        targa[4] = static_cast<char>('0' + k % 10), k /= 10;
        targa[5] = static_cast<char>('A' + k % 26), k /= 26;
        targa[6] = static_cast<char>('A' + k % 26);
        targa[7] = '\0';
        char data[16];
        // Day 1 to 28 fits every month, month 1 to 12, year 00 to 26, each zero-padded to two
        // digits.
        std::snprintf(data, sizeof data, "%02u/%02u/%02u", static_cast<unsigned>(1 + caso() % 28),
                      static_cast<unsigned>(1 + caso() % 12), static_cast<unsigned>(caso() % 27));
        // Nine values split by semicolons, among them horsepower from 50 to 249 and a last flag of
        // 1 or 0.
        riga = std::string(scegli(marche)) + ";" + scegli(modelli) + ";" + scegli(alimentazioni) + ";" +
               scegli(cilindrate) + ";" + targa + ";" + std::to_string(50 + caso() % 200) + ";" +
               scegli(difetti) + ";" + data + ";" + (caso() % 2 ? "1" : "0") + "\n";
        std::fwrite(riga.data(), 1, riga.size(), stdout);
    }
    return 0;
}

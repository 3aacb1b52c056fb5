// A stand-in for the program that Windows opens a .csv file with: it writes
// the path it was given to argomento.txt in its working directory.

#include <windows.h>

#include <cstdio>
#include <shellapi.h>
#include <string>

int main() {
    int quanti = 0;
    LPWSTR* argomenti = CommandLineToArgvW(GetCommandLineW(), &quanti);
    if (argomenti == nullptr || quanti < 2) return 1;
    char testo[4096] = {};
    WideCharToMultiByte(1252, 0, argomenti[1], -1, testo, sizeof testo, nullptr, nullptr);
    std::FILE* file = std::fopen("argomento.tmp", "wb");
    if (file == nullptr) return 1;
    std::fputs(testo, file);
    std::fclose(file);
    return MoveFileExA("argomento.tmp", "argomento.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

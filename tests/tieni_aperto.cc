// Holds a file open as a spreadsheet does while it shows it: for reading,
// shared for reading only, so that no other program may write, replace or
// remove it. Says "aperto" once it holds the file, lets go when its input
// ends, and says "chiuso".

#include <windows.h>

#include <cstdio>
#include <shellapi.h>

int main() {
    int quanti = 0;
    LPWSTR* argomenti = CommandLineToArgvW(GetCommandLineW(), &quanti);
    if (argomenti == nullptr || quanti != 2) return 2;
    HANDLE file = CreateFileW(argomenti[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::printf("aperto\n");
    std::fflush(stdout);
    char resto[256];
    while (std::fread(resto, 1, sizeof resto, stdin) > 0) {
    }
    CloseHandle(file);
    std::printf("chiuso\n");
    std::fflush(stdout);
    return 0;
}

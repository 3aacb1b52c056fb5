// Loaded into the program under test (LD_PRELOAD): whenever the terminal
// leaves its line mode for a key or for libedit's editing mode, waits a
// moment first, as a loaded machine may, and notes each wait, as it
// begins, in the file named by OFFICINA_PAUSE_FATTE, "libedit" or "tasto"
// by who asked. Keys a test types in that moment reach the terminal in
// whatever mode it was in.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

extern "C" int tcsetattr(int descrittore, int quando, const struct termios* impostazioni) {
    using Vera = int (*)(int, int, const struct termios*);
    static Vera vera = reinterpret_cast<Vera>(dlsym(RTLD_NEXT, "tcsetattr"));
    Dl_info chi {};
    const char* fatte = std::getenv("OFFICINA_PAUSE_FATTE");
    struct termios adesso {};
    if (fatte != nullptr && (impostazioni->c_lflag & ICANON) == 0 && tcgetattr(descrittore, &adesso) == 0 &&
        (adesso.c_lflag & ICANON) != 0) {
        const bool daLibedit = dladdr(__builtin_return_address(0), &chi) != 0 && chi.dli_fname != nullptr &&
                               std::strstr(chi.dli_fname, "libedit") != nullptr;
        // Noted first: a test can act while the wait lasts.
        if (std::FILE* nota = std::fopen(fatte, "a")) {
            std::fputs(daLibedit ? "libedit\n" : "tasto\n", nota);
            std::fclose(nota);
        }
        usleep(300 * 1000);
    }
    return vera(descrittore, quando, impostazioni);
}

// The running program's environment on Windows, composed of its parts.

#include "piattaforma.h"
#include "ambiente-win32.h"

#include <cstddef>

Ambiente& Ambiente::predefinito() {
    static Ambiente ambiente{win32::consoleWin32(), win32::fileWin32(), win32::visualizzatoreWin32()};
    return ambiente;
}

// Large pages need a privilege an ordinary user does not hold.
void consigliaMemoriaGrande(void*, size_t) {}

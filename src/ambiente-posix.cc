// The running program's environment on POSIX, composed of its parts.

#include "piattaforma.h"
#include "ambiente-posix.h"

Ambiente& Ambiente::predefinito() {
    static Ambiente ambiente{posix::consolePosix(), posix::filePosix(), posix::visualizzatorePosix()};
    return ambiente;
}

#ifndef OFFICINA_AMBIENTE_POSIX_H
#define OFFICINA_AMBIENTE_POSIX_H

// The three parts of the running program's environment, one of each.

#include "piattaforma.h"

namespace posix {

Console& consolePosix();
SistemaFile& filePosix();
Visualizzatore& visualizzatorePosix();

}  // namespace posix

#endif

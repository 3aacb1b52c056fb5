#ifndef OFFICINA_FILE_WIN32_H
#define OFFICINA_FILE_WIN32_H

// What the file layer and the lock share: the outcomes that GetLastError
// gives.

#include "piattaforma.h"

#include <memory>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32 {

// A failure, with the cause that the error code gives, and the call that
// failed by its name in the list (nomeChiamata).
Esito errore(DWORD codice, const char* chiamata);
Esito ultimoErrore(const char* chiamata);
extern const Esito memoriaEsaurita;

template <typename Chiamata>
Esito sulFile(const std::string& percorso, Chiamata fai) {
    return sulFileNonLancia(percorso, memoriaEsaurita, fai);
}

// SistemaFile::bloccaFile.
Esito bloccaFileWin32(const std::string& percorso, std::unique_ptr<Blocco>& blocco);

}  // namespace win32

#endif

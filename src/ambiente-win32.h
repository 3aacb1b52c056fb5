#ifndef OFFICINA_AMBIENTE_WIN32_H
#define OFFICINA_AMBIENTE_WIN32_H

// The three parts of the running program's environment on Windows, and
// the one code page they all speak.

#include "piattaforma.h"

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win32 {

// The program's texts and what the operator types are single-byte Latin-1
// texts: the console is switched to the Windows code page that agrees with
// them, and put back as it was when the program ends in any way.
constexpr UINT codicePagina = 1252;

// Paths are typed in the console's code page; the file system speaks UTF-16.
std::wstring largo(const std::string& testo);
// The file system's names are UTF-16; the program's texts are 1252.
std::string stretto(const wchar_t* testo);

Console& consoleWin32();
SistemaFile& fileWin32();
Visualizzatore& visualizzatoreWin32();

}  // namespace win32

#endif

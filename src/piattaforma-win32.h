#ifndef OFFICINA_PIATTAFORMA_WIN32_H
#define OFFICINA_PIATTAFORMA_WIN32_H

// The Windows calls through which the file layer opens, writes, flushes,
// moves and removes files, gathered so that tests can make any one of them
// fail with a chosen error code. Reads, locks and attribute queries go
// straight to the system.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct ChiamateWin32 {
    HANDLE (*apri)(LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione, DWORD attributi);
    BOOL (*scrivi)(HANDLE file, const void* dati, DWORD quanti, DWORD* scritti);
    BOOL (*svuota)(HANDLE file);
    BOOL (*tronca)(HANDLE file);  // SetEndOfFile at the file pointer
    BOOL (*sposta)(LPCWSTR da, LPCWSTR a, DWORD modo);
    BOOL (*rimuovi)(LPCWSTR percorso);
    BOOL (*creaCartella)(LPCWSTR percorso);
};

// The real calls; tests swap entries and put them back.
extern ChiamateWin32 chiamateWin32;
ChiamateWin32 chiamateWin32Reali();

#endif

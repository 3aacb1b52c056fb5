#ifndef OFFICINA_PIATTAFORMA_WIN32_H
#define OFFICINA_PIATTAFORMA_WIN32_H

// Every Windows call of the file layer, gathered in one table so that tests
// can make any of them fail with a chosen error code, and so that no branch
// of the layer is out of their reach.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct ChiamateWin32 {
    HANDLE (*apri)(LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione, DWORD attributi);
    BOOL (*leggi)(HANDLE file, void* dati, DWORD quanti, DWORD* letti);
    BOOL (*scrivi)(HANDLE file, const void* dati, DWORD quanti, DWORD* scritti);
    BOOL (*svuota)(HANDLE file);  // FlushFileBuffers
    BOOL (*tronca)(HANDLE file);  // SetEndOfFile at the file pointer
    BOOL (*chiudi)(HANDLE file);
    BOOL (*sposta)(LPCWSTR da, LPCWSTR a, DWORD modo);
    BOOL (*rimuovi)(LPCWSTR percorso);
    BOOL (*creaCartella)(LPCWSTR percorso);
    DWORD (*attributi)(LPCWSTR percorso);  // GetFileAttributesW
    DWORD (*tipo)(HANDLE file);            // GetFileType
    BOOL (*dimensione)(HANDLE file, LARGE_INTEGER* dimensione);
    BOOL (*posiziona)(HANDLE file, LARGE_INTEGER distanza, LARGE_INTEGER* nuova, DWORD da);
    BOOL (*blocca)(HANDLE file, DWORD modo, DWORD riservato, DWORD basso, DWORD alto, LPOVERLAPPED dove);
    BOOL (*informazioni)(HANDLE file, BY_HANDLE_FILE_INFORMATION* informazioni);
    HANDLE (*cercaPrimo)(LPCWSTR schema, WIN32_FIND_DATAW* voce);
    BOOL (*cercaProssimo)(HANDLE ricerca, WIN32_FIND_DATAW* voce);
    BOOL (*chiudiRicerca)(HANDLE ricerca);
};

// The calls in use; tests swap them and put them back.
extern ChiamateWin32 chiamateWin32;
ChiamateWin32 chiamateWin32Reali();

#endif

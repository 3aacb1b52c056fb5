#ifndef OFFICINA_PIATTAFORMA_WIN32_H
#define OFFICINA_PIATTAFORMA_WIN32_H

// Every Windows call of the file layer, gathered in one table so that tests
// can make any of them fail with a chosen error code, and so that no branch
// of the layer is out of their reach.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Each call as its field's name, what it returns, its parameters and what it
// returns when it fails (GetLastError then says why), in the table's order:
// the table is made from this list, and so are the tests that fail each call
// in turn. A call added here must be given in chiamateWin32Reali() too, by
// its name.
#define OFFICINA_CHIAMATE_WIN32(X)                                                                            \
    X(apri, HANDLE, (LPCWSTR percorso, DWORD accesso, DWORD condivisione, DWORD creazione, DWORD attributi),     \
      INVALID_HANDLE_VALUE)                                                                                    \
    X(leggi, BOOL, (HANDLE file, void* dati, DWORD quanti, DWORD* letti), FALSE)                               \
    X(scrivi, BOOL, (HANDLE file, const void* dati, DWORD quanti, DWORD* scritti), FALSE)                      \
    X(svuota, BOOL, (HANDLE file), FALSE) /* FlushFileBuffers */                                               \
    X(tronca, BOOL, (HANDLE file), FALSE) /* SetEndOfFile at the file pointer */                               \
    X(chiudi, BOOL, (HANDLE file), FALSE)                                                                      \
    X(sposta, BOOL, (LPCWSTR da, LPCWSTR a, DWORD modo), FALSE)                                                \
    X(rimuovi, BOOL, (LPCWSTR percorso), FALSE)                                                                \
    X(creaCartella, BOOL, (LPCWSTR percorso), FALSE)                                                           \
    X(attributi, DWORD, (LPCWSTR percorso), INVALID_FILE_ATTRIBUTES) /* GetFileAttributesW */                  \
    X(tipo, DWORD, (HANDLE file), FILE_TYPE_UNKNOWN)                 /* GetFileType */                         \
    X(posiziona, BOOL, (HANDLE file, LARGE_INTEGER distanza, LARGE_INTEGER* nuova, DWORD da), FALSE)           \
    X(blocca, BOOL, (HANDLE file, DWORD modo, DWORD riservato, DWORD basso, DWORD alto, LPOVERLAPPED dove),     \
      FALSE)                                                                                                   \
    X(informazioni, BOOL, (HANDLE file, BY_HANDLE_FILE_INFORMATION * informazioni), FALSE)                     \
    X(informazioniBase, BOOL, (HANDLE file, FILE_BASIC_INFO * informazioni), FALSE)                            \
      /* GetFileInformationByHandleEx, FileBasicInfo: ChangeTime */                                            \
    X(percorsoFinale, DWORD, (HANDLE file, LPWSTR percorso, DWORD capienza, DWORD modo), 0)                    \
      /* GetFinalPathNameByHandleW */                                                                          \
    X(cercaPrimo, HANDLE, (LPCWSTR schema, WIN32_FIND_DATAW * voce), INVALID_HANDLE_VALUE)                     \
    X(cercaProssimo, BOOL, (HANDLE ricerca, WIN32_FIND_DATAW * voce), FALSE)                                   \
    X(chiudiRicerca, BOOL, (HANDLE ricerca), FALSE)

struct ChiamateWin32 {
#define OFFICINA_CAMPO_WIN32(nome, tipo, parametri, fallita) tipo(*nome) parametri;
    OFFICINA_CHIAMATE_WIN32(OFFICINA_CAMPO_WIN32)
#undef OFFICINA_CAMPO_WIN32
};

// Each call's name as the list spells it: what an outcome names the call
// that failed by (Esito::chiamata), and what the tests fail calls by.
namespace nomeChiamata {
#define OFFICINA_NOME_WIN32(nome, tipo, parametri, fallita) inline constexpr char nome[] = #nome;
OFFICINA_CHIAMATE_WIN32(OFFICINA_NOME_WIN32)
#undef OFFICINA_NOME_WIN32
}  // namespace nomeChiamata

// The calls in use; tests swap them and put them back.
extern ChiamateWin32 chiamateWin32;
ChiamateWin32 chiamateWin32Reali();

#endif

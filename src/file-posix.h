#ifndef OFFICINA_FILE_POSIX_H
#define OFFICINA_FILE_POSIX_H

// What the file layer and the locks share: the outcomes that errno gives,
// and calls made again past interruptions.

#include "piattaforma.h"

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace posix {

// A failure, with the cause that errno gives, and the call that failed by
// its name in the list (nomeChiamata).
Esito errore(int codice, const char* chiamata);
extern const Esito memoriaEsaurita;

template <typename Chiamata>
Esito sulFile(const std::string& percorso, Chiamata fai) {
    return sulFileNonLancia(percorso, memoriaEsaurita, fai);
}

// The call, again for as long as a signal interrupts it.
template <typename Chiamata>
auto riprova(Chiamata chiamata) {
    for (;;) {
        auto risultato = chiamata();
        if (!(risultato < 0 && errno == EINTR)) return risultato;
    }
}

// Opens the file, close-on-exec, again when a signal interrupts it.
int apri(const char* percorso, int modo, mode_t permessi = 0666);
std::string cartellaDi(const std::string& percorso);
// The path from the root: the working directory before a relative one.
std::string assolutoPosix(const std::string& percorso);

// SistemaFile::bloccaFile and bloccaCartella.
Esito bloccaFilePosix(const std::string& percorso, std::unique_ptr<Blocco>& blocco);
Esito bloccaCartellaPosix(const std::string& cartella, std::string_view nomeBlocco, std::unique_ptr<Blocco>& blocco);

}  // namespace posix

#endif

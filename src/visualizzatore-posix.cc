// The desktop's viewer: xdg-open (open on macOS), in a process of its own.

#include "piattaforma.h"
#include "ambiente-posix.h"
#include "file-posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace posix {

namespace {

class VisualizzatorePosix : public Visualizzatore {
public:
    bool apriDocumento(const std::string& percorso) override;
    std::string motivo() const override { return perche; }

private:
    // What the viewer said when it last could not open a document.
    std::string perche;
};

// The viewer's answer is awaited for a moment, never the viewer: xdg-open
// that cannot open the file says so at once, with a status other than 0;
// one that is still there after the wait has started a viewer, or is one.
bool VisualizzatorePosix::apriDocumento(const std::string& percorso) {
    std::string assoluto = assolutoPosix(percorso);
#ifdef __APPLE__
    const char* visualizzatore = "open";
#else
    const char* visualizzatore = "xdg-open";
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    perche.clear();
    // What xdg-open says on its standard error, to tell the operator why
    // when it cannot open the file: a file already removed from its folder,
    // where a viewer it starts may go on writing without ever blocking.
    std::unique_ptr<FILE, int (*)(FILE*)> risposta(std::tmpfile(), std::fclose);
    // Two forks: the viewer belongs to init, so no zombie is left and the
    // program waits for the answer alone.
    pid_t figlio = ::fork();
    if (figlio < 0) {
        perche = "impossibile avviare " + std::string(visualizzatore);
        return false;
    }
    if (figlio == 0) {
        ::setsid();
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (fd == STDERR_FILENO && risposta)
                posix_spawn_file_actions_adddup2(&azioni, ::fileno(risposta.get()), fd);
            else
                posix_spawn_file_actions_addopen(&azioni, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
        posix_spawnattr_t attributi;
        posix_spawnattr_init(&attributi);
        sigset_t predefiniti;
        sigemptyset(&predefiniti);
        for (int segnale = 1; segnale < NSIG; ++segnale) sigaddset(&predefiniti, segnale);
        posix_spawnattr_setsigdefault(&attributi, &predefiniti);
        posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGDEF);
        char* argomenti[] = {const_cast<char*>(visualizzatore), assoluto.data(), nullptr};
        pid_t nipote;
        if (posix_spawnp(&nipote, visualizzatore, &azioni, &attributi, argomenti, environ) != 0) ::_exit(127);
        for (int attesa = 0; attesa < 150; ++attesa) {
            int stato = 0;
            pid_t finito = ::waitpid(nipote, &stato, WNOHANG);
            if (finito == nipote) ::_exit(WIFEXITED(stato) && WEXITSTATUS(stato) == 0 ? 0 : 1);
            if (finito < 0 && errno != EINTR) ::_exit(0);
            struct timespec poco = {0, 20 * 1000 * 1000};
            ::nanosleep(&poco, nullptr);
        }
        ::_exit(0);
    }
    int stato = 0;
    while (::waitpid(figlio, &stato, 0) < 0) {
        if (errno != EINTR) return false;
    }
    if (WIFEXITED(stato) && WEXITSTATUS(stato) == 0) return true;
    if (WIFEXITED(stato) && WEXITSTATUS(stato) == 127) {
        perche = std::string(visualizzatore) + " non trovato";
        return false;
    }
    // Its last line that says something, without the bytes that would
    // drive the terminal.
    char detto[2048];
    ssize_t letti = risposta ? ::pread(::fileno(risposta.get()), detto, sizeof detto, 0) : -1;
    std::string corrente;
    for (ssize_t i = 0; i < letti; ++i) {
        const auto byte = static_cast<unsigned char>(detto[i]);
        if (byte == '\n') {
            if (corrente.find_first_not_of(' ') != std::string::npos) perche = corrente;
            corrente.clear();
        } else if (byte >= 0x20 && byte != 0x7F) {
            corrente += detto[i];
        } else if (byte == '\t') {
            corrente += ' ';
        }
    }
    if (corrente.find_first_not_of(' ') != std::string::npos) perche = corrente;
    if (perche.empty()) perche = std::string(visualizzatore) + " non ha potuto aprire il file";
    return false;
}

}  // namespace

Visualizzatore& visualizzatorePosix() {
    static VisualizzatorePosix visualizzatore;
    return visualizzatore;
}

}  // namespace posix

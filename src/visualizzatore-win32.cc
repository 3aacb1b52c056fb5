// The desktop's viewer on Windows: the shell's "open" on the document.

#include "piattaforma.h"
#include "ambiente-win32.h"

#include <cstdio>
#include <shellapi.h>
#include <string>

namespace win32 {

namespace {

class VisualizzatoreWin32 : public Visualizzatore {
public:
    bool apriDocumento(const std::string& percorso) override {
        std::wstring assoluto = largo(fileWin32().percorsoAssoluto(percorso));
        std::fflush(stdout);
        // The shell's open verb on the document itself: no command line.
        HINSTANCE esito = ShellExecuteW(nullptr, L"open", assoluto.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        const INT_PTR codice = reinterpret_cast<INT_PTR>(esito);
        perche = codice > 32 ? std::string() : perShellExecute(codice);
        return codice > 32;
    }

    std::string motivo() const override { return perche; }

private:
    // The shell's answer when it could not open a document, in words.
    static std::string perShellExecute(INT_PTR codice) {
        switch (codice) {
            case 0:
            case SE_ERR_OOM: return "memoria insufficiente";
            case SE_ERR_FNF: return "file non trovato";
            case SE_ERR_PNF: return "cartella non trovata";
            case SE_ERR_ACCESSDENIED: return "accesso negato";
            case SE_ERR_SHARE: return "il file e' aperto in un altro programma";
            case SE_ERR_ASSOCINCOMPLETE:
            case SE_ERR_NOASSOC: return "nessun programma e' associato ai file .csv";
            case SE_ERR_DDETIMEOUT:
            case SE_ERR_DDEFAIL:
            case SE_ERR_DDEBUSY: return "il programma dei file .csv non ha risposto";
            default: return "errore " + std::to_string(codice) + " della shell";
        }
    }


    std::string perche;
};

}  // namespace

Visualizzatore& visualizzatoreWin32() {
    static VisualizzatoreWin32 visualizzatore;
    return visualizzatore;
}

}  // namespace win32

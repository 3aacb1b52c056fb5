#ifndef OFFICINA_COMPLETAMENTO_H
#define OFFICINA_COMPLETAMENTO_H

// What Tab does to a typed text, as bash and cmd.exe do it, the same on
// every platform: given the values that the text may become, one completes
// it at once; several complete it as far as they agree, and a second Tab in
// a row lists them; none rings the bell. Tab never takes a byte of what is
// typed: a value the line cannot hold as it is (a character the terminal's
// encoding lacks, a control byte) is listed, never put in the line, and
// rings the bell.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Completamento {
    std::string testo;                 // the line as it is to be
    std::vector<std::string> elenco;   // to be listed under the prompt
    bool campanello = false;
};

// How many bytes from the start of a text the line can hold as they are:
// whole characters of the terminal's encoding, none of them a control.
using Digitabile = std::function<std::size_t(std::string_view testo)>;

// `chiave` is how the values are compared (a plate without case, spaces or
// hyphens): the text becomes the longest start the candidates share, cut
// to what the line can hold, only when that says more than the text
// already does.
Completamento completa(std::string_view digitato, const std::vector<std::string>& candidati, bool secondoTab,
                       const std::function<std::string(std::string_view)>& chiave, const Digitabile& digitabile);

#endif

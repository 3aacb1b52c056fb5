#ifndef OFFICINA_CODIFICA_H
#define OFFICINA_CODIFICA_H

// Texts as the data files keep them, in Windows-1252 (the code page of the
// Windows program, of the program's own "à" and of a spreadsheet on an
// Italian Windows), and as a UTF-8 terminal sends and shows them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace codifica {

// A typed UTF-8 text in Windows-1252; nothing when it holds a character
// that code page cannot hold. Bytes that are not UTF-8 pass as they are.
std::optional<std::string> daUtf8(std::string_view testo);

// A stored field for a UTF-8 terminal: as it is when it is valid UTF-8 with
// at least one multi-byte sequence (as the Linux program stored typed text
// before), otherwise each byte read as Windows-1252. What a terminal would
// take for a control (C1) or cannot show becomes U+FFFD; with
// `controlliVisibili` a control byte (below 0x20 but the tab, and 0x7F) is
// a caret and a letter, "^[" for ESC.
std::size_t lunghezzaUtf8(std::string_view campo, bool controlliVisibili = true);
char* scriviUtf8(char* destinazione, std::string_view campo, bool controlliVisibili = true);
std::string perUtf8(std::string_view campo);

// A stored text for a file in UTF-8: as it is when it is valid UTF-8 with
// a multi-byte sequence, otherwise each byte read as Windows-1252 (a byte
// that code page leaves undefined as the C1 control of its value).
std::string inUtf8(std::string_view testo);
// A stored text for a file in Windows-1252: a valid UTF-8 text with a
// multi-byte sequence converted when the code page holds all of it, any
// other text as it is.
std::string in1252(std::string_view testo);

// Whether a whole text, read in pieces, is valid UTF-8 with at least one
// multi-byte sequence.
class ControlloUtf8 {
public:
    void pezzo(std::string_view testo);
    bool utf8ConMultibyte() const { return valido && multibyte && sospesi.empty(); }

private:
    bool valido = true;
    bool multibyte = false;
    std::string sospesi;  // a sequence cut by the end of a piece
};

}  // namespace codifica

#endif

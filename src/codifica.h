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

}  // namespace codifica

#endif

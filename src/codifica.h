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

// The control characters, one rule for every text that may reach a
// terminal: C0 but the tab, and DEL, which no typed line may hold either
// (NUL and Ctrl-Z end a text for many programs that read the files); and
// C1, U+0080 to U+009F, which a terminal of single bytes also reads in the
// bytes 0x80 to 0x9F.
constexpr bool controllo(char32_t punto) { return (punto < 0x20 && punto != '\t') || punto == 0x7F; }
constexpr bool controlloC1(char32_t punto) { return punto >= 0x80 && punto < 0xA0; }

// A control character made visible, as cat -v shows it: a caret and a
// letter ("^[" for ESC, "^?" for DEL), "M-" before them for C1 ("M-^[" for
// 0x9B). Its length, and its bytes.
constexpr std::size_t lunghezzaVisibile(char32_t punto) { return controlloC1(punto) ? 4 : 2; }
char* scriviVisibile(char* destinazione, char32_t punto);

// The character a Windows console in code page 1252 shows for a byte; the
// five bytes that code page leaves out it reads as the C1 controls of
// their number.
char32_t da1252(unsigned char byte);

// A typed UTF-8 text in Windows-1252; nothing when it holds a character
// that code page cannot hold, and then, in `rifiutato`, the first such one
// as typed. Bytes that are not UTF-8 pass as they are.
std::optional<std::string> daUtf8(std::string_view testo, std::string_view* rifiutato = nullptr);

// A stored field for a UTF-8 terminal: as it is when it is valid UTF-8 with
// at least one multi-byte sequence (as the Linux program stored typed text
// before), otherwise each byte read as Windows-1252. What a terminal would
// take for a control (C1) or cannot show becomes U+FFFD; a control
// character of C0 or DEL is made visible, as above.
std::size_t lunghezzaUtf8(std::string_view campo);
char* scriviUtf8(char* destinazione, std::string_view campo);

// A text for a file in UTF-8, whatever input it came from: each valid UTF-8
// sequence as it is, every other byte read as Windows-1252 (a byte that
// code page leaves undefined as the C1 control of its value).
std::string inUtf8(std::string_view testo);
// A text for a file in Windows-1252: each valid UTF-8 sequence of more than
// a byte as its byte there, where the code page has it; every other byte
// as it is.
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

// Code page 866, the character set of the game's texts, typed names and records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snake {

// The Unicode character that code page 866 shows for the byte (the graphic
// symbols included, for bytes 1..31 and 127).
char32_t UnicodeFromCp866(uint8_t byte);

// The byte for a typed character: 32..126 and 128..255 only, or -1 when code
// page 866 has no such character (control characters have none either).
int Cp866FromUnicode(char32_t character);

// Typed text: UTF-8 in, code page 866 out; characters without a byte and
// malformed sequences are dropped.
std::string Cp866FromUtf8(std::string_view utf8);

// Whole UTF-8 sequences only, shortest forms, no surrogates and no NUL: a
// text that the page, the window and a database's text all hold as it is.
bool IsPlainUtf8(std::string_view text);

// Stored text shown elsewhere: each byte as the character UnicodeFromCp866
// gives it, in UTF-8. Byte 0, which the game draws as a blank, is U+FFFD, so
// that the text never carries a NUL.
std::string Utf8FromCp866(std::string_view cp866);

}  // namespace snake

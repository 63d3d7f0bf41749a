// UTF-8 in the view layer. Texts stay bytes; where the terminal's locale is
// UTF-8, a whole valid multi-byte sequence counts as one character, and any
// other byte stays a character of its own in code page 437.
#pragma once
#include <cstddef>
#include <string_view>

// Set when the screen starts; off until then and outside a UTF-8 locale.
bool utf8Mode();
void setUtf8Mode(bool on);

// Bytes a sequence starting with this byte needs: 2 to 4 for a lead byte,
// 1 for anything else.
size_t utf8LengthOf(unsigned char lead);
// Length of the character at the start of the bytes: that of a whole valid
// multi-byte sequence (no overlong forms, surrogates or values above
// U+10FFFF), else 1. Always 1 outside UTF-8 mode; 0 for no bytes.
size_t charLength(std::string_view bytes);
// The code point of a valid sequence of the given length.
char32_t utf8Decode(std::string_view bytes, size_t length);

// Conversions between the wide strings that hold file names and the 8-bit texts the media
// libraries and the system take: UTF-8 and the C library's current locale encoding (the "code
// page").
#pragma once

#include <string>

namespace WideText {

// File names on this system are bytes. A byte that does not decode (in UTF-8 or in the locale)
// becomes the reserved code point U+DC00 + byte (U+DC80..U+DCFF, lone surrogates no real text
// holds) and turns back into the same byte on the way out, so every name survives the trip
// through a wide string. Texts shown to a user turn those code points into U+FFFD (Qt does,
// and ForDisplay does for UTF-8 output).
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Lossy where the locale cannot represent a character: each such character becomes '?'.
std::string ToNarrow(const std::wstring& text);
std::wstring FromNarrow(const std::string& text);

// The byte a reserved code point stands for, or -1 for any other character.
int EscapedByte(wchar_t c);
// Valid UTF-8 for showing: every undecodable byte becomes U+FFFD.
std::string ForDisplay(const std::string& utf8);

} // namespace WideText

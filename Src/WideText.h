// Conversions between the wide strings that hold file names and the 8-bit texts the media
// libraries take: UTF-8 (exact) and the C library's current locale encoding (the "code page").
#pragma once

#include <string>

namespace WideText {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Lossy where the locale cannot represent a character: each such character becomes '?'.
std::string ToNarrow(const std::wstring& text);
// Bytes that do not decode in the locale become U+FFFD.
std::wstring FromNarrow(const std::string& text);

} // namespace WideText

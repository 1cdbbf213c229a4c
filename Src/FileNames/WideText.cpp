/*
 * Converts wide strings to and from UTF-8 and the C library's locale encoding without losing
 * bytes: each decoder turns a byte it cannot decode into a reserved code point through Escape, and
 * each encoder first asks EscapedByte whether a character is such a code point and, if so, writes
 * back the bare byte. UTF-8 is coded by hand, so its result does not depend on the locale; the
 * narrow pair uses wcrtomb and mbrtowc, so it follows whatever locale the process has set.
 * ForDisplay decodes and re-encodes UTF-8, replacing reserved code points on the way.
 */
#include "FileNames/WideText.h"

#include <climits>
#include <cwchar>

namespace WideText {

namespace {

// Bytes 0x80..0xFF map to EscapeBase + byte, so 0xE9 becomes U+DCE9; the range U+DC80..U+DCFF lies
// inside the low surrogates, which decoded text never yields.
constexpr char32_t EscapeBase = 0xDC00;

// The reserved code point for an undecodable byte; U+FFFD for a byte below 0x80, which every
// encoding here decodes.
wchar_t Escape(unsigned char byte) {
    return byte >= 0x80 ? static_cast<wchar_t>(EscapeBase + byte) : L'\uFFFD';
}

} // namespace

// Undoes Escape: U+DCE9 gives 0xE9, while U+DC41 (below EscapeBase + 0x80) and any other character
// give -1, so the result is always -1 or 0x80..0xFF.
int EscapedByte(wchar_t c) {
    const auto code = static_cast<char32_t>(c);
    return code >= EscapeBase + 0x80 && code <= EscapeBase + 0xFF ? static_cast<int>(code - EscapeBase) : -1;
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        if (const int byte = EscapedByte(wc); byte >= 0) {
            out += static_cast<char>(byte);
            continue;
        }
        auto c = static_cast<char32_t>(wc);
        // A surrogate that is not a reserved code point, or a value past U+10FFFF, cannot be
        // written as UTF-8 and is replaced by U+FFFD (bytes EF BF BD).
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    // The smallest code point each sequence length may carry; a larger length for a smaller value
    // is an overlong form and is rejected, e.g. C0 80 decodes to 0, below 0x80.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        // Number of continuation bytes the lead byte announces; a stray continuation byte
        // (0x80..0xBF) or 0xF8..0xFF gives -1 and is escaped.
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        // All announced continuation bytes must lie inside the text; a sequence cut off at the end
        // is invalid, and only its first byte is escaped on this pass.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < n;
        char32_t c = 0;
        if (valid) {
            c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            // Stops at the first byte that is not 10xxxxxx; the lead byte alone is then escaped
            // and decoding restarts at i + 1, so the byte that broke the sequence is read again as
            // a possible lead.
            for (int k = 1; k <= extra && valid; ++k) {
                auto cb = static_cast<unsigned char>(text[i + k]);
                valid = (cb & 0xC0) == 0x80;
                c = (c << 6) | (cb & 0x3F);
            }
            valid = valid && c >= minimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        if (!valid) {
            // one reserved code point per undecodable byte, and go on with the next byte
            out += Escape(b);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string ToNarrow(const std::wstring& text) {
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t wc : text) {
        if (const int byte = EscapedByte(wc); byte >= 0) {
            out += static_cast<char>(byte);
            continue;
        }
        // The shift state is carried from character to character, for encodings whose output
        // depends on what was written before.
        size_t len = std::wcrtomb(buffer, wc, &state);
        // After a conversion error the state is undefined, so it is reset before going on with the
        // next character.
        if (len == static_cast<size_t>(-1)) {
            state = std::mbstate_t{};
            out += '?';
        } else {
            out.append(buffer, len);
        }
    }
    return out;
}

std::wstring FromNarrow(const std::string& text) {
    std::wstring out;
    std::mbstate_t state{};
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        wchar_t wc = 0;
        // -1 is an invalid sequence and -2 an incomplete one at the end of the text; both escape
        // just the first byte and retry from the next, as FromUtf8 does.
        size_t len = std::mbrtowc(&wc, p, left, &state);
        if (len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2)) {
            state = std::mbstate_t{};
            out += Escape(static_cast<unsigned char>(*p));
            ++p;
            --left;
            continue;
        }
        if (len == 0) len = 1; // an embedded NUL
        out += wc;
        p += len;
        left -= len;
    }
    return out;
}

std::string ForDisplay(const std::string& utf8) {
    // Each undecodable byte in the input turns into one U+FFFD, written as EF BF BD, so the result
    // is always valid UTF-8.
    std::wstring text = FromUtf8(utf8);
    for (wchar_t& c : text)
        if (EscapedByte(c) >= 0) c = L'\uFFFD';
    return ToUtf8(text);
}

} // namespace WideText

/*
 * Checks the conversions between wide strings and byte strings: UTF-8 in both directions, the
 * display form, and the narrow form that follows the process locale. Bytes that are not valid
 * UTF-8 become the code point 0xDC00 plus the byte and turn back into the same bytes, so any file
 * name survives a round trip; other lone surrogates become U+FFFD. The locale tests change the
 * global C locale, so they put it back to "C" when they end.
 */
#include "FileNames/WideText.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(WideText, Utf8RoundTripsEveryPlane) {
    const std::wstring names[] = {L"", L"plain.avi", L"vidéo ñ", L"测试 файл", L"clip \U0001F3AC.mkv"};
    for (const auto& name : names)
        EXPECT_EQ(WideText::FromUtf8(WideText::ToUtf8(name)), name);
    EXPECT_EQ(WideText::ToUtf8(L"é"), "\xC3\xA9");
    EXPECT_EQ(WideText::ToUtf8(L"\U0001F3AC"), "\xF0\x9F\x8E\xAC");
}

// Each case is checked both ways: decoding the bytes gives the text, and encoding the text gives
// back the original bytes.
TEST(WideText, UndecodableBytesGetReservedCodePointsAndComeBackUnchanged) {
    const struct {
        const char* Bytes;
        const wchar_t* Text;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\xDCFF"
         L"b"},                                    // not a lead byte
        {"a\xC3", L"a\xDCC3"},                     // cut-off sequence at the end
        {"\xC3(", L"\xDCC3("},                     // missing continuation byte
        {"\xC0\xAF", L"\xDCC0\xDCAF"},             // overlong form of '/'
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},   // surrogate
        {"caf\xE9 \xC3\xA9", L"caf\xDCE9 \u00E9"}, // a Latin-1 name beside a UTF-8 one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideText::FromUtf8(c.Bytes), c.Text) << c.Bytes;
        EXPECT_EQ(WideText::ToUtf8(c.Text), c.Bytes) << c.Bytes;
    }
}

TEST(WideText, OtherLoneSurrogatesAndDisplayTextsBecomeReplacementCharacters) {
    EXPECT_EQ(WideText::ToUtf8(L"a\xD800"
                               L"b"),
              "a\xEF\xBF\xBD"
              "b");
    // U+DC7F is not a byte in the range this table escapes, so it is an ordinary lone surrogate.
    EXPECT_EQ(WideText::ToUtf8(L"\xDC7F"), "\xEF\xBF\xBD") << "just below the reserved range";
    EXPECT_EQ(WideText::ForDisplay("caf\xE9.avi"), "caf\xEF\xBF\xBD.avi");
    EXPECT_EQ(WideText::ForDisplay("caf\xC3\xA9.avi"), "caf\xC3\xA9.avi");
}

TEST(WideText, TheCLocaleCannotCarryNonAsciiNames) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(WideText::ToNarrow(L"a.avi"), "a.avi");
    // In the C locale a non-ASCII character cannot be written and becomes '?', while an
    // undecodable byte read with FromNarrow still comes back as the same byte.
    EXPECT_EQ(WideText::ToNarrow(L"vidéo"), "vid?o");
    EXPECT_EQ(WideText::FromNarrow("plain"), L"plain");
    EXPECT_EQ(WideText::ToNarrow(WideText::FromNarrow("vid\xE9o")), "vid\xE9o") << "the bytes survive";
}

TEST(WideText, AUtf8LocaleCarriesEveryName) {
    // The test stops here if the platform has no C.UTF-8 locale.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(WideText::ToNarrow(L"vidéo 测试"), "vid\xC3\xA9o \xE6\xB5\x8B\xE8\xAF\x95");
    EXPECT_EQ(WideText::FromNarrow("vid\xC3\xA9o"), L"vidéo");
    EXPECT_EQ(WideText::ToNarrow(WideText::FromNarrow("vid\xE9o")), "vid\xE9o")
        << "not UTF-8, still the same bytes";
    std::setlocale(LC_ALL, "C");
}

} // namespace

#include "WideText.h"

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

TEST(WideText, BrokenUtf8BecomesReplacementCharacters) {
    const struct {
        const char* Bytes;
        const wchar_t* Text;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                           // not a lead byte
        {"a\xC3", L"a\uFFFD"},                   // cut-off sequence at the end
        {"\xC3(", L"\uFFFD("},                   // missing continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong form of '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideText::FromUtf8(c.Bytes), c.Text) << c.Bytes;
}

TEST(WideText, TheCLocaleCannotCarryNonAsciiNames) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(WideText::ToNarrow(L"a.avi"), "a.avi");
    EXPECT_EQ(WideText::ToNarrow(L"vidéo"), "vid?o");
    EXPECT_EQ(WideText::FromNarrow("plain"), L"plain");
}

TEST(WideText, AUtf8LocaleCarriesEveryName) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(WideText::ToNarrow(L"vidéo 测试"), "vid\xC3\xA9o \xE6\xB5\x8B\xE8\xAF\x95");
    EXPECT_EQ(WideText::FromNarrow("vid\xC3\xA9o"), L"vidéo");
    std::setlocale(LC_ALL, "C");
}

} // namespace

/*
 * Checks text conversion between UTF-8 and wide strings against tables that pair bytes with the
 * expected wide text. Valid rows go through both directions; malformed rows go through fromUtf8
 * alone, because a replacement character cannot give back the bytes it replaced. The last test
 * covers the opposite failure, wide text that toUtf8 cannot encode.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wide literals carry the platform's own encoding: one unit per code point where wchar_t has 32
// bits, surrogate pairs beyond U+FFFF where it has 16.
struct Conversion {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

const Conversion kRoundTrips[] = {
    {"ascii", "WASD 123", L"WASD 123"},
    {"two bytes", "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
    {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
    {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
    {"beyond U+FFFF between others", "a\xF0\x90\x80\x80z", L"a\U00010000z"},
    {"last code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    {"empty", "", L""},
};

TEST(TextConversion, RoundTripsValidText) {
    for (const Conversion& c : kRoundTrips) {
        EXPECT_EQ(platform::fromUtf8(c.utf8), c.wide) << c.name;
        EXPECT_EQ(platform::toUtf8(c.wide), c.utf8) << c.name;
    }
}

// One mistake yields one U+FFFD, however many bytes it spans: E2 82 cut short gives one, and so do
// all four bytes F4 90 80 80. Valid letters beside it survive.
const Conversion kInvalidUtf8[] = {
    {"lone continuation byte", "a\x80z", L"a\uFFFDz"},  {"truncated at the end", "a\xE2\x82", L"a\uFFFD"},
    {"overlong slash", "\xC0\xAF", L"\uFFFD"},          {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"}, {"invalid lead byte", "\xFFx", L"\uFFFDx"},
};

TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters) {
    for (const Conversion& c : kInvalidUtf8) EXPECT_EQ(platform::fromUtf8(c.utf8), c.wide) << c.name;
}

TEST(TextConversion, UnpairedSurrogateBecomesReplacementCharacter) {
    std::wstring lone(1, static_cast<wchar_t>(0xD800));
    lone += L'x';
    EXPECT_EQ(platform::toUtf8(lone), "\xEF\xBF\xBDx");
}

}  // namespace

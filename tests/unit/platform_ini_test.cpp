// The INI reader must give the private-profile functions' results for what users write.
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

const char* kIni =
    "; comment\n"
    "[Display]\n"
    "WIDTH = 800 \n"
    "hexValue=0x1F\n"
    "negative=-42\n"
    "text=abc\n"
    "leadingDigits=12abc\n"
    "spaced=  7  \n"
    "quoted=\"  padded  \"\n"
    "empty=\n"
    "long=1234567890123456789012345678901234567890\n"
    "width=999\n"
    "[display]\n"
    "other=5\n"
    "[controls]\r\n"
    "kPause=0x50\r\n";

struct IntCase {
    const wchar_t* section;
    const wchar_t* key;
    int32_t expected;
};

TEST(IniReader, IntegersMatchTheSystemFunction) {
    test::TempFile file(kIni);
    const IntCase cases[] = {
        {L"display", L"width", 800},      // case-insensitive section and key, first match wins
        {L"display", L"hexValue", 0x1F},  // base prefixes are understood
        {L"display", L"negative", -42},     {L"display", L"text", 0},        // text where a number belongs
        {L"display", L"leadingDigits", 12},                                  // digits up to the first non-digit
        {L"display", L"spaced", 7},         {L"display", L"empty", 77},      // an empty value takes the default
        {L"display", L"missing", 77},       {L"display", L"other", 77},      // only the first section of a name counts
        {L"nosuch", L"width", 77},          {L"controls", L"kPause", 0x50},  // CR LF line ends
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(platform::readIniInt(c.section, c.key, 77, file.wpath()), c.expected)
            << std::string(c.key, c.key + wcslen(c.key));
    }
    // 40 digits: the system reads 29 of them and wraps, as 32-bit arithmetic does.
    uint32_t wrapped = 0;
    for (char d : std::string("12345678901234567890123456789")) wrapped = wrapped * 10 + static_cast<uint32_t>(d - '0');
    EXPECT_EQ(platform::readIniInt(L"display", L"long", 0, file.wpath()), static_cast<int32_t>(wrapped));
}

TEST(IniReader, StringsAreTrimmedUnquotedAndCut) {
    test::TempFile file(kIni);
    EXPECT_EQ(platform::readIniString(L"display", L"quoted", L"", file.wpath(), 32), L"  padded  ");
    EXPECT_EQ(platform::readIniString(L"display", L"spaced", L"", file.wpath(), 32), L"7");
    EXPECT_EQ(platform::readIniString(L"display", L"long", L"", file.wpath(), 32),
              L"1234567890123456789012345678901");  // 31 characters fit a 32-character buffer
    EXPECT_EQ(platform::readIniString(L"display", L"missing", L"def  ", file.wpath(), 32), L"def");
}

TEST(IniReader, MissingOrGarbageFilesGiveDefaults) {
    EXPECT_EQ(platform::readIniInt(L"display", L"width", 5, L"/nonexistent/config.ini"), 5);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    test::TempFile file(garbage);
    EXPECT_EQ(platform::readIniInt(L"display", L"width", 5, file.wpath()), 5);
    test::TempFile empty("");
    EXPECT_EQ(platform::readIniString(L"a", L"b", L"x", empty.wpath(), 32), L"x");
}

// A folder or FIFO named like the file is no file: defaults, at once (a FIFO must not block).
TEST(IniReader, WhatIsNoRegularFileGivesDefaults) {
    test::TempFile file(kIni);
    const std::filesystem::path folder = file.folder / "folder.ini";
    std::filesystem::create_directory(folder);
    const test::Fifo fifo(file.folder);
    ASSERT_TRUE(fifo.made());
    const struct {
        std::filesystem::path path;
        Status status;
    } cases[] = {{folder, kStatusAccessDenied},
                 {fifo.path, kStatusAccessDenied},
                 {file.folder / "none.ini", kStatusFileNotFound}};
    for (const auto& c : cases) {
        platform::IniFile ini;
        EXPECT_EQ(platform::readIniFile(c.path.wstring(), ini), c.status) << c.path;
        EXPECT_EQ(platform::readIniInt(ini, L"display", L"width", 5), 5);
    }
    // The real file, read once, answers every key.
    platform::IniFile ini;
    ASSERT_EQ(platform::readIniFile(file.wpath(), ini), kStatusOk);
    EXPECT_EQ(platform::readIniInt(ini, L"display", L"width", 5), 800);
    EXPECT_EQ(platform::readIniInt(ini, L"CONTROLS", L"kPause", 0), 0x50);
    EXPECT_EQ(platform::readIniString(ini, L"display", L"quoted", L"", 32), L"  padded  ");
}

// A line without '=' names a key that has no value: it reads as missing, and a later line of
// the same key does not count either (the first key of a name answers).
TEST(IniReader, KeysWithoutEqualsSignReadAsMissing) {
    const platform::IniFile ini = platform::parseIniBytes("[s]\nbare\nbare=5\nafter=6\n= unnamed\n");
    const struct {
        const wchar_t* key;
        int32_t integer;
        const wchar_t* text;
    } cases[] = {{L"bare", 77, L"dflt"}, {L"after", 6, L"6"}, {L"", 0, L"unnamed"}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::readIniInt(ini, L"s", c.key, 77), c.integer) << platform::toUtf8(c.key);
        EXPECT_EQ(platform::readIniString(ini, L"s", c.key, L"dflt", 32), c.text) << platform::toUtf8(c.key);
    }
}

// Lines end at LF, or at CR in a file without any LF; a CR before an LF is a blank.
TEST(IniReader, LinesEndAtLfOrAtCrWithoutLf) {
    const struct {
        const char* what;
        std::string text;
        int32_t width, height;
    } cases[] = {
        {"LF", "[d]\nw=1\nh=2\n", 1, 2},
        {"CR LF", "[d]\r\nw=1\r\nh=2\r\n", 1, 2},
        {"CR only", "[d]\rw=1\rh=2\r", 1, 2},
        {"CR only, no last line end", "\xEF\xBB\xBF[d]\r\rw=1\rh=2", 1, 2},
        {"CR only, UTF-16", std::string("\xFF\xFE[\0d\0]\0\r\0w\0=\0\x31\0\r\0h\0=\0\x32\0", 24), 1, 2},
        // With an LF anywhere, a lone CR is no line end: "w" holds "1\rh=2".
        {"CR inside an LF file", "[d]\nw=1\rh=2\n", 1, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::IniFile ini = platform::parseIniBytes(c.text);
        EXPECT_EQ(platform::readIniInt(ini, L"d", L"w", 77), c.width);
        EXPECT_EQ(platform::readIniInt(ini, L"d", L"h", 77), c.height);
    }
}

TEST(IniReader, KeyCodesAcceptDecimalAndHex) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {L"0x50", true, 0x50}, {L"80", true, 80},   {L"  0XA0", true, 0xA0}, {L"-5", true, -5},
        {L"+7", true, 7},      {L"12z", true, 12},  {L"abc", false, 0},      {L"", false, 0},
        {L"0x", false, 0},     {L"0xZZ", false, 0}, {L"-0x10", true, 0x10},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(platform::parseIntWithHex(c.text, value), c.ok) << std::wstring(c.text).size();
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace

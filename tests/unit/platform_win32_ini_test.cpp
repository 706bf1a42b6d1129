// Our INI reader against the system's own private-profile functions, on files written to trip
// one of them up. Windows only: there the real functions are the oracle.
#ifdef _WIN32
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Puts the same questions about small INI files to the system's private-profile functions and to
// the platform reader, and requires equal answers. No expected value is written down: what the
// system returns for the same temporary file is the expectation. The table from cases() feeds both
// tests, so an entry added there is compared as text at two buffer sizes and as an integer.
struct Query {
    const wchar_t* section;
    // May be empty: one query asks for L"" to see what the line "= novalue" gives.
    const wchar_t* key;
};

struct IniCase {
    const char* name;
    // A std::string and not a plain pointer, because the UTF-16 case has zero bytes inside it.
    std::string contents;
    std::vector<Query> queries;
};

// Built on the first call and then shared, so the returned reference stays valid. The UTF-16 entry
// must state its length, 2 bytes of mark plus 8 characters of 2 bytes = 18; built from the bare
// literal, the string would stop at the first zero byte, just after "[".
const std::vector<IniCase>& cases() {
    static const std::vector<IniCase> all = {
        {"blanks and case",
         "[Display]\n  Width =  800  \nHEIGHT\t=\t600\t\n[ Spaced Section ]\nkey=1\n",
         {{L"display", L"width"}, {L"DISPLAY", L"height"}, {L"spaced section", L"key"}, {L"Spaced Section", L"KEY"}}},
        {"repeated sections and keys",
         "[a]\nk=1\nk=2\n[b]\nx=3\n[A]\nk=4\ny=5\n",
         {{L"a", L"k"}, {L"a", L"y"}, {L"b", L"x"}}},
        {"quotes",
         "[q]\nd=\"  in  \"\ns='single'\nhalf=\"open\nmixed=\"a'\nempty=\"\"\ninner=a\"b\"c\n",
         {{L"q", L"d"}, {L"q", L"s"}, {L"q", L"half"}, {L"q", L"mixed"}, {L"q", L"empty"}, {L"q", L"inner"}}},
        {"comments and odd lines",
         "k0=before\n; [hidden]\n[c]\n;k=commented\n#hash=1\nnoequals\nnoequals=5\n= novalue\nk=a=b\n[broken\nz=9\n",
         {{L"c", L"k"},
          {L"c", L"#hash"},
          {L"c", L"noequals"},
          {L"c", L""},
          {L"c", L"z"},
          {L"hidden", L"k"},
          {L"broken", L"z"}}},
        {"line ends", "[e]\r\ncrlf=1\r\nlast=2", {{L"e", L"crlf"}, {L"e", L"last"}}},
        {"CR line ends", "[r]\rfirst=1\rsecond=2\r", {{L"r", L"first"}, {L"r", L"second"}}},
        {"numbers",
         "[n]\nhex=0x1f\nHEX=0X20\nneg=-17\nplus=+8\nlead=12ab\ntext=abc\nspace= 42 \nbig=99999999999\nzero=0\n"
         "oct=0o17\nbin=0b101\nminushex=-0x10\n",
         {{L"n", L"hex"},
          {L"n", L"neg"},
          {L"n", L"plus"},
          {L"n", L"lead"},
          {L"n", L"text"},
          {L"n", L"space"},
          {L"n", L"big"},
          {L"n", L"zero"},
          {L"n", L"missing"},
          {L"n", L"minushex"}}},
        {"long values", "[l]\nv=" + std::string(100, 'x') + "\n", {{L"l", L"v"}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[u]\nname=caf\xC3\xA9\n", {{L"u", L"name"}}},
        {"UTF-16 with a byte-order mark", std::string("\xFF\xFE[\0w\0]\0\n\0k\0=\0\xE9\0\n\0", 18), {{L"w", L"k"}}},
        {"empty file", "", {{L"a", L"b"}}},
    };
    return all;
}

std::string narrow(const wchar_t* text) { return platform::toUtf8(text); }

TEST(IniReaderAgainstTheSystem, StringsMatchGetPrivateProfileString) {
    for (const IniCase& c : cases()) {
        test::TempFile file(c.contents, "case.ini");
        // The path has to be a full one: given a bare file name, the system functions look in the
        // Windows folder instead.
        const std::wstring path = file.wpath();
        for (const Query& q : c.queries) {
            // Capacity counts the terminator, so 8 leaves room for 7 characters and 64 for 63. The
            // value of 100 x's is therefore cut at both sizes, while short values are cut at
            // neither.
            for (const DWORD capacity : {DWORD{64}, DWORD{8}}) {
                std::wstring buffer(capacity, L'\0');
                const DWORD length =
                    GetPrivateProfileStringW(q.section, q.key, L"dflt  ", buffer.data(), capacity, path.c_str());
                // The call returns the length without the terminator. Dropping the unused zeros
                // matters, because comparing two std::wstrings compares their lengths too.
                buffer.resize(length);
                EXPECT_EQ(platform::readIniString(q.section, q.key, L"dflt  ", path, capacity), buffer)
                    << c.name << ": [" << narrow(q.section) << "] " << narrow(q.key) << ", capacity " << capacity;
            }
        }
    }
}

TEST(IniReaderAgainstTheSystem, IntegersMatchGetPrivateProfileInt) {
    for (const IniCase& c : cases()) {
        test::TempFile file(c.contents, "case.ini");
        const std::wstring path = file.wpath();
        for (const Query& q : c.queries) {
            // The system function returns an unsigned number, so the cast brings negative results
            // such as -17 back. The default -3 is no value in the table, which keeps a missing key
            // apart from a parsed number.
            const auto expected = static_cast<int32_t>(GetPrivateProfileIntW(q.section, q.key, -3, path.c_str()));
            EXPECT_EQ(platform::readIniInt(q.section, q.key, -3, path), expected)
                << c.name << ": [" << narrow(q.section) << "] " << narrow(q.key);
        }
    }
}

}  // namespace
#endif

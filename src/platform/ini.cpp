// INI reading with the results of the Windows private-profile functions.
#include "platform/platform.h"

#include <cwctype>

namespace platform {
namespace {

// Nobody writes a configuration this large; beyond it the rest of the file is ignored.
constexpr size_t kMaxIniBytes = 4 * 1024 * 1024;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring trim(const std::wstring& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The length check lets the loop index both strings with one counter. Case folding follows the C
// locale, so letters outside ASCII match only as far as that locale maps them.
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// The leading bytes choose the encoding: FF FE means little-endian UTF-16, anything else is read
// as UTF-8 after dropping its own mark if there is one.
std::wstring decodeFile(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring out;
        // Starts behind the two-byte mark; an odd byte at the end has no partner and is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return out;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return fromUtf8(bytes.substr(3));
    return fromUtf8(bytes);
}

// Repeated sections and keys are all kept in file order; findValue relies on that order to let the
// first one win.
IniFile parseIni(const std::wstring& text) {
    IniFile file;
    // Old Mac editors end lines with CR alone; the profile functions read such a file line by line.
    const wchar_t lineEnd = text.find(L'\n') == std::wstring::npos ? L'\r' : L'\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(lineEnd, pos);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = trim(text.substr(pos, end - pos));
        // On a last line without a line end this becomes size + 1, which still ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') {
            // The last bracket closes the name, so "[a]b] x" names the section "a]b" and the text
            // behind it is ignored.
            const size_t close = line.rfind(L']');
            if (close == std::wstring::npos) continue;  // not a section header
            file.sections.push_back({trim(line.substr(1, close - 1)), {}});
            continue;
        }
        if (file.sections.empty()) continue;  // keys before the first section belong to none
        const size_t equals = line.find(L'=');
        IniFile::Entry entry;
        entry.key = trim(equals == std::wstring::npos ? line : line.substr(0, equals));
        entry.value = equals == std::wstring::npos ? L"" : trim(line.substr(equals + 1));
        // Keeps "key" apart from "key=": the first makes findValue fail, so the default is used,
        // while the second yields an empty value.
        entry.hasValue = equals != std::wstring::npos;
        const std::wstring& v = entry.value;
        // Quotes come off after the trim, so blanks inside them survive: key = " a " keeps both
        // spaces. Only one matching pair is removed, and the size check leaves a lone quote as it
        // is.
        if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
            entry.value = v.substr(1, v.size() - 2);
        file.sections.back().entries.push_back(std::move(entry));
    }
    return file;
}

// Finds the value of a key; false when the section or the key is missing.
bool findValue(const IniFile& file, const std::wstring& section, const std::wstring& key, std::wstring& value) {
    for (const IniFile::Section& s : file.sections) {
        if (!equalsIgnoreCase(s.name, section)) continue;
        // Only the first section of that name counts.
        for (const IniFile::Entry& e : s.entries)
            if (equalsIgnoreCase(e.key, key)) {
                // The first key of the name answers, even when it has no value to give.
                if (!e.hasValue) return false;
                value = e.value;
                return true;
            }
        return false;
    }
    return false;
}

// The capacity counts a terminating null as the Windows buffer would, so 4 keeps at most three
// characters: "abcd" becomes "abc".
std::wstring cut(const std::wstring& s, size_t capacity) {
    if (capacity == 0) return L"";
    return s.size() < capacity ? s : s.substr(0, capacity - 1);
}

// The 99 for a non-digit is above every base in use, so callers need just one comparison to stop
// at both foreign characters and digits too large for the base.
int digitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'z') return c - L'a' + 10;
    if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
    return 99;
}

// RtlUnicodeStringToInteger with base 0: overflow wraps, as it does there.
int32_t toInteger(const std::wstring& s) {
    size_t i = 0;
    while (i < s.size() && s[i] <= L' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    uint32_t base = 10;
    // Only a letter after the zero changes the base: "010" is decimal 10, "0o10" is 8. A bare "0x"
    // leaves no digits and gives 0.
    if (i + 1 < s.size() && s[i] == L'0') {
        const wchar_t p = s[i + 1];
        if (p == L'x' || p == L'X') base = 16, i += 2;
        else if (p == L'o' || p == L'O') base = 8, i += 2;
        else if (p == L'b' || p == L'B') base = 2, i += 2;
    }
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= static_cast<int>(base)) break;
        value = value * base + static_cast<uint32_t>(d);
    }
    // Negating as unsigned keeps the wrap defined. The sign counts for prefixed numbers too:
    // "-0x10" is -16, whereas parseIntWithHex makes it 16.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

IniFile parseIniBytes(const std::string& bytes) { return parseIni(decodeFile(bytes)); }

// A failed read replaces the output with an empty file, so later lookups fall back to their
// defaults. A file cut at the size limit still reports success.
Status readIniFile(const std::wstring& path, IniFile& out) {
    std::string bytes, reason;
    const Status status = readWholeFile(toUtf8(path), bytes, reason, kMaxIniBytes);
    out = succeeded(status) ? parseIniBytes(bytes) : IniFile{};
    return status;
}

std::wstring readIniString(const IniFile& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue, size_t capacity) {
    std::wstring value;
    if (findValue(file, section, key, value)) return cut(value, capacity);
    // The default loses its trailing blanks, as the system function does it.
    std::wstring fallback = defaultValue;
    while (!fallback.empty() && isBlank(fallback.back())) fallback.pop_back();
    return cut(fallback, capacity);
}

int32_t readIniInt(const IniFile& file, const std::wstring& section, const std::wstring& key, int32_t defaultValue) {
    // The system reads the value into a 30-character buffer first.
    const std::wstring value = readIniString(file, section, key, L"", 30);
    // Only a missing or empty value gives the default; text without digits, such as "abc", goes on
    // to toInteger and gives 0.
    if (value.empty()) return defaultValue;
    return toInteger(value);
}

// Reads and parses the file anew on each call, so use the IniFile overload for several keys. The
// read status is dropped: an unreadable file looks like a missing key.
std::wstring readIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                           const std::wstring& path, size_t capacity) {
    IniFile file;
    readIniFile(path, file);
    return readIniString(file, section, key, defaultValue, capacity);
}

int32_t readIniInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                   const std::wstring& path) {
    IniFile file;
    readIniFile(path, file);
    return readIniInt(file, section, key, defaultValue);
}

// Unlike toInteger, this reports text that has no digits, leaving 0 in the output. Characters
// behind the number are ignored, so "12px" succeeds with 12.
bool parseIntWithHex(const std::wstring& text, int32_t& out) {
    out = 0;
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    uint32_t value = 0;
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        i += 2;
        // Once the prefix is seen a hex digit must follow: "0x" fails rather than counting as the
        // zero it begins with.
        if (i >= text.size() || digitValue(text[i]) >= 16) return false;
        for (; i < text.size() && digitValue(text[i]) < 16; ++i)
            value = value * 16 + static_cast<uint32_t>(digitValue(text[i]));
        out = static_cast<int32_t>(value);  // the sign is ignored for hexadecimal
        return true;
    }
    if (i >= text.size() || digitValue(text[i]) >= 10) return false;
    // Too many digits wrap modulo 2^32 instead of failing: "4294967297" gives 1.
    for (; i < text.size() && digitValue(text[i]) < 10; ++i)
        value = value * 10 + static_cast<uint32_t>(digitValue(text[i]));
    out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

}  // namespace platform

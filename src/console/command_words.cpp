// Reading command lines: the split into words, the words of a spawn command and its reply's
// position text.
#include "console/console.h"
#include "core/log.h"
#include "core/status.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <iterator>

namespace console {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

enum class QuantityRead { Ok, NotANumber, OutOfRange };

// A decimal integer as the standard conversion reads one: leading blanks, one sign, digits up
// to the first other character ("3x" is 3). Fails without a digit or outside 32 bits.
QuantityRead readQuantity(const std::wstring& word, int32_t& out) {
    size_t i = 0;
    while (i < word.size() && isBlank(word[i])) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == L'+' || word[i] == L'-')) negative = word[i++] == L'-';
    if (i >= word.size() || word[i] < L'0' || word[i] > L'9') return QuantityRead::NotANumber;
    int64_t value = 0;
    bool tooLarge = false;
    for (; i < word.size() && word[i] >= L'0' && word[i] <= L'9'; ++i) {
        value = value * 10 + (word[i] - L'0');
        if (value > int64_t{INT32_MAX} + 1) {
            tooLarge = true;
            value = int64_t{INT32_MAX} + 1;  // keeps reading the digits without overflowing
        }
    }
    if (negative) value = -value;
    if (tooLarge || value > INT32_MAX || value < INT32_MIN) return QuantityRead::OutOfRange;
    out = static_cast<int32_t>(value);
    return QuantityRead::Ok;
}

// The whole word as the standard string-to-double conversion reads it (so also hexadecimal
// forms), then as a float. The physics cannot simulate a body at a non-finite position, so inf,
// nan and values beyond the float range are refused.
bool readCoordinate(const std::wstring& word, float& out) {
    const wchar_t* begin = word.c_str();
    wchar_t* end = nullptr;
    const double value = std::wcstod(begin, &end);
    // A NUL inside the word stops the conversion early, so the word is refused.
    if (word.empty() || end != begin + word.size()) return false;
    if (!(std::fabs(value) <= FLT_MAX)) return false;
    out = static_cast<float>(value);
    return true;
}

void reply(const std::wstring& text) { core::consolePrint(core::LogWarning, text + L"\n"); }

}  // namespace

void splitCommandLine(const std::wstring& line, CommandWords& words) {
    words.clear();
    size_t start = 0;
    while (start < line.size()) {
        size_t space = line.find(L' ', start);
        if (space == std::wstring::npos) space = line.size();
        if (space > start) words.emplace_back(line, start, space - start);
        start = space + 1;
    }
}

bool parseSpawnArguments(const CommandWords& words, SpawnArguments& out) {
    out = SpawnArguments{};
    const size_t n = words.size();
    if (n < 2) {
        reply(L"Missing object ID after command 'spawn'");
        return false;
    }
    if (words[1] == L"none" || words[1] == L"nothing") {
        reply(L"What are you trying to accomplish there?");
        return false;
    }
    if (words[1] == L"everything") {
        reply(L"You'll have to be more specific");
        return false;
    }
    if (n > 2) {
        switch (readQuantity(words[2], out.quantity)) {
        case QuantityRead::NotANumber: reply(L"'" + words[2] + L"' is not a valid quantity"); return false;
        case QuantityRead::OutOfRange: reply(L"'" + words[2] + L"' is out of range"); return false;
        case QuantityRead::Ok: break;
        }
        if (out.quantity < 1) {
            reply(L"Spawn quantity cannot be less then 1");
            return false;
        }
    }
    if (n == 4 || n == 5) {
        const std::wstring given = n == 4 ? words[3] : words[3] + L" " + words[4];
        reply(L"Unrecognized syntax: '" + given + L"' - format is 'X Y Z'");
        return false;
    }
    if (n >= 6) {
        if (!readCoordinate(words[3], out.x) || !readCoordinate(words[4], out.y) || !readCoordinate(words[5], out.z)) {
            reply(L"Unrecognized syntax: '" + words[3] + L" " + words[4] + L" " + words[5] + L"' - format is 'X Y Z'");
            return false;
        }
        out.positionGiven = true;
    }
    return true;
}

std::wstring formatPosition(float x, float y, float z) {
    // The widest float in %f is 47 characters (sign, 39 digits, point, 6 decimals).
    wchar_t text[3 * 48 + 1];
    core::formatText(text, std::size(text), L"%f %f %f", static_cast<double>(x), static_cast<double>(y),
                     static_cast<double>(z));
    return text;
}

}  // namespace console

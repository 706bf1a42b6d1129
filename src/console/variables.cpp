// Console variables: the registry of named numbers the subsystems expose, reading and setting
// them from command words, and the "reset" command.
#include "console/console.h"
#include "core/log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>

namespace console {

namespace {

// Keeps a name-sorted table of pointers to numbers owned by other code, and reads, sets and resets
// those numbers by name. The registerVariable overloads pair each pointer with its type tag, and
// later casts rely on that tag. Values travel as double: setVariable parses and checks text before
// store writes the field and calls the change callback, while resetVariable goes straight to
// store. resetCommand and variableCommand sit on top and turn the outcomes into console replies.
std::vector<Variable> registry;

// Inserts at the sorted position, or overwrites the entry of the same name there. The field itself
// is not touched, so the default reaches it only through a reset. An insertion can move the
// entries, so pointers from findVariable must not be kept across a registration.
void add(Variable variable) {
    const auto at = std::lower_bound(registry.begin(), registry.end(), variable.name,
                                     [](const Variable& v, const std::wstring& name) { return v.name < name; });
    if (at != registry.end() && at->name == variable.name) *at = std::move(variable);
    else registry.insert(at, std::move(variable));
}

// Does no checking of its own: setVariable has tested the range by then, and a reset relies on the
// registered default being valid.
void store(const Variable& v, double value) {
    switch (v.type) {
    case VariableType::Bool: *static_cast<bool*>(v.field) = value != 0; break;
    case VariableType::Int: *static_cast<int32_t*>(v.field) = static_cast<int32_t>(value); break;
    case VariableType::Float: *static_cast<float*>(v.field) = static_cast<float>(value); break;
    case VariableType::Double: *static_cast<double*>(v.field) = value; break;
    }
    // Runs after the write, so the callback sees the new value, and also when the value did not
    // change. It must not add or clear variables, because callers still hold references into the
    // registry.
    if (v.changed) v.changed();
}

bool readBool(const std::wstring& text, double& out) {
    if (text == L"1" || text == L"on" || text == L"true") out = 1;
    else if (text == L"0" || text == L"off" || text == L"false") out = 0;
    else return false;
    return true;
}

// An optional sign and decimal digits, nothing else.
bool readInteger(const std::wstring& text, double& out) {
    size_t i = text.empty() || (text[0] != L'+' && text[0] != L'-') ? 0 : 1;
    // Refuses an empty word and a lone sign.
    if (i >= text.size()) return false;
    double value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        // Summing in a double keeps long input from overflowing an integer: "99999999999" is read
        // as it stands and then fails the range check, and several hundred digits become infinity
        // and fail the finite check.
        value = value * 10 + (text[i] - L'0');
    }
    out = text[0] == L'-' ? -value : value;
    return true;
}

// The whole word as the standard string-to-double conversion reads it.
bool readNumber(const std::wstring& text, double& out) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    out = std::wcstod(begin, &end);
    // The end test refuses trailing text such as "1.5x". An empty word needs its own test, since
    // there the conversion stops at the beginning, which is also the end.
    return !text.empty() && end == begin + text.size();
}

std::wstring widen(const char* begin, const char* end) { return std::wstring(begin, end); }

std::wstring kindWords(const Variable& v) {
    switch (v.type) {
    case VariableType::Bool: return L"on or off";
    case VariableType::Int: return L"a whole number";
    default: return L"a number";
    }
}

std::wstring rangeText(const Variable& v) {
    if (v.type == VariableType::Bool) return L"on or off";
    return formatVariableValue(v, v.minimum) + L" to " + formatVariableValue(v, v.maximum);
}

void reply(uint8_t colour, const std::wstring& text) { core::consolePrint(colour, text + L"\n"); }

}  // namespace

bool resetCommand(const CommandWords& words) {
    if (words.size() < 2) {
        reply(core::LogWarning, L"Missing variable name after command 'reset' (or 'reset all')");
        return false;
    }
    // Tested before the lookup, so "all" is never taken as a variable's name here.
    if (words[1] == L"all") {
        for (const Variable& v : registry) resetVariable(v);
        reply(core::LogSuccess, L"Every variable is back to its default");
        return false;
    }
    const Variable* v = findVariable(words[1]);
    if (!v) {
        reply(core::LogWarning, L"Unrecognized variable: '" + words[1] + L"'");
        return false;
    }
    resetVariable(*v);
    reply(core::LogSuccess, v->name + L" is back to " + formatVariableValue(*v, v->defaultValue));
    return false;
}

void registerVariable(std::wstring name, bool& field, bool defaultValue, std::wstring help, void (*changed)()) {
    // The range 0 to 1 lets a bool pass through the same range check as the numbers.
    add({std::move(name), VariableType::Bool, &field, defaultValue ? 1.0 : 0.0, 0, 1, std::move(help), changed});
}

void registerVariable(std::wstring name, int32_t& field, int32_t defaultValue, int32_t minimum, int32_t maximum,
                      std::wstring help, void (*changed)()) {
    // A double holds every int32_t exactly, so nothing is lost in the default or the limits.
    add({std::move(name), VariableType::Int, &field, double(defaultValue), double(minimum), double(maximum),
         std::move(help), changed});
}

void registerVariable(std::wstring name, float& field, float defaultValue, float minimum, float maximum,
                      std::wstring help, void (*changed)()) {
    add({std::move(name), VariableType::Float, &field, double(defaultValue), double(minimum), double(maximum),
         std::move(help), changed});
}

void registerVariable(std::wstring name, double& field, double defaultValue, double minimum, double maximum,
                      std::wstring help, void (*changed)()) {
    add({std::move(name), VariableType::Double, &field, defaultValue, minimum, maximum, std::move(help), changed});
}

const std::vector<Variable>& variables() { return registry; }

// The match is exact, including case. The pointer leads into the registry and holds only until
// that changes.
const Variable* findVariable(std::wstring_view name) {
    for (const Variable& v : registry)
        if (v.name == name) return &v;
    return nullptr;
}

double variableValue(const Variable& v) {
    switch (v.type) {
    case VariableType::Bool: return *static_cast<const bool*>(v.field) ? 1.0 : 0.0;
    case VariableType::Int: return *static_cast<const int32_t*>(v.field);
    case VariableType::Float: return *static_cast<const float*>(v.field);
    case VariableType::Double: return *static_cast<const double*>(v.field);
    }
    return 0;
}

std::wstring formatVariableValue(const Variable& v, double value) {
    char text[64];
    std::to_chars_result r{};
    switch (v.type) {
    case VariableType::Bool: return value != 0 ? L"on" : L"off";
    case VariableType::Int: r = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value)); break;
    // Narrowing back to float keeps the text short: a float 0.3 widened to double would print as
    // 0.30000001192092896, but as a float it prints "0.3".
    case VariableType::Float: r = std::to_chars(text, text + sizeof text, static_cast<float>(value)); break;
    case VariableType::Double: r = std::to_chars(text, text + sizeof text, value); break;
    }
    // to_chars writes no terminating zero, so r.ptr marks the end of the text.
    return widen(text, r.ptr);
}

VariableSet setVariable(const Variable& v, const std::wstring& text) {
    double value = 0;
    bool read = false;
    switch (v.type) {
    case VariableType::Bool: read = readBool(text, value); break;
    case VariableType::Int: read = readInteger(text, value); break;
    default: read = readNumber(text, value); break;
    }
    if (!read) return VariableSet::NotANumber;
    // Must come before the range check: "nan" is readable as a number, and both comparisons below
    // are false for it, so it would be stored.
    if (!std::isfinite(value)) return VariableSet::NotFinite;
    if (value < v.minimum || value > v.maximum) return VariableSet::OutOfRange;
    store(v, value);
    return VariableSet::Ok;
}

void resetVariable(const Variable& v) { store(v, v.defaultValue); }

// The fields keep their current values; only the entries go.
void clearVariables() { registry.clear(); }

// The console line whose first word names a variable: show it, or set it from the second word.
bool variableCommand(const Variable& v, const CommandWords& words) {
    if (words.size() < 2) {
        reply(core::LogPlain, v.name + L" " + formatVariableValue(v, variableValue(v)) + L" (default " +
                                  formatVariableValue(v, v.defaultValue) + L", " + rangeText(v) + L"): " + v.help);
        return false;
    }
    const std::wstring& text = words[1];
    switch (setVariable(v, text)) {
    case VariableSet::Ok:
        // Read back from the field, so the reply shows what was stored: "1e1" for a float is
        // answered with 10.
        reply(core::LogSuccess, v.name + L" set to " + formatVariableValue(v, variableValue(v)));
        break;
    case VariableSet::NotANumber:
        // The warning colour matters beyond display: a script run by exec stops at a line answered
        // this way.
        reply(core::LogWarning, L"'" + text + L"' is not " + kindWords(v) + L": " + v.name + L" stays " +
                                    formatVariableValue(v, variableValue(v)));
        break;
    case VariableSet::NotFinite:
        reply(core::LogWarning, L"'" + text + L"' is not a finite number: " + v.name + L" stays " +
                                    formatVariableValue(v, variableValue(v)));
        break;
    case VariableSet::OutOfRange:
        reply(core::LogWarning, L"'" + text + L"' is out of range: " + v.name + L" takes " + rangeText(v) +
                                    L" and stays " + formatVariableValue(v, variableValue(v)));
        break;
    }
    // False in all cases, since setting or showing a variable spawns nothing. Words after the
    // value are ignored.
    return false;
}

}  // namespace console

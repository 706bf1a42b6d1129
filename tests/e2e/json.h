// A small JSON reader for the end-to-end tests: dumps and summaries are read as values, so a
// test names what it checks (dump["player"]["position"][1]) and does not care where it stands.
#pragma once

#include "platform/platform.h"

#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Turns JSON text into a tree of values that tests look up by name or index. parseJson runs one
// recursive parser over the text, accepts the result only if nothing but blanks follows it, and
// otherwise hands back a Missing value with the first error and its byte position. A parsed node
// fills only the field that belongs to its kind and leaves the others at their defaults, which the
// comparison relies on. Lookups return references into the tree, so the root must outlive them.
struct Json {
    enum class Kind { Missing, Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Missing;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // A member or item that is not there is Missing, and so is everything below it: a chain of
    // lookups never throws, and the test's expectation reports what was missing.
    const Json& operator[](std::string_view name) const {
        // The first of two equal names wins here, though both stay in members and count in size().
        for (const auto& [key, value] : members)
            if (key == name) return value;
        return missing();
    }
    const Json& operator[](size_t index) const { return index < items.size() ? items[index] : missing(); }
    // A negative index becomes a huge size_t, fails the bounds check and so gives Missing too.
    const Json& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }

    bool exists() const { return kind != Kind::Missing; }
    // Zero for text and other scalars as well, since their items stay empty.
    size_t size() const { return kind == Kind::Object ? members.size() : items.size(); }
    // NaN unless a number, so that any comparison with it fails.
    double num() const { return kind == Kind::Number ? number : std::numeric_limits<double>::quiet_NaN(); }
    const std::string& str() const { return text; }
    bool isTrue() const { return kind == Kind::Bool && boolean; }
    bool isFalse() const { return kind == Kind::Bool && !boolean; }
    std::vector<double> numbers() const {
        std::vector<double> out;
        // An item that is no number becomes NaN and keeps its place, so [1,"a",3] gives 1, NaN, 3;
        // a value without items gives an empty vector.
        for (const Json& item : items) out.push_back(item.num());
        return out;
    }
    std::vector<std::string> strings() const {
        std::vector<std::string> out;
        for (const Json& item : items) out.push_back(item.text);
        return out;
    }

    // Same kind and same contents, members in the same order.
    friend bool operator==(const Json& a, const Json& b) {
        return a.kind == b.kind && a.boolean == b.boolean && a.number == b.number && a.text == b.text &&
               a.items == b.items && a.members == b.members;
    }

    static const Json& missing() {
        // One shared object that lives to the end of the program, so operator[] can return a
        // reference to it at any depth.
        static const Json value;
        return value;
    }
};

namespace json_detail {

struct Parser {
    std::string_view in;
    size_t at = 0;
    std::string error;

    void skipBlanks() {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\n' || in[at] == '\r' || in[at] == '\t')) ++at;
    }
    bool fail(const std::string& what) {
        // The first message is kept and later ones are dropped; the false result lets callers
        // report and leave in one statement.
        if (error.empty()) error = what + " at byte " + std::to_string(at);
        return false;
    }
    bool literal(std::string_view word) {
        if (in.substr(at, word.size()) != word) return fail("expected " + std::string(word));
        at += word.size();
        return true;
    }
    bool hex4(unsigned& code) {
        if (at + 4 > in.size()) return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = in[at++];
            // Each digit shifts the earlier ones up four bits: 00e9 goes 0, 0, 0xe, 0xe9, which is
            // 233.
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }
    // Appends to out, so callers pass an empty string; at must stand on the opening quote and ends
    // just past the closing one. Bytes outside escapes are copied unchanged, which leaves UTF-8
    // text as it is.
    bool string(std::string& out) {
        ++at;  // the opening quote
        while (at < in.size() && in[at] != '"') {
            char c = in[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= in.size()) return fail("unterminated escape");
            c = in[at++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00 && in.substr(at, 2) == "\\u") {
                    at += 2;
                    unsigned low = 0;
                    if (!hex4(low)) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                out += platform::toUtf8(std::wstring(1, static_cast<wchar_t>(code)));
                break;
            }
            default: out += c; break;  // \" \\ \/
            }
        }
        if (at >= in.size()) return fail("unterminated string");
        ++at;
        return true;
    }
    bool value(Json& out, int depth) {
        // Every nested container adds one to depth, so the limit bounds the recursion and with it
        // the stack that deeply nested input can use.
        if (depth > 64) return fail("nested too deeply");
        skipBlanks();
        if (at >= in.size()) return fail("expected a value");
        const char c = in[at];
        if (c == '{') {
            out.kind = Json::Kind::Object;
            ++at;
            skipBlanks();
            // The empty object is dealt with before the loop, where a name is required each time
            // round; {"a":1,} therefore fails.
            if (at < in.size() && in[at] == '}') return ++at, true;
            while (true) {
                skipBlanks();
                if (at >= in.size() || in[at] != '"') return fail("expected a member name");
                std::string name;
                if (!string(name)) return false;
                skipBlanks();
                if (at >= in.size() || in[at] != ':') return fail("expected ':'");
                ++at;
                // A new value each round, because parsing appends to the members, items and text
                // already in it.
                Json member;
                if (!value(member, depth + 1)) return false;
                out.members.emplace_back(std::move(name), std::move(member));
                skipBlanks();
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == '}') return ++at, true;
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            out.kind = Json::Kind::Array;
            ++at;
            skipBlanks();
            if (at < in.size() && in[at] == ']') return ++at, true;
            while (true) {
                Json item;
                // After a comma this call must find a value, so [1,] fails on the bracket.
                if (!value(item, depth + 1)) return false;
                out.items.push_back(std::move(item));
                skipBlanks();
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == ']') return ++at, true;
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            out.kind = Json::Kind::String;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = Json::Kind::Bool;
            out.boolean = c == 't';
            return literal(out.boolean ? "true" : "false");
        }
        if (c == 'n') {
            out.kind = Json::Kind::Null;
            return literal("null");
        }
        // strtod needs a terminating zero, which a string_view does not promise, so up to 64 bytes
        // are copied. For 12,3] it stops at the comma, and the distance to end moves at on by 2.
        const std::string rest(in.substr(at, 64));
        char* end = nullptr;
        out.number = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str()) return fail("expected a value");
        out.kind = Json::Kind::Number;
        at += static_cast<size_t>(end - rest.c_str());
        return true;
    }
};

}  // namespace json_detail

// The value of the whole text; Missing, with the reason in *error, when it is no JSON.
inline Json parseJson(std::string_view text, std::string* error = nullptr) {
    json_detail::Parser parser{text, 0, {}};
    Json out;
    if (parser.value(out, 0)) {
        parser.skipBlanks();
        // For the text 1 2 the value ends at byte 1, the blank is skipped, and the error names
        // byte 2.
        if (parser.at == text.size()) return out;
        parser.fail("text after the value");
    }
    if (error) *error = parser.error;
    return Json{};
}

// For test failure messages: a short description of what a lookup found.
inline std::ostream& operator<<(std::ostream& out, const Json& value) {
    switch (value.kind) {
    case Json::Kind::Missing: return out << "(missing)";
    case Json::Kind::Null: return out << "null";
    case Json::Kind::Bool: return out << (value.boolean ? "true" : "false");
    case Json::Kind::Number: return out << value.number;
    case Json::Kind::String: return out << '"' << value.text << '"';
    case Json::Kind::Array: return out << "[" << value.items.size() << " items]";
    case Json::Kind::Object: return out << "{" << value.members.size() << " members}";
    }
    return out;
}

}  // namespace e2e

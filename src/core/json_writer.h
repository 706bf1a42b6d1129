// A small JSON text writer for state dumps and tool output. Appends to one string; the caller
// places commas with the `first` flags it keeps, or uses the helpers below.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace core {

struct JsonWriter {
    std::string text;
    bool needComma = false;

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // An object member's name; the value follows with one of the value calls.
    void key(std::string_view name) {
        separate();
        appendString(name);
        text += ':';
        needComma = false;
    }
    void value(std::string_view s) {
        separate();
        appendString(s);
        needComma = true;
    }
    void value(const char* s) { value(std::string_view(s)); }
    void value(bool b) { raw(b ? "true" : "false"); }
    void value(int64_t n) { raw(std::to_string(n)); }
    void value(int32_t n) { value(static_cast<int64_t>(n)); }
    void value(uint64_t n) { raw(std::to_string(n)); }
    void value(uint32_t n) { value(static_cast<uint64_t>(n)); }
    // Non-finite numbers have no JSON form; they are written as null.
    void value(double d) {
        if (!std::isfinite(d)) return raw("null");
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.9g", d);
        raw(buffer);
    }
    void value(float f) { value(static_cast<double>(f)); }
    // A float in the shortest text that reads back as the same float (0.1f as "0.1", where
    // value(float) writes "0.100000001"); null when not finite.
    void shortest(float f) {
        if (!std::isfinite(f)) return raw("null");
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), f);
        raw(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
    }
    // Already-formed JSON (a part made elsewhere).
    void raw(std::string_view json) {
        separate();
        text += json;
        needComma = true;
    }
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

private:
    void separate() {
        if (needComma) text += ',';
    }
    void open(char c) {
        separate();
        text += c;
        needComma = false;
    }
    void close(char c) {
        text += c;
        needComma = true;
    }
    void appendString(std::string_view s) {
        text += '"';
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                    text += buffer;
                } else {
                    text += ch;  // UTF-8 passes through
                }
            }
        }
        text += '"';
    }
};

}  // namespace core

// Test helper: writes a parsed document back out as binary FBX, so that every ASCII fixture also
// exists in binary (7.4 or 7.5 headers, raw or zlib arrays, with or without null records).
#pragma once

#include "model/fbx/document.h"

#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fbxtest {

// The defaults give a 7.4 file with 4-byte header fields, uncompressed arrays and null records. A
// version of 7500 or more switches those fields to 8 bytes.
struct WriteOptions {
    int version = 7400;
    bool compress = false;
    bool nullRecords = true;  // false: child lists end at their record's end
};

// Writes in one pass: each record header goes out with zeros for the sizes not yet known, which
// are patched once its contents are written. End offsets are positions in the output buffer, so
// the buffer must hold the file from its very first byte.
class BinaryWriter {
public:
    explicit BinaryWriter(WriteOptions o) : options(o), wide(o.version >= 7500) {}

    std::vector<uint8_t> write(const fbx::Document& doc) {
        out.assign(reinterpret_cast<const uint8_t*>("Kaydara FBX Binary  \0\x1a\0"),
                   reinterpret_cast<const uint8_t*>("Kaydara FBX Binary  \0\x1a\0") + 23);
        // The version takes 4 bytes in both layouts. With the 23 bytes before it, the first record
        // starts at offset 27.
        put<uint32_t>(static_cast<uint32_t>(options.version));
        for (const auto& e : doc.root.children) record(e, false);
        // Closes the top-level list whatever nullRecords says, because no enclosing record gives
        // that list an end.
        nullRecord();
        static const uint8_t footer[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                           0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
        out.insert(out.end(), footer, footer + 16);
        return out;
    }

private:
    WriteOptions options;
    bool wide;
    std::vector<uint8_t> out;

    // Callers name the type explicitly because it sets the field's width in the file. Bytes go out
    // in host order, which is FBX's own order on little-endian machines.
    template <typename T>
    void put(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    // Overwrites bytes already written and never grows the buffer. It takes an offset because a
    // pointer would go stale when the vector reallocates.
    template <typename T>
    void patch(size_t at, T v) {
        std::memcpy(out.data() + at, &v, sizeof(T));
    }
    // An all-zero record header with an empty name: three fields and the name-length byte, so 3 *
    // 4 + 1 = 13 or 3 * 8 + 1 = 25 bytes.
    void nullRecord() { out.insert(out.end(), wide ? 25 : 13, 0); }

    void record(const fbx::Element& e, bool objectChild) {
        const size_t start = out.size();
        // The fields are end offset, property count and property bytes. Only the count is known
        // now.
        if (wide) put<uint64_t>(0), put<uint64_t>(e.properties.size()), put<uint64_t>(0);
        else put<uint32_t>(0), put<uint32_t>(static_cast<uint32_t>(e.properties.size())), put<uint32_t>(0);
        // The length is a single byte, so a name can have at most 255 bytes.
        out.push_back(static_cast<uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        const size_t propsStart = out.size();
        // In a child of Objects, property 0 is the id and property 1 the object name, the one
        // string whose form differs between ASCII and binary.
        for (size_t i = 0; i < e.properties.size(); ++i) property(e, e.properties[i], objectChild && i == 1);
        // Measured before the children are written, since the field covers properties alone.
        const uint64_t propBytes = out.size() - propsStart;
        for (const auto& c : e.children) record(c, e.name == "Objects");
        if (!e.children.empty() && options.nullRecords) nullRecord();
        // The end offset is absolute and covers children and null record, so it is patched last. A
        // narrow record at offset 27 named "A", with no properties or children, takes 12 + 1 + 1
        // bytes and ends at 41.
        if (wide) patch<uint64_t>(start, out.size()), patch<uint64_t>(start + 16, propBytes);
        else
            patch<uint32_t>(start, static_cast<uint32_t>(out.size())),
                patch<uint32_t>(start + 8, static_cast<uint32_t>(propBytes));
    }

    void property(const fbx::Element& owner, const fbx::Property& p, bool objectName) {
        if (p.type == 'S' || p.type == 'R') {
            std::string text = p.text;
            const size_t sep = text.find("::");
            // ASCII "Model::N" becomes "N", the bytes 0 and 1, then "Model". The explicit length 2
            // keeps the zero byte, which would otherwise end the string.
            if (objectName && sep != std::string::npos)
                text = text.substr(sep + 2) + std::string("\0\1", 2) + text.substr(0, sep);
            out.push_back('S');
            put<uint32_t>(static_cast<uint32_t>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
        } else if (p.isArray()) {
            array(owner.name, p);
        } else if (p.type == 'D' || p.type == 'F') {
            // Floats are widened to doubles, and the remaining scalars below to 64-bit integers,
            // so a scalar's type can change on the way while its value is kept.
            out.push_back('D');
            put<double>(p.number);
        } else {
            out.push_back('L');
            put<int64_t>(p.integer);
        }
    }

    void array(const std::string& name, const fbx::Property& p) {
        std::vector<uint8_t> raw;
        char type;
        auto append = [&raw](const void* v, size_t n) {
            const auto* b = static_cast<const uint8_t*>(v);
            raw.insert(raw.end(), b, b + n);
        };
        std::vector<double> d;
        std::vector<int64_t> l;
        fbx::ArrayReader reader;
        // Copies the low four bytes of each integer unchanged: 1077936128 is 0x40400000, which is
        // 3.0f. Converting the number itself to float would store about 1.08e9.
        if (name == "KeyAttrDataFloat" && !p.integers.empty()) {  // ASCII bit patterns
            type = 'f';
            for (int64_t v : p.integers) append(&v, 4);
        } else if (name == "KeyValueFloat" || name == "KeyAttrDataFloat") {
            type = 'f';
            reader.doubles(p, d);
            for (double v : d) {
                const float f = static_cast<float>(v);
                append(&f, 4);
            }
        } else if (!p.numbers.empty()) {
            type = 'd';
            for (double v : p.numbers) append(&v, 8);
        } else {
            reader.ints(p, l);
            // KeyTime stays 64-bit however small its values are. Elsewhere one value outside the
            // 32-bit range widens the whole array, so {1, 3000000000} becomes type l with 16
            // bytes.
            bool fits = name != "KeyTime";
            for (int64_t v : l) fits = fits && v >= INT32_MIN && v <= INT32_MAX;
            type = fits ? 'i' : 'l';
            for (int64_t v : l) {
                if (fits) {
                    const int32_t i = static_cast<int32_t>(v);
                    append(&i, 4);
                } else {
                    append(&v, 8);
                }
            }
        }
        // Counts elements, not bytes, and must match what was appended to raw, because a reader
        // derives the unpacked size from it and the type.
        const size_t count = p.arraySize();
        out.push_back(static_cast<uint8_t>(type));
        put<uint32_t>(static_cast<uint32_t>(count));
        if (options.compress && !raw.empty()) {
            // Starts as the upper bound for the packed data. compress2 replaces it with the real
            // length, and just that many bytes are copied.
            uLongf size = compressBound(raw.size());
            std::vector<uint8_t> packed(size);
            compress2(packed.data(), &size, raw.data(), raw.size(), 6);
            put<uint32_t>(1);
            put<uint32_t>(static_cast<uint32_t>(size));
            out.insert(out.end(), packed.begin(), packed.begin() + size);
        } else {
            // Encoding 0 marks raw data, 1 zlib. Empty arrays come here even when compression is
            // on.
            put<uint32_t>(0);
            put<uint32_t>(static_cast<uint32_t>(raw.size()));
            out.insert(out.end(), raw.begin(), raw.end());
        }
    }
};

inline std::vector<uint8_t> toBinary(const fbx::Document& doc, WriteOptions options = {}) {
    return BinaryWriter(options).write(doc);
}

}  // namespace fbxtest

namespace fbxtest {

// The other direction: a parsed document (binary or ASCII) as ASCII FBX text, written the way
// 7.x writers do (Class::Name object names, "*N { a: ... }" arrays, KeyAttrDataFloat as the
// integers of its float bit patterns).
class AsciiWriter {
public:
    std::string write(const fbx::Document& doc) {
        // Takes the digits apart: 7400 gives 7, 4 and 0, so "7.4.0".
        out = "; FBX " + std::to_string(doc.version / 1000) + "." + std::to_string(doc.version / 100 % 10) + "." +
              std::to_string(doc.version / 10 % 10) + " project file\n";
        for (const auto& e : doc.root.children) element(e, 0, false);
        return out;
    }

private:
    std::string out;
    fbx::ArrayReader reader;

    static std::string number(double v) {
        char buf[40];
        // Seventeen significant digits let a double read back exactly. A whole value such as 2
        // prints as "2" and becomes "2.0" below; the n in the search set leaves nan and inf alone.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        std::string s = buf;
        if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // keep it a double
        return s;
    }

    void text(const std::string& s, bool objectName) {
        std::string t = s;
        const size_t sep = t.find(std::string("\0\1", 2));
        // Undoes the binary order: "N", bytes 0 and 1, "Model" turns back into "Model::N". A name
        // without that separator stays as it is.
        if (objectName && sep != std::string::npos) t = t.substr(sep + 2) + "::" + t.substr(0, sep);
        out += '"';
        for (char c : t) {
            // A bare quote would end the string early and a line break would split it, so these
            // are written as entities.
            if (c == '"') out += "&quot;";
            else if (c == '\n') out += "&lf;";
            else if (c == '\r') out += "&cr;";
            else out += c;
        }
        out += '"';
    }

    void element(const fbx::Element& e, int depth, bool objectChild) {
        out.append(depth, '\t');
        out += e.name + ": ";
        bool first = true;
        for (size_t i = 0; i < e.properties.size(); ++i) {
            const fbx::Property& p = e.properties[i];
            if (p.isArray()) {
                array(e.name, p, depth);
                first = false;
                continue;
            }
            if (!first) out += ",";
            first = false;
            if (p.isString()) text(p.text, objectChild && i == 1);
            else if (p.type == 'D' || p.type == 'F') out += number(p.number);
            else out += std::to_string(p.integer);
        }
        if (!e.children.empty()) {
            out += " {\n";
            for (const auto& c : e.children) element(c, depth + 1, e.name == "Objects");
            out.append(depth, '\t');
            out += "}";
        }
        out += "\n";
    }

    void separated(size_t i, const std::string& value) {
        if (i) out += ',';
        out += value;
    }

    void array(const std::string& name, const fbx::Property& p, int depth) {
        out += '*';
        out += std::to_string(p.arraySize());
        out += " {\n";
        out.append(depth + 1, '\t');
        out += "a: ";
        const bool floating = p.type == 'd' || p.type == 'f';
        // Tested before the floating case, since this array may itself hold floats and would then
        // print as decimals. The signed cast makes patterns with the top bit set negative: -1.0f
        // prints as -1082130432.
        if (name == "KeyAttrDataFloat") {
            std::vector<uint32_t> bits;
            reader.bits32(p, bits);
            for (size_t i = 0; i < bits.size(); ++i) separated(i, std::to_string(static_cast<int32_t>(bits[i])));
        } else if (floating) {
            std::vector<double> v;
            reader.doubles(p, v);
            for (size_t i = 0; i < v.size(); ++i) separated(i, number(v[i]));
        } else {
            std::vector<int64_t> v;
            reader.ints(p, v);
            for (size_t i = 0; i < v.size(); ++i) separated(i, std::to_string(v[i]));
        }
        out += "\n";
        out.append(depth, '\t');
        out += "}";
    }
};

inline std::string toAscii(const fbx::Document& doc) { return AsciiWriter().write(doc); }

}  // namespace fbxtest

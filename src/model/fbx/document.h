// Internals of the FBX reader that tests may include: the record tree both syntaxes parse into,
// and the limits every parser obeys.
#pragma once

#include "model/fbx/fbx.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fbx {

constexpr int kMaxDepth = 64;                      // record nesting
constexpr int kMaxHierarchyDepth = 256;            // node parent chains
constexpr uint64_t kMaxArrayBytes = 256ull << 20;  // one decoded array
constexpr uint64_t kMaxInflateRatio = 1100;        // zlib cannot do better than ~1032:1

// Doubles outside int64's range (and NaN) become 0 instead of undefined behaviour.
inline int64_t saturatingInteger(double v) { return (v > -9.2e18 && v < 9.2e18) ? static_cast<int64_t>(v) : 0; }

// One property value. Scalars fill integer and number both. ASCII arrays keep their elements in
// `integers` or `numbers`; binary arrays stay packed in the input (which must outlive the
// document) and are decoded when they are read, through an ArrayReader.
struct Property {
    char type = 0;  // binary type code: Y C I F D L S R f d i l b c
    int64_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<int64_t> integers;
    std::vector<double> numbers;
    const uint8_t* packed = nullptr;  // binary array data as stored
    uint32_t packedLength = 0;
    uint32_t encoding = 0;  // 0 raw, 1 zlib
    uint64_t count = 0;     // elements of a packed array
    uint64_t offset = 0;    // where the packed data starts in the file

    bool isArray() const {
        return type == 'f' || type == 'd' || type == 'i' || type == 'l' || type == 'b' || type == 'c';
    }
    bool isString() const { return type == 'S' || type == 'R'; }
    bool isNumber() const { return !isArray() && !isString() && type != 0; }
    size_t arraySize() const {
        if (packed) return count;
        return integers.empty() ? numbers.size() : integers.size();
    }
};

// Decodes arrays into the element type a caller wants, inflating zlib arrays with one reused
// state. Each call returns false with error() set when the data is corrupt.
class ArrayReader {
public:
    ArrayReader();
    ~ArrayReader();
    ArrayReader(const ArrayReader&) = delete;
    ArrayReader& operator=(const ArrayReader&) = delete;

    bool doubles(const Property& p, std::vector<double>& out);
    bool ints(const Property& p, std::vector<int64_t>& out);
    // 32-bit patterns: a float array's bits, or integers taken as bits (ASCII KeyAttrDataFloat).
    bool bits32(const Property& p, std::vector<uint32_t>& out);
    const std::string& error() const { return lastError; }

private:
    struct Inflater;
    std::unique_ptr<Inflater> inflater;
    std::vector<uint8_t> scratch;
    std::string lastError;
    // The packed array's element bytes (count x element size), inflated when needed.
    bool elementBytes(const Property& p, const uint8_t*& bytes);
};

struct Element {
    std::string name;
    std::vector<Property> properties;
    std::vector<Element> children;

    const Element* child(const char* childName) const;
};

struct Document {
    int32_t version = 0;
    bool binary = false;
    Element root;  // top-level records are its children
};

// Both return false with an error text naming where the input went wrong.
bool parseBinary(const uint8_t* data, size_t size, Document& doc, std::string& error);
bool parseAscii(const uint8_t* data, size_t size, Document& doc, std::string& error);
bool parseDocument(const uint8_t* data, size_t size, Document& doc, std::string& error);

// Builds the object graph from a parsed document.
bool buildScene(const Document& doc, Scene& scene, std::string& error);

}  // namespace fbx

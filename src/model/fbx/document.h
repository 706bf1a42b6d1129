// Internals of the FBX reader that tests may include: the record tree both syntaxes parse into,
// and the limits every parser obeys.
#pragma once

#include "model/fbx/fbx.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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

// Memory for a binary document's record lists, taken in blocks and given back all at once with
// the document: a character file holds over ten thousand records, and a heap allocation and free
// for each list cost more than reading them.
class RecordArena {
public:
    void* allocate(size_t bytes, size_t alignment);

private:
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    size_t left = 0;
};

// Allocates from an arena, or from the heap without one (ASCII documents, copies). A copy of a
// list goes to the heap, so that it may outlive the document it was copied from.
template <typename T>
struct ArenaAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    RecordArena* arena = nullptr;

    ArenaAllocator() = default;
    explicit ArenaAllocator(RecordArena* from) : arena(from) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}

    T* allocate(size_t n) {
        if (!arena) return std::allocator<T>{}.allocate(n);
        return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (!arena) std::allocator<T>{}.deallocate(p, n);
    }
    ArenaAllocator select_on_container_copy_construction() const { return {}; }
    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena == other.arena;
    }
};
template <typename T>
using ArenaVector = std::vector<T, ArenaAllocator<T>>;

struct Element {
    std::string name;
    ArenaVector<Property> properties;
    ArenaVector<Element> children;

    Element() = default;
    explicit Element(RecordArena* arena)
        : properties(ArenaAllocator<Property>(arena)), children(ArenaAllocator<Element>(arena)) {}
    const Element* child(const char* childName) const;
};

struct Document {
    int32_t version = 0;
    bool binary = false;
    std::unique_ptr<RecordArena> arena;  // declared before root, so the records go first
    Element root;                        // top-level records are its children

    Document() = default;
    Document(Document&&) = default;
    // A copy keeps its records on the heap.
    Document(const Document& other) : version(other.version), binary(other.binary), root(other.root) {}
    Document& operator=(Document other) {
        root = Element();  // the old records go before the memory they live in
        version = other.version;
        binary = other.binary;
        arena = std::move(other.arena);
        root = std::move(other.root);
        return *this;
    }
};

// Both return false with an error text naming where the input went wrong.
bool parseBinary(const uint8_t* data, size_t size, Document& doc, std::string& error);
bool parseAscii(const uint8_t* data, size_t size, Document& doc, std::string& error);
bool parseDocument(const uint8_t* data, size_t size, Document& doc, std::string& error);

// Builds the object graph from a parsed document.
bool buildScene(const Document& doc, Scene& scene, std::string& error);

}  // namespace fbx

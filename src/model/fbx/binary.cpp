// Binary FBX 7.x: the record tree, property values and zlib-compressed arrays.
#include "model/fbx/document.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

// Reads binary FBX into the same Element tree as the text parser and decodes its arrays on
// request. parseBinary checks the header, then calls readRecord, which recurses for child records
// and uses readProperty and readArray for values; lists are placed in the document's RecordArena.
// Arrays are only checked and pointed at during the parse, so the input buffer has to outlive the
// document. Later an ArrayReader fetches the element bytes, inflating them into its scratch buffer
// if needed, and converts them to the type the caller wants. Offsets in the parser are absolute
// positions in the input, and sizes are tested against the enclosing record before the data is
// read.
static_assert(std::endian::native == std::endian::little, "the binary reader copies little-endian values as they are");

namespace fbx {

namespace {

constexpr char kMagic[] = "Kaydara FBX Binary  ";  // 20 characters, then NUL, 0x1A, 0x00
// 20 characters and three more bytes put the version at byte 23; its four bytes end at 27, where
// the first record starts.
constexpr size_t kHeaderSize = 27;

struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool wide = false;  // 64-bit record headers (7500 and later)
    std::string* error = nullptr;
    RecordArena* arena = nullptr;
    bool fail(size_t offset, const std::string& what) {
        *error = what + " at byte " + std::to_string(offset);
        return false;
    }
    template <typename T>
    T read(size_t at) const {
        // Copied with memcpy because values lie at unaligned offsets. There is no bounds check
        // here: callers must first make sure that sizeof(T) bytes remain.
        T value;
        std::memcpy(&value, data + at, sizeof(T));
        return value;
    }
};

// Gives 0 for types that are not arrays. The size check in readArray and the decoding in
// ArrayReader both rest on these widths.
size_t elementSize(char type) {
    switch (type) {
    case 'd':
    case 'l': return 8;
    case 'f':
    case 'i': return 4;
    case 'b':
    case 'c': return 1;
    default: return 0;
    }
}

bool readArray(Reader& r, size_t& pos, size_t end, char type, Property& p) {
    // Needs pos <= end, as the unsigned subtraction would wrap otherwise. Here and below, the
    // remaining size is compared instead of pos plus a length, which could overflow.
    if (end - pos < 12) return r.fail(pos, "Truncated array header");
    const uint64_t count = r.read<uint32_t>(pos);
    const uint32_t encoding = r.read<uint32_t>(pos + 4);
    const uint64_t length = r.read<uint32_t>(pos + 8);
    pos += 12;
    if (length > end - pos) return r.fail(pos, "Array data runs past its record");
    // count comes from 32 bits and an element has at most 8 bytes, so the 64-bit product cannot
    // overflow.
    const uint64_t bytes = count * elementSize(type);
    if (bytes > kMaxArrayBytes) return r.fail(pos, "Array of " + std::to_string(count) + " elements is too large");
    if (encoding == 0) {
        if (length != bytes) return r.fail(pos, "Raw array length does not match its element count");
    } else if (encoding == 1) {
        // Refuses impossible counts before anything is inflated. With 10 stored bytes the limit is
        // 10 * 1100 + 64 = 11064, so 1383 doubles pass and 1384, which need 11072 bytes, do not.
        if (bytes > length * kMaxInflateRatio + 64)
            return r.fail(pos, "Compressed array declares more elements than its data can hold");
    } else {
        // pos is already 12 bytes past the array header, so pos - 8 names the encoding field at
        // offset 4.
        return r.fail(pos - 8, "Unknown array encoding " + std::to_string(encoding));
    }
    // Decoded when read: arrays nobody asks for are never inflated.
    p.packed = r.data + pos;
    p.packedLength = static_cast<uint32_t>(length);
    p.encoding = encoding;
    p.count = count;
    p.offset = pos;
    pos += length;
    return true;
}

bool readProperty(Reader& r, size_t& pos, size_t end, Property& p) {
    if (pos >= end) return r.fail(pos, "Truncated property");
    const char type = static_cast<char>(r.data[pos++]);
    p.type = type;
    // A failed check breaks out of the switch to the shared "Truncated property value" error at
    // the end. Each good case returns by itself.
    auto need = [&](size_t n) { return end - pos >= n; };
    switch (type) {
    case 'Y':
        if (!need(2)) break;
        p.integer = r.read<int16_t>(pos), pos += 2;
        p.number = static_cast<double>(p.integer);
        return true;
    case 'C':
        if (!need(1)) break;
        // Any nonzero byte is stored as 1.
        p.integer = r.data[pos] != 0, pos += 1;
        p.number = static_cast<double>(p.integer);
        return true;
    case 'I':
        if (!need(4)) break;
        p.integer = r.read<int32_t>(pos), pos += 4;
        p.number = static_cast<double>(p.integer);
        return true;
    case 'L':
        if (!need(8)) break;
        p.integer = r.read<int64_t>(pos), pos += 8;
        p.number = static_cast<double>(p.integer);
        return true;
    case 'F':
        if (!need(4)) break;
        p.number = r.read<float>(pos), pos += 4;
        p.integer = saturatingInteger(p.number);
        return true;
    case 'D':
        if (!need(8)) break;
        p.number = r.read<double>(pos), pos += 8;
        p.integer = saturatingInteger(p.number);
        return true;
    case 'S':
    case 'R': {
        if (!need(4)) break;
        const uint32_t length = r.read<uint32_t>(pos);
        pos += 4;
        if (!need(length)) return r.fail(pos, "String runs past its record");
        // Assigned with an explicit length, so NUL bytes inside strings and raw data are kept.
        p.text.assign(reinterpret_cast<const char*>(r.data + pos), length);
        pos += length;
        return true;
    }
    case 'f':
    case 'd':
    case 'l':
    case 'i':
    case 'b':
    case 'c': return readArray(r, pos, end, type, p);
    default:
        // pos has moved past the type byte, hence the - 1. The masks keep the digit indexes in 0
        // to 15 even where char is signed.
        return r.fail(pos - 1, std::string("Unknown property type 0x") + "0123456789ABCDEF"[(type >> 4) & 15] +
                                   "0123456789ABCDEF"[type & 15]);
    }
    return r.fail(pos, "Truncated property value");
}

// Reads the record at pos (which must end by `limit`). Sets `isNull` for the all-zero record that
// closes a child list.
// The records in a child list, by hopping from each record's end to the next: room for them all
// at once instead of regrowing the list. Stops at the first header that does not add up (the
// parse itself then says what is wrong).
size_t countChildren(const Reader& r, size_t pos, size_t end) {
    // Three header fields of 8 or 4 bytes and one name length byte: 3 * 8 + 1 = 25, or 3 * 4 + 1 =
    // 13.
    const size_t header = r.wide ? 25 : 13;
    size_t count = 0;
    while (end - pos >= header) {
        const uint64_t next = r.wide ? r.read<uint64_t>(pos) : r.read<uint32_t>(pos);
        // A null record has an end offset of 0, so it stops the count as well. Since next must be
        // greater than pos and at most end, the loop always advances and end - pos cannot wrap.
        if (next <= pos || next > end) break;
        ++count;
        pos = next;
    }
    return count;
}

// On success pos is just past the record, whatever was left unread inside it; a null record moves
// it by the header only. The parent's end is passed as limit, so a child cannot reach beyond its
// parent.
bool readRecord(Reader& r, size_t& pos, size_t limit, int depth, Element& out, bool& isNull) {
    const size_t header = r.wide ? 25 : 13;
    isNull = false;
    if (limit - pos < header) return r.fail(pos, "Truncated record header");
    uint64_t endOffset, numProperties, propertyBytes;
    if (r.wide) {
        endOffset = r.read<uint64_t>(pos);
        numProperties = r.read<uint64_t>(pos + 8);
        propertyBytes = r.read<uint64_t>(pos + 16);
    } else {
        endOffset = r.read<uint32_t>(pos);
        numProperties = r.read<uint32_t>(pos + 4);
        propertyBytes = r.read<uint32_t>(pos + 8);
    }
    // The name length is the last byte of the header in both layouts.
    const uint8_t nameLength = r.data[pos + header - 1];
    if (endOffset == 0 && numProperties == 0 && propertyBytes == 0 && nameLength == 0) {
        isNull = true;
        pos += header;
        return true;
    }
    const size_t start = pos;
    pos += header;
    // This test comes before the subtractions below, which rely on endOffset not being smaller
    // than pos.
    if (endOffset > limit || endOffset < pos + nameLength) return r.fail(start, "Record end offset out of range");
    if (nameLength > endOffset - pos) return r.fail(start, "Record name runs past its end");
    out.name.assign(reinterpret_cast<const char*>(r.data + pos), nameLength);
    pos += nameLength;
    if (propertyBytes > endOffset - pos)
        return r.fail(start, "Property list of '" + out.name + "' runs past its record");
    const size_t propertyEnd = pos + propertyBytes;
    // Every property takes at least two bytes (a type and a one-byte value).
    if (numProperties > propertyBytes / 2)
        return r.fail(start, "Record '" + out.name + "' declares too many properties");
    // The bound above keeps this allocation in proportion to the input: 10 property bytes allow at
    // most 5 properties.
    out.properties.resize(numProperties);
    for (auto& p : out.properties)
        if (!readProperty(r, pos, propertyEnd, p)) return false;
    pos = propertyEnd;  // leftover property bytes are skipped
    if (pos < endOffset) {
        // Tested only when bytes remain after the properties, so a record at the deepest level is
        // fine as long as it has no child list.
        if (depth >= kMaxDepth) return r.fail(start, "Records nested too deeply");
        // A child list may end exactly at the record's end without a null record.
        out.children.reserve(countChildren(r, pos, endOffset) + 1);  // + the null record, parsed in place too
        while (pos < endOffset) {
            // Parsed in place: the child's own recursion never touches this list.
            Element& child = out.children.emplace_back(r.arena);
            bool childNull = false;
            if (!readRecord(r, pos, endOffset, depth + 1, child, childNull)) return false;
            if (childNull) {
                // The null record was parsed into a real list slot, so it has to be taken out
                // again.
                out.children.pop_back();
                break;
            }
        }
    }
    // Jumps to the declared end, which skips bytes that follow the null record.
    pos = endOffset;
    return true;
}

}  // namespace

// Hands out memory by moving next forward. Nothing is freed singly, so a list that regrows leaves
// its old memory unused until the arena goes; reserving the child list up front avoids that.
void* RecordArena::allocate(size_t bytes, size_t alignment) {
    constexpr size_t kBlockBytes = 64 * 1024;
    // The bytes needed to reach the next aligned address: with alignment 8 and an address that is
    // 5 past a multiple of 8, (8 - 5) % 8 = 3. The outer modulo turns 8 into 0 when the address is
    // aligned already.
    const size_t padding = (alignment - reinterpret_cast<uintptr_t>(next) % alignment) % alignment;
    if (!next || left < padding + bytes) {
        // A list larger than a block gets a block of its own; the current one stays in use.
        const size_t size = std::max(kBlockBytes, bytes + alignment);
        blocks.emplace_back(new std::byte[size]);  // not cleared: every list fills what it takes
        std::byte* block = blocks.back().get();
        const size_t start = (alignment - reinterpret_cast<uintptr_t>(block) % alignment) % alignment;
        // With alignment 8, a request of 65600 bytes gets a block of 65608 and returns here,
        // leaving next and left as they were.
        if (size > kBlockBytes) return block + start;
        next = block + start;
        left = size - start;
        // Recurses only once: the new block was sized for bytes plus alignment and next is now
        // aligned, so the request fits.
        return allocate(bytes, alignment);
    }
    std::byte* out = next + padding;
    next = out + bytes;
    left -= padding + bytes;
    return out;
}

bool parseBinary(const uint8_t* data, size_t size, Document& doc, std::string& error) {
    // The length test must come first, as it covers the reads up to byte 26 that follow. Up to the
    // version checks the caller's document is untouched.
    if (size < kHeaderSize || std::memcmp(data, kMagic, 20) != 0) {
        error = "Not a binary FBX file";
        return false;
    }
    if (data[20] != 0 || data[21] != 0x1A) {
        error = "Corrupt binary FBX header (bytes 20 and 21 must be 0x00 0x1A)";
        return false;
    }
    const uint32_t version = [&] {
        uint32_t v;
        // Byte 23 is not aligned for a 32-bit read, so the version is copied out.
        std::memcpy(&v, data + 23, 4);
        return v;
    }();
    if (version < 7000) {
        error = "FBX version " + std::to_string(version) + " is not supported (only FBX 7.x files can be read)";
        return false;
    }
    if (version > 7700) {
        error = "FBX version " + std::to_string(version) + " is newer than this reader (7.x up to 7.7)";
        return false;
    }
    doc = Document{};
    doc.version = static_cast<int32_t>(version);
    doc.binary = true;
    // The arena has to exist before root is replaced, because root's lists keep a pointer to it.
    // The pointer stays valid when the document is moved, since the arena itself lives on the
    // heap.
    doc.arena = std::make_unique<RecordArena>();
    doc.root = Element(doc.arena.get());
    Reader r{data, size, version >= 7500, &error, doc.arena.get()};
    size_t pos = kHeaderSize;
    // The top-level list ends at a null record (the footer follows) or at the end of the data.
    const size_t header = r.wide ? 25 : 13;
    // pos never exceeds size, because readRecord accepts no end offset beyond its limit. A rest
    // shorter than a header ends the list without an error.
    while (size - pos >= header) {
        Element child(r.arena);
        bool isNull = false;
        if (!readRecord(r, pos, size, 1, child, isNull)) return false;
        if (isNull) break;
        // Moving takes over the child's lists together with their arena, so no records are copied.
        doc.root.children.push_back(std::move(child));
    }
    if (doc.root.children.empty()) {
        error = "The file holds no records";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Array decoding
// ---------------------------------------------------------------------------------------------

struct ArrayReader::Inflater {
    z_stream zs{};
    // Tells the destructor whether there is a zlib state to release, and elementBytes whether to
    // start or reset one.
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

ArrayReader::ArrayReader() : inflater(std::make_unique<Inflater>()) {}
// Defined here because the header only declares Inflater, and unique_ptr needs the complete type
// to delete it.
ArrayReader::~ArrayReader() = default;

// The bytes point into the input for raw arrays and into scratch for inflated ones. In the second
// case the next call on this reader overwrites them, so callers convert or copy at once.
bool ArrayReader::elementBytes(const Property& p, const uint8_t*& bytes) {
    const uint64_t size = p.count * elementSize(p.type);
    if (p.encoding == 0) {
        bytes = p.packed;
        return true;
    }
    // Setting zlib up once per file: per array it cost more than inflating small curves.
    z_stream& zs = inflater->zs;
    const bool started = inflater->ready ? inflateReset(&zs) == Z_OK : inflateInit(&zs) == Z_OK;
    if (!started) {
        lastError = "zlib could not start inflating";
        return false;
    }
    inflater->ready = true;
    // The buffer grows with what the stream really yields, so a short stream claiming a huge
    // array costs no more memory than it inflates to.
    zs.next_in = const_cast<Bytef*>(p.packed);
    zs.avail_in = p.packedLength;
    size_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK && produced < size) {
        // Doubles the target, starting at 64 KiB and capped at the declared size: for 200000 bytes
        // the steps are 65536, 131072 and 200000.
        const size_t want = std::min<size_t>(size, std::max<size_t>(2 * produced, 65536));
        // Growing keeps the bytes produced so far. scratch never shrinks, so later arrays reuse
        // the room.
        if (scratch.size() < want) scratch.resize(want);
        zs.next_out = scratch.data() + produced;
        zs.avail_out = static_cast<uInt>(want - produced);
        rc = inflate(&zs, Z_SYNC_FLUSH);
        // want counts from the start of scratch, so this is the total so far and not just this
        // round's output.
        produced = want - zs.avail_out;
        // Z_BUF_ERROR with room left: the input ran out before the declared size.
    }
    // The stream must end exactly at the declared size.
    if (rc == Z_OK && produced == size) {
        // All declared bytes may be out before zlib has read the end of the stream. One spare byte
        // lets it finish; if that byte gets filled, the stream holds more than declared and is
        // refused. An array of zero elements skips the loop and comes straight here.
        uint8_t probe;
        zs.next_out = &probe;
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
        if (zs.avail_out == 0) rc = Z_DATA_ERROR;
    }
    if (rc != Z_STREAM_END || produced != size) {
        lastError =
            "Compressed array data is corrupt or does not match its element count at byte " + std::to_string(p.offset);
        return false;
    }
    bytes = scratch.data();
    return true;
}

namespace {

template <typename Out>
void convertPacked(char type, const uint8_t* bytes, size_t count, std::vector<Out>& out) {
    out.resize(count);
    // The argument's value is not used, only its type, which selects the source element to read.
    auto copy = [&](auto sample) {
        using Src = decltype(sample);
        for (size_t i = 0; i < count; ++i) {
            Src v;
            std::memcpy(&v, bytes + i * sizeof(Src), sizeof(Src));
            // Converting an out-of-range or NaN floating value straight to an integer is
            // undefined, so these go through saturatingInteger and come out as 0.
            if constexpr (std::is_floating_point_v<Src> && std::is_integral_v<Out>)
                out[i] = static_cast<Out>(saturatingInteger(v));
            else out[i] = static_cast<Out>(v);
        }
    };
    switch (type) {
    case 'd': copy(double{}); break;
    case 'f': copy(float{}); break;
    case 'l': copy(int64_t{}); break;
    case 'i': copy(int32_t{}); break;
    // Types 'b' and 'c' are read as unsigned bytes, so 0xFF becomes 255 and not -1.
    default: copy(uint8_t{}); break;
    }
}

}  // namespace

bool ArrayReader::doubles(const Property& p, std::vector<double>& out) {
    // A null packed pointer marks an array from the text parser, which filled at most one of the
    // two vectors. If both are empty, out is emptied as well and the call succeeds.
    if (!p.packed) {
        if (!p.numbers.empty()) {
            out = p.numbers;
        } else {
            out.resize(p.integers.size());
            for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(p.integers[i]);
        }
        return true;
    }
    const uint8_t* bytes = nullptr;
    if (!elementBytes(p, bytes)) return false;
    convertPacked(p.type, bytes, p.count, out);
    return true;
}

bool ArrayReader::ints(const Property& p, std::vector<int64_t>& out) {
    if (!p.packed) {
        if (!p.integers.empty()) {
            out = p.integers;
        } else {
            out.resize(p.numbers.size());
            // Fractions are cut off toward zero, so 2.9 becomes 2.
            for (size_t i = 0; i < out.size(); ++i) out[i] = saturatingInteger(p.numbers[i]);
        }
        return true;
    }
    const uint8_t* bytes = nullptr;
    if (!elementBytes(p, bytes)) return false;
    convertPacked(p.type, bytes, p.count, out);
    return true;
}

bool ArrayReader::bits32(const Property& p, std::vector<uint32_t>& out) {
    if (!p.packed) {
        if (!p.integers.empty()) {
            out.resize(p.integers.size());
            // The integer is taken as a bit pattern: 1065353216 becomes 0x3F800000, the bits of
            // 1.0f.
            for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint32_t>(p.integers[i]);
        } else {
            out.resize(p.numbers.size());
            // Values written with a decimal point are real numbers, so they are narrowed to float
            // first and then give their bits: 1.0 also ends as 0x3F800000.
            for (size_t i = 0; i < out.size(); ++i) out[i] = std::bit_cast<uint32_t>(static_cast<float>(p.numbers[i]));
        }
        return true;
    }
    const uint8_t* bytes = nullptr;
    if (!elementBytes(p, bytes)) return false;
    // Types 'f' and 'i' already hold 32-bit patterns, so the bytes are copied without conversion.
    // Going through a number could change NaN payloads or round integers.
    if (elementSize(p.type) == 4) {
        out.resize(p.count);
        if (p.count) std::memcpy(out.data(), bytes, p.count * 4);
        return true;
    }
    // Elements of other widths are converted by value, through double to float, before the bits
    // are taken.
    std::vector<double> values;
    convertPacked(p.type, bytes, p.count, values);
    out.resize(values.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = std::bit_cast<uint32_t>(static_cast<float>(values[i]));
    return true;
}

}  // namespace fbx

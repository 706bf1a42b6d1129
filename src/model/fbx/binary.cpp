// Binary FBX 7.x: the record tree, property values and zlib-compressed arrays.
#include "model/fbx/document.h"

#include <zlib.h>

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the binary reader copies little-endian values as they are");

namespace fbx {

namespace {

constexpr char kMagic[] = "Kaydara FBX Binary  ";  // 20 characters, then NUL, 0x1A, 0x00
constexpr size_t kHeaderSize = 27;

struct Reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool wide = false;  // 64-bit record headers (7500 and later)
    std::string* error = nullptr;

    bool fail(size_t offset, const std::string& what) {
        *error = what + " at byte " + std::to_string(offset);
        return false;
    }
    template <typename T>
    T read(size_t at) const {
        T value;
        std::memcpy(&value, data + at, sizeof(T));
        return value;
    }
};

size_t elementSize(char type) {
    switch (type) {
    case 'd': case 'l': return 8;
    case 'f': case 'i': return 4;
    case 'b': case 'c': return 1;
    default: return 0;
    }
}

template <typename Src, typename Dst>
void widen(const uint8_t* bytes, size_t count, std::vector<Dst>& out) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Src v;
        std::memcpy(&v, bytes + i * sizeof(Src), sizeof(Src));
        out[i] = static_cast<Dst>(v);
    }
}

void storeArray(char type, const uint8_t* bytes, size_t count, Property& p) {
    switch (type) {
    case 'd': widen<double>(bytes, count, p.numbers); break;
    case 'f': widen<float>(bytes, count, p.numbers); break;
    case 'l': widen<int64_t>(bytes, count, p.integers); break;
    case 'i': widen<int32_t>(bytes, count, p.integers); break;
    default: widen<uint8_t>(bytes, count, p.integers); break;
    }
}

// Inflates exactly `expected` bytes; anything else (short, long, corrupt) fails.
bool inflateExactly(const uint8_t* in, size_t inSize, uint8_t* out, size_t expected) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(expected);
    int rc = inflate(&zs, Z_FINISH);
    bool ok = rc == Z_STREAM_END && zs.total_out == expected;
    inflateEnd(&zs);
    return ok;
}

bool readArray(Reader& r, size_t& pos, size_t end, char type, Property& p) {
    if (end - pos < 12) return r.fail(pos, "Truncated array header");
    const uint64_t count = r.read<uint32_t>(pos);
    const uint32_t encoding = r.read<uint32_t>(pos + 4);
    const uint64_t length = r.read<uint32_t>(pos + 8);
    pos += 12;
    if (length > end - pos) return r.fail(pos, "Array data runs past its record");
    const uint64_t bytes = count * elementSize(type);
    if (bytes > kMaxArrayBytes) return r.fail(pos, "Array of " + std::to_string(count) + " elements is too large");
    const uint8_t* src = r.data + pos;
    if (encoding == 0) {
        if (length != bytes) return r.fail(pos, "Raw array length does not match its element count");
        storeArray(type, src, count, p);
    } else if (encoding == 1) {
        if (bytes > length * kMaxInflateRatio + 64)
            return r.fail(pos, "Compressed array declares more elements than its data can hold");
        std::vector<uint8_t> buffer(bytes);
        if (!inflateExactly(src, length, buffer.data(), bytes))
            return r.fail(pos, "Compressed array data is corrupt or does not match its element count");
        storeArray(type, buffer.data(), count, p);
    } else {
        return r.fail(pos - 8, "Unknown array encoding " + std::to_string(encoding));
    }
    pos += length;
    return true;
}

bool readProperty(Reader& r, size_t& pos, size_t end, Property& p) {
    if (pos >= end) return r.fail(pos, "Truncated property");
    const char type = static_cast<char>(r.data[pos++]);
    p.type = type;
    auto need = [&](size_t n) { return end - pos >= n; };
    switch (type) {
    case 'Y':
        if (!need(2)) break;
        p.integer = r.read<int16_t>(pos), pos += 2;
        p.number = static_cast<double>(p.integer);
        return true;
    case 'C':
        if (!need(1)) break;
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
        p.text.assign(reinterpret_cast<const char*>(r.data + pos), length);
        pos += length;
        return true;
    }
    case 'f': case 'd': case 'l': case 'i': case 'b': case 'c':
        return readArray(r, pos, end, type, p);
    default:
        return r.fail(pos - 1, std::string("Unknown property type 0x") + "0123456789ABCDEF"[(type >> 4) & 15] +
                                   "0123456789ABCDEF"[type & 15]);
    }
    return r.fail(pos, "Truncated property value");
}

// Reads the record at pos (which must end by `limit`). Sets `isNull` for the all-zero record that
// closes a child list.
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
    const uint8_t nameLength = r.data[pos + header - 1];
    if (endOffset == 0 && numProperties == 0 && propertyBytes == 0 && nameLength == 0) {
        isNull = true;
        pos += header;
        return true;
    }
    const size_t start = pos;
    pos += header;
    if (endOffset > limit || endOffset < pos + nameLength) return r.fail(start, "Record end offset out of range");
    if (nameLength > endOffset - pos) return r.fail(start, "Record name runs past its end");
    out.name.assign(reinterpret_cast<const char*>(r.data + pos), nameLength);
    pos += nameLength;
    if (propertyBytes > endOffset - pos) return r.fail(start, "Property list of '" + out.name + "' runs past its record");
    const size_t propertyEnd = pos + propertyBytes;
    if (numProperties > propertyBytes) return r.fail(start, "Record '" + out.name + "' declares too many properties");
    out.properties.resize(numProperties);
    for (auto& p : out.properties)
        if (!readProperty(r, pos, propertyEnd, p)) return false;
    pos = propertyEnd;  // leftover property bytes are skipped
    if (pos < endOffset) {
        if (depth >= kMaxDepth) return r.fail(start, "Records nested too deeply");
        // A child list may end exactly at the record's end without a null record.
        while (pos < endOffset) {
            Element child;
            bool childNull = false;
            if (!readRecord(r, pos, endOffset, depth + 1, child, childNull)) return false;
            if (childNull) break;
            out.children.push_back(std::move(child));
        }
    }
    pos = endOffset;
    return true;
}

}  // namespace

bool parseBinary(const uint8_t* data, size_t size, Document& doc, std::string& error) {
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
    Reader r{data, size, version >= 7500, &error};
    size_t pos = kHeaderSize;
    // The top-level list ends at a null record (the footer follows) or at the end of the data.
    const size_t header = r.wide ? 25 : 13;
    while (size - pos >= header) {
        Element child;
        bool isNull = false;
        if (!readRecord(r, pos, size, 1, child, isNull)) return false;
        if (isNull) break;
        doc.root.children.push_back(std::move(child));
    }
    if (doc.root.children.empty()) {
        error = "The file holds no records";
        return false;
    }
    return true;
}

}  // namespace fbx

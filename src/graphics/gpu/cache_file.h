// The pieces of the small files the GPU layer keeps between starts (translated shaders, font
// matches): little-endian fields, length-prefixed texts and an FNV-1a checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gpu {

// The files are a few KB. A larger one is no file of ours (a sparse or planted one): it is a miss
// without being read, so it costs neither its size in memory nor its reading at every start, and
// is replaced like a corrupt one.
constexpr size_t kMaxCacheFileBytes = size_t(1) << 20;

// FNV-1a, 64 bits.
inline uint64_t hashBytes(const void* data, size_t size, uint64_t hash = 0xCBF29CE484222325ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

inline void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}
inline void put64(std::string& out, uint64_t value) {
    put32(out, uint32_t(value));
    put32(out, uint32_t(value >> 32));
}
inline void putText(std::string& out, const std::string& text) {
    put32(out, uint32_t(text.size()));
    out += text;
}

// Reads what the put functions wrote; every read checks what is left first, and after one fails
// ok stays false and the rest read as zero.
struct CacheReader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    uint32_t u32() {
        if (!ok || bytes.size() - at < 4) return ok = false, 0u;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        at += 4;
        return value;
    }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | (uint64_t(u32()) << 32);
    }
    std::string text() {
        const uint32_t size = u32();
        if (!ok || bytes.size() - at < size) return ok = false, std::string();
        std::string value = bytes.substr(at, size);
        at += size;
        return value;
    }
};

}  // namespace gpu

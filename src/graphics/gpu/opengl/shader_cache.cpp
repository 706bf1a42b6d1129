// Translated shaders kept between starts: glslang's first use and the translation of each entry
// point cost more than everything else in start-up, and the result depends only on the key.
#include "graphics/gpu/opengl/shader_cache.h"

#include "graphics/gpu/cache_file.h"

#include "platform/platform.h"

#include <shaderc/shaderc.h>
#include <spirv_cross/spirv_cross_c.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace gpu {

namespace {

// Bump when the translation's options or this file's layout change.
constexpr char kTag[8] = {'B', 'V', 'S', 'H', 'D', 'R', '0', '2'};

std::wstring cacheFolder;
bool folderPruned = false;  // of this program's files of other builds, since the folder was set
std::vector<std::pair<uint64_t, ShaderCode>> inProcess;

// shaderc, glslang and SPIRV-Cross are linked into the executable, so its size and change time
// stand for their versions and for the options we translate with: a rebuild starts afresh.
// (Asking the dynamic linker which file holds them cost more than the rest of the key.)
uint64_t executableIdentity(uint64_t hash) {
    struct stat file {};
    if (stat("/proc/self/exe", &file) == 0) {
        const int64_t identity[3] = {int64_t(file.st_size), int64_t(file.st_mtim.tv_sec),
                                     int64_t(file.st_mtim.tv_nsec)};
        hash = hashBytes(identity, sizeof identity, hash);
    }
    return hash;
}

uint64_t translatorIdentity() {
    static const uint64_t identity = [] {
        unsigned spirv[2] = {}, cross[3] = {};
        shaderc_get_spv_version(&spirv[0], &spirv[1]);
        spvc_get_version(&cross[0], &cross[1], &cross[2]);
        uint64_t hash = hashBytes(kTag, sizeof kTag);
        hash = hashBytes(spirv, sizeof spirv, hash);
        hash = hashBytes(cross, sizeof cross, hash);
        return executableIdentity(hash);
    }();
    return identity;
}

constexpr size_t kHeaderBytes = sizeof kTag + 8;  // tag, checksum

// "<program>-<build>-": the program is the executable's path, since the game and the replay tool
// share the folder (each with its own identity) and each must leave the other's files alone; the
// build is the translators' identity hashed into every key.
const std::string& cacheNamePrefix() {
    static const std::string prefix = [] {
        const std::string program = platform::toUtf8(platform::modulePath());
        char text[40];
        std::snprintf(text, sizeof text, "%016llx-%016llx-",
                      static_cast<unsigned long long>(hashBytes(program.data(), program.size())),
                      static_cast<unsigned long long>(translatorIdentity()));
        return std::string(text);
    }();
    return prefix;
}

constexpr size_t kHexDigits = 16;
constexpr std::string_view kSuffix = ".shader";

bool isHexAt(const std::string& text, size_t at) {
    if (text.size() < at + kHexDigits) return false;
    for (size_t i = at; i < at + kHexDigits; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f')) return false;
    return true;
}

bool endsWithSuffix(const std::string& name) { return std::string_view(name).ends_with(kSuffix); }

// Our files by their names alone: this program's of another build, and "<key>.shader" of the
// layout before files were named by program and build. Nothing else in the folder is touched.
bool staleCacheFile(const std::string& name) {
    const std::string& prefix = cacheNamePrefix();
    if (name.size() == 3 * (kHexDigits + 1) - 1 + kSuffix.size())
        return isHexAt(name, 0) && name[kHexDigits] == '-' && isHexAt(name, kHexDigits + 1) &&
               name[2 * kHexDigits + 1] == '-' && isHexAt(name, 2 * (kHexDigits + 1)) && endsWithSuffix(name) &&
               name.compare(0, kHexDigits + 1, prefix, 0, kHexDigits + 1) == 0 &&
               name.compare(0, prefix.size(), prefix) != 0;
    return name.size() == kHexDigits + kSuffix.size() && isHexAt(name, 0) && endsWithSuffix(name);
}

void pruneOnce() {
    if (cacheFolder.empty() || folderPruned) return;
    folderPruned = true;
    platform::removeFilesInFolder(platform::toUtf8(cacheFolder), staleCacheFile);
}

}  // namespace

void setShaderCacheFolder(const std::wstring& folder) {
    cacheFolder = folder;
    folderPruned = false;
}

uint64_t shaderKey(const std::string& source, const char* entryPoint, ShaderStage stage) {
    uint64_t hash = translatorIdentity();
    const uint8_t stageByte = uint8_t(stage);
    hash = hashBytes(&stageByte, 1, hash);
    const std::string entry = entryPoint ? entryPoint : "";
    const uint32_t entrySize = uint32_t(entry.size());
    hash = hashBytes(&entrySize, sizeof entrySize, hash);  // "VS" + "hader" differs from "VSh" + "ader"
    hash = hashBytes(entry.data(), entry.size(), hash);
    return hashBytes(source.data(), source.size(), hash);
}

uint64_t shaderSlot(const std::wstring& path, const char* entryPoint, ShaderStage stage) {
    const uint8_t stageByte = uint8_t(stage);
    uint64_t hash = hashBytes(&stageByte, 1);
    const std::string entry = entryPoint ? entryPoint : "";
    const uint32_t entrySize = uint32_t(entry.size());
    hash = hashBytes(&entrySize, sizeof entrySize, hash);
    hash = hashBytes(entry.data(), entry.size(), hash);
    const std::string file = platform::toUtf8(path);
    return hashBytes(file.data(), file.size(), hash);
}

std::string encodeShaderCode(uint64_t key, const ShaderCode& code) {
    std::string body;
    put64(body, key);
    put32(body, uint32_t(code.stage));
    put32(body, uint32_t(code.inputs.size()));
    for (const SignatureElement& input : code.inputs) {
        putText(body, input.semanticName);
        put32(body, input.semanticIndex);
        put32(body, input.location);
        put32(body, input.components);
        put32(body, uint32_t(input.kind));
    }
    put32(body, uint32_t(code.constantBlocks.size()));
    for (const ConstantBlock& block : code.constantBlocks) {
        putText(body, block.name);
        put32(body, block.slot);
    }
    put32(body, uint32_t(code.textureSlots.size()));
    for (uint32_t slot : code.textureSlots) put32(body, slot);
    putText(body, code.source);

    std::string file(kTag, sizeof kTag);
    put64(file, hashBytes(body.data(), body.size()));
    return file + body;
}

bool decodeShaderCode(const std::string& bytes, uint64_t key, ShaderCode& out) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) return false;
    CacheReader header{bytes, sizeof kTag};
    const uint64_t checksum = header.u64();
    if (checksum != hashBytes(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes)) return false;

    CacheReader r{bytes, kHeaderBytes};
    if (r.u64() != key) return false;
    ShaderCode code;
    const uint32_t stage = r.u32();
    if (stage > uint32_t(ShaderStage::Pixel)) return false;
    code.stage = ShaderStage(stage);
    // Counts are bounded by what is left, so a bad count cannot ask for a huge allocation.
    const uint32_t inputs = r.u32();
    if (inputs > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < inputs; ++i) {
        SignatureElement input;
        input.semanticName = r.text();
        input.semanticIndex = r.u32();
        input.location = r.u32();
        input.components = r.u32();
        const uint32_t kind = r.u32();
        if (kind > uint32_t(ScalarKind::Uint)) return false;
        input.kind = ScalarKind(kind);
        code.inputs.push_back(std::move(input));
    }
    const uint32_t blocks = r.u32();
    if (blocks > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < blocks; ++i) {
        ConstantBlock block;
        block.name = r.text();
        block.slot = r.u32();
        code.constantBlocks.push_back(std::move(block));
    }
    const uint32_t textures = r.u32();
    if (textures > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < textures; ++i) code.textureSlots.push_back(r.u32());
    code.source = r.text();
    if (!r.ok || r.at != bytes.size() || code.source.empty()) return false;
    out = std::move(code);
    return true;
}

std::string shaderCachePath(uint64_t slot) {
    if (cacheFolder.empty()) return {};
    char name[24];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(slot));
    return platform::toUtf8(cacheFolder) + "/" + cacheNamePrefix() + name + std::string(kSuffix);
}

bool findCachedShader(uint64_t slot, uint64_t key, ShaderCode& out) {
    for (const auto& [cachedKey, code] : inProcess) {
        if (cachedKey != key) continue;
        out = code;
        return true;
    }
    pruneOnce();
    const std::string path = shaderCachePath(slot);
    if (path.empty()) return false;
    std::string bytes, reason;
    const Status status = platform::readSmallFile(path, bytes, reason, kMaxCacheFileBytes);
    if (status == kStatusBufferTooSmall) ++counters.shaderCacheRejected;  // replaced after the translation
    if (failed(status)) return false;
    ShaderCode code;
    if (!decodeShaderCode(bytes, key, code)) {
        ++counters.shaderCacheRejected;  // torn, edited, or of an older source: rewritten after the translation
        return false;
    }
    ++counters.shaderCacheHits;
    code.fromCache = true;
    inProcess.emplace_back(key, code);
    out = std::move(code);
    return true;
}

void storeCachedShader(uint64_t slot, uint64_t key, const ShaderCode& code) {
    std::erase_if(inProcess, [key](const auto& entry) { return entry.first == key; });
    inProcess.emplace_back(key, code);
    inProcess.back().second.fromCache = false;
    pruneOnce();
    const std::string path = shaderCachePath(slot);
    if (path.empty()) return;
    const std::string bytes = encodeShaderCode(key, code);
    if (bytes.size() > kMaxCacheFileBytes) return;  // would never be read back
    // A read-only or full disk only means the next start translates again.
    std::string reason;
    (void)platform::replaceWholeFile(path, bytes, reason);
}

void forgetCachedShaders() { inProcess.clear(); }

}  // namespace gpu

/*
 * Stores fontconfig's answers in one small file and hands them back only while everything they
 * rest on looks unchanged. Writing collects the paths the configuration depends on, stamps each
 * with stat, adds the version and environment, and encodes it all behind a tag and a checksum.
 * Reading goes the other way: the bytes are verified and decoded, the recorded state is compared
 * with the present one, and the font paths are checked last. A failure at any of these reading
 * steps gives an empty list, which sends the caller back to fontconfig.
 */
#include "graphics/gpu/font/freetype/font_match_cache.h"

#include "graphics/gpu/cache_file.h"
#include "platform/platform.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gpu {

namespace {

// Bump when this file's layout changes.
constexpr char kTag[8] = {'B', 'V', 'F', 'O', 'N', 'T', '0', '1'};
// Sixteen bytes in all; the body that the checksum covers starts right behind them.
constexpr size_t kHeaderBytes = sizeof kTag + 8;  // tag, checksum

// The order matters: recorded and present values are compared position by position, so adding,
// removing or moving a name makes existing files stale.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME"};

// Copies the strings out before the list is released; a null list adds nothing.
void addList(std::vector<std::string>& paths, FcStrList* list) {
    if (!list) return;
    while (FcChar8* path = FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(path));
    FcStrListDone(list);
}

// Where a user's own configuration would be read from, made or not: making one changes the answer.
void addUserConfiguration(std::vector<std::string>& paths) {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset. With HOME=/home/u and no XDG_CONFIG_HOME this gives
    // /home/u/.config; with neither it stays empty and adds no paths.
    std::string config = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.config" : "";
    if (!config.empty()) {
        paths.push_back(config + "/fontconfig/fonts.conf");
        paths.push_back(config + "/fontconfig/conf.d");
    }
    if (home && *home) {
        paths.push_back(std::string(home) + "/.fonts.conf");
        paths.push_back(std::string(home) + "/.fonts.conf.d");
    }
}

// Any stat failure leaves exists false and the numbers zero, so two stamps of the same missing
// path compare equal. Links are followed, so the stamp describes the target.
PathStamp stampPath(const std::string& path) {
    PathStamp stamp;
    stamp.path = path;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.size = int64_t(info.st_size);
    stamp.seconds = int64_t(info.st_mtim.tv_sec);
    stamp.nanoseconds = int64_t(info.st_mtim.tv_nsec);
    stamp.inode = uint64_t(info.st_ino);
    return stamp;
}

std::vector<std::string> fontconfigEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : kEnvironment) {
        const char* value = std::getenv(name);
        // Unset gives "LANG" and set but empty gives "LANG=", so going from one to the other is
        // noticed.
        environment.push_back(value ? std::string(name) + "=" + value : std::string(name));
    }
    return environment;
}

}  // namespace

FontMatches currentState(const std::vector<std::string>& paths) {
    FontMatches state;
    state.fontconfigVersion = uint32_t(FcGetVersion());
    state.environment = fontconfigEnvironment();
    for (const std::string& path : paths) state.stamps.push_back(stampPath(path));
    return state;
}

// The order and width of the fields must mirror decodeFontMatches exactly; nothing in the body
// names a field, so a change here needs the same change there and a new tag.
std::string encodeFontMatches(const FontMatches& matches) {
    std::string body;
    put32(body, matches.fontconfigVersion);
    put32(body, uint32_t(matches.environment.size()));
    for (const std::string& variable : matches.environment) putText(body, variable);
    put32(body, uint32_t(matches.stamps.size()));
    for (const PathStamp& stamp : matches.stamps) {
        putText(body, stamp.path);
        put32(body, stamp.exists ? 1 : 0);
        put64(body, uint64_t(stamp.size));
        put64(body, uint64_t(stamp.seconds));
        put64(body, uint64_t(stamp.nanoseconds));
        put64(body, stamp.inode);
    }
    put32(body, uint32_t(matches.matches.size()));
    for (const FontMatch& match : matches.matches) {
        putText(body, match.family);
        put32(body, match.weight);
        put32(body, match.italic ? 1 : 0);
        put32(body, match.stretch);
        putText(body, match.path);
        put32(body, uint32_t(match.index));
    }
    std::string file(kTag, sizeof kTag);
    put64(file, hashBytes(body.data(), body.size()));
    return file + body;
}

bool decodeFontMatches(const std::string& bytes, FontMatches& out) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) return false;
    CacheReader header{bytes, sizeof kTag};
    // Checked before any field is parsed, so a truncated or altered body is turned away here as a
    // whole.
    if (header.u64() != hashBytes(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes)) return false;

    CacheReader r{bytes, kHeaderBytes};
    FontMatches matches;
    matches.fontconfigVersion = r.u32();
    // Counts are bounded by what is left, so a bad count cannot ask for a huge allocation.
    const uint32_t variables = r.u32();
    if (variables > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < variables; ++i) matches.environment.push_back(r.text());
    const uint32_t stamps = r.u32();
    if (stamps > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < stamps; ++i) {
        PathStamp stamp;
        stamp.path = r.text();
        stamp.exists = r.u32() != 0;
        stamp.size = int64_t(r.u64());
        stamp.seconds = int64_t(r.u64());
        stamp.nanoseconds = int64_t(r.u64());
        stamp.inode = r.u64();
        matches.stamps.push_back(std::move(stamp));
    }
    const uint32_t count = r.u32();
    if (count > bytes.size()) return false;
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        FontMatch match;
        match.family = r.text();
        const uint32_t weight = r.u32(), italic = r.u32(), stretch = r.u32();
        match.path = r.text();
        match.index = int(r.u32());
        // Tested while still 32 bits wide: a weight of 65536 would otherwise narrow to 0 and pass
        // for a real request.
        if (weight > 0xFFFF || italic > 1 || stretch > 0xFF || match.path.empty()) return false;
        match.weight = uint16_t(weight);
        match.italic = italic != 0;
        match.stretch = uint8_t(stretch);
        matches.matches.push_back(std::move(match));
    }
    // The reader must have stayed in bounds and stopped exactly at the end; leftover bytes mean
    // the layout differs from the one expected.
    if (!r.ok || r.at != bytes.size()) return false;
    out = std::move(matches);
    return true;
}

bool stillCurrent(const FontMatches& matches) {
    // Version and environment need no file access, so a mismatch there spares the stat calls
    // below.
    if (matches.fontconfigVersion != uint32_t(FcGetVersion())) return false;
    if (matches.environment != fontconfigEnvironment()) return false;
    return std::all_of(matches.stamps.begin(), matches.stamps.end(),
                       [](const PathStamp& stamp) { return stampPath(stamp.path) == stamp; });
}

std::vector<FontMatch> readFontMatches(const std::string& file) {
    if (file.empty()) return {};
    std::string bytes, reason;
    if (failed(platform::readSmallFile(file, bytes, reason, kMaxCacheFileBytes))) return {};
    FontMatches matches;
    if (!decodeFontMatches(bytes, matches) || !stillCurrent(matches)) return {};
    // The font is opened by its name: a FIFO there would stall the open for ever, a device or a
    // folder make no font. Fontconfig names regular files only, so anything else is no answer of it.
    for (const FontMatch& match : matches.matches) {
        struct stat info {};
        // One path that fails drops the whole list, not just its own match. A link to a regular
        // file passes, because stat follows it.
        if (stat(match.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    }
    return std::move(matches.matches);
}

// Replaces the file with the full list each time, so the caller passes the earlier matches along
// with the new one. Without a file name or a configuration it does nothing.
void writeFontMatches(const std::string& file, FcConfig* config, const std::vector<FontMatch>& matches) {
    if (file.empty() || !config) return;
    std::vector<std::string> paths;
    addList(paths, FcConfigGetConfigFiles(config));
    addList(paths, FcConfigGetConfigDirs(config));
    addList(paths, FcConfigGetFontDirs(config));
    addList(paths, FcConfigGetCacheDirs(config));
    addUserConfiguration(paths);
    // A path may appear twice, for instance when two requests resolve to the same font; it is then
    // just stamped twice.
    for (const FontMatch& match : matches) paths.push_back(match.path);

    FontMatches saved = currentState(paths);
    saved.matches = matches;
    const std::string bytes = encodeFontMatches(saved);
    if (bytes.size() > kMaxCacheFileBytes) return;  // would never be read back
    std::string reason;
    (void)platform::replaceWholeFile(file, bytes, reason);
}

}  // namespace gpu

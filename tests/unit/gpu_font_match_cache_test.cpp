// The font files kept between starts: a later factory resolves the game's families without
// loading fontconfig's configuration, and any change of what fontconfig's answer depends on, or a
// damaged file, sends it back to fontconfig.
#include "graphics/gpu/font/font_internal.h"
#include "graphics/gpu/font/freetype/font_match_cache.h"
#include "graphics/gpu/opengl/shader_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// A factory released with the object; the cache file is the one set when it was made.
struct Factory {
    gpu::FontFactory* factory = nullptr;
    // EXPECT rather than ASSERT because gtest's fatal macros return from the function, which a
    // constructor does not allow.
    Factory() { EXPECT_EQ(gpu::createFontFactory(gpu::kFontWrapperVersion, factory), kStatusOk); }
    ~Factory() { gpu::releaseFontFactory(factory); }
    gpu::FontFace* open(const wchar_t* family) { return gpu::openFamily(*factory, family, 400, false, 5); }
    // The tests tell a hit in the cache file from a miss by this pointer: it is still null after
    // families were resolved from the file alone.
    bool askedFontconfig() const { return factory->backend.fontconfig != nullptr; }
};

// The path is global to the process, so declare this before any Factory: it is then set when the
// factory is made and cleared only after the factory is released.
struct CacheFile {
    test::TempFile scratch{"", "unused"};
    std::filesystem::path path = scratch.folder / "FontCache.bin";
    CacheFile() { gpu::setFontCacheFile(path.wstring()); }
    ~CacheFile() { gpu::setFontCacheFile(L""); }
};

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // anything reads it back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FontMatchCache, ALaterFactoryResolvesFromTheFileWithoutFontconfig) {
    CacheFile cache;
    // Copies of the paths, kept for comparison after the first factory has been released.
    std::string arialFile, consolasFile;
    {
        Factory first;
        gpu::FontFace* arial = first.open(L"Arial");
        gpu::FontFace* consolas = first.open(L"Consolas");
        ASSERT_TRUE(arial && consolas);
        EXPECT_TRUE(first.askedFontconfig());
        arialFile = arial->backend.path;
        consolasFile = consolas->backend.path;
        EXPECT_EQ(first.open(L"No Such Family 4711"), nullptr);
    }
    ASSERT_TRUE(std::filesystem::exists(cache.path));

    Factory second;
    // Asked in the reverse order of the first factory, so matches handed back by position instead
    // of by family would swap the two paths.
    gpu::FontFace* consolas = second.open(L"Consolas");
    gpu::FontFace* arial = second.open(L"Arial");
    ASSERT_TRUE(arial && consolas);
    EXPECT_EQ(arial->backend.path, arialFile);
    EXPECT_EQ(consolas->backend.path, consolasFile);
    // Has to come before the bold italic request below, which brings fontconfig in for this
    // factory.
    EXPECT_FALSE(second.askedFontconfig());
    // Another style, or a family nothing answers to (never kept), still asks fontconfig.
    EXPECT_NE(gpu::openFamily(*second.factory, L"Arial", 700, true, 5), nullptr);
    EXPECT_TRUE(second.askedFontconfig());
    EXPECT_EQ(second.open(L"No Such Family 4711"), nullptr);
}

TEST(FontMatchCache, AnyChangeOfWhatTheAnswerDependsOnMakesItStale) {
    test::TempFile config("<fontconfig/>", "fonts.conf");
    const std::string file = config.path.string(), later = (config.folder / "made-later.conf").string();
    const struct {
        const char* change;
        std::function<void()> make, undo;
    } cases[] = {
        {"nothing", [] {}, [] {}},
        {"a file rewritten", [&] { writeBytes(file, "<fontconfig></fontconfig>"); }, [] {}},
        {"a file touched",
         [&] {
             // Sets both times to one second past the epoch and leaves the bytes alone, so only
             // the timestamps can give the change away.
             const timespec times[2] = {{1, 0}, {1, 0}};
             utimensat(AT_FDCWD, file.c_str(), times, 0);
         },
         [] {}},
        {"a file removed", [&] { std::filesystem::remove(file); }, [] {}},
        {"a missing file made", [&] { writeBytes(later, "<fontconfig/>"); }, [&] { std::filesystem::remove(later); }},
        {"a variable set", [] { setenv("FC_LANG", "de", 1); }, [] { unsetenv("FC_LANG"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Puts the file back after a case that rewrote, touched or removed it, which is why those
        // cases have an empty undo. It must precede the recording, since writing also changes the
        // file's time.
        writeBytes(file, "<fontconfig/>");
        const gpu::FontMatches recorded = gpu::currentState({file, later});
        c.make();
        // The "nothing" case is the control: it shows that the recorded state does hold until
        // something changes.
        EXPECT_EQ(gpu::stillCurrent(recorded), std::string(c.change) == "nothing");
        c.undo();
    }
    gpu::FontMatches otherVersion = gpu::currentState({file});
    otherVersion.fontconfigVersion += 1;
    EXPECT_FALSE(gpu::stillCurrent(otherVersion));
}

TEST(FontMatchCache, ADamagedOrUnwritableFileOnlyMeansAskingFontconfig) {
    CacheFile cache;
    { Factory{}.open(L"Arial"); }
    const std::string good = readBytes(cache.path);
    gpu::FontMatches decoded;
    // Shows that the undamaged bytes decode, so the rejections below come from the damage alone.
    ASSERT_TRUE(gpu::decodeFontMatches(good, decoded));
    ASSERT_EQ(decoded.matches.size(), 1u);

    std::string flipped = good, cut = good.substr(0, good.size() - 3), tag = good;
    // Flips a single bit in the middle byte, leaving the length as it was.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    tag[0] = 'X';
    for (const std::string& damaged : {flipped, cut, tag, std::string()}) {
        EXPECT_FALSE(gpu::decodeFontMatches(damaged, decoded));
        // Needed each round, because the previous round's factory replaced the damaged file with a
        // good one.
        writeBytes(cache.path, damaged);
        Factory factory;
        EXPECT_NE(factory.open(L"Arial"), nullptr);
        EXPECT_TRUE(factory.askedFontconfig());
        // Read while the factory is still alive, so the file must be rewritten by the time the
        // family is opened, not on release.
        EXPECT_EQ(gpu::readFontMatches(cache.path.string()).size(), 1u) << "written again";
    }

    // The file's folder is a file: nothing is kept, the family still resolves.
    const std::filesystem::path blocked = cache.scratch.folder / "unused" / "FontCache.bin";
    gpu::setFontCacheFile(blocked.wstring());
    Factory factory;
    EXPECT_NE(factory.open(L"Arial"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

// A file that names something other than a regular file as the font (crafted: fontconfig never
// does) is no answer: opening a FIFO would wait for a writer for ever.
TEST(FontMatchCache, OnlyRegularFilesAreTakenFromTheFile) {
    CacheFile cache;
    { Factory{}.open(L"Arial"); }
    gpu::FontMatches good;
    ASSERT_TRUE(gpu::decodeFontMatches(readBytes(cache.path), good));
    ASSERT_EQ(good.matches.size(), 1u);
    const test::Fifo fifo(cache.scratch.folder);
    ASSERT_TRUE(fifo.made());
    for (const std::string& path : {fifo.path.string(), cache.scratch.folder.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        gpu::FontMatches crafted = good;
        crafted.matches[0].path = path;
        // Stamped as it is now, as the file would be for a real answer.
        crafted.stamps.push_back(gpu::currentState({path}).stamps[0]);
        ASSERT_TRUE(gpu::stillCurrent(crafted));
        writeBytes(cache.path, gpu::encodeFontMatches(crafted));
        EXPECT_TRUE(gpu::readFontMatches(cache.path.string()).empty());
    }
    // So the family goes to fontconfig, and its answer replaces the file.
    Factory factory;
    EXPECT_NE(factory.open(L"Arial"), nullptr);
    EXPECT_TRUE(factory.askedFontconfig());
    EXPECT_EQ(gpu::readFontMatches(cache.path.string()).size(), 1u);
}

// A cache file far larger than any real one is a miss that costs nothing: run with an address
// space that could not hold it, which reading it whole would exhaust.
TEST(CacheFiles, AnOversizedFileIsAMissWithoutBeingRead) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow takes more address space than the limit";
#else
    test::TempFile scratch("", "FontCache.bin");
    std::filesystem::resize_file(scratch.path, uintmax_t(1) << 31);  // sparse: no disk taken
    const std::filesystem::path shaderFolder = scratch.folder / "ShaderCache";
    std::filesystem::create_directories(shaderFolder);
    gpu::setShaderCacheFolder(shaderFolder.wstring());
    const uint64_t key = gpu::shaderKey("float4 VShader() {}", "VShader", gpu::ShaderStage::Vertex);
    const uint64_t slot = gpu::shaderSlot(L"/Shaders/x.hlsl", "VShader", gpu::ShaderStage::Vertex);
    const std::string entry = gpu::shaderCachePath(slot);
    gpu::setShaderCacheFolder(L"");
    std::filesystem::copy_file(scratch.path, entry);
    const auto bounded = [] {
        // Room for what the process has now and a little more, not for a 2 GiB read.
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
    };
    EXPECT_EXIT(
        {
            bounded();
            std::exit(gpu::readFontMatches(scratch.path.string()).empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            bounded();
            gpu::setShaderCacheFolder(shaderFolder.wstring());
            gpu::ShaderCode code;
            std::exit(gpu::findCachedShader(slot, key, code) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

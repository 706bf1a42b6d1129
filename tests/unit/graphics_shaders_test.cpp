// Shader programs: start-up failures, compiler diagnostics and the bind cache.
#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/status.h"
#include "gpu_test_device.h"
#include "graphics/gpu/cache_file.h"
#include "graphics/gpu/opengl/shader_cache.h"
#include "graphics/graphics.h"
#include "platform/platform.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace graphics;
namespace fs = std::filesystem;

namespace {

// If the file cannot be opened the result is an empty string and nothing fails here; edits made
// with replaced() then report the text they could not find.
std::string readAsset(const char* name) {
    std::ifstream file(fs::path(BRIMVALE_BUILD_DIR) / "Shaders" / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Changes the first occurrence only. A pattern that is not in the text fails the test but returns
// the text unchanged, so a shipped shader that no longer contains the expected words shows up here
// rather than as a puzzling result later on.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A base folder of our own with a Shaders folder, and the four programs set aside, so a test can
// run the start-up step from scratch and the device keeps its working programs afterwards.
class ShaderPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gputest::ensureDevice());
        saved_[0] = colorProgram, saved_[1] = meshProgramLarge, saved_[2] = meshProgram, saved_[3] = colorProgramLarge;
        savedCurrent_ = currentShaderProgram;
        colorProgram = meshProgramLarge = meshProgram = colorProgramLarge = ShaderProgram{};
        savedBase_ = core::baseFolder;
        base_ = fs::temp_directory_path() / ("brimvale_shaders_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "Shaders");
        core::baseFolder = base_.wstring();
        boxesBefore_ = platform::shownMessageBoxes().size();
    }
    void TearDown() override {
        core::baseFolder = savedBase_;
        gpu::setShaderCacheFolder(core::makeBasePath(L"ShaderCache"));
        fs::remove_all(base_);
        colorProgram = saved_[0], meshProgramLarge = saved_[1], meshProgram = saved_[2], colorProgramLarge = saved_[3];
        currentShaderProgram = savedCurrent_;
        forgetBoundShaderProgram();
        bindShaderProgram(colorProgram);
    }
    void writeShader(const char* name, const std::string& text) { std::ofstream(base_ / "Shaders" / name) << text; }
    // The cache file of one entry point of a file in our Shaders folder.
    static fs::path cacheFile(const char* shader, const char* entryPoint, gpu::ShaderStage stage) {
        const std::wstring path = core::makeAssetPath(L"/Shaders/", platform::fromUtf8(shader));
        return gpu::shaderCachePath(gpu::shaderSlot(path, entryPoint, stage));
    }
    std::vector<std::wstring> newBoxes() const {
        const auto& all = platform::shownMessageBoxes();
        return {all.begin() + long(boxesBefore_), all.end()};
    }

    ShaderProgram saved_[4];
    ShaderProgram* savedCurrent_ = nullptr;
    std::wstring savedBase_;
    fs::path base_;
    size_t boxesBefore_ = 0;
};

bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST_F(ShaderPrograms, MissingPlainStopsAtTheFirstProgram) {
    writeShader("plain_3D.hlsl", readAsset("plain_3D.hlsl"));  // would load, if it were tried
    EXPECT_EQ(loadShaders(), kStatusFileNotFound);
    EXPECT_EQ(core::lastStatus, kStatusFileNotFound);
    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(startsWith(boxes[0], L"Unable to compile shader from file.\nError code: "))
        << platform::toUtf8(boxes[0]);
    EXPECT_NE(boxes[0].find(L"(0x80070002)"), std::wstring::npos);
    EXPECT_FALSE(colorProgram.loaded);
    EXPECT_EQ(meshProgramLarge.vertexShader.handle, 0u) << "no further program is tried";
}

TEST_F(ShaderPrograms, VertexShaderWithoutNormalFailsTheInputLayout) {
    writeShader("plain.hlsl", readAsset("plain.hlsl"));
    std::string noNormal =
        replaced(readAsset("plain_3D.hlsl"), "    float3 normal : NORMAL;\n    float4 world0", "    float4 world0");
    noNormal = replaced(noNormal, "mul(float4(input.normal, 0.0f), boxRotation).xyz", "float3(0.0f, 1.0f, 0.0f)");
    writeShader("plain_3D.hlsl", noNormal);

    EXPECT_EQ(loadShaders(), kStatusInvalidArgument);
    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(startsWith(boxes[0], L"Unable to create input layout from shader.\nError code: "));
    EXPECT_TRUE(colorProgram.loaded);
    EXPECT_FALSE(meshProgramLarge.loaded);
    EXPECT_EQ(meshProgram.vertexShader.handle, 0u);
}

TEST_F(ShaderPrograms, BrokenSourcesReportTheirStatusAndTellTheAuthorWhy) {
    const std::string plain = readAsset("plain.hlsl");
    struct Case {
        const char* name;
        std::string source;  // empty: no file at all; "<folder>" / "<fifo>": that in its place
        Status status;
        const wchar_t* message;
        const char* diagnostic;  // on standard error
    };
    const Case cases[] = {
        {"missing file", "", kStatusFileNotFound, L"Unable to compile shader from file.", "cannot be read"},
        {"folder", "<folder>", kStatusAccessDenied, L"Unable to compile shader from file.", "Is a directory"},
        {"fifo", "<fifo>", kStatusAccessDenied, L"Unable to compile shader from file.", "Not a regular file"},
        {"syntax error", replaced(plain, "return input.color;", "return input.color +;"), kStatusFail,
         L"Unable to compile shader from file.", "error"},
        {"no pixel entry point", replaced(plain, "PShader", "PixelMain"), kStatusFail,
         L"Unable to compile shader from file.", "PShader"},
        {"constant buffer over the driver's limit",
         replaced(plain, "float Padding;", "float Padding;\n    float4 Big[4096];"), kStatusFail,
         L"Unable to create shader.", "link failed"},
        {"input the table lacks", replaced(plain, "float4 color : COLOR;", "float4 color : COLOR1;"),
         kStatusInvalidArgument, L"Unable to create input layout from shader.",
         "the vertex layout's COLOR0 is no input of the vertex shader"},
        // COLOR0 to COLOR3, of which the table feeds the first.
        {"matrix input the table feeds one row of",
         replaced(replaced(plain, "float4 color : COLOR;", "float4x4 color : COLOR;"), "input.color * Tint",
                  "input.color[1] * Tint"),
         kStatusInvalidArgument, L"Unable to create input layout from shader.",
         "the vertex shader's input COLOR1 is fed by no element of the vertex layout"},
        {"constants in a register the draws leave empty", replaced(plain, "register(b0)", "register(b2)"),
         kStatusInvalidArgument, L"Unable to create shader.",
         "\"VShader\" reads a constant buffer in register b2, which the program does not bind (it binds b0)"},
        {"texture the draws leave unbound",
         replaced(replaced(plain, "struct VertexIn", "Texture2D<float4> Extra : register(t3);\n\nstruct VertexIn"),
                  "return input.color;", "return input.color * Extra.Load(int3(0, 0, 0));"),
         kStatusInvalidArgument, L"Unable to create shader.",
         "\"PShader\" reads a texture in register t3, which the program does not bind (it binds none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = base_ / "Shaders" / "broken.hlsl";
        fs::remove(file);
        if (c.source == "<folder>") fs::create_directory(file);
        else if (c.source == "<fifo>") ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (!c.source.empty()) writeShader("broken.hlsl", c.source);
        const size_t boxesBefore = platform::shownMessageBoxes().size();
        ShaderProgram program;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadShaderProgram(program, colorVertexElements, 2, 28, 512, L"broken", kPlainRegisters));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(program.loaded);
        EXPECT_EQ(core::lastStatus, c.status);
        ASSERT_EQ(platform::shownMessageBoxes().size(), boxesBefore + 1);
        const std::wstring& box = platform::shownMessageBoxes().back();
        EXPECT_TRUE(startsWith(box, c.message)) << platform::toUtf8(box);
        EXPECT_NE(errors.find(c.diagnostic), std::string::npos) << errors;
        // The compiler's words stay out of the box.
        EXPECT_EQ(box.find(L"broken.hlsl"), std::wstring::npos);
    }
}

// Saved by an editor that starts UTF-8 files with a byte-order mark, a shader still loads.
TEST_F(ShaderPrograms, AByteOrderMarkBeforeTheSourceIsSkipped) {
    writeShader("bom.hlsl", "\xEF\xBB\xBF" + readAsset("plain.hlsl"));
    ShaderProgram program;
    EXPECT_TRUE(loadShaderProgram(program, colorVertexElements, 2, 28, 512, L"bom", kPlainRegisters));
    EXPECT_TRUE(program.loaded);
    EXPECT_TRUE(newBoxes().empty());
}

TEST_F(ShaderPrograms, BindingKeepsTheLastProgramAndRefusesUnloadedOnes) {
    // SetUp() blanked the global, and the checks below compare with its address, so the working
    // program is copied back into it rather than bound from saved_.
    colorProgram = saved_[0];
    ShaderProgram unloaded;
    forgetBoundShaderProgram();
    EXPECT_TRUE(bindShaderProgram(colorProgram));
    EXPECT_EQ(currentShaderProgram, &colorProgram);
    EXPECT_FALSE(bindShaderProgram(unloaded));
    EXPECT_EQ(currentShaderProgram, &colorProgram);
    EXPECT_TRUE(bindShaderProgram(colorProgram));
    EXPECT_EQ(currentShaderProgram, &colorProgram);
}

TEST_F(ShaderPrograms, APairThatFailsToLinkIsTriedOnceAndNeverDraws) {
    // Another size than the table's above: programs made from one source share their shaders, so
    // a pair seen earlier in this process would not be linked again.
    writeShader("big.hlsl",
                replaced(readAsset("plain.hlsl"), "float Padding;", "float Padding;\n    float4 Big[8192];"));
    ShaderProgram program;
    const uint64_t linksBefore = gpu::counters.programLinks;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadShaderProgram(program, colorVertexElements, 2, 28, 512, L"big", kPlainRegisters));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(gpu::counters.programLinks, linksBefore + 1);

    // Bound anyway, as a draw would find them: no draw, and no second link.
    gputest::beginTestFrame();
    gpu::setTopology(gpu::Topology::TriangleList);
    const uint64_t drawsBefore = gpu::counters.draws;
    for (int i = 0; i < 3; ++i) {
        gpu::setVertexShader(&program.vertexShader);
        gpu::setPixelShader(&program.pixelShader);
        gpu::draw(3, 0);
        gpu::setVertexShader(&saved_[0].vertexShader);
        gpu::setPixelShader(&saved_[0].pixelShader);
        gpu::draw(3, 0);
    }
    EXPECT_EQ(gpu::counters.programLinks, linksBefore + 1);
    EXPECT_EQ(gpu::counters.draws, drawsBefore + 3) << "only the working pair draws";
    forgetBoundShaderProgram();
}

// A start translates each distinct (file, entry point) once; the next start reads them all from
// the cache folder; an edit, a corrupt file or a folder that cannot be written only means
// translating again.
TEST_F(ShaderPrograms, TheCacheFolderSparesTheNextStartItsTranslations) {
    writeShader("plain.hlsl", readAsset("plain.hlsl"));
    writeShader("plain_3D.hlsl", readAsset("plain_3D.hlsl"));
    auto start = [&](uint64_t& translations, uint64_t& hits, uint64_t& rejected) {
        gpu::forgetCachedShaders();  // as a new process would
        const gpu::Counters before = gpu::counters;
        EXPECT_EQ(loadShaders(), kStatusOk);
        translations = gpu::counters.shaderTranslations - before.shaderTranslations;
        hits = gpu::counters.shaderCacheHits - before.shaderCacheHits;
        rejected = gpu::counters.shaderCacheRejected - before.shaderCacheRejected;
    };
    uint64_t translations = 0, hits = 0, rejected = 0;
    start(translations, hits, rejected);
    EXPECT_EQ(translations, 4u) << "two files, two entry points each: plain_3D's lit meshes share the boxes' pair";
    start(translations, hits, rejected);
    EXPECT_EQ(translations, 0u);
    EXPECT_EQ(hits, 4u);

    writeShader("plain.hlsl", readAsset("plain.hlsl") + "\n// edited\n");
    start(translations, hits, rejected);
    EXPECT_EQ(translations, 2u) << "only the edited file";

    // A torn file is found out by its checksum, translated again and rewritten.
    const fs::path file = cacheFile("plain_3D.hlsl", "PShaderBoxes", gpu::ShaderStage::Pixel);
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    fs::resize_file(file, fs::file_size(file) - 3);
    start(translations, hits, rejected);
    EXPECT_EQ(rejected, 1u);
    EXPECT_EQ(translations, 1u);
    start(translations, hits, rejected);
    EXPECT_EQ(translations, 0u) << "the rewritten file reads back";

    // So is one far larger than any translation (sparse here), without being read.
    fs::resize_file(file, uintmax_t(1) << 26);
    start(translations, hits, rejected);
    EXPECT_EQ(rejected, 1u);
    EXPECT_EQ(translations, 1u);
    EXPECT_LT(fs::file_size(file), gpu::kMaxCacheFileBytes) << "replaced";

    // A file where the folder should be: nothing can be cached, everything still starts.
    fs::remove_all(base_ / "ShaderCache");
    std::ofstream(base_ / "ShaderCache") << "not a folder";
    start(translations, hits, rejected);
    EXPECT_EQ(translations, 4u);
    EXPECT_TRUE(newBoxes().empty());
}

// A cache file whose checksum is right but whose code the driver refuses, or whose interface is
// absurd, is translated again and replaced rather than ending every start.
TEST_F(ShaderPrograms, CachedCodeTheDriverRefusesIsTranslatedAgain) {
    using gpu::ShaderStage;
    writeShader("plain.hlsl", readAsset("plain.hlsl"));
    writeShader("plain_3D.hlsl", readAsset("plain_3D.hlsl"));
    gpu::forgetCachedShaders();  // the device's own programs: the folder gets its files
    ASSERT_EQ(loadShaders(), kStatusOk);
    const struct {
        const char* what;
        const char* entryPoint;
        ShaderStage stage;
        std::function<void(gpu::ShaderCode&)> spoil;
    } cases[] = {
        {"vertex code that does not compile", "VShader", ShaderStage::Vertex,
         [](gpu::ShaderCode& code) { code.source = "#version 330\nthis is no GLSL\n"; }},
        {"pixel code that does not link", "PShader", ShaderStage::Pixel,
         [](gpu::ShaderCode& code) { code.source = "#version 330\nvoid notMain() {}\n"; }},
        {"an input location beyond every attribute", "VShader", ShaderStage::Vertex,
         [](gpu::ShaderCode& code) { code.inputs.at(0).location = 1000; }},
        {"an input of no components", "VShader", ShaderStage::Vertex,
         [](gpu::ShaderCode& code) { code.inputs.at(0).components = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t key = gpu::shaderKey(readAsset("plain.hlsl"), c.entryPoint, c.stage);
        const fs::path file = cacheFile("plain.hlsl", c.entryPoint, c.stage);
        gpu::ShaderCode code;
        ASSERT_TRUE(gpu::decodeShaderCode(test::readFile(file), key, code));
        const gpu::ShaderCode good = code;
        c.spoil(code);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << gpu::encodeShaderCode(key, code);

        gpu::forgetCachedShaders();  // as a new process would
        const uint64_t translationsBefore = gpu::counters.shaderTranslations;
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadShaders(), kStatusOk);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(newBoxes().empty());
        EXPECT_TRUE(colorProgram.loaded);
        EXPECT_EQ(gpu::counters.shaderTranslations, translationsBefore + 2) << "plain's two entry points";
        ASSERT_TRUE(gpu::decodeShaderCode(test::readFile(file), key, code));
        EXPECT_EQ(code.source, good.source) << "the file is replaced";
        ASSERT_EQ(code.inputs.size(), good.inputs.size());
        for (size_t i = 0; i < code.inputs.size(); ++i) {
            EXPECT_EQ(code.inputs[i].location, good.inputs[i].location);
            EXPECT_EQ(code.inputs[i].components, good.inputs[i].components);
        }
    }
}

// Files left by other builds (and by the layout before builds were named) go at the first use of
// the folder; nothing that is not named as ours does, and nothing outside the folder.
// What this program left from other builds (and the layout before files were named by program
// and build) goes at the first use of the folder; other programs' files stay, as does anything
// not named as ours, and nothing outside the folder is touched.
TEST_F(ShaderPrograms, TheCacheFolderLosesWhatOtherBuildsLeft) {
    writeShader("plain.hlsl", readAsset("plain.hlsl"));
    writeShader("plain_3D.hlsl", readAsset("plain_3D.hlsl"));
    const std::string name = cacheFile("plain.hlsl", "VShader", gpu::ShaderStage::Vertex).filename().string();
    const std::string program = name.substr(0, 17), build = name.substr(0, 34);
    const std::string oldBuild = program + "0123456789abcdef-", otherProgram = "0123456789abcdef-" + build.substr(17);
    const fs::path folder = base_ / "ShaderCache";
    fs::create_directories(folder / (oldBuild + "0000000000000001.shader"));  // a folder: kept
    const std::string stale[] = {oldBuild + "0123456789abcdef.shader", "fedcba9876543210.shader"};
    const std::string foreign[] = {"notes.txt",
                                   otherProgram + "0123456789abcdef.shader",
                                   "0123456789abcdef-0123456789abcdef-0123456789abcdef.shader",
                                   oldBuild + "0123456789ABCDEF.shader",
                                   oldBuild + "0123456789abcdef.shader.tmp42",
                                   oldBuild + "0123456789abcde.shader",
                                   "x123456789abcdef.shader"};
    for (const std::string& file : stale) std::ofstream(folder / file) << "stale";
    for (const std::string& file : foreign) std::ofstream(folder / file) << "not ours";
    const fs::path outside = base_ / "outside.shader";
    std::ofstream(outside) << "precious";
    fs::create_symlink(outside, folder / (oldBuild + "0000000000000002.shader"));

    gpu::forgetCachedShaders();
    ASSERT_EQ(loadShaders(), kStatusOk);
    for (const std::string& file : stale) EXPECT_FALSE(fs::exists(folder / file)) << file;
    for (const std::string& file : foreign) EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_TRUE(fs::is_directory(folder / (oldBuild + "0000000000000001.shader")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / (oldBuild + "0000000000000002.shader"))));
    EXPECT_EQ(test::readFile(outside), "precious");
    const auto countOurs = [&] {
        size_t n = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            n += entry.is_regular_file() && entry.path().filename().string().starts_with(build) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(countOurs(), 4u) << "two files, two entry points each";
    // An edit replaces its files rather than adding some.
    writeShader("plain.hlsl", readAsset("plain.hlsl") + "\n// edited\n");
    gpu::forgetCachedShaders();
    ASSERT_EQ(loadShaders(), kStatusOk);
    EXPECT_EQ(countOurs(), 4u);

    // A folder that is a link is read and written, never pruned.
    const fs::path elsewhere = base_ / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / stale[0]) << "stale, but not in a folder of ours";
    fs::remove_all(folder);
    fs::create_directory_symlink(elsewhere, folder);
    gpu::forgetCachedShaders();
    ASSERT_EQ(loadShaders(), kStatusOk);
    EXPECT_TRUE(fs::exists(elsewhere / stale[0]));
}

TEST(ShaderCache, KeysAndFilesTellEveryDifferenceApart) {
    using gpu::ShaderStage;
    const uint64_t key = gpu::shaderKey("float4 VShader() {}", "VShader", ShaderStage::Vertex);
    EXPECT_EQ(key, gpu::shaderKey("float4 VShader() {}", "VShader", ShaderStage::Vertex));
    EXPECT_NE(key, gpu::shaderKey("float4 VShader() {} ", "VShader", ShaderStage::Vertex));
    EXPECT_NE(key, gpu::shaderKey("float4 VShader() {}", "PShader", ShaderStage::Vertex));
    EXPECT_NE(key, gpu::shaderKey("float4 VShader() {}", "VShader", ShaderStage::Pixel));

    gpu::ShaderCode code;
    code.stage = ShaderStage::Vertex;
    code.source = "#version 330\nvoid main() {}\n";
    code.inputs = {{"POSITION", 0, 0, 3, gpu::ScalarKind::Float}, {"TEXCOORD", 1, 1, 2, gpu::ScalarKind::Uint}};
    code.constantBlocks = {{"ConstantBuffer0", 0}};
    code.textureSlots = {0, 3};
    const std::string file = gpu::encodeShaderCode(key, code);
    gpu::ShaderCode back;
    ASSERT_TRUE(gpu::decodeShaderCode(file, key, back));
    EXPECT_EQ(back.source, code.source);
    ASSERT_EQ(back.inputs.size(), 2u);
    EXPECT_EQ(back.inputs[1].semanticName, "TEXCOORD");
    EXPECT_EQ(back.inputs[1].semanticIndex, 1u);
    EXPECT_EQ(back.inputs[1].kind, gpu::ScalarKind::Uint);
    ASSERT_EQ(back.constantBlocks.size(), 1u);
    EXPECT_EQ(back.constantBlocks[0].name, "ConstantBuffer0");
    EXPECT_EQ(back.textureSlots, code.textureSlots);

    std::string flipped = file;
    flipped[flipped.size() / 2] ^= 0x20;
    // The layout before texture registers were kept: read back, its textures would be lost.
    std::string older = file;
    older[7] = '1';
    const struct {
        const char* what;
        std::string bytes;
        uint64_t key;
    } bad[] = {
        {"empty", "", key},
        {"truncated", file.substr(0, file.size() - 1), key},
        {"one byte changed", flipped, key},
        {"another key", file, key + 1},
        {"longer", file + "x", key},
        {"older layout", older, key},
    };
    for (const auto& row : bad) {
        gpu::ShaderCode untouched;
        untouched.source = "kept";
        EXPECT_FALSE(gpu::decodeShaderCode(row.bytes, row.key, untouched)) << row.what;
        EXPECT_EQ(untouched.source, "kept") << row.what;
    }
}

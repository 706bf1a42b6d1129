// The preprocessed-size bound that keeps macro bombs away from the shader compiler.
#include <gtest/gtest.h>

#include "graphics/gpu/shader_source_bound.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds small macro sources, and the project's two real shaders, to a counter that works out how
// many tokens a text would preprocess to, then checks the file reader that applies such a bound.
// The helpers build sources whose token count is a known power of two, so the tests can expect
// exact numbers. The reader tests write a file to the temporary folder, read it back through the
// gpu call, compare status and text, and remove the file at the end.
constexpr uint64_t kLimit = 1'000'000;
// One past the limit is the exact answer expected for a refused source, whatever its real size.
constexpr uint64_t kOver = kLimit + 1;

// "#define A1 A0 A0" ... up to A<levels>: A<levels> is 2^levels tokens.
std::string doublingChain(int levels, const char* separator = " ") {
    std::string text = "#define A0 x\n";
    // Each level names the one below twice, so A10 becomes 1024 tokens, and A20, with 1,048,576,
    // is the first to pass kLimit. The separator lets a definition run over continued lines.
    for (int i = 1; i <= levels; ++i)
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + separator + "A" +
                std::to_string(i - 1) + "\n";
    return text;
}

// Depth 3 gives F(F(F(a))). With a macro that repeats its argument, each level doubles the count.
// The closing newline also ends a #define when the calls serve as a macro body.
std::string nestedCalls(const char* name, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += std::string(name) + "(";
    text += "a";
    for (int i = 0; i < depth; ++i) text += ")";
    return text + "\n";
}

// A file that cannot be opened gives an empty string, so callers must check for that.
std::string shaderAsset(const char* name) {
    std::ifstream file(std::filesystem::path(BRIMVALE_BUILD_DIR) / "Shaders" / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(ShaderSourceBound, CountsExpansionsAndCatchesEveryKindOfBomb) {
    struct Case {
        const char* name;
        std::string source;
        uint64_t expected;  // kOver: refused
    };
    // Only what expansion leaves is counted: F(a b) copies two tokens three times, giving 6, and
    // the #define lines add nothing. A macro is not expanded again inside itself, so A becomes B B
    // and then A A A A, giving 4. Work in an #if counts too, though it leaves no text.
    const Case cases[] = {
        {"plain text", "float4 a = b;\n", 5},
        {"object macro used twice", "#define TWO a b\nTWO TWO\n", 4},
        {"argument copied three times", "#define F(x) x x x\nF(a b)\n", 6},
        {"call spanning lines", "#define F(x) x x\nF(a\n b)\n", 4},
        {"self-reference stops", "#define X X X\nX\n", 2},
        {"mutual reference stops", "#define A B B\n#define B A A\nA\n", 4},
        {"comments define nothing", "// #define A a a\n/* #define A a a */\nA\n", 1},
        {"undefined again", "#define A a a\n#undef A\nA\n", 1},
        {"a short chain", doublingChain(10) + "A10\n", 1024},
        {"forty doublings", doublingChain(40) + "A40\n", kOver},
        {"forty doublings over continued lines", doublingChain(40, " \\\n ") + "A40\n", kOver},
        {"forty doublings in a condition", doublingChain(40) + "#if A40\n#endif\n", kOver},
        {"nested calls", "#define F(x) x x\n" + nestedCalls("F", 40), kOver},
        {"nested calls through an alias", "#define F(x) x x\n#define G F\n" + nestedCalls("G", 40), kOver},
        {"nested variadic calls", "#define V(...) __VA_ARGS__ __VA_ARGS__\n" + nestedCalls("V", 40), kOver},
        {"a pasted name", doublingChain(40) + "#define CAT(a, b) a##b\nCAT(A, 40)\n", kOver},
        {"calls inside a macro body", "#define F(x) x x\n#define B " + nestedCalls("F", 10) + "B\n", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gpu::preprocessedTokenBound(c.source, kLimit), c.expected);
    }
}

TEST(ShaderSourceBound, OurShadersAreFarBelowTheLimit) {
    for (const char* name : {"plain.hlsl", "plain_3D.hlsl"}) {
        const std::string source = shaderAsset(name);
        ASSERT_FALSE(source.empty()) << name;
        const uint64_t bound = gpu::preprocessedTokenBound(source, gpu::kMaxPreprocessedTokens);
        // The lower bound keeps a count that missed most of the shader from passing.
        EXPECT_GT(bound, 50u) << name;
        EXPECT_LT(bound, source.size()) << name;
    }
}

// Neither compiler reads a byte-order mark: the reader leaves it out, and only at the start.
TEST(ShaderSourceBound, TheReaderSkipsAByteOrderMark) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "brimvale_bom_shader.hlsl";
    // The first literal is split because a hex escape takes in every hex digit after it, and the f
    // of float4 is one.
    for (const auto& [written, read] : {std::pair<std::string, std::string>{"\xEF\xBB\xBF"
                                                                            "float4 a;\n",
                                                                            "float4 a;\n"},
                                        {"float4 a; // \xEF\xBB\xBF\n", "float4 a; // \xEF\xBB\xBF\n"},
                                        {"\xEF\xBB\xBF", ""}}) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << written;
        std::string text;
        ASSERT_EQ(gpu::readBoundedShaderSource(file.wstring(), text), kStatusOk);
        EXPECT_EQ(text, read);
    }
    std::filesystem::remove(file);
}

// A text once found within the bound is not measured again; what is read decides, not the path:
// the same file rewritten as a bomb is refused, and its first text, read back after many others,
// is taken again.
TEST(ShaderSourceBound, TheReaderJudgesEachTextReadNotThePath) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "brimvale_rewritten_shader.hlsl";
    const std::string good = "float4 a;\n";
    const std::string bomb = doublingChain(40) + "A40\n";
    std::vector<std::pair<std::string, Status>> reads = {{good, kStatusOk}, {bomb, kStatusFail}, {good, kStatusOk}};
    // Twelve different texts separate the early reads from the last bomb and the last good text.
    for (int i = 0; i < 12; ++i) reads.push_back({"float4 b" + std::to_string(i) + ";\n", kStatusOk});
    reads.push_back({bomb, kStatusFail});
    reads.push_back({good, kStatusOk});
    for (size_t i = 0; i < reads.size(); ++i) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << reads[i].first;
        std::string text;
        EXPECT_EQ(gpu::readBoundedShaderSource(file.wstring(), text), reads[i].second) << "read " << i;
        // A refused read is judged by its status alone; nothing is expected of its text.
        if (reads[i].second == kStatusOk) {
            EXPECT_EQ(text, reads[i].first) << "read " << i;
        }
    }
    std::filesystem::remove(file);
}

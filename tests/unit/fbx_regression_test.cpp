// Inputs the fuzzer once broke the reader with: each must now read or fail with a text, and a
// scene read from one must evaluate.
#include "model/fbx/fbx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(FbxRegression, FuzzerFindingsReadOrFailCleanly) {
    const std::filesystem::path folder = std::filesystem::path(BRIMVALE_FIXTURES) / "fbx" / "regressions";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        fbx::Scene s;
        std::string error;
        ++files;
        if (!fbx::readScene(bytes.data(), bytes.size(), s, error)) {
            EXPECT_FALSE(error.empty()) << entry.path();
            continue;
        }
        for (int n = 0; n < static_cast<int>(s.nodes.size()); ++n)
            for (int st = -1; st < static_cast<int>(s.stacks.size()); ++st)
                for (int64_t t : {int64_t{0}, INT64_MIN, INT64_MAX}) (void)fbx::evaluateLocal(s, n, st, t);
    }
    EXPECT_GT(files, 0);
}

// Whole-file reads: only regular files are read, whatever else sits at the path.
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeFileRead, OnlyRegularFilesAreRead) {
    test::TempFile file("abc", "data.bin");
    std::string bytes, reason;
    ASSERT_EQ(platform::readWholeFile(file.path.string(), bytes, reason), kStatusOk) << reason;
    EXPECT_EQ(bytes, "abc");

    const std::string folder = file.folder.string();
    std::filesystem::create_directory(folder + "/dir");
    const test::Fifo fifo(file.folder);
    ASSERT_TRUE(fifo.made());
    // The reasons are the system's words; Windows' differ between versions (and Wine's from
    // both), so there only the status and a reason at all are checked.
    const struct {
        std::string path;
        Status status;
        const char* reason;
    } cases[] = {
#ifdef _WIN32
        {folder + "/missing.txt", kStatusFileNotFound, ""},
        {folder + "/no-folder/x.txt", kStatusPathNotFound, ""},
        {folder + "/data.bin/x.txt", kStatusPathNotFound, ""},
        {"NUL", kStatusAccessDenied, "Not a regular file"},  // must not read for ever
#else
        {folder + "/missing.txt", kStatusFileNotFound, "No such file"},
        {folder + "/no-folder/x.txt", kStatusPathNotFound, "No such file"},
        {folder + "/data.bin/x.txt", kStatusPathNotFound, "Not a directory"},
        {"/dev/zero", kStatusAccessDenied, "Not a regular file"},  // must not read for ever
#endif
        {folder + "/dir", kStatusAccessDenied, "Is a directory"},
        {fifo.path.string(), kStatusAccessDenied, "Not a regular file"},  // must not wait for a writer
    };
    for (const auto& c : cases) {
        bytes = "stale";
        EXPECT_EQ(platform::readWholeFile(c.path, bytes, reason), c.status) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        EXPECT_FALSE(reason.empty()) << c.path;
        EXPECT_TRUE(bytes.empty()) << c.path;
    }
}

TEST(WholeFileRead, FilesLargerThanOneReadArriveWhole) {
    std::string big(300 * 1024 + 7, 'x');
    big.back() = 'y';
    test::TempFile file(big, "big.bin");
    std::string bytes, reason;
    ASSERT_EQ(platform::readWholeFile(file.path.string(), bytes, reason), kStatusOk);
    EXPECT_EQ(bytes, big);
}

}  // namespace

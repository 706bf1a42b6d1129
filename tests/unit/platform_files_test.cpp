// Whole-file reads: only regular files are read, whatever else sits at the path.
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(WholeFileRead, OnlyRegularFilesAreRead) {
    test::TempFile file("abc", "data.bin");
    std::string bytes, reason;
    ASSERT_EQ(platform::readWholeFile(file.path.string(), bytes, reason), kStatusOk) << reason;
    EXPECT_EQ(bytes, "abc");

    const std::string folder = file.folder.string();
    std::filesystem::create_directory(folder + "/dir");
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        Status status;
        const char* reason;
    } cases[] = {
        {folder + "/missing.txt", kStatusFileNotFound, "No such file"},
        {folder + "/no-folder/x.txt", kStatusPathNotFound, "No such file"},
        {folder + "/data.bin/x.txt", kStatusPathNotFound, "Not a directory"},
        {folder + "/dir", kStatusAccessDenied, "Is a directory"},
        {folder + "/fifo", kStatusAccessDenied, "Not a regular file"},  // must not wait for a writer
        {"/dev/zero", kStatusAccessDenied, "Not a regular file"},       // must not read for ever
    };
    for (const auto& c : cases) {
        bytes = "stale";
        EXPECT_EQ(platform::readWholeFile(c.path, bytes, reason), c.status) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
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

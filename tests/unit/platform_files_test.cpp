// Whole-file reads: only regular files are read, whatever else sits at the path.
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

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

// Files of use only whole: one over the bound is refused by its size, not read up to it.
TEST(WholeFileRead, SmallFilesOverTheirBoundAreRefusedUnread) {
    test::TempFile file("12345678", "entry.bin");
    std::string bytes, reason;
    EXPECT_EQ(platform::readSmallFile(file.path.string(), bytes, reason, 8), kStatusOk);
    EXPECT_EQ(bytes, "12345678");
    EXPECT_EQ(platform::readSmallFile(file.path.string(), bytes, reason, 7), kStatusBufferTooSmall);
    EXPECT_EQ(reason, "File too large");
    EXPECT_TRUE(bytes.empty());
    // Sparse: it takes no disk, and reading it would take its size in memory. Wine may give the
    // file real blocks (a size past the free space fails there), so Windows keeps it modest.
#ifdef _WIN32
    std::filesystem::resize_file(file.path, uintmax_t(1) << 26);
#else
    std::filesystem::resize_file(file.path, uintmax_t(1) << 36);
#endif
    EXPECT_EQ(platform::readSmallFile(file.path.string(), bytes, reason, 1u << 20), kStatusBufferTooSmall);
    EXPECT_TRUE(bytes.empty());
}

#ifndef _WIN32
// The temporary file beside the one replaced is made afresh: whatever sits at its name (a
// leftover, a planted link) is never written through.
TEST(WholeFileReplace, TheTemporaryIsNeverOpenedThroughWhatIsAtItsName) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        bool linkTemporary, linkTarget;
    } cases[] = {
        {"a leftover temporary", false, false},
        {"a link at the temporary's name", true, false},
        {"a link at the file's name", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFile victim("precious", "victim.txt");
        const fs::path target = victim.folder / "cache.bin";
        const fs::path temporary = target.string() + ".tmp" + std::to_string(getpid());
        if (c.linkTemporary) fs::create_symlink(victim.path, temporary);
        else std::ofstream(temporary) << "left by a killed run";
        if (c.linkTarget) fs::create_symlink(victim.path, target);
        std::string reason;
        ASSERT_EQ(platform::replaceWholeFile(target.string(), "new bytes", reason), kStatusOk) << reason;
        EXPECT_EQ(test::readFile(victim.path), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(test::readFile(target), "new bytes");
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

// Removal by name stays in the folder: links go, never what they point to, and a folder that is a
// link is not entered.
TEST(FolderPrune, OnlyPickedNamesInTheFolderItselfGo) {
    namespace fs = std::filesystem;
    test::TempFile outside("precious", "outside.old");
    const fs::path folder = outside.folder / "cache";
    fs::create_directories(folder / "sub.old");
    std::ofstream(folder / "a.old") << "x";
    std::ofstream(folder / "b.new") << "x";
    std::ofstream(folder / "sub.old" / "c.old") << "x";
    fs::create_symlink(outside.path, folder / "link.old");
    fs::create_directory_symlink(folder, outside.folder / "linked");
    const auto old = [](const std::string& name) { return name.size() > 4 && name.ends_with(".old"); };

    platform::removeFilesInFolder((outside.folder / "linked").string(), old);
    EXPECT_TRUE(fs::exists(folder / "a.old")) << "a folder that is a link is left alone";

    platform::removeFilesInFolder(folder.string(), old);
    EXPECT_FALSE(fs::exists(folder / "a.old"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link.old")));
    EXPECT_EQ(test::readFile(outside.path), "precious");
    EXPECT_TRUE(fs::exists(folder / "b.new"));
    EXPECT_TRUE(fs::exists(folder / "sub.old" / "c.old"));
}
#endif

}  // namespace

// Helpers shared by the unit tests: temporary files and fresh process-wide records.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace test {

// A file in a fresh temporary folder, removed with the object.
struct TempFile {
    std::filesystem::path folder;
    std::filesystem::path path;

    explicit TempFile(const std::string& contents, const std::string& name = "config.ini") {
        folder =
            std::filesystem::temp_directory_path() /
            ("brimvale-test-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(folder);
        path = folder / name;
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::wstring wpath() const { return path.wstring(); }

    static int& counter() {
        static int n = 0;
        return n;
    }
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test

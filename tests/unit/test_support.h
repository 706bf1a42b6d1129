// Helpers shared by the unit tests: temporary files and fresh process-wide records.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace test {

// True under Wine, whose HLSL compiler lacks some of what Windows' own compiles.
inline bool runningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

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

// A path that opens but is no file and has no writer yet, so that a read of it would wait: a
// FIFO in the folder on Linux, a named pipe (which lives outside any folder) on Windows.
struct Fifo {
    std::filesystem::path path;
#ifdef _WIN32
    HANDLE pipe = INVALID_HANDLE_VALUE;
    explicit Fifo(const std::filesystem::path&) {
        path = L"\\\\.\\pipe\\brimvale-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(TempFile::counter()++);
        pipe =
            CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
    }
    bool made() const { return pipe != INVALID_HANDLE_VALUE; }
    ~Fifo() {
        if (made()) CloseHandle(pipe);
    }
#else
    bool ok = false;
    explicit Fifo(const std::filesystem::path& folder) : path(folder / "fifo.ini") {
        ok = mkfifo(path.c_str(), 0600) == 0;
    }
    bool made() const { return ok; }
#endif
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test

// Runs the built programs as child processes for the end-to-end tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

inline std::string buildPath(const std::string& name) { return std::string(BRIMVALE_BUILD_DIR) + "/" + name; }

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder of the test's own under the temporary directory, removed afterwards.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(const std::string& name)
        : path((std::filesystem::temp_directory_path() / ("brimvale-" + name + "-" + std::to_string(getpid())))
                   .string()) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

struct Child {
    pid_t pid = -1;
    std::string stdoutPath, stderrPath;
};

// Starts program with args in folder; standard output and error go to files in that folder.
inline Child start(const std::string& folder, const std::string& program, const std::vector<std::string>& args = {}) {
    Child child;
    child.stdoutPath = folder + "/stdout.txt";
    child.stderrPath = folder + "/stderr.txt";
    child.pid = fork();
    if (child.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!freopen(child.stdoutPath.c_str(), "w", stdout) || !freopen(child.stderrPath.c_str(), "w", stderr))
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Waits up to timeout for the child; kills it when it does not end. Returns the exit code, or
// -1 when it had to be killed or died of a signal.
inline int wait(Child& child, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs to completion and returns the exit code.
inline int run(const std::string& folder, const std::string& program, const std::vector<std::string>& args = {},
               std::chrono::seconds timeout = std::chrono::seconds(120)) {
    Child child = start(folder, program, args);
    return wait(child, timeout);
}

}  // namespace e2e

// The end-to-end tests' one fixture: a scratch folder with config.ini and a script, the replay
// tool run in it, and what the run left there (summary, dumps, captures, standard error, log).
#pragma once

#include "json.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// The configuration most tests run with: a small window, no developer tools.
inline const std::string kSmallWindow = "[display]\nWindowWidth=320\nWindowHeight=180\n";
inline const std::string kSmallDeveloperWindow = kSmallWindow + "[game]\nDebug=1\n";

struct ReplayFixture : ::testing::Test {
    ScratchFolder scratch{"e2e"};
    const std::string& folder = scratch.path;
    // The program the runs start; copyProgram() points it at a copy with assets of its own.
    std::string program = buildPath("brimvale-replay");

    void SetUp() override { config(kSmallWindow); }

    void config(const std::string& text) const { std::ofstream(folder + "/config.ini", std::ios::trunc) << text; }
    void script(const std::string& text) const { std::ofstream(folder + "/s.txt", std::ios::trunc) << text; }

    // Runs the program in the folder with these arguments; the exit code (-1: killed or crashed).
    int run(const std::vector<std::string>& args, std::chrono::seconds timeout = std::chrono::seconds(120)) const {
        return e2e::run(folder, program, args, timeout);
    }
    // Plays the script (s.txt) for the given frames, or until the script's last event when 0.
    int replay(int frames = 0, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"--script", "s.txt"};
        if (frames > 0) args.insert(args.end(), {"--frames", std::to_string(frames)});
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    int replay(const std::string& text, int frames = 0) const {
        script(text);
        return replay(frames);
    }

    // A copy of the program beside its own Shaders and Models, for a test to change or take away.
    void copyProgram(bool shaders = true, bool models = true) {
        namespace fs = std::filesystem;
        program = folder + "/brimvale-replay";
        fs::copy_file(buildPath("brimvale-replay"), program, fs::copy_options::overwrite_existing);
        if (shaders) fs::copy(buildPath("Shaders"), folder + "/Shaders", fs::copy_options::recursive);
        if (models) fs::copy(buildPath("Models"), folder + "/Models", fs::copy_options::recursive);
    }
    // The log the last run wrote beside its program.
    std::string log() const { return readFile((std::filesystem::path(program).parent_path() / "log.txt").string()); }

    std::string file(const std::string& name) const { return readFile(folder + "/" + name); }
    std::string errors() const { return file("stderr.txt"); }
    // The summary: the last line the run printed.
    std::string summaryText() const {
        std::string out = file("stdout.txt");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        const size_t newline = out.rfind('\n');
        return newline == std::string::npos ? out : out.substr(newline + 1);
    }
    Json summary() const { return parseJson(summaryText()); }
    // A dump the run wrote, from --out (out/ unless told).
    Json dump(const std::string& name, const std::string& outDir = "out") const {
        std::string error;
        Json value = parseJson(file(outDir + "/" + name), &error);
        EXPECT_TRUE(value.exists()) << outDir << "/" << name << ": " << error;
        return value;
    }
};

}  // namespace e2e

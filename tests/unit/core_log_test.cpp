// The log file, the developer console copy, and error reporting.
#include "console/console.h"
#include "core/console_output.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

// Starts each test with empty console output and default settings, which leave debug mode off.
// Message boxes are suppressed so that a reported failure is recorded instead of waiting for
// someone to press a button.
struct LogTest : ::testing::Test {
    void SetUp() override {
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
        core::settings = core::Settings{};
        platform::setMessageBoxesSuppressed(true);
    }
    // Closes the log even when an assertion has ended the test early, so the next test does not
    // write into this one's file.
    void TearDown() override { core::closeLogFile(); }
};

TEST_F(LogTest, FileHasOneStampPerLineAndContinuationsJoin) {
    test::TempFile log("", "log.txt");
    core::openLogFile(log.wpath());
    // The second argument says whether the text starts a new line, which brings a time stamp, or
    // continues the open one. The two calls here give a single file line, "[hh:mm:ss] Step one...
    // done!".
    core::writeLog(core::LogPlain, true, L"Step one...");
    core::writeLog(core::LogSuccess, false, L" done!\n");
    // Empty text still opens a line and writes its stamp; the next call supplies the words.
    core::writeLog(core::LogPlain, true, L"");
    core::writeLog(core::LogPlain, false, L"caf\u00e9 \u2713\n");  // beyond single bytes: UTF-8, nothing lost
    core::closeLogFile();
    const std::string text = test::readFile(log.path);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\] Step one\\.\\.\\. done!\n"
                                                  "\\[\\d\\d:\\d\\d:\\d\\d\\] caf\xC3\xA9 \xE2\x9C\x93\n")))
        << text;
    // The console copy carries a colour code for each piece, &#00 for plain and &#01 for success,
    // and has neither the stamp nor the line break.
    EXPECT_EQ(core::consoleOutput.outputLines[0], L"&#00Step one...&#01 done!");
}

TEST_F(LogTest, ControlCharactersReachFileAndTerminalEscaped) {
    test::TempFile log("", "log.txt");
    core::openLogFile(log.wpath());
    core::settings.debug = true;
    core::createDebugConsole();
    // Kept as an array because the text contains a null character: its length has to come from
    // sizeof, less one for the terminator. A plain pointer would end the string after "a".
    const wchar_t raw[] = L"name 'a\0b\x1B[2J\r\x7F'\tok\n";
    testing::internal::CaptureStdout();
    core::writeLog(core::LogWarning, true, std::wstring(raw, sizeof(raw) / sizeof(wchar_t) - 1));
    const std::string out = testing::internal::GetCapturedStdout();
    core::closeLogFile();
    // The null, escape, carriage return and delete characters turn into \x and two hex digits,
    // while the tab and the closing line break stay as they are. Left raw, the sequence ESC [2J
    // would clear the terminal.
    const std::string expected = "name 'a\\x00b\\x1B[2J\\x0D\\x7F'\tok\n";
    const std::string file = test::readFile(log.path);
    // Skips the stamp, whose closing bracket is the first one in the text, and the space after it.
    EXPECT_EQ(file.substr(file.find(']') + 2), expected);
    EXPECT_EQ(out.substr(out.find(']') + 2), expected);
}

TEST_F(LogTest, UnwritableLogIsDroppedSilently) {
    core::openLogFile(L"/nonexistent-folder/log.txt");
    // A log file that cannot be opened is no error for the caller: the write still succeeds and
    // the console still gets its line.
    EXPECT_EQ(core::writeLog(core::LogPlain, true, L"still logged to the console\n"), kStatusOk);
    EXPECT_EQ(core::consoleOutput.outputLines.size(), 1u);
}

#ifndef _WIN32
// Whatever was put at log.txt's name, the log writes a file of its own there and nothing else:
// never through a link or a second name, never waiting on a FIFO.
TEST_F(LogTest, TheLogNeverWritesThroughWhatIsInItsPlace) {
    namespace fs = std::filesystem;
    // Each case puts something different at the log's path before the log is opened. The victim is
    // the file that a careless write would reach through a link.
    const struct {
        const char* what;
        std::function<void(const fs::path& log, const fs::path& victim)> plant;
    } cases[] = {
        {"an earlier log", [](const fs::path& log, const fs::path&) { std::ofstream(log) << "old run\n"; }},
        {"a link to another file",
         [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log); }},
        {"a link to nowhere",
         [](const fs::path& log, const fs::path& victim) {
             // The target does not exist, so opening the log through this link would create it.
             // The loop checks that it never appears.
             fs::create_symlink(victim.parent_path() / "made-through-the-link", log);
         }},
        {"a second name of another file",
         [](const fs::path& log, const fs::path& victim) { fs::create_hard_link(victim, log); }},
        {"a FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFile victim("precious\n", "victim.txt");
        const fs::path log = victim.folder / "log.txt";
        c.plant(log, victim.path);
        core::openLogFile(log.wstring());
        core::writeLog(core::LogPlain, true, L"fresh line\n");
        core::closeLogFile();
        EXPECT_EQ(test::readFile(victim.path), "precious\n");
        EXPECT_FALSE(fs::exists(victim.folder / "made-through-the-link"));
        // symlink_status looks at the name itself and does not follow it, so a link left in place
        // fails here even if it leads to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        const std::string text = test::readFile(log);
        EXPECT_NE(text.find("] fresh line\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("old run"), std::string::npos) << "an earlier log is emptied";
    }
}
#endif

TEST_F(LogTest, DebugConsoleWritesOnlyInDebugMode) {
    // Debug mode is off after SetUp, so this succeeds without a debug console having been created.
    EXPECT_EQ(core::writeDebugConsole(L"x"), kStatusOk);
    core::settings.debug = true;
    EXPECT_EQ(core::createDebugConsole(), kStatusOk);
    testing::internal::CaptureStdout();
    core::writeDebugConsole(L"\n");
    core::writeLog(core::LogPlain, true, L"Step");
    core::writeLog(core::LogSuccess, false, L" done!\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // Each piece, continuation included, carries its own stamp; the bare "\n" reaches only the terminal.
    EXPECT_TRUE(
        std::regex_match(out, std::regex("\n\\[\\d\\d:\\d\\d:\\d\\d\\] Step\\[\\d\\d:\\d\\d:\\d\\d\\]  done!\n")))
        << out;
    // Step and its continuation share one console line, and the bare line break added none.
    EXPECT_EQ(core::consoleOutput.outputLines.size(), 1u);
    core::closeLogFile();
}

// The 0x8007 codes wrap system error numbers in their low half, for example 2 for a missing file.
// 0x80040201 lies one above 0x80040200 and becomes "#1", while 0x80040200 itself gets the fallback
// text with all its hex digits.
TEST(StatusText, SystemTextsAndFallbacks) {
    const struct {
        uint32_t code;
        const wchar_t* text;
    } cases[] = {
        {0x80070002u, L"The system cannot find the file specified."},
        {0x80070005u, L"Access is denied."},
        {0x80070057u, L"The parameter is incorrect."},
        {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},
        {0x80004005u, L"Unspecified error"},
        {0x80040201u, L"IDispatch error #1"},
        {0x80040200u, L"Unknown error 0x80040200"},
        {0x88760868u, L"Unknown error 0x88760868"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::statusText(static_cast<Status>(c.code)), c.text);
}

TEST(FormatText, BoundedAndWindowsStyleWideStrings) {
    wchar_t buffer[64];
    // %s takes a wide string here, as in Windows' wide formatting functions. The result counts
    // characters without the terminator: "wide (0x1F) 5%" has 14.
    EXPECT_EQ(core::formatText(buffer, 64, L"%s (0x%X) %d%%", L"wide", 0x1Fu, 5), 14);
    EXPECT_STREQ(buffer, L"wide (0x1F) 5%");
    wchar_t small[8];
    // Twelve characters do not fit into eight, so the call returns -1 and leaves an empty string
    // rather than a cut one.
    EXPECT_EQ(core::formatText(small, 8, L"%s", L"far too long"), -1);
    EXPECT_STREQ(small, L"");
}

TEST_F(LogTest, ReportFailureLogsTheCodeAndShowsTheSentence) {
    // The list of shown boxes may already hold entries from other tests, so only its growth is
    // checked.
    const size_t before = platform::shownMessageBoxes().size();
    // No line break at the end: the error has to land on this open line, as the expected console
    // text shows.
    core::writeLog(core::LogPlain, true, L"Initializing D3D11...");
    EXPECT_EQ(core::reportFailure(L"Unable to create swapchain.\nError code: %s (0x%X)", kStatusInvalidArgument),
              kStatusInvalidArgument);
    // The log gets only the code, in colour 2; the full sentence with the system's text goes to
    // the message box.
    EXPECT_EQ(core::consoleOutput.outputLines.back(), L"&#00Initializing D3D11...&#02ERROR: 0x80070057");
    ASSERT_EQ(platform::shownMessageBoxes().size(), before + 1);
    EXPECT_EQ(platform::shownMessageBoxes().back(),
              L"Unable to create swapchain.\nError code: The parameter is incorrect. (0x80070057)");
}

}  // namespace

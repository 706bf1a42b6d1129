// The log file, the developer console copy, and error reporting.
#include "app/app.h"
#include "console/console.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// These tests check where log text goes and how errors are worded. The fixture puts the global
// console and settings back to defaults and silences message boxes, and its teardown closes the
// log file. Each test then sends pieces through writeLog and compares what arrives in the file,
// the developer console's lines or stdout. The status and format tests touch none of that state,
// so they run without the fixture.
struct LogTest : ::testing::Test {
    void SetUp() override {
        console::devConsole = console::DevConsole{};
        app::settings = app::Settings{};
        platform::setMessageBoxesSuppressed(true);
    }
    void TearDown() override { app::closeLogFile(); }
};

TEST_F(LogTest, FileHasOneStampPerLineAndContinuationsJoin) {
    test::TempFile log("", "log.txt");
    app::openLogFile(log.wpath());
    app::writeLog(app::LogPlain, true, L"Step one...");
    app::writeLog(app::LogSuccess, false, L" done!\n");
    // The true flag starts a stamped line even for an empty text, and the next piece, sent with
    // false, continues it.
    app::writeLog(app::LogPlain, true, L"");
    app::writeLog(app::LogPlain, false, L"caf\u00e9 \u2713\n");  // beyond single bytes: UTF-8, nothing lost
    // Closed before reading back, so the check does not depend on text still held in a buffer.
    app::closeLogFile();
    const std::string text = test::readFile(log.path);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\] Step one\\.\\.\\. done!\n"
                                                  "\\[\\d\\d:\\d\\d:\\d\\d\\] caf\xC3\xA9 \xE2\x9C\x93\n")))
        << text;
    // The console copy has no time stamp. Each piece brings its own colour mark instead, 00 for
    // plain and 01 for success, and the newline ends the line without being stored.
    EXPECT_EQ(console::devConsole.outputLines[0], L"&#00Step one...&#01 done!");
}

TEST_F(LogTest, UnwritableLogIsDroppedSilently) {
    app::openLogFile(L"/nonexistent-folder/log.txt");
    EXPECT_EQ(app::writeLog(app::LogPlain, true, L"still logged to the console\n"), kStatusOk);
    EXPECT_EQ(console::devConsole.outputLines.size(), 1u);
}

TEST_F(LogTest, DebugConsoleWritesOnlyInDebugMode) {
    EXPECT_EQ(app::writeDebugConsole(L"x"), kStatusOk);
    app::settings.debug = true;
    EXPECT_EQ(app::createDebugConsole(), kStatusOk);
    // Capture begins after the console is created, so output from its creation cannot upset the
    // match.
    testing::internal::CaptureStdout();
    app::writeDebugConsole(L"\n");
    app::writeLog(app::LogPlain, true, L"Step");
    app::writeLog(app::LogSuccess, false, L" done!\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // Each piece, continuation included, carries its own stamp; the bare "\n" reaches only the terminal.
    EXPECT_TRUE(std::regex_match(out, std::regex("\n\\[\\d\\d:\\d\\d:\\d\\d\\] Step\\[\\d\\d:\\d\\d:\\d\\d\\]  done!\n")))
        << out;
    // The two writeLog pieces make one console line; the bare newline added none.
    EXPECT_EQ(console::devConsole.outputLines.size(), 1u);
    app::closeLogFile();
}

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
    for (const auto& c : cases) EXPECT_EQ(app::statusText(static_cast<Status>(c.code)), c.text);
}

TEST(FormatText, BoundedAndWindowsStyleWideStrings) {
    wchar_t buffer[64];
    // The result counts characters without the terminator: "wide (0x1F) 5%" is 14. Here %s takes a
    // wide string, where standard wide printf would expect a narrow one.
    EXPECT_EQ(app::formatText(buffer, 64, L"%s (0x%X) %d%%", L"wide", 0x1Fu, 5), 14);
    EXPECT_STREQ(buffer, L"wide (0x1F) 5%");
    wchar_t small[8];
    // Twelve characters and a terminator do not fit in 8: the result is -1 and the buffer is left
    // empty, not cut short.
    EXPECT_EQ(app::formatText(small, 8, L"%s", L"far too long"), -1);
    EXPECT_STREQ(small, L"");
}

TEST_F(LogTest, ReportFailureLogsTheCodeAndShowsTheSentence) {
    // The fixture does not empty this list itself, so the test counts from its present length.
    const size_t before = platform::shownMessageBoxes().size();
    app::writeLog(app::LogPlain, true, L"Initializing D3D11...");
    EXPECT_EQ(app::reportFailure(L"Unable to create swapchain.\nError code: %s (0x%X)", kStatusInvalidArgument),
              kStatusInvalidArgument);
    // The log gets only the bare code, joined to the line still open, while the message box gets
    // the full sentence with the status text filled in.
    EXPECT_EQ(console::devConsole.outputLines.back(), L"&#00Initializing D3D11...&#02ERROR: 0x80070057");
    ASSERT_EQ(platform::shownMessageBoxes().size(), before + 1);
    EXPECT_EQ(platform::shownMessageBoxes().back(),
              L"Unable to create swapchain.\nError code: The parameter is incorrect. (0x80070057)");
}

}  // namespace

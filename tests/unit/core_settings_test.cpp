// Configuration: defaults, fall-backs with their warnings, derived values, odd values.
#include "console/console.h"
#include "core/console_output.h"
#include "core/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Configuration, console and output are globals, so each test begins from fresh ones. With the
// output empty, the last line is the one that loading wrote.
struct ConfigTest : ::testing::Test {
    void SetUp() override {
        core::settings = core::Settings{};
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
    }
    // What the log put into the developer console for the configuration line.
    std::wstring logLine() const {
        // Calling back() on an empty vector is undefined, so a load that logged nothing yields an
        // empty string and a readable mismatch.
        return core::consoleOutput.outputLines.empty() ? L"" : core::consoleOutput.outputLines.back();
    }
};

TEST_F(ConfigTest, NoFileGivesDesktopWindowAndDefaultBindings) {
    // A missing file is a normal start, not a failure: the log line below ends in "done!" without
    // a warning.
    core::loadConfiguration(L"/nonexistent/config.ini");
    const core::Settings& s = core::settings;
    const platform::Size desktop = platform::desktopSize();
    EXPECT_EQ(s.windowWidth, desktop.width);
    EXPECT_EQ(s.windowHeight, desktop.height);
    EXPECT_EQ(s.windowX, 0);
    EXPECT_FALSE(s.borderless);
    // The resolution follows the window size, which itself came from the desktop.
    EXPECT_EQ(s.resolutionX, desktop.width);
    EXPECT_EQ(s.resolutionY, desktop.height);
    EXPECT_FALSE(s.debug);
    EXPECT_TRUE(s.cameraWobble);
    EXPECT_EQ(s.maxObjects, 10000u);
    EXPECT_FLOAT_EQ(s.mSensibility, 0.5f);
    EXPECT_FLOAT_EQ(s.renderDistance1, 1024.0f);
    EXPECT_EQ(s.aoResolution, 1024);
    // Runs parallel to expected, so both lists must keep the same order. The index printed on
    // failure tells which binding differs.
    const int32_t keys[] = {s.kForward, s.kBackward, s.kLeft,       s.kRight,    s.kSprint,
                            s.kJump,    s.kAction,   s.kDevConsole, s.kSnapshot, s.kPause};
    const int32_t expected[] = {0x57, 0x53, 0x41, 0x44, 0xA0, 0x20, 0x45, 0xC0, 0x7B, 0x50};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(keys[i], expected[i]) << i;
    EXPECT_EQ(logLine(), L"&#00Loading config files...&#01 done!");
}

// The chosen character's keys: read as written, a negative scale taken as "fit to the body".
TEST_F(ConfigTest, TheChosenCharacterKeys) {
    test::TempFile file(
        "[game]\nModel=hero.fbx\nAnimationFiles=anim_walk.fbx, anim_run.fbx\nModelScale=0.01\n"
        "ClipIdle=Armature|Idle\nClipRun=anim_run\nRootMotion=1\n");
    core::loadConfiguration(file.wpath());
    const core::Settings& s = core::settings;
    EXPECT_EQ(s.model, L"hero.fbx");
    // The list is stored as one string, comma and space included; loading does not split it.
    EXPECT_EQ(s.animationFiles, L"anim_walk.fbx, anim_run.fbx");
    EXPECT_FLOAT_EQ(s.modelScale, 0.01f);
    EXPECT_EQ(s.clipIdle, L"Armature|Idle");
    EXPECT_EQ(s.clipRun, L"anim_run");
    EXPECT_TRUE(s.clipWalk.empty() && s.clipJump.empty() && s.clipFall.empty());
    EXPECT_TRUE(s.rootMotion);

    // Loaded over the first file without a reset in between. Keys missing from this file must
    // return to their defaults, so hero.fbx and the root motion flag may not linger.
    test::TempFile none("[game]\nModelScale=-2\n");
    core::loadConfiguration(none.wpath());
    EXPECT_TRUE(core::settings.model.empty());
    // The -2 is stored as 0, so readers of the setting have a single value to test for.
    EXPECT_EQ(core::settings.modelScale, 0.0f);
    EXPECT_FALSE(core::settings.rootMotion);
}

TEST_F(ConfigTest, DerivedValues) {
    test::TempFile file(
        "[display]\nWindowWidth=1600\nWindowHeight=900\nWindowX=10\nWindowY=20\n"
        "ResolutionX=1280\nResolutionY=720\n");
    core::loadConfiguration(file.wpath());
    const core::Settings& s = core::settings;
    EXPECT_EQ(s.clipRect.left, 10);
    EXPECT_EQ(s.clipRect.top, 20);
    // Right and bottom are position plus size: 10 + 1600 = 1610 and 20 + 900 = 920.
    EXPECT_EQ(s.clipRect.right, 1610);
    EXPECT_EQ(s.clipRect.bottom, 920);
    EXPECT_FLOAT_EQ(s.aspectRatio, 1600.0f / 900.0f);
    // The screen bounds come from the resolution, not the window, and are centred on zero: 1280
    // wide gives -640 to 640. Top is the negative side, so y grows downwards.
    EXPECT_FLOAT_EQ(s.screenLeft, -640.0f);
    EXPECT_FLOAT_EQ(s.screenRight, 640.0f);
    EXPECT_FLOAT_EQ(s.screenTop, -360.0f);
    EXPECT_FLOAT_EQ(s.screenBottom, 360.0f);
}

// Positions and sizes near the limits of int: the clip rectangle clamps instead of overflowing.
TEST_F(ConfigTest, ClipRectangleClampsAtTheLimitsOfInt) {
    // The right edge would be 2147483000 + 2147483000 = 4294966000, far above the int maximum of
    // 2147483647. The bottom edge is the same sum with a minus sign and falls below the minimum.
    test::TempFile file(
        "[display]\nWindowWidth=2147483000\nWindowHeight=-2147483000\nWindowX=2147483000\nWindowY=-2147483000\n");
    core::loadConfiguration(file.wpath());
    const core::Settings& s = core::settings;
    EXPECT_EQ(s.clipRect.right, INT32_MAX);
    EXPECT_EQ(s.clipRect.bottom, INT32_MIN);
}

// A folder or FIFO named config.ini is no configuration: every default, and at once.
TEST_F(ConfigTest, WhatIsNoRegularFileGivesDefaults) {
    // Only the temporary folder matters here; it holds the odd entries made below.
    test::TempFile file("", "unused");
    const std::filesystem::path folder = file.folder / "config.ini";
    std::filesystem::create_directory(folder);
    std::vector<std::filesystem::path> paths = {folder};
#ifndef _WIN32  // Windows file systems have no FIFOs
    const std::filesystem::path fifo = file.folder / "fifo.ini";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes. A loader that
    // opened it that way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo);
#endif
    for (const auto& path : paths) {
        // The framework calls SetUp once per test, so the loop repeats it. Otherwise the second
        // path could pass on settings and log text left by the first.
        SetUp();
        core::loadConfiguration(path.wstring());
        EXPECT_EQ(core::settings.windowWidth, platform::desktopSize().width) << path;
        EXPECT_EQ(core::settings.kPause, 0x50) << path;
        EXPECT_EQ(logLine(), L"&#00Loading config files...&#01 done!");
    }
}

TEST_F(ConfigTest, ZeroSizesFallBackWithWarnings) {
    // The height is valid, so only the width may warn and fall back.
    test::TempFile widthOnly("[display]\nWindowWidth=0\nWindowHeight=600\n");
    core::loadConfiguration(widthOnly.wpath());
    EXPECT_EQ(core::settings.windowWidth, platform::desktopSize().width);
    EXPECT_EQ(core::settings.resolutionX, platform::desktopSize().width);  // follows without a second warning
    // Warnings are inserted in colour 3 between the opening text and "done!", all on the same
    // line.
    EXPECT_EQ(logLine(),
              L"&#00Loading config files...&#03window width cannot be 0! defaulting to desktop resolution... "
              L"&#01 done!");

    // The second half loads another file, so the output is cleared to keep the first warning out
    // of the comparison.
    console::devConsole = console::DevConsole{};

    core::consoleOutput = core::ConsoleOutput{};
    // A zero resolution falls back to the configured window, 640 by 480, and not to the desktop.
    // Both dimensions are zero, so two warnings appear, width first.
    test::TempFile resolution("[display]\nWindowWidth=640\nWindowHeight=480\nResolutionX=0\nResolutionY=0\n");
    core::loadConfiguration(resolution.wpath());
    EXPECT_EQ(core::settings.resolutionX, 640);
    EXPECT_EQ(core::settings.resolutionY, 480);
    EXPECT_EQ(logLine(),
              L"&#00Loading config files...&#03device width cannot be 0! defaulting to window size... "
              L"&#03device height cannot be 0! defaulting to window size... &#01 done!");
}

// The world's limit must leave room for the ground and the player.
TEST_F(ConfigTest, MaxObjectsBelowTwoFallsBackWithAWarning) {
    // 2 is the smallest value accepted, and hex is understood: 0x100 is 256. The setting is
    // unsigned, so -5 has to be caught as well; merely converted it would become 4294967291, a
    // limit that never takes effect.
    const struct {
        const char* value;
        uint32_t expected;
        bool warned;
    } cases[] = {{"2", 2, false},    {"350", 350, false}, {"0x100", 256, false},
                 {"1", 10000, true}, {"0", 10000, true},  {"-5", 10000, true}};
    for (const auto& c : cases) {
        core::consoleOutput = core::ConsoleOutput{};
        test::TempFile file(std::string("[game]\nMaxObjects=") + c.value + "\n");
        core::loadConfiguration(file.wpath());
        EXPECT_EQ(core::settings.maxObjects, c.expected) << c.value;
        // Compares presence with the expected flag, so a needless warning fails just as a missing
        // one does.
        EXPECT_EQ(logLine().find(L"room for the ground and the player") != std::wstring::npos, c.warned) << c.value;
    }
}

TEST_F(ConfigTest, ValuesThatAreNoFiniteFloatTakeTheDefaultWithAWarning) {
    struct Case {
        const char* text;
        bool replaced;
    };
    // A float ends near 3.4e38. So 3e38 is kept, while 1e39 and -1e308 are replaced although a
    // double could hold them. -1e-50 is too small for a float and shrinks to zero, which is finite
    // and therefore accepted.
    const Case cases[] = {{"nan", true},  {"-NaN", true},   {"inf", true},   {"-infinity", true},
                          {"1e39", true}, {"-1e308", true}, {"3e38", false}, {"-1e-50", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::consoleOutput = core::ConsoleOutput{};
        // Both sensitivities get the same text, so one load checks each key's own warning and
        // their order in the log line.
        test::TempFile file(std::string("[controls]\nmSensibility=") + c.text + "\nxSensibility=" + c.text + "\n");
        core::loadConfiguration(file.wpath());
        const core::Settings& s = core::settings;
        EXPECT_TRUE(std::isfinite(s.mSensibility) && std::isfinite(s.xSensibility));
        if (c.replaced) {
            EXPECT_FLOAT_EQ(s.mSensibility, 0.5f);
            EXPECT_FLOAT_EQ(s.xSensibility, 0.5f);
            EXPECT_EQ(logLine(),
                      L"&#00Loading config files...&#03mSensibility is not a finite number! defaulting to "
                      L".5... &#03xSensibility is not a finite number! defaulting to .5... &#01 done!");
        } else {
            EXPECT_FLOAT_EQ(s.mSensibility, std::strtof(c.text, nullptr));  // large or tiny, read as it is
            EXPECT_EQ(logLine(), L"&#00Loading config files...&#01 done!");
        }
    }
}

// In fullscreen the desktop size wins over the width of 300, both offsets become 0 and the
// borderless flag is dropped, even though the file sets them all.
TEST_F(ConfigTest, FullscreenIgnoresWindowPlacement) {
    test::TempFile file("[display]\nFullscreen=1\nWindowWidth=300\nWindowX=50\nWindowY=60\nBorderless=1\n");
    core::loadConfiguration(file.wpath());
    EXPECT_TRUE(core::settings.fullscreen);
    EXPECT_EQ(core::settings.windowWidth, platform::desktopSize().width);
    EXPECT_EQ(core::settings.windowX, 0);
    EXPECT_EQ(core::settings.windowY, 0);
    EXPECT_FALSE(core::settings.borderless);
}

TEST_F(ConfigTest, OddValuesAreReadAsTheSystemWould) {
    // Section and key names are written in mixed case, and some values have blanks around them;
    // neither may matter.
    test::TempFile file(
        "[DISPLAY]\nwindowwidth = 0x320 \nWINDOWHEIGHT=-600\nAOKind=300\n"
        "RenderDistance1=  12.5e1 \n"
        "[Game]\nDEBUG=yes\nCheats=0\n"
        "[controls]\nkPause=80\nkJump=0x20\nkAction=not a key\nmSensibility=abc\n"
        "xSensibility=1.2345678901234567890123456789012345678\n");
    core::loadConfiguration(file.wpath());
    const core::Settings& s = core::settings;
    // Hex is read for sizes too: 0x320 is 800.
    EXPECT_EQ(s.windowWidth, 0x320);
    EXPECT_EQ(s.windowHeight, -600);  // used unchanged: only zero is tested
    // Only the low byte is kept: 300 becomes 44.
    EXPECT_EQ(s.aoKind, 300 & 0xFF);
    // The exponent counts, so 12.5e1 is 125.
    EXPECT_FLOAT_EQ(s.renderDistance1, 125.0f);
    EXPECT_FALSE(s.debug);  // text where a number belongs is 0
    EXPECT_FALSE(s.cheats);
    EXPECT_EQ(s.kPause, 0x50);  // decimal 80 and 0x50 bind the same key
    EXPECT_EQ(s.kJump, 0x20);
    EXPECT_EQ(s.kAction, 0);  // not a number: binds nothing
    // Text that is no number reads as 0 and stays 0. The default of 0.5 replaces only values that
    // are not finite.
    EXPECT_FLOAT_EQ(s.mSensibility, 0.0f);
    // The surplus digits are read without harm; the tolerance allows for rounding to float.
    EXPECT_NEAR(s.xSensibility, 1.2345678f, 1e-6);
}

TEST_F(ConfigTest, GarbageFileGivesDefaults) {
    std::string garbage = "\xFF\xFE[\0\0=\n[display\nWindowWidth\n=5\n";
    // Since 131 is odd, each run of 256 steps produces every byte value once, line breaks and null
    // bytes among them. The sequence is fixed, so a failure can be repeated.
    for (int i = 0; i < 2000; ++i) garbage += static_cast<char>((i * 131) & 0xFF);
    test::TempFile file(garbage);
    core::loadConfiguration(file.wpath());
    // One display value and one key binding stand for the rest: nothing in the noise may be taken
    // for a setting.
    EXPECT_EQ(core::settings.windowWidth, platform::desktopSize().width);
    EXPECT_EQ(core::settings.kForward, 0x57);
}

}  // namespace

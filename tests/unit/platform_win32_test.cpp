// The Win32 back end of the platform layer, through the same calls the game makes. Windows only.
#ifdef _WIN32
#include "platform/platform.h"
#include "platform/win32/window_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shared by every window made with recordingProcedure and never emptied on its own, so a test must
// clear it just before the step whose calls it wants to count.
std::vector<uint32_t> procedureCalls;

intptr_t recordingProcedure(platform::Window*, uint32_t message, uint64_t, int64_t) {
    procedureCalls.push_back(message);
    return 0;
}

// Takes messages until peekMessage reports none, keeping their order of arrival. Call
// clearMessageQueue before the action under test, or leftovers from earlier steps end up in the
// result.
std::vector<platform::Message> drain() {
    std::vector<platform::Message> out;
    platform::Message m;
    while (platform::peekMessage(m)) out.push_back(m);
    return out;
}

// The window is made on the first call and the same pointer is returned afterwards, so tests share
// it and must not destroy it. A failed creation is remembered too: later calls return the same
// null, which is why callers assert on it first.
platform::Window* testWindow() {
    static platform::Window* window = [] {
        platform::WindowDesc desc;
        desc.title = L"Brimvale test";
        desc.width = 320, desc.height = 200;
        desc.procedure = recordingProcedure;
        return platform::createWindow(desc);
    }();
    return window;
}

TEST(Win32Window, HasTheGamesClassAndTurnsSystemMessagesIntoOurs) {
    platform::Window* window = testWindow();
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(window->hwnd, className, 64);
    EXPECT_STREQ(className, L"WindowClass");
    const platform::Size size = platform::clientSize(window);
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);

    // Creating a window can leave messages waiting, and the test expects exactly one.
    platform::clearMessageQueue();
    // PostMessageW only queues the message and returns. The translation to kMsgClose happens while
    // drain is peeking, and the result must carry our window pointer, not the system handle.
    ASSERT_TRUE(PostMessageW(window->hwnd, WM_CLOSE, 0, 0));
    const std::vector<platform::Message> messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, platform::kMsgClose);
    EXPECT_EQ(messages[0].window, window);
}

// Each synthetic event and the messages it must become, as on every back end.
TEST(Win32Window, SyntheticInputBecomesRawRecordsAndMessages) {
    platform::Window* window = testWindow();
    ASSERT_NE(window, nullptr);
    // Which fields count depends on id: for kMsgInput the raw type and rawValue are compared, for
    // any other message only wParam. The unused ones are filled with zero or {}.
    struct Expected {
        uint32_t id;
        uint64_t wParam;
        platform::RawInputType raw;
        uint16_t rawValue;  // virtual key or mouse button flags
    };
    using platform::RawInputType;
    // A key produces two messages, the raw record before the key message, and the order is
    // checked. Text arrives as UTF-16 units: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
    // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00, so two characters make three
    // messages.
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each input is
        // injected only when the loop reaches its row, after the queue was cleared.
        bool (*inject)();
        std::vector<Expected> messages;
    } cases[] = {
        {"key down",
         [] { return platform::injectKey('W', true); },
         {{platform::kMsgInput, 0, RawInputType::Keyboard, 'W'}, {platform::kMsgKeyDown, 'W', {}, 0}}},
        {"key up",
         [] { return platform::injectKey(platform::kVkLeftShift, false); },
         {{platform::kMsgInput, 0, RawInputType::Keyboard, platform::kVkLeftShift},
          {platform::kMsgKeyUp, platform::kVkLeftShift, {}, 0}}},
        {"text beyond U+FFFF",
         [] { return platform::injectText(L"a\U0001F600"); },
         {{platform::kMsgChar, 'a', {}, 0}, {platform::kMsgChar, 0xD83D, {}, 0}, {platform::kMsgChar, 0xDE00, {}, 0}}},
        {"mouse button",
         [] { return platform::injectMouseButton(platform::MouseButton::Right, true); },
         {{platform::kMsgInput, 0, RawInputType::Mouse, platform::kMouseRightDown}}},
        {"wheel",
         [] { return platform::injectMouseWheel(-2); },
         {{platform::kMsgInput, 0, RawInputType::Mouse, platform::kMouseWheel}}},
        {"close", [] { return platform::injectWindowClose(); }, {{platform::kMsgClose, 0, {}, 0}}},
    };
    for (const auto& c : cases) {
        platform::clearMessageQueue();
        ASSERT_TRUE(c.inject()) << c.name;
        const std::vector<platform::Message> got = drain();
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.messages[i].id) << c.name << " #" << i;
            // Synthetic devices feed the main window: the first one made, perhaps another test's.
            EXPECT_EQ(got[i].window, platform::firstWindow()) << c.name << " #" << i;
            if (got[i].id != platform::kMsgInput) {
                EXPECT_EQ(got[i].wParam, c.messages[i].wParam) << c.name << " #" << i;
                continue;
            }
            EXPECT_EQ(got[i].raw.type, c.messages[i].raw) << c.name << " #" << i;
            if (got[i].raw.type == RawInputType::Keyboard)
                EXPECT_EQ(got[i].raw.keyboard.virtualKey, c.messages[i].rawValue) << c.name;
            else EXPECT_EQ(got[i].raw.mouse.buttonFlags, c.messages[i].rawValue) << c.name;
        }
    }
    EXPECT_FALSE(platform::injectKey(0x10, true)) << "the generic Shift has no physical key";
}

TEST(Win32Window, DestroyTellsTheProcedureOnce) {
    platform::WindowDesc desc;
    desc.title = L"Brimvale destroyed";
    desc.width = 100, desc.height = 100;
    desc.procedure = recordingProcedure;
    platform::Window* window = platform::createWindow(desc);
    ASSERT_NE(window, nullptr);
    // Cleared after creation, so that only what destruction sends is counted.
    procedureCalls.clear();
    // The second call must do nothing: one kMsgDestroy in total. The pointer has to stay usable
    // after destruction, since the second call and isWindowDestroyed both still take it.
    platform::destroyWindow(window);
    platform::destroyWindow(window);
    EXPECT_EQ(procedureCalls, std::vector<uint32_t>{platform::kMsgDestroy});
    EXPECT_TRUE(platform::isWindowDestroyed(window));
    // A device aimed at the destroyed window is refused for its handle, an empty list for its
    // parameters. Each error is read straight after its call, before another call can replace it.
    const platform::RawInputDevice device{1, 6, 0, window};
    EXPECT_FALSE(platform::registerRawInputDevices(&device, 1));
    EXPECT_EQ(platform::lastSystemError(), platform::kErrorInvalidWindowHandle);
    EXPECT_FALSE(platform::registerRawInputDevices(nullptr, 0));
    EXPECT_EQ(platform::lastSystemError(), platform::kErrorInvalidParameter);
}

TEST(Win32System, StatisticsPathsAndPadsAnswer) {
    uint64_t idle = 0, kernel = 0, user = 0;
    ASSERT_TRUE(platform::systemTimes(idle, kernel, user));
    // This comparison has to come before processTimes, which overwrites kernel and user with the
    // figures of this process alone.
    EXPECT_GE(kernel, idle);  // kernel time includes the idle time
    ASSERT_TRUE(platform::processTimes(kernel, user));
    platform::MemoryStatus memory;
    ASSERT_TRUE(platform::memoryStatus(memory));
    EXPECT_GT(memory.totalPhysical, 0u);
    EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
    platform::ProcessMemory process;
    ASSERT_TRUE(platform::processMemory(process));
    EXPECT_GT(process.workingSet, 0u);
    EXPECT_GE(process.peakWorkingSet, process.workingSet);

    const std::wstring path = platform::modulePath();
    // 23 is the length of the expected file name, so only the end of the path is compared and the
    // build folder does not matter. Change both together; a path shorter than that would make
    // substr throw.
    EXPECT_EQ(path.substr(path.size() - 23), L"brimvale_unit_tests.exe");

    // No pad is plugged in here: every slot answers as XInput does without one.
    platform::setControllerSource(nullptr);
    for (uint32_t slot = 0; slot < platform::kControllerSlots; ++slot) {
        platform::ControllerReading reading;
        EXPECT_EQ(platform::readController(slot, reading), platform::kErrorDeviceNotConnected) << slot;
    }
}

TEST(Win32System, RemoveFileSpecTakesEitherSeparator) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\Games\\Brimvale\\brimvale.exe", L"C:\\Games\\Brimvale"},
        {L"Z:/work/build/brimvale.exe", L"Z:/work/build"},
        {L"C:\\brimvale.exe", L"C:\\"},
        {L"\\brimvale.exe", L"\\"},
        {L"brimvale.exe", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::removeFileSpec(c.path), c.folder) << platform::toUtf8(c.path);
}

TEST(Win32System, QueryPerformanceCounterClockMoves) {
    platform::useRealClock();
    const double start = platform::processClockMs();
    Sleep(30);
    const double elapsed = platform::processClockMs() - start;
    // The lower bound is under the 30 ms asked for because Sleep may wake slightly early; the
    // upper one is wide so that a busy machine passes. Together they also catch a wrong unit: 30
    // ms would read as 0.03 in seconds and 30000 in microseconds.
    EXPECT_GE(elapsed, 25.0);
    EXPECT_LT(elapsed, 5000.0);
}

}  // namespace
#endif

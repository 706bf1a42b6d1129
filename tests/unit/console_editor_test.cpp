// The console's line editor: key presses go through the message queue and the input layer's
// key-down routing, as the pump hands them over.
#include "console/console.h"
#include "console_test_support.h"
#include "core/settings.h"
#include "input/input.h"
#include "input_fixture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One key press: its key-down and, when ch is set, the character message the key produces.
struct Key {
    uint16_t vk = 0;
    wchar_t ch = 0;
};

constexpr Key kEnter{platform::kVkEnter}, kBackspace{platform::kVkBackspace}, kDelete{platform::kVkDelete},
    kLeft{platform::kVkLeft}, kRight{platform::kVkRight}, kUp{platform::kVkUp}, kDown{platform::kVkDown}, kEscape{0x1B},
    kHome{platform::kVkHome}, kEnd{platform::kVkEnd}, kTab{0x09};
constexpr uint16_t kConsoleKey = 0xC0;

// Letters, digits and space as a keyboard types them.
std::vector<Key> typed(const std::wstring& text) {
    std::vector<Key> keys;
    for (wchar_t c : text) keys.push_back({static_cast<uint16_t>(c >= L'a' && c <= L'z' ? c - 32 : c), c});
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ConsoleEditor : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clearMessageQueue();
        core::consoleOutput = core::ConsoleOutput{};
        console::devConsole = console::DevConsole{};
        console::devConsole.consoleEnabled = console::devConsole.consoleOpen = true;
        input::keyboard = input::Keyboard{};
        input::consoleKeyDownHandler = console::onConsoleKeyDown;
        core::settings.kDevConsole = kConsoleKey;
    }
    void TearDown() override {
        platform::clearMessageQueue();
        input::consoleKeyDownHandler = nullptr;
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
    }

    // Queues each press as a keyboard does (raw record, key-down, character, raw key-up) and runs
    // the pump's input share; returns the messages the editor left for the pump to dispatch.
    static std::vector<platform::Message> press(const std::vector<Key>& keys) {
        std::vector<platform::Message> left;
        for (const Key& key : keys) {
            platform::injectMessage(input_test::rawKey(key.vk, platform::kMsgKeyDown));
            platform::postMessage(nullptr, platform::kMsgKeyDown, key.vk, 1);
            if (key.ch) platform::postMessage(nullptr, platform::kMsgChar, static_cast<uint64_t>(key.ch), 1);
            platform::injectMessage(input_test::rawKey(key.vk, platform::kMsgKeyUp));
            platform::Message m;
            while (platform::peekMessage(m)) {
                if (m.id == platform::kMsgInput || m.id == platform::kMsgKeyDown) input::handleInputMessage(m);
                if (m.id != platform::kMsgInput) left.push_back(m);
            }
        }
        return left;
    }
};

struct EditCase {
    const char* name;
    std::vector<std::wstring> history;  // before the keys
    std::vector<Key> keys;
    std::wstring input;  // after the keys
    int32_t caret;
    std::vector<std::wstring> lines;  // printed by the keys
};

TEST_F(ConsoleEditor, KeySequences) {
    const std::wstring notImplemented = L"[0]I haven't implemented this command yet...";
    const EditCase cases[] = {
        // A reserved word: its reply is one line.
        {"connect and Enter", {}, typed(L"connect") + std::vector{kEnter}, L"", 0, {L"[5]>> connect", notImplemented}},
        {"recall after Enter",
         {},
         typed(L"connect") + std::vector{kEnter, kUp},
         L"connect",
         7,
         {L"[5]>> connect", notImplemented}},
        {"three spaces stay", {}, typed(L"   ") + std::vector{kEnter}, L"   ", 3, {}},
        {"insert at the caret", {}, typed(L"ac") + std::vector{kLeft} + typed(L"b"), L"abc", 2, {}},
        {"backspace and delete inside",
         {},
         typed(L"abcd") + std::vector{kLeft, kLeft, kBackspace, kDelete},
         L"ad",
         1,
         {}},
        {"backspace at 0", {}, typed(L"ab") + std::vector{kLeft, kLeft, kLeft, kBackspace}, L"ab", 0, {}},
        {"delete at the end", {}, typed(L"ab") + std::vector{kRight, kDelete}, L"ab", 2, {}},
        {"home then type", {}, typed(L"bc") + std::vector{kHome} + typed(L"a"), L"abc", 1, {}},
        {"end after home", {}, typed(L"ab") + std::vector{kHome, kEnd} + typed(L"c"), L"abc", 3, {}},
        {"up, up, down, down", {L"a", L"b", L"c"}, {kUp, kUp, kDown, kDown}, L"a", 1, {}},
        {"up wraps from the oldest", {L"a", L"b", L"c"}, {kUp, kUp, kUp, kUp}, L"c", 1, {}},
        {"down first gives the oldest", {L"a", L"b", L"c"}, {kDown}, L"a", 1, {}},
        {"down wraps from the newest", {L"a", L"b", L"c"}, {kUp, kDown}, L"a", 1, {}},
        {"recall with no history", {}, {kUp, kDown}, L"", 0, {}},
        {"e acute refused, Cyrillic taken",
         {},
         {{0x45, L'\u00E9'}, {0x4A, L'\u0416'}, {0x30, L'~'}},
         L"\u0416~",
         2,
         {}},
        {"console key types nothing", {}, {{kConsoleKey, L'`'}}, L"", 0, {}},
        {"escape and tab type nothing", {}, {kEscape, {0x09, L'\t'}}, L"", 0, {}},
        {"tab alone types nothing", {}, {kTab}, L"", 0, {}},
        {"tab completes", {}, typed(L"cle") + std::vector{kTab}, L"clearconsole ", 13, {}},
        {"home ends the tab run", {}, typed(L"c") + std::vector{kTab, kHome, kTab}, L"c", 0, {}},
    };
    for (const EditCase& c : cases) {
        SetUp();
        console::devConsole.history = c.history;
        console::resetConsoleInput();
        press(c.keys);
        const console::DevConsole& d = console::devConsole;
        EXPECT_EQ(d.inputLine, c.input) << c.name;
        EXPECT_EQ(d.caretPosition, c.caret) << c.name;
        EXPECT_EQ(consoletest::shownLines(), c.lines) << c.name;
    }
}

TEST_F(ConsoleEditor, EnterKeepsEveryLineInTheHistoryAndResets) {
    press(typed(L"b") + std::vector{kEnter} + typed(L"b") + std::vector{kEnter, kUp});
    EXPECT_EQ(console::devConsole.history, (std::vector<std::wstring>{L"b", L"b"}));  // duplicates kept
    press({kEnter});  // the recalled line is submitted again
    const console::DevConsole& d = console::devConsole;
    EXPECT_EQ(d.history.size(), 3u);
    EXPECT_EQ(d.inputLine, L"");
    EXPECT_EQ(d.caretPosition, 0);
    EXPECT_EQ(d.historyIndex, 3);
}

TEST_F(ConsoleEditor, OnlyTheCharacterBehindAKeyDownIsTaken) {
    // Keys without a character: what follows their key-down is the pump's, so a key-up still
    // releases its binding and a quit still ends the loop.
    input::keyboard.slots[input::kSlotEscape].state = input::Up;
    press({kEscape});
    EXPECT_EQ(input::keyboard.slots[input::kSlotEscape].state, input::Released);

    platform::postMessage(nullptr, platform::kMsgKeyDown, kTab.vk, 1);
    platform::postQuitMessage(3);
    platform::Message m;
    ASSERT_TRUE(platform::peekMessage(m));
    input::handleInputMessage(m);
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.id, platform::kMsgQuit);
    EXPECT_EQ(m.wParam, 3u);

    // The console key's character is left for the pump as well; a typed one is consumed.
    const auto left = press({{kConsoleKey, L'`'}, {0x41, L'a'}});
    size_t characters = 0;
    for (const platform::Message& message : left) characters += message.id == platform::kMsgChar;
    EXPECT_EQ(characters, 1u);
    EXPECT_EQ(console::devConsole.inputLine, L"a");
}

TEST_F(ConsoleEditor, ClosedConsoleTakesNoKeys) {
    console::devConsole.consoleOpen = false;
    const auto left = press(typed(L"x"));
    EXPECT_EQ(console::devConsole.inputLine, L"");
    ASSERT_EQ(left.size(), 2u);  // the key-down and its character, both for the pump
}

}  // namespace

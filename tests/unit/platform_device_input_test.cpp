// The device input listener (what the input recorder writes down) on every back end: each input a
// pump takes reaches it in the terms of the inject calls. (A close is heard only when it closes a
// window, and the window this would need would become other tests' main window.)
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

std::vector<platform::DeviceInput> heard;
void listen(const platform::DeviceInput& input) { heard.push_back(input); }

// What a case compares of an input: the fields its kind uses.
struct Heard {
    platform::DeviceInputKind kind;
    uint16_t virtualKey = 0;
    bool down = false, repeat = false;
    wchar_t character = 0;
    platform::MouseButton button = platform::MouseButton::Left;
    int x = 0, y = 0;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << "{kind " << int(h.kind) << " vk 0x" << std::hex << h.virtualKey << std::dec << " down " << h.down
               << " repeat " << h.repeat << " char " << int(h.character) << " button " << int(h.button) << " at " << h.x
               << "," << h.y << "}";
}

class DeviceInputListener : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clearMessageQueue();
        heard.clear();
        platform::setDeviceInputListener(listen);
    }
    void TearDown() override {
        platform::setDeviceInputListener(nullptr);
        platform::clearMessageQueue();
    }
    // Pumps everything queued; the messages are the other tests' business.
    static void pump() {
        platform::Message m;
        while (platform::peekMessage(m)) {
        }
    }
};

TEST_F(DeviceInputListener, HearsEachInjectedInputAsInjected) {
    using Kind = platform::DeviceInputKind;
    using platform::MouseButton;
    const struct {
        const char* name;
        bool (*inject)();
        std::vector<Heard> heard;
    } cases[] = {
        {"key down", [] { return platform::injectKey('W', true); }, {{Kind::Key, 'W', true}}},
        {"key held", [] { return platform::injectKey('W', true, true); }, {{Kind::Key, 'W', true, true}}},
        {"key up",
         [] { return platform::injectKey(platform::kVkLeftShift, false); },
         {{Kind::Key, platform::kVkLeftShift, false}}},
        {"text, a character each",
         [] { return platform::injectText(L"ab"); },
         {{.kind = Kind::Character, .character = 'a'}, {.kind = Kind::Character, .character = 'b'}}},
        {"motion", [] { return platform::injectMouseMotion(3, -2); }, {{.kind = Kind::MouseMotion, .x = 3, .y = -2}}},
        {"button",
         [] { return platform::injectMouseButton(MouseButton::Right, true); },
         {{.kind = Kind::MouseButton, .down = true, .button = MouseButton::Right}}},
        {"wheel", [] { return platform::injectMouseWheel(-2); }, {{.kind = Kind::MouseWheel, .x = -2}}},
    };
    for (const auto& c : cases) {
        heard.clear();
        ASSERT_TRUE(c.inject()) << c.name;
        EXPECT_TRUE(heard.empty()) << c.name << ": heard before the pump took it";
        pump();
        std::vector<Heard> got;
        for (const platform::DeviceInput& i : heard)
            got.push_back({i.kind, i.virtualKey, i.down, i.repeat, i.character, i.button, i.x, i.y});
        EXPECT_EQ(got, c.heard) << c.name;
    }
}

}  // namespace

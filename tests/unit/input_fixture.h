// Fresh input records, an empty message queue and a virtual clock for the input tests.
#pragma once

#include "console/console.h"
#include "core/console_output.h"
#include "input/input.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace input_test {

// Gives input tests a known starting point by resetting the global keyboard, mouse, controller,
// console and clock state around each test. Tests either queue events through the platform layer
// and collect them with drain() or pump(), or build a single raw record with the helpers below.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useVirtualClock(1000.0);
        platform::clearMessageQueue();
        platform::useFakeControllers();
        input::keyboard = input::Keyboard{};
        input::mouse = input::Mouse{};
        // The index has to be written after the default record is assigned, because that
        // assignment overwrites the whole controller, index included.
        for (uint8_t slot = 0; slot < input::kControllerCount; ++slot) {
            input::controllers[slot] = input::GameController{};
            input::controllers[slot].index = slot;
        }
        input::consoleKeyDownHandler = nullptr;
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
    }
    // These objects are globals that outlive the fixture, so they are reset here too, and the fake
    // pads and virtual clock are detached for tests that don't use this class.
    void TearDown() override {
        platform::clearMessageQueue();
        platform::setControllerSource(nullptr);
        input::consoleKeyDownHandler = nullptr;
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
        platform::useRealClock();
    }

    // Every queued message, oldest first; the queue is left empty.
    static std::vector<platform::Message> drain() {
        std::vector<platform::Message> out;
        platform::Message m;
        while (platform::peekMessage(m)) out.push_back(m);
        return out;
    }

    // The pump's share of the input path: every raw-input and key-down message to the handler.
    static void pump() {
        // The queue is emptied before the first handler call, so a message the handler queues
        // waits for the next pump. Character and key-up messages are taken out and dropped.
        for (const platform::Message& m : drain())
            if (m.id == platform::kMsgInput || m.id == platform::kMsgKeyDown) input::handleInputMessage(m);
    }
};

inline platform::Message rawKey(uint16_t vk, uint32_t message) {
    platform::Message m;
    m.id = platform::kMsgInput;
    m.raw.type = platform::RawInputType::Keyboard;
    m.raw.keyboard.virtualKey = vk;
    m.raw.keyboard.message = message;
    return m;
}

inline platform::Message rawMouse(uint16_t buttonFlags, int16_t buttonData = 0, int32_t dx = 0, int32_t dy = 0) {
    platform::Message m;
    m.id = platform::kMsgInput;
    m.raw.type = platform::RawInputType::Mouse;
    m.raw.mouse.buttonFlags = buttonFlags;
    m.raw.mouse.buttonData = buttonData;
    m.raw.mouse.lastX = dx;
    m.raw.mouse.lastY = dy;
    return m;
}

// Carries no pad state: a HID record only signals that controllers should be read.
inline platform::Message rawHid() {
    platform::Message m;
    m.id = platform::kMsgInput;
    m.raw.type = platform::RawInputType::Hid;
    return m;
}

}  // namespace input_test

// The replay script's input verbs and the bindings part of the state dump.
#include "input_fixture.h"

#include <string>

using namespace input;
using input_test::InputTest;

namespace {

// Checks that a text line from a replay script has the same effect as calling the platform's
// inject functions directly. Keyboard and mouse lines are compared by the messages they queue,
// captured in the record below, while pad lines are checked by reading the fake controllers
// afterwards. Refused lines must give a reason and leave the queue empty. The last test sets the
// global input records by hand and looks for them in the JSON dump.
struct Snapshot {
    uint32_t id;
    uint64_t wParam;
    platform::RawInputType type;
    uint16_t vk;
    uint16_t flags;
    int16_t data;
    int32_t dx, dy;
    bool operator==(const Snapshot&) const = default;
};

class ReplayVerbTest : public InputTest {
protected:
    // Draining leaves the queue empty, so two calls in a row capture two separate sets of
    // messages.
    std::vector<Snapshot> queued() {
        std::vector<Snapshot> out;
        for (const platform::Message& m : drain())
            out.push_back({m.id, m.wParam, m.raw.type, m.raw.keyboard.virtualKey, m.raw.mouse.buttonFlags,
                           m.raw.mouse.buttonData, m.raw.mouse.lastX, m.raw.mouse.lastY});
        return out;
    }
};

TEST_F(ReplayVerbTest, KeyboardAndMouseVerbsQueueTheDeviceEvents) {
    struct Case {
        const char* line;
        // A plain function pointer suffices, because the lambdas below capture nothing.
        void (*same)();
    };
    // The rows also fix the parsing rules. Verbs and names ignore case, key names may contain
    // spaces without quotes, and a key may be given as a hex code. Quoted text keeps its leading
    // spaces and turns \\n into a newline, and press stands for a down followed by an up.
    const Case cases[] = {
        {"key down W", [] { platform::injectKey(0x57, true); }},
        {"KEY up escape", [] { platform::injectKey(0x1B, false); }},
        {"key repeat Left Shift", [] { platform::injectKey(0xA0, true, true); }},
        {"key press 0xC0", [] { platform::injectKey(0xC0, true); platform::injectKey(0xC0, false); }},
        {"type help me", [] { platform::injectText("help me"); }},
        {"type \"  spaced\\n\"", [] { platform::injectText("  spaced\n"); }},
        {"mouse move 5 -3", [] { platform::injectMouseMove(5, -3); }},
        {"mouse down right", [] { platform::injectMouseButton(kMouseRight, true); }},
        {"mouse up Middle", [] { platform::injectMouseButton(kMouseMiddle, false); }},
        {"mouse wheel -2", [] { platform::injectMouseWheel(-2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        ASSERT_TRUE(runInputVerb(c.line, error)) << error;
        // The verb's messages must be taken out before the direct call runs, or the two sets would
        // mix in one queue.
        const std::vector<Snapshot> fromVerb = queued();
        c.same();
        EXPECT_EQ(fromVerb, queued());
        // Two empty lists would compare equal, so this makes sure the verb queued something.
        EXPECT_FALSE(fromVerb.empty());
    }
}

TEST_F(ReplayVerbTest, PadVerbsDriveTheFakeControllers) {
    std::string error;
    // The lines run in order against slot 2. A and Back go down and A comes up again, so only Back
    // remains in the reading below.
    for (const char* line : {"pad connect 2", "pad down 2 a", "pad down 2 Back/Select", "pad up 2 A",
                             "pad trigger 2 right 200", "pad stick 2 left -32768 32767", "pad stick 2 right 7 -8"}) {
        ASSERT_TRUE(runInputVerb(line, error)) << line << ": " << error;
    }
    platform::ControllerReading r;
    ASSERT_EQ(platform::readController(2, r), 0u);
    EXPECT_EQ(r.buttons, platform::kPadBack);
    EXPECT_EQ(r.rightTrigger, 200);
    EXPECT_EQ(r.leftTrigger, 0);
    EXPECT_EQ(r.thumbLX, -32768);
    EXPECT_EQ(r.thumbLY, 32767);
    EXPECT_EQ(r.thumbRX, 7);
    EXPECT_EQ(r.thumbRY, -8);
    EXPECT_EQ(platform::readController(0, r), platform::kErrorDeviceNotConnected);
    ASSERT_TRUE(runInputVerb("pad disconnect 2", error));
    EXPECT_EQ(platform::readController(2, r), platform::kErrorDeviceNotConnected);
}

TEST_F(ReplayVerbTest, BadLinesAreRefusedWithAReasonAndQueueNothing) {
    // The reasons are fragments, so the rest of the wording is free to change. The wheel limit
    // follows from the 16-bit record: 273 notches of 120 make 32760, and one more would pass
    // 32767. Stick values are bound by the same 16 bits, which rules out 40000.
    const struct {
        const char* line;
        const char* reason;
    } rows[] = {
        {"key", "expected down, up"},
        {"key hold W", "expected down, up"},
        {"key down", "missing key name"},
        {"key down NoSuchKey", "unknown key 'NoSuchKey'"},
        {"type", "missing text"},
        {"mouse move 5", "two whole numbers"},
        {"mouse move 5 x", "two whole numbers"},
        {"mouse down side", "left, middle or right"},
        {"mouse wheel 1000", "-273 to 273"},
        {"mouse jump", "expected move"},
        {"pad connect 4", "slot from 0 to 3"},
        {"pad down 0 z", "unknown button"},
        {"pad trigger 0 middle 5", "left or right"},
        {"pad trigger 0 left 256", "0 to 255"},
        {"pad stick 0 left 1", "X Y"},
        {"pad stick 0 left 40000 0", "X Y"},
        {"pad wiggle 0", "expected connect"},
        {"wait 5", "not an input verb"},
    };
    for (const auto& r : rows) {
        std::string error;
        EXPECT_FALSE(runInputVerb(r.line, error)) << r.line;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.line << " -> " << error;
        // A line that fails on a late word, such as the x in \"mouse move 5 x\", must not have
        // queued anything for the part already parsed.
        EXPECT_TRUE(drain().empty()) << r.line;
    }
    // Leading spaces don't stop a line from being recognised as an input verb.
    EXPECT_TRUE(isInputVerb("  pad connect 0"));
    EXPECT_FALSE(isInputVerb("frames 10"));
}

TEST_F(InputTest, DumpCarriesStatesTotalsAndConnections) {
    keyboard.slots[kSlotForward].state = Pressed;
    keyboard.slots[kSlotEscape].state = Released;
    mouse.buttons[kMouseRight].state = Held;
    mouse.totalX = 5;
    mouse.totalY = -0.5f;
    mouse.deltaX = 5;
    // Disconnecting turns this pad's bindings Inactive and clears its connected flag. The other
    // three still count as connected, since a fresh record starts that way.
    disconnectController(controllers[1]);
    controllers[0].bindings[kButtonA].state = Held;
    controllers[0].leftStickX.delta = 0.25f;

    const std::string json = dumpBindingsJson();
    // Array positions follow the slot numbers: of the 20 keyboard entries, Escape is at index 1
    // and Forward at index 13. Totals and deltas are separate values, so y is -0.5 in one and 0 in
    // the other. The stick numbers come from the delta fields.
    const char* parts[] = {
        "{\"keyboard\":[\"Up\",\"Released\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\","
        "\"Up\",\"Pressed\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\"]",
        "\"mouse\":[\"Up\",\"Up\",\"Held\"]",
        "\"controllers\":[[\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Up\",\"Held\",\"Up\"",
        "],[\"Inactive\",\"Inactive\",",
        "\"controllersConnected\":[true,false,true,true]",
        "\"mouseTotals\":{\"x\":5,\"y\":-0.5,\"wheel\":0}",
        "\"mouseDeltas\":{\"x\":5,\"y\":0,\"wheel\":0}",
        "\"sticks\":[{\"lx\":0.25,\"ly\":0,\"rx\":0,\"ry\":0},",
    };
    for (const char* part : parts) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin " << json;
    EXPECT_EQ(json.back(), '}');
}

}  // namespace

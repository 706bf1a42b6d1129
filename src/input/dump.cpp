// The bindings part of the state dump, as JSON.
#include "core/json_writer.h"
#include "input/input.h"

namespace input {
namespace {

// Builds the JSON text by walking the global keyboard, mouse and controllers in a fixed order and
// appending to one local writer. It changes no input state, so the result depends on when in the
// frame it is called: mouse deltas belong to the last completed frame, stick deltas to the latest
// poll.
void writeStates(core::JsonWriter& j, const InputBinding* bindings, size_t count) {
    j.beginArray();
    for (size_t i = 0; i < count; ++i) j.value(stateName(bindings[i].state));
    j.endArray();
}

// Binding figures are floats written in their shortest form, as the dump always had them.
void shortestMember(core::JsonWriter& j, std::string_view name, float value) {
    j.key(name);
    j.shortest(value);
}

void writeXyw(core::JsonWriter& j, float x, float y, float wheel) {
    j.beginObject();
    shortestMember(j, "x", x);
    shortestMember(j, "y", y);
    shortestMember(j, "wheel", wheel);
    j.endObject();
}

}  // namespace

std::string dumpBindingsJson() {
    core::JsonWriter j;
    j.beginObject();
    j.key("keyboard");
    writeStates(j, keyboard.slots, kKeyboardSlots);
    j.key("mouse");
    writeStates(j, mouse.buttons, kMouseButtons);
    j.key("controllers");
    j.beginArray();
    // Disconnected slots are written too, so the array index stays the slot number.
    for (const GameController& c : controllers) writeStates(j, c.bindings, kPadBindings);
    j.endArray();
    j.key("controllersConnected");
    j.beginArray();
    for (const GameController& c : controllers) j.value(c.connected);
    j.endArray();
    // Shown as floats, as they always were.
    j.key("mouseTotals");
    // Float holds whole numbers exactly only up to 16777216, so a total of 16777217 shows as
    // 16777216. The deltas below were subtracted as doubles and do not suffer from this.
    writeXyw(j, static_cast<float>(mouse.totalX), static_cast<float>(mouse.totalY),
             static_cast<float>(mouse.totalWheel));
    j.key("mouseDeltas");
    writeXyw(j, mouse.deltaX, mouse.deltaY, mouse.deltaWheel);
    j.key("sticks");
    j.beginArray();
    for (const GameController& c : controllers) {
        j.beginObject();
        shortestMember(j, "lx", c.leftStickX.delta);
        shortestMember(j, "ly", c.leftStickY.delta);
        shortestMember(j, "rx", c.rightStickX.delta);
        shortestMember(j, "ry", c.rightStickY.delta);
        j.endObject();
    }
    j.endArray();
    j.endObject();
    return j.text;
}

}  // namespace input

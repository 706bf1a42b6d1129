// The bindings part of the state dump, as JSON.
#include "input/input.h"

#include <charconv>

namespace input {
namespace {

void appendNumber(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendStates(std::string& out, const InputBinding* bindings, size_t count) {
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '"';
        out += stateName(bindings[i].state);
        out += '"';
    }
    out += ']';
}

void appendXyw(std::string& out, float x, float y, float wheel) {
    out += "{\"x\":";
    appendNumber(out, x);
    out += ",\"y\":";
    appendNumber(out, y);
    out += ",\"wheel\":";
    appendNumber(out, wheel);
    out += '}';
}

}  // namespace

std::string dumpBindingsJson() {
    std::string out = "{\"keyboard\":";
    appendStates(out, keyboard.slots, kKeyboardSlots);
    out += ",\"mouse\":";
    appendStates(out, mouse.buttons, kMouseButtons);
    out += ",\"controllers\":[";
    for (uint32_t i = 0; i < kControllerCount; ++i) {
        if (i) out += ',';
        appendStates(out, controllers[i].bindings, kPadBindings);
    }
    out += "],\"controllersConnected\":[";
    for (uint32_t i = 0; i < kControllerCount; ++i) {
        if (i) out += ',';
        out += controllers[i].connected ? "true" : "false";
    }
    out += "],\"mouseTotals\":";
    // Shown as floats, as they always were.
    appendXyw(out, static_cast<float>(mouse.totalX), static_cast<float>(mouse.totalY),
              static_cast<float>(mouse.totalWheel));
    out += ",\"mouseDeltas\":";
    appendXyw(out, mouse.deltaX, mouse.deltaY, mouse.deltaWheel);
    out += ",\"sticks\":[";
    for (uint32_t i = 0; i < kControllerCount; ++i) {
        const GameController& c = controllers[i];
        if (i) out += ',';
        out += "{\"lx\":";
        appendNumber(out, c.leftStickX.delta);
        out += ",\"ly\":";
        appendNumber(out, c.leftStickY.delta);
        out += ",\"rx\":";
        appendNumber(out, c.rightStickX.delta);
        out += ",\"ry\":";
        appendNumber(out, c.rightStickY.delta);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace input

/*
 * Gathers the state of the console, debug switches, key bindings, world and timers into one JSON
 * text. It reads the subsystems' globals directly, so the result describes the moment of the call,
 * and the frame number is simply what the caller passes in. Input and world build their own JSON,
 * which is inserted under a key here; the rest is written member by member. Each key needs its
 * value next, and each begin its matching end, before the text is returned.
 */
#include "state_dump.h"

#include "console/console.h"
#include "core/console_output.h"
#include "core/game_state.h"
#include "core/json_writer.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "input/input.h"
#include "world/world.h"

namespace replay {

std::string stateDumpJson(uint64_t frame) {
    core::JsonWriter j;
    j.beginObject();
    j.member("frame", frame);
    j.member("gameState", core::gameState);
    j.member("consoleOpen", console::devConsole.consoleOpen);

    // The switches of F6, F7, F8, comma and period.
    const core::DebugToggles& d = core::debugToggles;
    j.key("debug");
    j.beginObject();
    j.member("overlay", d.showDebugOverlay);
    j.member("page", d.debugOverlayPage);
    j.member("physicsView", d.physicsDebugView);
    j.member("selectedObject", d.selectedObjectIndex);
    j.endObject();

    const core::ConsoleOutput& c = core::consoleOutput;
    j.key("console");
    j.beginObject();
    j.key("lines");
    j.beginArray();
    for (const std::wstring& line : c.outputLines) j.value(platform::toUtf8(line));
    j.endArray();
    j.member("pending", platform::toUtf8(c.pendingLine));
    j.member("scroll", c.scrollPosition);
    const console::DevConsole& editor = console::devConsole;
    j.member("input", platform::toUtf8(editor.inputLine));
    j.member("caret", editor.caretPosition);
    j.key("history");
    j.beginArray();
    for (const std::wstring& line : editor.history) j.value(platform::toUtf8(line));
    j.endArray();
    j.member("openness", editor.openness);
    j.member("caretVisible", editor.caretVisible);
    j.endObject();

    j.key("bindings");
    j.raw(input::dumpBindingsJson());

    j.key("objects");
    j.raw(world::objectsJson());
    j.key("camera");
    j.raw(world::cameraJson());
    j.key("player");
    j.raw(world::playerJson());
    j.member("platformTime", world::platformTime);
    j.member("pausePhase", frame::pausePhase);

    // Only when something was set: a run that sets nothing dumps what it always did.
    bool anyChanged = false;
    // The comparison is with the default, not with a record of changes: a variable set and then
    // put back does not appear, and the whole "variables" key is left out when none differs.
    for (const console::Variable& v : console::variables()) anyChanged |= console::variableValue(v) != v.defaultValue;
    if (anyChanged) {
        j.key("variables");
        j.beginObject();
        for (const console::Variable& v : console::variables()) {
            const double value = console::variableValue(v);
            if (value == v.defaultValue) continue;
            j.key(platform::toUtf8(v.name));
            // Values arrive as double whatever their type, so a Bool is turned back into true or
            // false for the JSON.
            if (v.type == console::VariableType::Bool) j.value(value != 0);
            else j.value(value);
        }
        j.endObject();
    }

    j.key("timer");
    j.beginObject();
    j.member("fps", core::frameTimer.fps);
    j.member("frameDelta", core::frameDelta);
    j.endObject();

    j.endObject();
    return j.text;
}

}  // namespace replay

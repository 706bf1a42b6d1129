// Replay scripts: one event per line, "at FRAME VERB ...", "#" comments. The recorder and the
// random player write them too, through formatEvent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

enum class Verb {
    Key,          // key down|up|repeat KEY
    Type,         // type "TEXT": each character with its key pressed and released
    Text,         // text "TEXT": the characters alone, as a keyboard's text input sends them
    MouseMove,    // mouse move DX DY
    MouseButton,  // mouse down|up left|middle|right
    MouseWheel,   // mouse wheel N
    PadConnect,   // pad SLOT connect|disconnect
    PadButton,    // pad SLOT button NAME down|up
    PadTrigger,   // pad SLOT trigger left|right 0-255
    PadStick,     // pad SLOT stick left|right X Y
    Capture,      // capture NAME.png
    Dump,         // dump NAME.json
    Close,        // close
    FrameTime,    // frametime MS: this frame's duration instead of --dt (0 < MS <= 10000)
    Exec,         // exec NAME: the console's "exec NAME" (Scripts/NAME.cfg), console open or not
};

struct Event {
    uint64_t frame = 0;
    Verb verb = Verb::Close;
    int line = 0;
    bool down = false;    // key, mouse button, pad button; pad connect
    bool repeat = false;  // key: an auto-repeat of a held key (down is then true)
    bool right = false;   // pad trigger / stick side
    uint16_t code = 0;    // virtual key, pad button mask
    int button = 0;       // mouse button: 0 left, 1 middle, 2 right
    int slot = 0;         // pad slot 0..3
    int x = 0, y = 0;     // mouse move, wheel (x), trigger (x), stick
    std::wstring text;    // type
    std::string file;     // capture, dump; exec: the script's name
    double ms = 0.0;      // frametime

    bool operator==(const Event&) const = default;
};

struct Script {
    std::vector<Event> events;  // in frame order; events of one frame keep their order
};

// Parses the whole script. On failure returns false and error names the line ("line 3: ...").
bool parseScript(const std::string& text, Script& out, std::string& error);
// A virtual-key code from a name (W, Space, LeftShift or LShift, Escape, F6, Oem3) or a number
// (0x57, 87). The key verb also refuses codes that no key sends (Shift, Ctrl, Alt: 0x10..0x12).
bool parseKeyName(const std::string& word, uint16_t& virtualKey);
// The event as one script line that parseScript reads back to the same event; a frame time
// keeps its value when it is a whole number of microseconds.
std::string formatEvent(const Event& e);

}  // namespace replay

// Replay script parsing. Every line is checked before anything runs.
#include "script.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace replay {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One optional sign, then decimal digits or 0x and hexadecimal ones, within [low, high].
bool parseInt(const std::string& word, long long low, long long high, long long& out) {
    int base = 10;
    size_t start = 0;
    bool negative = false;
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) negative = word[0] == '-', start = 1;
    if (word.size() > start + 2 && word[start] == '0' && (word[start + 1] == 'x' || word[start + 1] == 'X'))
        base = 16, start += 2;
    // The magnitude is read unsigned, so a second sign is no number and no value needs negating
    // past the range of long long.
    unsigned long long magnitude = 0;
    const char* first = word.data() + start;
    const char* last = word.data() + word.size();
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last || first == last) return false;
    constexpr unsigned long long kLargest = static_cast<unsigned long long>(LLONG_MAX);
    if (magnitude > kLargest + (negative ? 1 : 0)) return false;
    const long long value = !negative ? static_cast<long long>(magnitude)
                            : magnitude == kLargest + 1 ? LLONG_MIN
                                                        : -static_cast<long long>(magnitude);
    if (value < low || value > high) return false;
    out = value;
    return true;
}

struct NamedKey {
    const char* name;
    uint16_t code;
};

constexpr NamedKey kKeyNames[] = {
    {"backspace", 0x08}, {"tab", 0x09}, {"enter", 0x0D}, {"return", 0x0D}, {"shift", 0x10}, {"ctrl", 0x11},
    {"alt", 0x12}, {"pause", 0x13}, {"capslock", 0x14}, {"escape", 0x1B}, {"esc", 0x1B}, {"space", 0x20},
    {"pageup", 0x21}, {"pagedown", 0x22}, {"end", 0x23}, {"home", 0x24}, {"left", 0x25}, {"up", 0x26},
    {"right", 0x27}, {"down", 0x28}, {"insert", 0x2D}, {"delete", 0x2E}, {"leftshift", 0xA0},
    {"rightshift", 0xA1}, {"leftctrl", 0xA2}, {"rightctrl", 0xA3}, {"leftalt", 0xA4}, {"rightalt", 0xA5},
    {"lshift", 0xA0}, {"rshift", 0xA1}, {"lctrl", 0xA2}, {"rctrl", 0xA3}, {"lalt", 0xA4}, {"ralt", 0xA5},
    {"oem1", 0xBA}, {"oemplus", 0xBB}, {"oemcomma", 0xBC}, {"comma", 0xBC}, {"oemminus", 0xBD},
    {"oemperiod", 0xBE}, {"period", 0xBE}, {"oem2", 0xBF}, {"oem3", 0xC0}, {"grave", 0xC0}, {"oem4", 0xDB},
    {"oem5", 0xDC}, {"oem6", 0xDD}, {"oem7", 0xDE}, {"oem8", 0xDF}, {"oem102", 0xE2},
    {"multiply", 0x6A}, {"add", 0x6B}, {"subtract", 0x6D}, {"decimal", 0x6E}, {"divide", 0x6F},
};

struct NamedButton {
    const char* name;
    uint16_t mask;
};

constexpr NamedButton kPadButtons[] = {
    {"a", platform::kPadA}, {"b", platform::kPadB}, {"x", platform::kPadX}, {"y", platform::kPadY},
    {"lb", platform::kPadLeftShoulder}, {"rb", platform::kPadRightShoulder}, {"ls", platform::kPadLeftThumb},
    {"rs", platform::kPadRightThumb}, {"start", platform::kPadStart}, {"back", platform::kPadBack},
    {"up", platform::kPadUp}, {"down", platform::kPadDown}, {"left", platform::kPadLeft},
    {"right", platform::kPadRight},
};

// Splits a line into words; a double-quoted word may hold blanks and \" or \\ escapes.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted,
                std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) c = line[i++];
                word += c;
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            words.push_back(word);
            quoted.push_back(true);
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
            words.push_back(word);
            quoted.push_back(false);
        }
    }
    return true;
}

// Output names are plain file names inside the output folder, with the expected extension.
bool validOutputName(const std::string& name, const std::string& extension) {
    if (name.size() <= extension.size() || lower(name.substr(name.size() - extension.size())) != extension)
        return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    return name != "." && name != ".." && name[0] != '.';
}

bool parseEvent(const std::vector<std::string>& w, const std::vector<bool>& quoted, Event& e, std::string& error) {
    auto fail = [&](const std::string& message) {
        error = message;
        return false;
    };
    long long n = 0;
    if (w.size() < 3 || lower(w[0]) != "at") return fail("expected 'at FRAME VERB ...'");
    if (!parseInt(w[1], 1, 100'000'000, n)) return fail("frame must be a number from 1: '" + w[1] + "'");
    e.frame = static_cast<uint64_t>(n);
    const std::string verb = lower(w[2]);
    const size_t argc = w.size() - 3;
    auto arg = [&](size_t i) { return w[3 + i]; };

    if (verb == "key") {
        if (argc != 2) return fail("usage: key down|up|repeat KEY");
        const std::string dir = lower(arg(0));
        if (dir != "down" && dir != "up" && dir != "repeat")
            return fail("key: expected down, up or repeat, got '" + arg(0) + "'");
        e.verb = Verb::Key;
        e.repeat = dir == "repeat";
        e.down = dir != "up";
        if (!parseKeyName(arg(1), e.code)) return fail("key: unknown key '" + arg(1) + "'");
        // Shift, Ctrl and Alt have no key of their own: a keyboard sends the left or right one.
        if (!platform::hasPhysicalKey(e.code))
            return fail("key: no key sends '" + arg(1) + "'; for a modifier name its side: lshift, rshift, lctrl, "
                        "rctrl, lalt, ralt");
        return true;
    }
    if (verb == "type" || verb == "text") {
        if (argc != 1 || !quoted[3]) return fail("usage: " + verb + " \"TEXT\"");
        e.verb = verb == "type" ? Verb::Type : Verb::Text;
        e.text = platform::fromUtf8(arg(0));
        return true;
    }
    if (verb == "frametime") {
        const std::string word = argc == 1 ? arg(0) : "";
        char* end = nullptr;
        const double ms = std::strtod(word.c_str(), &end);
        if (argc != 1 || word.empty() || *end || !(ms > 0.0) || ms > 10000.0)
            return fail("usage: frametime MS (above 0, at most 10000)");
        e.verb = Verb::FrameTime;
        e.ms = ms;
        return true;
    }
    if (verb == "mouse") {
        if (argc < 1) return fail("usage: mouse move DX DY | mouse down|up BUTTON | mouse wheel N");
        const std::string what = lower(arg(0));
        if (what == "move") {
            long long dx = 0, dy = 0;
            if (argc != 3 || !parseInt(arg(1), -100000, 100000, dx) || !parseInt(arg(2), -100000, 100000, dy))
                return fail("usage: mouse move DX DY");
            e.verb = Verb::MouseMove;
            e.x = static_cast<int>(dx), e.y = static_cast<int>(dy);
            return true;
        }
        if (what == "down" || what == "up") {
            const std::string button = argc == 2 ? lower(arg(1)) : "";
            const int index = button == "left" ? 0 : button == "middle" ? 1 : button == "right" ? 2 : -1;
            if (index < 0) return fail("usage: mouse down|up left|middle|right");
            e.verb = Verb::MouseButton;
            e.down = what == "down";
            e.button = index;
            return true;
        }
        if (what == "wheel") {
            if (argc != 2 || !parseInt(arg(1), -273, 273, n)) return fail("usage: mouse wheel N (notches)");
            e.verb = Verb::MouseWheel;
            e.x = static_cast<int>(n);
            return true;
        }
        return fail("mouse: unknown action '" + arg(0) + "'");
    }
    if (verb == "pad") {
        if (argc < 2 || !parseInt(arg(0), 0, 3, n)) return fail("pad: slot must be 0 to 3");
        e.slot = static_cast<int>(n);
        const std::string what = lower(arg(1));
        if (what == "connect" || what == "disconnect") {
            if (argc != 2) return fail("usage: pad SLOT connect|disconnect");
            e.verb = Verb::PadConnect;
            e.down = what == "connect";
            return true;
        }
        if (what == "button") {
            if (argc != 4) return fail("usage: pad SLOT button NAME down|up");
            const std::string name = lower(arg(2)), dir = lower(arg(3));
            const auto it = std::find_if(std::begin(kPadButtons), std::end(kPadButtons),
                                         [&](const NamedButton& b) { return name == b.name; });
            if (it == std::end(kPadButtons)) return fail("pad: unknown button '" + arg(2) + "'");
            if (dir != "down" && dir != "up") return fail("pad button: expected down or up");
            e.verb = Verb::PadButton;
            e.code = it->mask;
            e.down = dir == "down";
            return true;
        }
        if (what == "trigger" || what == "stick") {
            const std::string side = argc >= 3 ? lower(arg(2)) : "";
            if (side != "left" && side != "right") return fail("pad " + what + ": expected left or right");
            e.right = side == "right";
            if (what == "trigger") {
                if (argc != 4 || !parseInt(arg(3), 0, 255, n)) return fail("usage: pad SLOT trigger left|right 0-255");
                e.verb = Verb::PadTrigger;
                e.x = static_cast<int>(n);
                return true;
            }
            long long x = 0, y = 0;
            if (argc != 5 || !parseInt(arg(3), -32768, 32767, x) || !parseInt(arg(4), -32768, 32767, y))
                return fail("usage: pad SLOT stick left|right X Y (-32768..32767)");
            e.verb = Verb::PadStick;
            e.x = static_cast<int>(x), e.y = static_cast<int>(y);
            return true;
        }
        return fail("pad: unknown action '" + arg(1) + "'");
    }
    if (verb == "capture" || verb == "dump") {
        const std::string extension = verb == "capture" ? ".png" : ".json";
        if (argc != 1 || !validOutputName(arg(0), extension))
            return fail(verb + ": expected a plain file name ending in " + extension);
        e.verb = verb == "capture" ? Verb::Capture : Verb::Dump;
        e.file = arg(0);
        return true;
    }
    if (verb == "close") {
        if (argc != 0) return fail("close takes no arguments");
        e.verb = Verb::Close;
        return true;
    }
    return fail("unknown verb '" + w[2] + "'");
}

}  // namespace

bool parseKeyName(const std::string& word, uint16_t& virtualKey) {
    long long n = 0;
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        if (word.size() > 1 && parseInt(word, 1, 255, n)) {
            virtualKey = static_cast<uint16_t>(n);
            return true;
        }
    }
    const std::string name = lower(word);
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        virtualKey = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    if (name.size() >= 2 && name[0] == 'f' && parseInt(name.substr(1), 1, 24, n)) {
        virtualKey = static_cast<uint16_t>(0x6F + n);
        return true;
    }
    if (name.rfind("numpad", 0) == 0 && name.size() == 7 && std::isdigit(static_cast<unsigned char>(name[6]))) {
        virtualKey = static_cast<uint16_t>(0x60 + (name[6] - '0'));
        return true;
    }
    for (const NamedKey& k : kKeyNames)
        if (name == k.name) {
            virtualKey = k.code;
            return true;
        }
    return false;
}

namespace {

std::string quote(const std::wstring& text) {
    std::string out = "\"";
    for (char c : platform::toUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string keyName(uint16_t code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    if (code >= 0x70 && code <= 0x87) return "F" + std::to_string(code - 0x6F);
    for (const NamedKey& k : kKeyNames)
        if (k.code == code) return k.name;
    // Numbers of one digit read as key names ("5" is the 5 key).
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

const char* padButtonName(uint16_t mask) {
    for (const NamedButton& b : kPadButtons)
        if (b.mask == mask) return b.name;
    return nullptr;
}

}  // namespace

std::string formatEvent(const Event& e) {
    std::string line = "at " + std::to_string(e.frame) + " ";
    auto num = [](int v) { return std::to_string(v); };
    auto side = [&] { return std::string(e.right ? "right" : "left"); };
    switch (e.verb) {
    case Verb::Key: return line + "key " + (e.repeat ? "repeat " : e.down ? "down " : "up ") + keyName(e.code);
    case Verb::Type: return line + "type " + quote(e.text);
    case Verb::Text: return line + "text " + quote(e.text);
    case Verb::MouseMove: return line + "mouse move " + num(e.x) + " " + num(e.y);
    case Verb::MouseButton:
        return line + "mouse " + (e.down ? "down " : "up ") + (e.button == 0 ? "left" : e.button == 1 ? "middle" : "right");
    case Verb::MouseWheel: return line + "mouse wheel " + num(e.x);
    case Verb::PadConnect: return line + "pad " + num(e.slot) + (e.down ? " connect" : " disconnect");
    case Verb::PadButton: {
        const char* name = padButtonName(e.code);
        return line + "pad " + num(e.slot) + " button " + (name ? name : "?") + (e.down ? " down" : " up");
    }
    case Verb::PadTrigger: return line + "pad " + num(e.slot) + " trigger " + side() + " " + num(e.x);
    case Verb::PadStick: return line + "pad " + num(e.slot) + " stick " + side() + " " + num(e.x) + " " + num(e.y);
    case Verb::Capture: return line + "capture " + e.file;
    case Verb::Dump: return line + "dump " + e.file;
    case Verb::Close: return line + "close";
    case Verb::FrameTime: {
        // Microseconds read best; all digits when three decimals would not read back the same.
        char ms[40];
        std::snprintf(ms, sizeof ms, "%.3f", e.ms);
        if (std::strtod(ms, nullptr) != e.ms) std::snprintf(ms, sizeof ms, "%.17g", e.ms);
        return line + "frametime " + ms;
    }
    }
    return line;
}

bool parseScript(const std::string& text, Script& out, std::string& error) {
    out.events.clear();
    size_t pos = 0;
    int lineNumber = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        std::vector<bool> quoted;
        std::string message;
        if (!splitWords(line, words, quoted, message)) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
        if (words.empty()) continue;
        Event e;
        e.line = lineNumber;
        if (!parseEvent(words, quoted, e, message)) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
        out.events.push_back(std::move(e));
    }
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return true;
}

}  // namespace replay

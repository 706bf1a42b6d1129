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

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and bytes of UTF-8 text above 0x7F can be negative as plain char.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One optional sign, then decimal digits or 0x and hexadecimal ones, within [low, high].
bool parseInt(const std::string& word, long long low, long long high, long long& out) {
    int base = 10;
    size_t start = 0;
    bool negative = false;
    // Only the first sign is taken here. In "--5" the second one reaches from_chars, which accepts
    // no sign for an unsigned type, and the word is refused.
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) negative = word[0] == '-', start = 1;
    // The prefix counts only when at least one more character follows. A bare "0x" stays decimal,
    // from_chars stops at the x, and the check for leftover characters refuses it.
    if (word.size() > start + 2 && word[start] == '0' && (word[start + 1] == 'x' || word[start + 1] == 'X'))
        base = 16, start += 2;
    // The magnitude is read unsigned, so a second sign is no number and no value needs negating
    // past the range of long long.
    unsigned long long magnitude = 0;
    const char* first = word.data() + start;
    const char* last = word.data() + word.size();
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    // Three refusals: no digits or a magnitude too large, text left over ("12a" stops at the a),
    // and nothing at all after the sign.
    if (ec != std::errc() || end != last || first == last) return false;
    constexpr unsigned long long kLargest = static_cast<unsigned long long>(LLONG_MAX);
    // The negative side reaches one further than the positive one, so 9223372036854775808 passes
    // only with a minus sign. That one value becomes LLONG_MIN directly, since its magnitude does
    // not fit a long long.
    if (magnitude > kLargest + (negative ? 1 : 0)) return false;
    const long long value = !negative                   ? static_cast<long long>(magnitude)
                            : magnitude == kLargest + 1 ? LLONG_MIN
                                                        : -static_cast<long long>(magnitude);
    // The output is written only on success, so a caller's variable keeps its old value when the
    // word is refused.
    if (value < low || value > high) return false;
    out = value;
    return true;
}

struct NamedKey {
    const char* name;
    uint16_t code;
};

// Names must be lower case, because parseKeyName lowers the word before comparing. Order matters
// where codes repeat: keyName writes the first match, so 0x0D is written as "enter" and 0xA0 as
// "leftshift", while "return" and "lshift" are still read.
constexpr NamedKey kKeyNames[] = {
    {"backspace", 0x08}, {"tab", 0x09},      {"enter", 0x0D},     {"return", 0x0D},     {"shift", 0x10},
    {"ctrl", 0x11},      {"alt", 0x12},      {"pause", 0x13},     {"capslock", 0x14},   {"escape", 0x1B},
    {"esc", 0x1B},       {"space", 0x20},    {"pageup", 0x21},    {"pagedown", 0x22},   {"end", 0x23},
    {"home", 0x24},      {"left", 0x25},     {"up", 0x26},        {"right", 0x27},      {"down", 0x28},
    {"insert", 0x2D},    {"delete", 0x2E},   {"leftshift", 0xA0}, {"rightshift", 0xA1}, {"leftctrl", 0xA2},
    {"rightctrl", 0xA3}, {"leftalt", 0xA4},  {"rightalt", 0xA5},  {"lshift", 0xA0},     {"rshift", 0xA1},
    {"lctrl", 0xA2},     {"rctrl", 0xA3},    {"lalt", 0xA4},      {"ralt", 0xA5},       {"oem1", 0xBA},
    {"oemplus", 0xBB},   {"oemcomma", 0xBC}, {"comma", 0xBC},     {"oemminus", 0xBD},   {"oemperiod", 0xBE},
    {"period", 0xBE},    {"oem2", 0xBF},     {"oem3", 0xC0},      {"grave", 0xC0},      {"oem4", 0xDB},
    {"oem5", 0xDC},      {"oem6", 0xDD},     {"oem7", 0xDE},      {"oem8", 0xDF},       {"oem102", 0xE2},
    {"multiply", 0x6A},  {"add", 0x6B},      {"subtract", 0x6D},  {"decimal", 0x6E},    {"divide", 0x6F},
};

struct NamedButton {
    const char* name;
    uint16_t mask;
};

// Used in both directions: parsePadButton finds the mask for a lowered name, padButtonName the
// name for a mask. A name changed here makes scripts that use the old one unreadable.
constexpr NamedButton kPadButtons[] = {
    {"a", platform::kPadA},
    {"b", platform::kPadB},
    {"x", platform::kPadX},
    {"y", platform::kPadY},
    {"lb", platform::kPadLeftShoulder},
    {"rb", platform::kPadRightShoulder},
    {"ls", platform::kPadLeftThumb},
    {"rs", platform::kPadRightThumb},
    {"start", platform::kPadStart},
    {"back", platform::kPadBack},
    {"up", platform::kPadUp},
    {"down", platform::kPadDown},
    {"left", platform::kPadLeft},
    {"right", platform::kPadRight},
};

// Splits a line into words; a double-quoted word may hold blanks and \" or \\ escapes.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted,
                std::string& error) {
    // Both vectors grow together, so quoted[i] always describes words[i]. A caller passes them in
    // empty.
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // A '#' starts a comment only where a word would begin: "a#b" is one word, and a '#'
        // inside quotes is text.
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
                // Whatever follows a backslash is taken as it stands, so \" gives a quote that
                // does not end the word, and \n gives the letter n, not a line break.
                if (c == '\\' && i < line.size()) c = line[i++];
                word += c;
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            // An empty pair of quotes still adds a word, so the argument count sees it. The
            // closing quote ends the word even when no blank follows.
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

// Windows opens a device, not a file, for these names with any extension ("NUL.png", "com1.x.json"),
// and ignores spaces before the first dot. Refused on every system, so that a script means the
// same everywhere.
bool windowsDeviceName(const std::string& name) {
    // Everything from the first dot on is dropped: "NUL.png" leaves "nul" and "com1.x.json" leaves
    // "com1". Without a dot the whole name is the stem.
    std::string stem = lower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (stem == device) return true;
    // The length test also protects the substr below, which throws when its start lies past the
    // end of the string.
    if (stem.size() < 4 || (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0)) return false;
    const std::string number = stem.substr(3);
    // A digit, or the superscripts one to three as UTF-8.
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Output names are plain file names inside the output folder, with the expected extension: no
// folder, no drive or stream (':'), no device.
bool validOutputName(const std::string& name, const std::string& extension) {
    // A name that is only the extension is refused, and the same test keeps the subtraction from
    // wrapping below zero. The extension must be passed in lower case; the name may use either, so
    // "Shot.PNG" passes for ".png".
    if (name.size() <= extension.size() || lower(name.substr(name.size() - extension.size())) != extension)
        return false;
    if (name.find_first_of("/\\:") != std::string::npos || windowsDeviceName(name)) return false;
    // Reading name[0] is fine here because the length test above has already refused the empty
    // name. The leading dot rules out names such as ".shot.png".
    return name != "." && name != ".." && name[0] != '.';
}

// The words of one line after "at FRAME VERB", for the verb's parser.
struct Arguments {
    // These are references to the vectors parseScript filled for the current line, so an Arguments
    // object must not outlive that line.
    const std::vector<std::string>& words;
    const std::vector<bool>& quoted;
    std::string verb;  // lower case
    // The subtraction is unsigned and would wrap with fewer than three words. parseEvent refuses
    // such lines before it builds this object.
    size_t count() const { return words.size() - 3; }
    // There is no range check, so a parser tests count() before it reads an argument.
    const std::string& operator[](size_t i) const { return words[3 + i]; }
    bool isQuoted(size_t i) const { return quoted[3 + i]; }
};

// Each verb's parser fills the event or sets error and returns false.
using VerbParser = bool (*)(const Arguments& a, Event& e, std::string& error);

// Returns false in every case, so a parser can set the message and give up in one return
// statement.
bool failWith(std::string& error, const std::string& message) {
    error = message;
    return false;
}

bool parseKeyEvent(const Arguments& a, Event& e, std::string& error) {
    if (a.count() != 2) return failWith(error, "usage: key down|up|repeat KEY");
    const std::string dir = lower(a[0]);
    if (dir != "down" && dir != "up" && dir != "repeat")
        return failWith(error, "key: expected down, up or repeat, got '" + a[0] + "'");
    e.verb = Verb::Key;
    e.repeat = dir == "repeat";
    // A repeat is also a press: "key repeat W" sets both repeat and down, and only "up" clears
    // down.
    e.down = dir != "up";
    if (!parseKeyName(a[1], e.code)) return failWith(error, "key: unknown key '" + a[1] + "'");
    // Shift, Ctrl and Alt have no key of their own: a keyboard sends the left or right one.
    if (!platform::hasPhysicalKey(e.code))
        return failWith(error, "key: no key sends '" + a[1] +
                                   "'; for a modifier name its side: lshift, rshift, lctrl, rctrl, lalt, ralt");
    return true;
}

bool parseTextEvent(const Arguments& a, Event& e, std::string& error) {
    // The quotes are required even for a single word, so type hello is refused and type "hello" is
    // read.
    if (a.count() != 1 || !a.isQuoted(0)) return failWith(error, "usage: " + a.verb + " \"TEXT\"");
    e.verb = a.verb == "type" ? Verb::Type : Verb::Text;
    e.text = platform::fromUtf8(a[0]);
    return true;
}

bool parseFrameTime(const Arguments& a, Event& e, std::string& error) {
    // With a wrong argument count the word stays empty, so strtod has something harmless to read
    // and the usage message follows below.
    const std::string word = a.count() == 1 ? a[0] : "";
    char* end = nullptr;
    const double ms = std::strtod(word.c_str(), &end);
    // Written as !(ms > 0.0) so that NaN, which strtod accepts and which fails every comparison,
    // is refused too. Infinity fails the upper limit, and "16ms" fails because *end is the m.
    if (a.count() != 1 || word.empty() || *end || !(ms > 0.0) || ms > 10000.0)
        return failWith(error, "usage: frametime MS (above 0, at most 10000)");
    e.verb = Verb::FrameTime;
    e.ms = ms;
    return true;
}

bool parseMouseEvent(const Arguments& a, Event& e, std::string& error) {
    if (a.count() < 1) return failWith(error, "usage: mouse move DX DY | mouse down|up BUTTON | mouse wheel N");
    const std::string what = lower(a[0]);
    if (what == "move") {
        long long dx = 0, dy = 0;
        // The limits also make the later casts to int lossless.
        if (a.count() != 3 || !parseInt(a[1], -100000, 100000, dx) || !parseInt(a[2], -100000, 100000, dy))
            return failWith(error, "usage: mouse move DX DY");
        e.verb = Verb::MouseMove;
        e.x = static_cast<int>(dx), e.y = static_cast<int>(dy);
        return true;
    }
    if (what == "down" || what == "up") {
        const std::string button = a.count() == 2 ? lower(a[1]) : "";
        // The numbers are the ones Event::button and formatEvent use. A missing or extra argument
        // leaves the name empty, which ends in -1 and the usage message.
        const int index = button == "left" ? 0 : button == "middle" ? 1 : button == "right" ? 2 : -1;
        if (index < 0) return failWith(error, "usage: mouse down|up left|middle|right");
        e.verb = Verb::MouseButton;
        e.down = what == "down";
        e.button = index;
        return true;
    }
    if (what == "wheel") {
        long long n = 0;
        if (a.count() != 2 || !parseInt(a[1], -273, 273, n)) return failWith(error, "usage: mouse wheel N (notches)");
        e.verb = Verb::MouseWheel;
        // The wheel has no field of its own: the signed number of notches travels in x, where
        // formatEvent looks for it.
        e.x = static_cast<int>(n);
        return true;
    }
    return failWith(error, "mouse: unknown action '" + a[0] + "'");
}

bool parsePadButton(const Arguments& a, Event& e, std::string& error) {
    if (a.count() != 4) return failWith(error, "usage: pad SLOT button NAME down|up");
    const std::string name = lower(a[2]), dir = lower(a[3]);
    // A linear search by name. e.slot was already set by parsePadEvent, so only the mask and the
    // direction are filled in here.
    const auto it = std::find_if(std::begin(kPadButtons), std::end(kPadButtons),
                                 [&](const NamedButton& b) { return name == b.name; });
    if (it == std::end(kPadButtons)) return failWith(error, "pad: unknown button '" + a[2] + "'");
    if (dir != "down" && dir != "up") return failWith(error, "pad button: expected down or up");
    e.verb = Verb::PadButton;
    e.code = it->mask;
    e.down = dir == "down";
    return true;
}

bool parsePadAxis(const Arguments& a, const std::string& what, Event& e, std::string& error) {
    // The side is checked before the exact argument count, because trigger and stick share it but
    // differ in length: "0 trigger left 255" has four arguments, "0 stick left 100 -100" has five.
    const std::string side = a.count() >= 3 ? lower(a[2]) : "";
    if (side != "left" && side != "right") return failWith(error, "pad " + what + ": expected left or right");
    e.right = side == "right";
    if (what == "trigger") {
        long long n = 0;
        if (a.count() != 4 || !parseInt(a[3], 0, 255, n))
            return failWith(error, "usage: pad SLOT trigger left|right 0-255");
        e.verb = Verb::PadTrigger;
        e.x = static_cast<int>(n);
        return true;
    }
    long long x = 0, y = 0;
    if (a.count() != 5 || !parseInt(a[3], -32768, 32767, x) || !parseInt(a[4], -32768, 32767, y))
        return failWith(error, "usage: pad SLOT stick left|right X Y (-32768..32767)");
    e.verb = Verb::PadStick;
    e.x = static_cast<int>(x), e.y = static_cast<int>(y);
    return true;
}

bool parsePadEvent(const Arguments& a, Event& e, std::string& error) {
    long long slot = 0;
    // At least two arguments are needed before the action can be read. Each action then checks its
    // own exact count.
    if (a.count() < 2 || !parseInt(a[0], 0, 3, slot)) return failWith(error, "pad: slot must be 0 to 3");
    e.slot = static_cast<int>(slot);
    const std::string what = lower(a[1]);
    if (what == "connect" || what == "disconnect") {
        if (a.count() != 2) return failWith(error, "usage: pad SLOT connect|disconnect");
        e.verb = Verb::PadConnect;
        e.down = what == "connect";
        return true;
    }
    if (what == "button") return parsePadButton(a, e, error);
    if (what == "trigger" || what == "stick") return parsePadAxis(a, what, e, error);
    return failWith(error, "pad: unknown action '" + a[1] + "'");
}

bool parseOutputEvent(const Arguments& a, Event& e, std::string& error) {
    // One parser serves both verbs, and the verb alone decides the extension and the event kind.
    // "capture a.json" is therefore refused although "dump a.json" is fine.
    const std::string extension = a.verb == "capture" ? ".png" : ".json";
    if (a.count() != 1 || !validOutputName(a[0], extension))
        return failWith(error, a.verb + ": expected a plain file name ending in " + extension);
    e.verb = a.verb == "capture" ? Verb::Capture : Verb::Dump;
    e.file = a[0];
    return true;
}

bool parseExecEvent(const Arguments& a, Event& e, std::string& error) {
    // With no dot, slash or blank allowed, the name cannot lead to another folder, and formatEvent
    // can write it without quotes and have it read back as one word.
    if (a.count() != 1 || a[0].empty() ||
        a[0].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") != std::string::npos)
        return failWith(error, "usage: exec NAME (letters, digits, '-' and '_')");
    e.verb = Verb::Exec;
    e.file = a[0];
    return true;
}

bool parseCloseEvent(const Arguments& a, Event& e, std::string& error) {
    if (a.count() != 0) return failWith(error, "close takes no arguments");
    e.verb = Verb::Close;
    return true;
}

struct VerbEntry {
    const char* verb;
    VerbParser parse;
};

// The verbs must be lower case, since parseEvent compares them with the lowered word. Where two
// verbs share a parser, that parser tells them apart by a.verb.
constexpr VerbEntry kVerbs[] = {
    {"key", parseKeyEvent},     {"type", parseTextEvent}, {"text", parseTextEvent},      {"frametime", parseFrameTime},
    {"mouse", parseMouseEvent}, {"pad", parsePadEvent},   {"capture", parseOutputEvent}, {"dump", parseOutputEvent},
    {"close", parseCloseEvent}, {"exec", parseExecEvent},
};

// "at FRAME VERB ARGUMENTS...": the frame here, the rest by the verb's parser.
bool parseEvent(const std::vector<std::string>& w, const std::vector<bool>& quoted, Event& e, std::string& error) {
    long long frame = 0;
    // This check comes first because the word reads below and Arguments::count() rely on three
    // words being there.
    if (w.size() < 3 || lower(w[0]) != "at") return failWith(error, "expected 'at FRAME VERB ...'");
    if (!parseInt(w[1], 1, 100'000'000, frame)) return failWith(error, "frame must be a number from 1: '" + w[1] + "'");
    e.frame = static_cast<uint64_t>(frame);
    const Arguments arguments{w, quoted, lower(w[2])};
    for (const VerbEntry& entry : kVerbs)
        if (arguments.verb == entry.verb) return entry.parse(arguments, e, error);
    return failWith(error, "unknown verb '" + w[2] + "'");
}

}  // namespace

bool parseKeyName(const std::string& word, uint16_t& virtualKey) {
    long long n = 0;
    // Numbers are tried before names, but only with two or more characters: "87" and "0x57" both
    // give code 0x57, the W key, while "5" falls through to the digit key. A number out of range,
    // such as "300", matches nothing further down either.
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        if (word.size() > 1 && parseInt(word, 1, 255, n)) {
            virtualKey = static_cast<uint16_t>(n);
            return true;
        }
    }
    const std::string name = lower(word);
    // The virtual-key codes of letters and digits equal their upper-case ASCII values, so "w"
    // becomes 'W', 0x57.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        virtualKey = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
        return true;
    }
    // A lone "f" was already taken as the letter. F1 is 0x70, so "f5" gives 0x6F + 5 = 0x74, and
    // the limit of 24 ends at 0x87.
    if (name.size() >= 2 && name[0] == 'f' && parseInt(name.substr(1), 1, 24, n)) {
        virtualKey = static_cast<uint16_t>(0x6F + n);
        return true;
    }
    // Exactly one digit may follow: "numpad7" gives 0x67, and "numpad10" is refused by its length.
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
    // The inverse of the quoted branch in splitWords. Working on single bytes is sound because no
    // byte of a multi-byte UTF-8 character equals a quote or a backslash.
    for (char c : platform::toUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string keyName(uint16_t code) {
    // Gives names that parseKeyName turns back into the same code, trying the ranges in which the
    // code can be computed before the table.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
    if (code >= 0x70 && code <= 0x87) return "F" + std::to_string(code - 0x6F);
    for (const NamedKey& k : kKeyNames)
        if (k.code == code) return k.name;
    // Numbers of one digit read as key names ("5" is the 5 key).
    char hex[8];
    // Codes without a name, numpad digits among them, come out as hexadecimal, for example 0x67.
    // The largest 16-bit value, "0xFFFF", needs seven bytes with its terminator, so the buffer
    // holds any code.
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

// Needs an exact match, so a mask with several buttons set has no name and gives null, which the
// caller has to test for.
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
    // Repeat is tested first because a repeated press also has down set and would otherwise be
    // written as a plain "down".
    case Verb::Key: return line + "key " + (e.repeat ? "repeat " : e.down ? "down " : "up ") + keyName(e.code);
    case Verb::Type: return line + "type " + quote(e.text);
    case Verb::Text: return line + "text " + quote(e.text);
    case Verb::MouseMove: return line + "mouse move " + num(e.x) + " " + num(e.y);
    case Verb::MouseButton:
        return line + "mouse " + (e.down ? "down " : "up ") +
               (e.button == 0   ? "left"
                : e.button == 1 ? "middle"
                                : "right");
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
    case Verb::Exec: return line + "exec " + e.file;
    case Verb::FrameTime: {
        // Microseconds read best; all digits when three decimals would not read back the same.
        char ms[40];
        std::snprintf(ms, sizeof ms, "%.3f", e.ms);
        // A frame time of 16.667 survives three decimals. 1000.0 / 60 prints as 16.667, reads back
        // as a different number, and is written again with 17 significant digits, enough to
        // restore any double.
        if (std::strtod(ms, nullptr) != e.ms) std::snprintf(ms, sizeof ms, "%.17g", e.ms);
        return line + "frametime " + ms;
    }
    }
    return line;
}

bool parseScript(const std::string& text, Script& out, std::string& error) {
    // Old events are dropped at once. After a failure the script holds the events read before the
    // bad line, so use it only when the result is true.
    out.events.clear();
    size_t pos = 0;
    int lineNumber = 0;
    // The <= lets an empty text, or one ending in a newline, yield a last empty line, which is
    // skipped below. After the last line pos is one past the size, which ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // Removes the carriage return that files with Windows line ends leave before each newline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        std::vector<bool> quoted;
        std::string message;
        if (!splitWords(line, words, quoted, message)) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
        // Blank and comment lines give no event but were already counted, so the numbers in error
        // messages match the text.
        if (words.empty()) continue;
        Event e;
        e.line = lineNumber;
        if (!parseEvent(words, quoted, e, message)) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return false;
        }
        out.events.push_back(std::move(e));
    }
    // Lines may stand in any frame order. The sort must be stable: a key pressed and released in
    // frame 10 would otherwise risk having its two events swapped.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return true;
}

}  // namespace replay

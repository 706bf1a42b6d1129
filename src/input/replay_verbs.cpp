// The input verbs of replay scripts: each becomes the device events a real keyboard, mouse or
// game pad would produce, queued through the platform's synthetic input.
#include "input/input.h"

#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

namespace input {
namespace {

// Turns one script line into queued synthetic device events. isInputVerb looks at the first word
// to tell whether the line belongs here, and runInputVerb splits the line and hands it to the
// function for that verb. Each verb checks its arguments completely before it injects anything, so
// a line that fails queues no events and leaves its reason in the error string. Key names and
// typed text are cut from the raw line rather than from the word list, because they may contain
// spaces.
std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The text after the first n words, with its own spaces kept.
std::string restAfter(const std::string& line, size_t n) {
    // Each round skips blanks and then one word. For "key down Page Up" and n = 2, pos goes to 3,
    // then 8, and the text starts at 9: "Page Up". A line with too few words gives an empty
    // string.
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    const size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string::npos) return {};
    // Trimming \r and \n keeps a line ending out of the key name or text. Trailing spaces go as
    // well, so typed text that needs them must be quoted.
    const size_t end = line.find_last_not_of(" \t\r\n");
    return line.substr(start, end - start + 1);
}

template <typename T>
bool number(const std::string& word, T low, T high, T& out) {
    // Parsing into a wide type lets the range be checked before narrowing: "300" for a uint8_t is
    // refused instead of wrapping to 44.
    long long value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    // The whole word must be consumed, so "12x" fails, and std::from_chars takes no leading plus,
    // so "+5" fails too. On failure out keeps its old value.
    if (result.ec != std::errc() || result.ptr != end || value < low || value > high) return false;
    out = static_cast<T>(value);
    return true;
}

// "text" with \n, \t, \\ and \" escapes; anything else is taken as it stands.
std::string unquote(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        // The bound keeps the closing quote from being taken as the escaped character: in "a\" the
        // backslash is the last inner character and stays as it is.
        if (c == '\\' && i + 2 < text.size()) {
            // The backslash is dropped whatever follows it, so \q gives q. Only n and t are
            // translated.
            c = text[++i];
            if (c == 'n') c = '\n';
            else if (c == 't') c = '\t';
        }
        out += c;
    }
    return out;
}

// Returns the button's position in mouse.buttons, or -1 for an unknown word; callers must test for
// it before injecting.
int mouseButton(const std::string& word) {
    const std::string w = lower(word);
    if (w == "left") return kMouseLeft;
    if (w == "middle") return kMouseMiddle;
    if (w == "right") return kMouseRight;
    return -1;
}

uint16_t padMask(const std::string& word) {
    static const struct {
        const char* word;
        uint16_t mask;
    } kShortNames[] = {
        {"a", platform::kPadA}, {"b", platform::kPadB}, {"x", platform::kPadX}, {"y", platform::kPadY},
        {"lb", platform::kPadLeftShoulder}, {"rb", platform::kPadRightShoulder}, {"l3", platform::kPadLeftThumb},
        {"r3", platform::kPadRightThumb}, {"start", platform::kPadStart}, {"back", platform::kPadBack},
        {"up", platform::kPadDpadUp}, {"down", platform::kPadDpadDown}, {"left", platform::kPadDpadLeft},
        {"right", platform::kPadDpadRight},
    };
    const std::string w = lower(word);
    for (const auto& n : kShortNames)
        if (w == n.word) return n.mask;
    // Falls back to the display names, so "a/cross" works like "a". A fresh GameController
    // supplies them, which keeps the result independent of names changed on the live controllers.
    // Triggers have no mask and are skipped, as 0 means not found here.
    for (const InputBinding& b : GameController{}.bindings)
        if (b.keyCode != 0 && w == lower(b.name)) return b.keyCode;
    return 0;
}

// The constant false lets a verb store its reason and leave in one return statement.
bool fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

bool keyVerb(const std::vector<std::string>& w, const std::string& line, std::string& error) {
    const std::string action = w.size() > 1 ? lower(w[1]) : "";
    const std::string name = restAfter(line, 2);
    if (action != "down" && action != "up" && action != "repeat" && action != "press")
        return fail(error, "key: expected down, up, repeat or press");
    if (name.empty()) return fail(error, "key: missing key name");
    const uint16_t vk = keyCodeFromName(name);
    if (vk == 0) return fail(error, "key: unknown key '" + name + "'");
    if (action == "up") {
        platform::injectKey(vk, false);
    } else {
        // A "down" and a "repeat" differ only in the last argument. For "press" the release is
        // queued right behind the press; if one pump takes both, the binding ends as Released and
        // only its latch shows the press.
        platform::injectKey(vk, true, action == "repeat");
        if (action == "press") platform::injectKey(vk, false);
    }
    return true;
}

bool mouseVerb(const std::vector<std::string>& w, std::string& error) {
    const std::string action = w.size() > 1 ? lower(w[1]) : "";
    if (action == "move") {
        int32_t dx = 0, dy = 0;
        // The word count is tested first, so w[2] and w[3] are read only when they exist.
        if (w.size() != 4 || !number<int32_t>(w[2], INT32_MIN, INT32_MAX, dx) ||
            !number<int32_t>(w[3], INT32_MIN, INT32_MAX, dy))
            return fail(error, "mouse move: expected two whole numbers DX DY");
        platform::injectMouseMove(dx, dy);
        return true;
    }
    if (action == "down" || action == "up") {
        // A wrong word count is folded into -1 and reports the same error as an unknown button.
        const int button = w.size() == 3 ? mouseButton(w[2]) : -1;
        if (button < 0) return fail(error, "mouse " + action + ": expected left, middle or right");
        platform::injectMouseButton(button, action == "down");
        return true;
    }
    if (action == "wheel") {
        int notches = 0;
        if (w.size() != 3 || !number<int>(w[2], -273, 273, notches))
            return fail(error, "mouse wheel: expected notches from -273 to 273");
        platform::injectMouseWheel(notches);
        return true;
    }
    return fail(error, "mouse: expected move, down, up or wheel");
}

bool padVerb(const std::vector<std::string>& w, std::string& error) {
    const std::string action = w.size() > 1 ? lower(w[1]) : "";
    if (action != "connect" && action != "disconnect" && action != "down" && action != "up" && action != "trigger" &&
        action != "stick")
        return fail(error, "pad: expected connect, disconnect, down, up, trigger or stick");
    uint32_t slot = 0;
    // The range check happens on the signed value, so "-1" is refused rather than becoming a huge
    // slot number. From here on slot can index the controllers.
    if (w.size() < 3 || !number<uint32_t>(w[2], 0, kControllerCount - 1, slot))
        return fail(error, "pad: expected a slot from 0 to 3 after the action");
    if (action == "connect" || action == "disconnect") {
        if (w.size() != 3) return fail(error, "pad " + action + ": expected only a slot");
        if (action == "connect") platform::injectPadConnect(slot);
        else platform::injectPadDisconnect(slot);
        return true;
    }
    if (action == "down" || action == "up") {
        const uint16_t mask = w.size() == 4 ? padMask(w[3]) : 0;
        if (mask == 0) return fail(error, "pad " + action + ": unknown button");
        platform::injectPadButtons(slot, mask, action == "down");
        return true;
    }
    // With the side missing, right is false and the next check lets the line through; the exact
    // word counts tested for trigger and stick then reject it.
    const bool right = w.size() > 3 && lower(w[3]) == "right";
    if (w.size() > 3 && !right && lower(w[3]) != "left") return fail(error, "pad " + action + ": expected left or right");
    if (action == "trigger") {
        uint8_t value = 0;
        if (w.size() != 5 || !number<uint8_t>(w[4], 0, 255, value))
            return fail(error, "pad trigger: expected SLOT left|right VALUE (0 to 255)");
        platform::injectPadTrigger(slot, right, value);
        return true;
    }
    int16_t x = 0, y = 0;
    if (w.size() != 6 || !number<int16_t>(w[4], INT16_MIN, INT16_MAX, x) ||
        !number<int16_t>(w[5], INT16_MIN, INT16_MAX, y))
        return fail(error, "pad stick: expected SLOT left|right X Y (-32768 to 32767)");
    platform::injectPadStick(slot, right, x, y);
    return true;
}

}  // namespace

// Arguments are not looked at: "mouse fly" counts as an input verb and gets its error from
// runInputVerb.
bool isInputVerb(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return false;
    const std::string verb = lower(w[0]);
    return verb == "key" || verb == "type" || verb == "mouse" || verb == "pad";
}

// The error string is written only on failure, so after a success it still holds whatever the
// caller had in it.
bool runInputVerb(const std::string& line, std::string& error) {
    const std::vector<std::string> w = words(line);
    const std::string verb = w.empty() ? "" : lower(w[0]);
    if (verb == "key") return keyVerb(w, line, error);
    if (verb == "mouse") return mouseVerb(w, error);
    if (verb == "pad") return padVerb(w, error);
    if (verb == "type") {
        // Case and inner spaces of the text survive, since it comes from the raw line. A pair of
        // quotes with nothing between them counts as missing text.
        const std::string text = unquote(restAfter(line, 1));
        if (text.empty()) return fail(error, "type: missing text");
        platform::injectText(text);
        return true;
    }
    return fail(error, "not an input verb: '" + (w.empty() ? std::string() : w[0]) + "'");
}

}  // namespace input

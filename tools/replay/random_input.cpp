// The random player. Its own generator (splitmix64) keeps scripts the same on every standard
// library, which the distributions of <random> do not promise.
#include "random_input.h"

#include "platform/platform.h"

#include <array>
#include <string>
#include <vector>

namespace replay {
namespace {

using namespace platform;  // the virtual-key names

// Every choice draws from one 64-bit state, so a script depends on the seed and on the number and
// order of draws. Adding, dropping or swapping a single call to between, chance or pick changes
// all the input after it for every seed.
struct Generator {
    uint64_t state;
    uint64_t next() {
        // The state moves on by a fixed step and the unsigned sum wraps; the lines below only mix
        // a copy, so the state itself stays a plain counter.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [low, high] for input that only has to be varied.
    int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }
    // between includes both ends, so chance(12) holds for the rolls 1 to 12 of 100, chance(0)
    // never does and chance(100) always does.
    bool chance(int inHundred) { return between(1, 100) <= inHundred; }
    template <typename T, size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[static_cast<size_t>(between(0, static_cast<int>(N) - 1))];
    }
};

constexpr uint16_t kConsoleKey = kVkOemGrave;  // config.ini's default

// Commands as a developer types them, right and wrong; the big spawns run into the world's limit.
// clang-format off
constexpr std::array<const char*, 16> kCommands = {
    "help", "cls", "clearconsole", "spawn cube", "spawn sphere 5", "spawn cube 40 0 8 0", "spawn capsule 120",
    "spawn cube 350", "spawn sphere 0", "spawn bogus", "spawn cube -3", "give", "give 12", "remove",
    "  spawn   cube   2  ", "save"};
// clang-format on

struct Player {
    Generator random;
    uint64_t frames;
    Script script;
    // Frames count from 1. The value stays 1 while tour runs, so all of the tour's events wait in
    // later.
    uint64_t frame = 1;
    std::vector<std::pair<uint64_t, Event>> later;  // events due at a later frame (releases)
    // Set only by hold and cleared by releaseDue. The key events that tour and the typed line's
    // Enter add directly do not set it.
    std::array<bool, 256> keyHeld{};
    bool consoleOpen = false;
    uint64_t typingUntil = 0;  // the frame of the Enter that ends the line being typed
    // All false still fits when random play begins, as the tour unplugs the pad it plugs in.
    std::array<bool, 4> padConnected{};

    // Events for the current frame go straight into the script, later ones wait for releaseDue. A
    // frame already past must not be passed: releaseDue looks for an exact match, so the event
    // would never come out. A release that falls beyond the run is dropped, and its key or button
    // stays down to the end.
    void add(Event e, uint64_t at) {
        e.frame = at;
        if (at >= frames) return;  // the last frame is the final dump's
        if (at == frame) script.events.push_back(std::move(e));
        else later.emplace_back(at, std::move(e));
    }
    Event key(uint16_t code, bool down) {
        Event e;
        e.verb = Verb::Key;
        e.code = code;
        e.down = down;
        return e;
    }
    // A key already down is left alone, so no second key-down comes before its release. forFrames
    // must be at least 1: with 0 the key-up would go directly into the script, past releaseDue,
    // and keyHeld would stay set for good. code indexes keyHeld, so it must be below 256.
    void hold(uint16_t code, int forFrames) {
        if (keyHeld[code]) return;
        keyHeld[code] = true;
        add(key(code, true), frame);
        add(key(code, false), frame + static_cast<uint64_t>(forFrames));
    }
    void tap(uint16_t code) { hold(code, random.between(1, 6)); }

    // Moves the events due now into the script. Called once for each frame in rising order, it
    // keeps the script sorted by frame, which the replay driver relies on as it walks the list.
    // Events of the same frame may come out in another order than they were added.
    void releaseDue() {
        for (size_t i = 0; i < later.size();) {
            if (later[i].first != frame) {
                ++i;
                continue;
            }
            // Taken out before the last element overwrites its slot. The index then stays put,
            // because the element moved in has not been looked at: with frames 5, 9, 5 at frame 5,
            // the third lands in slot 0 and is sent next.
            Event e = std::move(later[i].second);
            later[i] = std::move(later.back());
            later.pop_back();
            if (e.verb == Verb::Key && !e.down) keyHeld[e.code] = false;
            script.events.push_back(std::move(e));
        }
    }

    std::wstring randomCommand() {
        const int last = static_cast<int>(kCommands.size()) - 1;
        return platform::fromUtf8(kCommands[static_cast<size_t>(random.between(0, last))]);
    }
    std::wstring randomText() {
        std::wstring text;
        const int length = random.between(1, 24);
        for (int i = 0; i < length; ++i) {
            wchar_t c = static_cast<wchar_t>(random.between(0x20, 0x7E));
            // sendEvent presses the key of each character it types, so either of these would press
            // the console key in the middle of the text.
            if (c == L'`' || c == L'~') c = L'&';  // those share the console key
            text += c;
        }
        if (random.chance(20)) text += L"&#0" + std::wstring(1, static_cast<wchar_t>(L'0' + random.between(0, 9)));
        return text;
    }

    void consoleAction() {
        // Drawn before the check below, so a frame spent waiting for Enter uses up a number too;
        // moving it would change the scripts of existing seeds.
        const int roll = random.between(1, 100);
        if (frame <= typingUntil) return;
        if (roll <= 45) {
            Event e;
            e.verb = Verb::Type;
            e.text = random.chance(75) ? randomCommand() : randomText();
            add(e, frame);
            // Enter a little later, as a hand does.
            const uint64_t enterAt = frame + static_cast<uint64_t>(random.between(1, 20));
            // This is the frame of Enter's release, and the check above includes it. Text typed at
            // frame 600 with a delay of 5 has Enter down at 605 and up at 606, and the next
            // console action can come at 607.
            typingUntil = enterAt + 1;
            add(key(kVkEnter, true), enterAt);
            add(key(kVkEnter, false), enterAt + 1);
        } else if (roll <= 75) {
            constexpr std::array<uint16_t, 6> kEditing = {kVkLeft, kVkRight, kVkBackspace, kVkDelete, kVkUp, kVkDown};
            tap(random.pick(kEditing));
        } else if (roll <= 80) {
            tap(kVkEnter);
        } else {
            tap(kConsoleKey);
            consoleOpen = false;
        }
    }

    void padAction() {
        const int slot = random.between(0, 3);
        const int roll = random.between(1, 100);
        Event e;
        e.slot = slot;
        // An empty slot is plugged in whatever the roll, so the branches below only see a
        // connected pad.
        if (roll <= 20 || !padConnected[static_cast<size_t>(slot)]) {
            // Unplugged whatever it holds: the release events may come after it is gone.
            e.verb = Verb::PadConnect;
            e.down = !padConnected[static_cast<size_t>(slot)];
            padConnected[static_cast<size_t>(slot)] = e.down;
            add(e, frame);
        } else if (roll <= 60) {
            // clang-format off
            constexpr std::array<uint16_t, 10> kButtons = {platform::kPadA,            platform::kPadB,
                                                           platform::kPadX,            platform::kPadY,
                                                           platform::kPadStart,        platform::kPadBack,
                                                           platform::kPadLeftShoulder, platform::kPadRightShoulder,
                                                           platform::kPadUp,           platform::kPadLeftThumb};
            // clang-format on
            e.verb = Verb::PadButton;
            e.code = random.pick(kButtons);
            e.down = true;
            add(e, frame);
            // add took a copy, so the same event can be turned into its own release.
            e.down = false;
            add(e, frame + static_cast<uint64_t>(random.between(1, 90)));
        } else if (roll <= 85) {
            e.verb = Verb::PadStick;
            e.right = random.chance(50);
            // The full signed 16-bit range, which sendEvent's cast passes on unchanged; the
            // trigger's 0 to 255 fits its 8 bits likewise.
            e.x = random.between(-32768, 32767);
            e.y = random.between(-32768, 32767);
            add(e, frame);
            e.x = e.y = 0;
            add(e, frame + static_cast<uint64_t>(random.between(1, 120)));
        } else {
            e.verb = Verb::PadTrigger;
            e.right = random.chance(50);
            e.x = random.between(0, 255);
            add(e, frame);
            e.x = 0;
            add(e, frame + static_cast<uint64_t>(random.between(1, 60)));
        }
    }

    void mouseAction() {
        Event e;
        const int roll = random.between(1, 100);
        if (roll <= 70) {
            // A sweep over some frames.
            const int steps = random.between(1, 30), dx = random.between(-40, 40), dy = random.between(-25, 25);
            e.verb = Verb::MouseMove;
            // The first step goes out in this frame and the rest wait in later, one a frame: 30
            // steps of 40 move 1200 in all.
            for (int i = 0; i < steps; ++i) {
                e.x = dx, e.y = dy;
                add(e, frame + static_cast<uint64_t>(i));
            }
        } else if (roll <= 85) {
            e.verb = Verb::MouseButton;
            e.button = random.between(0, 2);
            e.down = true;
            add(e, frame);
            e.down = false;
            add(e, frame + static_cast<uint64_t>(random.between(1, 40)));
        } else {
            e.verb = Verb::MouseWheel;
            e.x = random.between(-3, 3);
            add(e, frame);
        }
    }

    // The opening visits everything once, so that the memory read at the warm-up frame is that
    // of a game that has had every feature in use, its world filled to the limit.
    void tour() {
        // Bypasses hold, so the times themselves must leave each key its two frames before it is
        // pressed again.
        const auto keyAt = [&](uint64_t at, uint16_t code) {
            add(key(code, true), at);
            add(key(code, false), at + 2);
        };
        const auto typeAt = [&](uint64_t at, const char* line) {
            Event e;
            e.verb = Verb::Type;
            e.text = platform::fromUtf8(line);
            add(e, at);
            keyAt(at + 5, kVkEnter);
        };
        const auto padAt = [&](uint64_t at, Verb verb, bool down) {
            Event e;
            e.verb = verb;
            e.code = platform::kPadA;
            e.down = down;
            add(e, at);
        };
        keyAt(10, kConsoleKey);
        typeAt(20, "spawn cube 350");
        typeAt(40, "help");
        typeAt(60, "cls");
        keyAt(80, kConsoleKey);
        for (uint64_t at : {100u, 120u, 140u, 160u}) keyAt(at, at == 100 ? kVkF6 : at == 160 ? kVkF8 : kVkF7);
        keyAt(180, kVkOemComma);
        keyAt(190, kVkOemPeriod);
        // Shift goes down and up within the walk, and the jump at 240 falls inside both, so it is
        // made while running.
        add(key(kVkW, true), 200);
        add(key(kVkLeftShift, true), 220);
        keyAt(240, kVkSpace);
        add(key(kVkLeftShift, false), 260);
        add(key(kVkW, false), 280);
        keyAt(300, kVkP);
        keyAt(330, kVkP);
        keyAt(350, kVkF);
        keyAt(380, kVkF);
        keyAt(400, kVkR);
        padAt(410, Verb::PadConnect, true);
        padAt(415, Verb::PadButton, true);
        padAt(420, Verb::PadConnect, false);  // unplugged with A held
        padAt(425, Verb::PadButton, false);
        Event move;
        move.verb = Verb::MouseMove;
        move.x = 30, move.y = -10;
        for (uint64_t at = 440; at < 460; ++at) add(move, at);
        keyAt(470, kVkF8);
        keyAt(480, kVkF6);
    }

    void gameAction() {
        // The rolls below are cumulative upper bounds: walking takes 1 to 25, running 26 to 32,
        // and so on, with 89 to 100 left for the console.
        constexpr std::array<uint16_t, 4> kWalk = {kVkW, kVkA, kVkS, kVkD};
        const int roll = random.between(1, 100);
        if (roll <= 25) hold(random.pick(kWalk), random.between(10, 240));
        else if (roll <= 32) hold(kVkLeftShift, random.between(30, 300));  // run
        else if (roll <= 40) tap(kVkSpace);                                // jump
        else if (roll <= 55) mouseAction();
        else if (roll <= 58) tap(kVkP);
        else if (roll <= 61) tap(kVkF);                                            // free camera
        else if (roll <= 62) tap(kVkR);                                            // every object back to its start
        else if (roll <= 66) tap(kVkF6);                                           // overlay
        else if (roll <= 70) tap(kVkF7);                                           // its page
        else if (roll <= 73) tap(kVkF8);                                           // physics view
        else if (roll <= 77) tap(random.chance(50) ? kVkOemComma : kVkOemPeriod);  // selected object
        else if (roll <= 88) padAction();
        else {
            tap(kConsoleKey);
            consoleOpen = true;
        }
    }
};

}  // namespace

Script randomInputScript(uint64_t seed, uint64_t frames) {
    // Filled in by position, so a field added to Player or moved within it must be matched here.
    Player p{Generator{seed}, frames, {}, 1, {}, {}, false, 0, {}};
    // The tour's last event is the key-up at 482, so random play starts with nothing left waiting.
    constexpr uint64_t kTourFrames = 500;
    p.tour();
    for (; p.frame < frames; ++p.frame) {
        // Comes before the tour check, since the tour's events also leave through here, and before
        // any action, so a key released in this frame can be pressed again in it.
        p.releaseDue();
        if (p.frame < kTourFrames) continue;
        // An action every eight frames or so: about what a busy player does.
        if (!p.random.chance(12)) continue;
        if (p.consoleOpen) p.consoleAction();
        else p.gameAction();
    }
    // Added after the loop, so it is the last event of the last frame and the script stays in
    // order.
    Event dump;
    dump.verb = Verb::Dump;
    dump.frame = frames - 1;
    dump.file = kRandomFinalDump;
    p.script.events.push_back(dump);
    // A member of a local is not moved on return by itself; without std::move the whole script
    // would be copied.
    return std::move(p.script);
}

}  // namespace replay

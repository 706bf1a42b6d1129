// Replay scripts: every verb parses, mistakes name their line, outputs stay in the out folder,
// written events read back the same, and the random player is reproducible.
#include "random_input.h"
#include "script.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks the script text format in both directions: parseScript turns text into events or an error
// that names a line, and formatEvent turns events back into text that must parse to the same
// events. Key and output file names get tables of their own, with accepted and refused spellings.
// The last test draws scripts from randomInputScript and sends one through the same write and read
// path before looking at its content.
TEST(ReplayScript, EveryVerbParsesInFrameOrder) {
    const std::string text =
        "# comment line\n"
        "at 20 dump state.json\n"
        "at 10 key down W   # trailing comment\n"
        "at 10 key up 0x57\n"
        "at 11 key down LeftShift\n"
        "at 11 key down oem3\n"
        "at 12 type \"say \\\"hi\\\" #1\"\n"
        "at 13 mouse move 5 -3\n"
        "at 13 mouse down right\n"
        "at 13 mouse wheel -1\n"
        "at 14 pad 3 connect\n"
        "at 14 pad 0 button Start down\n"
        "at 14 pad 0 trigger left 255\n"
        "at 14 pad 0 stick right -32768 32767\n"
        "\r\n"
        "at 15 capture shot.png\n"
        "at 16 close\n";
    replay::Script script;
    std::string error;
    ASSERT_TRUE(replay::parseScript(text, script, error)) << error;
    // Fifteen commands give fifteen events; the comment line and the blank CR LF line add none.
    ASSERT_EQ(script.events.size(), 15u);
    // The dump at frame 20 is written first but must come out last, at index 14. The two events of
    // frame 10 keep their order in the text, down before up, so the ordering has to be stable.
    EXPECT_EQ(script.events[0].frame, 10u);
    EXPECT_EQ(script.events[0].code, 0x57);
    EXPECT_TRUE(script.events[0].down);
    EXPECT_FALSE(script.events[1].down);
    EXPECT_EQ(script.events[2].code, 0xA0);
    EXPECT_EQ(script.events[3].code, 0xC0);
    // Inside quotes a # is ordinary text and \" gives a plain quote, whereas the # after "key down
    // W" starts a comment.
    EXPECT_EQ(script.events[4].text, L"say \"hi\" #1");
    EXPECT_EQ(script.events[5].y, -3);
    // Index 5 is the mouse move, with its second number in y; index 7 is the wheel, which keeps
    // its only number in x.
    EXPECT_EQ(script.events[7].x, -1);
    EXPECT_EQ(script.events[8].slot, 3);
    EXPECT_EQ(script.events[9].code, 0x0010);
    EXPECT_EQ(script.events[11].x, -32768);
    EXPECT_TRUE(script.events[11].right);
    EXPECT_EQ(script.events[12].file, "shot.png");
    EXPECT_EQ(script.events[13].verb, replay::Verb::Close);
    EXPECT_EQ(script.events[14].file, "state.json");
    EXPECT_EQ(script.events[14].frame, 20u);
}

TEST(ReplayScript, MistakesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"at 1 close\nat x key down W\n", "line 2: frame must be a number"},
        {"at 0 close\n", "line 1: frame must be a number from 1"},
        {"at 3 key down Nope\n", "line 1: key: unknown key 'Nope'"},
        {"\n\nat 3 jump\n", "line 3: unknown verb 'jump'"},
        {"at 3 type unquoted\n", "line 1: usage: type"},
        {"at 3 type \"open\n", "line 1: unterminated quoted text"},
        {"at 3 pad 4 connect\n", "line 1: pad: slot must be 0 to 3"},
        {"at 3 pad 0 trigger left 256\n", "line 1: usage: pad SLOT trigger"},
        {"at 3 mouse down thumb\n", "line 1: usage: mouse down|up"},
        {"at 3 capture ../escape.png\n", "line 1: capture: expected a plain file name ending in .png"},
        {"at 3 exec ../etc/passwd\n", "line 1: usage: exec NAME"},
        {"at 3 exec\n", "line 1: usage: exec NAME"},
        {"at 3 dump /tmp/x.json\n", "line 1: dump: expected a plain file name"},
        {"at 3 dump state.txt\n", "line 1: dump: expected a plain file name ending in .json"},
        {"frame 3 close\n", "line 1: expected 'at FRAME VERB ...'"},
        // One sign only, and nothing that would need negating past the range.
        {"at --5 close\n", "line 1: frame must be a number from 1"},
        {"at +-5 close\n", "line 1: frame must be a number from 1"},
        {"at 1 mouse move --5 0\n", "line 1: usage: mouse move"},
        {"at 1 mouse move --9223372036854775808 0\n", "line 1: usage: mouse move"},
        {"at 1 mouse move -9223372036854775808 0\n", "line 1: usage: mouse move"},
        {"at 1 mouse move 18446744073709551615 0\n", "line 1: usage: mouse move"},
        // Keys no keyboard sends.
        {"at 1 close\nat 2 key down shift\n",
         "line 2: key: no key sends 'shift'; for a modifier name its side: lshift"},
        {"at 3 key up Ctrl\n", "line 1: key: no key sends 'Ctrl'"},
        {"at 3 key down 0x07\n", "line 1: key: no key sends '0x07'"},
        {"at 3 key sideways W\n", "line 1: key: expected down, up or repeat"},
        {"at 3 text unquoted\n", "line 1: usage: text"},
        {"at 3 frametime 0\n", "line 1: usage: frametime MS"},
        {"at 3 frametime -16\n", "line 1: usage: frametime MS"},
        {"at 3 frametime 16ms\n", "line 1: usage: frametime MS"},
        {"at 3 frametime 10000.5\n", "line 1: usage: frametime MS"},
        {"at 3 frametime nan\n", "line 1: usage: frametime MS"},
    };
    for (const auto& c : cases) {
        replay::Script script;
        std::string error;
        EXPECT_FALSE(replay::parseScript(c.text, script, error)) << c.text;
        // rfind with position 0 tests for a prefix, so the table may give just the start of a
        // longer message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Names Windows would open as a device or a stream are refused on every system; their near
// misses are ordinary files. Quoted, so that a space can be part of the name.
TEST(ReplayScript, OutputNamesAreNeverDevicesOrStreams) {
    // The part before the first dot decides: "prn.x.json" is refused, while "a.nul.json" below is
    // accepted. Letter case and a space before the dot do not help a name through, and
    // "COM\xC2\xB9" is COM with a superscript one in UTF-8.
    for (const char* name :
         {"NUL.png", "nul.json", "aux.json", "Con.png", "prn.x.json", "COM1.png", "lpt9.json", "com0.png", "nul .json",
          "CONOUT$.png", "COM\xC2\xB9.png", "C:x.json", "a:b.png", "a.json:stream.json"}) {
        // The verb follows the extension, since capture wants .png and dump .json. With the wrong
        // pair, a refusal would begin with the same message and prove nothing about the name.
        const std::string verb = std::string(name).ends_with(".png") ? "capture" : "dump";
        replay::Script script;
        std::string error;
        EXPECT_FALSE(replay::parseScript("at 3 " + verb + " \"" + name + "\"\n", script, error)) << name;
        EXPECT_EQ(error.rfind("line 1: " + verb + ": expected a plain file name", 0), 0u) << error;
    }
    // Each differs from a device name by a little: "com10" has a digit too many, "com" has none,
    // and "xnul" has a letter in front.
    for (const char* name : {"null.png", "nul_.json", "auxiliary.json", "console.png", "com10.json", "lpt.png",
                             "com.json", "xnul.png", "a.nul.json"}) {
        const std::string verb = std::string(name).ends_with(".png") ? "capture" : "dump";
        replay::Script script;
        std::string error;
        EXPECT_TRUE(replay::parseScript("at 3 " + verb + " \"" + name + "\"\n", script, error))
            << name << ": " << error;
    }
}

TEST(ReplayScript, KeyNames) {
    // One digit is the key with that digit, so "7" gives 0x37, but two digits are a decimal code,
    // so "87" gives 87. Letter case does not matter.
    const struct {
        const char* name;
        uint16_t code;
    } cases[] = {{"W", 0x57},         {"w", 0x57},       {"7", 0x37},     {"87", 87},       {"0x1B", 0x1B},
                 {"Escape", 0x1B},    {"Space", 0x20},   {"F6", 0x75},    {"F24", 0x87},    {"Oem3", 0xC0},
                 {"RightCtrl", 0xA3}, {"Numpad5", 0x65}, {"Comma", 0xBC}, {"LShift", 0xA0}, {"ralt", 0xA5}};
    for (const auto& c : cases) {
        uint16_t code = 0;
        EXPECT_TRUE(replay::parseKeyName(c.name, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    uint16_t code = 0;
    // Just past the limits: F24 is the last function key accepted above, and 0x100 no longer fits
    // in one byte.
    EXPECT_FALSE(replay::parseKeyName("F25", code));
    EXPECT_FALSE(replay::parseKeyName("0x100", code));
    EXPECT_FALSE(replay::parseKeyName("", code));
}

// The recorder and the random player write through formatEvent: what they write must read back
// as the very event, or a recording would not replay what happened.
TEST(ReplayScript, WrittenEventsReadBackTheSame) {
    using replay::Verb;
    std::vector<replay::Event> events;
    // Frames run 1, 2, 3 and so on, because frame 0 is refused and because rising frames keep the
    // parsed events in the order built here, which the comparison by index relies on. Each fill
    // sets just what its verb uses and leaves the other fields at their defaults.
    auto add = [&](Verb verb, auto&& fill) {
        replay::Event e;
        e.frame = events.size() + 1;
        e.verb = verb;
        fill(e);
        events.push_back(e);
    };
    // Codes without a physical key are left out, as the parser refuses them and one would fail the
    // whole script. The three ways are 0 for down, 1 for up and 2 for repeat, which has down set
    // as well.
    for (uint16_t code = 1; code < 256; ++code)
        if (platform::hasPhysicalKey(code))
            for (int way = 0; way < 3; ++way)
                add(Verb::Key, [&](replay::Event& e) { e.code = code, e.down = way != 1, e.repeat = way == 2; });
    // Characters the quoting could damage: quotes, a backslash, a #, letters outside ASCII, one
    // beyond 16 bits, and a lone space that trimming would lose.
    for (const wchar_t* text : {L"spawn cube 3", L"say \"hi\" \\ #not a comment", L"\u00e9\u4e2d\U0001F600", L" "})
        for (Verb verb : {Verb::Type, Verb::Text}) add(verb, [&](replay::Event& e) { e.text = text; });
    // The times must come back bit for bit, so the writer needs up to 17 significant digits, as
    // 16.666666666666668 shows. 10000.0 is still accepted, while 10000.5 is refused in the table
    // of mistakes.
    for (double ms : {16.912, 1.0 / 3.0, 0.001, 10000.0, 16.666666666666668})
        add(Verb::FrameTime, [&](replay::Event& e) { e.ms = ms; });
    add(Verb::MouseMove, [](replay::Event& e) { e.x = -12, e.y = 7; });
    add(Verb::MouseButton, [](replay::Event& e) { e.button = 1, e.down = true; });
    add(Verb::MouseWheel, [](replay::Event& e) { e.x = -3; });
    add(Verb::PadConnect, [](replay::Event& e) { e.slot = 2, e.down = false; });
    add(Verb::PadButton, [](replay::Event& e) { e.slot = 1, e.code = platform::kPadRightShoulder, e.down = true; });
    add(Verb::PadTrigger, [](replay::Event& e) { e.slot = 3, e.right = true, e.x = 255; });
    add(Verb::PadStick, [](replay::Event& e) { e.right = false, e.x = -32768, e.y = 32767; });
    add(Verb::Capture, [](replay::Event& e) { e.file = "shot.png"; });
    add(Verb::Dump, [](replay::Event& e) { e.file = "state.json"; });
    add(Verb::Close, [](replay::Event&) {});
    // Exec keeps its name in the file field, with no extension; the digit, hyphen and underscore
    // must all survive.
    add(Verb::Exec, [](replay::Event& e) { e.file = "setup-2_b"; });

    std::string text;
    for (const replay::Event& e : events) text += replay::formatEvent(e) + "\n";
    replay::Script script;
    std::string error;
    ASSERT_TRUE(replay::parseScript(text, script, error)) << error;
    // This has to stop the test on a mismatch, since the loop below indexes both lists together.
    ASSERT_EQ(script.events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        // Works on a copy, because a parsed event records its line and the events built above have
        // none to compare with.
        replay::Event read = script.events[i];
        read.line = 0;  // where it stood in the text
        EXPECT_TRUE(read == events[i]) << replay::formatEvent(events[i]) << " read back as "
                                       << replay::formatEvent(read);
    }
}

TEST(RandomPlayer, SameSeedSameScriptThatReadsBackAndNeverQuits) {
    // Scripts are compared as text, which is also what a saved script would hold.
    auto lines = [](uint64_t seed) {
        std::string text;
        for (const replay::Event& e : replay::randomInputScript(seed, 20000).events)
            text += replay::formatEvent(e) + "\n";
        return text;
    };
    const std::string first = lines(7);
    // Generating seed 7 a second time would show any state carried over between calls; seed 8 must
    // differ, or a player that ignored its seed would pass.
    EXPECT_EQ(lines(7), first);
    EXPECT_NE(lines(8), first);

    replay::Script script;
    std::string error;
    ASSERT_TRUE(replay::parseScript(first, script, error)) << error;
    // From here the checks read the parsed events of seed 7, not the generated ones, so they cover
    // what a replay of the written text would do.
    const auto& events = script.events;
    ASSERT_FALSE(events.empty());
    // Several events may share a frame; the order may just never go back.
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](auto& a, auto& b) { return a.frame < b.frame; }));
    EXPECT_EQ(events.back().verb, replay::Verb::Dump);
    EXPECT_EQ(events.back().file, replay::kRandomFinalDump);
    // A length of 20000 puts the final dump on frame 19999, and the count below confirms that
    // nothing falls on frame 20000 or later.
    EXPECT_EQ(events.back().frame, 19999u);
    auto count = [&](auto&& match) { return std::count_if(events.begin(), events.end(), match); };
    EXPECT_EQ(count([](auto& e) { return e.verb == replay::Verb::Key && e.code == 0x1B; }), 0) << "Escape quits";
    EXPECT_EQ(count([](auto& e) { return e.frame >= 20000; }), 0);
    // What a soak has to reach, in twenty thousand frames of any seed.
    for (uint64_t seed : {1u, 2u, 3u}) {
        const auto played = replay::randomInputScript(seed, 20000).events;
        auto has = [&](auto&& match) { return std::any_of(played.begin(), played.end(), match); };
        EXPECT_TRUE(has([](auto& e) { return e.verb == replay::Verb::Type && e.text == L"spawn cube 350"; })) << seed;
        EXPECT_TRUE(has([](auto& e) { return e.verb == replay::Verb::Type && e.text == L"cls"; })) << seed;
        EXPECT_TRUE(has([](auto& e) { return e.verb == replay::Verb::PadConnect && !e.down; })) << seed;
        // In virtual-key codes these are W, left Shift, Space, P, F, F6, F7 and F8. Each has to
        // turn up at least once for each of the three seeds, so a change to the player's odds can
        // fail here.
        for (uint16_t key : {0x57, 0xA0, 0x20, 0x50, 0x46, 0x75, 0x76, 0x77})
            EXPECT_TRUE(has([&](auto& e) { return e.verb == replay::Verb::Key && e.code == key; }))
                << seed << " " << key;
    }
}

}  // namespace

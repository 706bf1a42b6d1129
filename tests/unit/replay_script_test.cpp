// Replay scripts: every verb parses, mistakes name their line, outputs stay in the out folder.
#include "script.h"

#include <gtest/gtest.h>

namespace {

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
    ASSERT_EQ(script.events.size(), 15u);
    EXPECT_EQ(script.events[0].frame, 10u);
    EXPECT_EQ(script.events[0].code, 0x57);
    EXPECT_TRUE(script.events[0].down);
    EXPECT_FALSE(script.events[1].down);
    EXPECT_EQ(script.events[2].code, 0xA0);
    EXPECT_EQ(script.events[3].code, 0xC0);
    EXPECT_EQ(script.events[4].text, L"say \"hi\" #1");
    EXPECT_EQ(script.events[5].y, -3);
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
        {"at 1 close\nat 2 key down shift\n", "line 2: key: no key sends 'shift'; for a modifier name its side: lshift"},
        {"at 3 key up Ctrl\n", "line 1: key: no key sends 'Ctrl'"},
        {"at 3 key down 0x07\n", "line 1: key: no key sends '0x07'"},
    };
    for (const auto& c : cases) {
        replay::Script script;
        std::string error;
        EXPECT_FALSE(replay::parseScript(c.text, script, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(ReplayScript, KeyNames) {
    const struct {
        const char* name;
        uint16_t code;
    } cases[] = {{"W", 0x57},         {"w", 0x57},      {"7", 0x37},        {"87", 87},     {"0x1B", 0x1B},
                 {"Escape", 0x1B},    {"Space", 0x20},  {"F6", 0x75},       {"F24", 0x87},  {"Oem3", 0xC0},
                 {"RightCtrl", 0xA3}, {"Numpad5", 0x65}, {"Comma", 0xBC}, {"LShift", 0xA0}, {"ralt", 0xA5}};
    for (const auto& c : cases) {
        uint16_t code = 0;
        EXPECT_TRUE(replay::parseKeyName(c.name, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    uint16_t code = 0;
    EXPECT_FALSE(replay::parseKeyName("F25", code));
    EXPECT_FALSE(replay::parseKeyName("0x100", code));
    EXPECT_FALSE(replay::parseKeyName("", code));
}

}  // namespace

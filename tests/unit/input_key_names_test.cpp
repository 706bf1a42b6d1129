// Key names and the SDL-to-virtual-key table behind them.
#include "input/input.h"
#include "platform/linux/window_internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

using input::keyName;

namespace {

// Checks the lookup from virtual-key codes to display names, then the table that turns SDL
// scancodes into those codes. The KeyName tests call keyName directly, while the KeyMap tests go
// through virtualKeyFromScancode first and name its result. No fixture is needed, since the tests
// share no state.
TEST(KeyName, CodesAcrossTheTable) {
    // clang-format off
    const struct {
        // Many rows sit on either side of a range edge, such as 0x39 \"9\" and 0x3A unnamed, or
        // 0x87 \"F24\" and 0x88 unnamed. 0x10041 has 0x41 in its low 16 bits, so a lookup that cut
        // the code to 16 bits would wrongly answer \"A\".
        uint32_t code;
        const char* name;
    } rows[] = {
        {0x00, "???"},        {0x01, "Left Mouse Button"}, {0x07, "???"},       {0x10, "???"},
        {0x12, "???"},        {0x1B, "Esc"},               {0x30, "0"},         {0x39, "9"},
        {0x3A, "???"},        {0x41, "A"},                 {0x5A, "Z"},         {0x5E, "???"},
        {0x60, "Numpad 0"},   {0x69, "Numpad 9"},          {0x6E, "Numpad ."},  {0x70, "F1"},
        {0x7B, "F12"},        {0x87, "F24"},               {0x88, "???"},       {0xA0, "Left Shift"},
        {0xA5, "Right Alt"},  {0xB3, "Play / Pause"},      {0xB8, "???"},       {0xC0, "OEM3 (~`)"},
        {0xC3, "???"},        {0xDA, "???"},               {0xDE, "OEM7 (\"')"}, {0xDF, "OEM8 (\xA7!)"},
        {0xE0, "???"},        {0xE2, "OEM102 (><)"},       {0xE8, "???"},       {0xFE, "OemClr"},
        {0xFF, "N/A"},        {0x100, "???"},              {0x10041, "???"},    {0xFFFFFFFF, "???"},
    };
    // clang-format on
    for (const auto& r : rows) EXPECT_EQ(keyName(r.code), r.name) << std::hex << r.code;
    EXPECT_EQ(keyName(0xDE).size(), 9u);
    // The section sign is the single byte 0xA7, not its two-byte UTF-8 form, so the string is
    // built from that byte explicitly.
    EXPECT_EQ(keyName(0xDF), std::string("OEM8 (") + char(0xA7) + "!)");
}

TEST(KeyName, OneHundredAndNinetyTwoCodesHaveNames) {
    // 122 single entries, 10 digits, 26 letters, 10 numpad digits, 24 function keys.
    int named = 0;
    for (uint32_t code = 0; code <= 0xFF; ++code) named += keyName(code) != "???";
    EXPECT_EQ(named, 122 + 10 + 26 + 10 + 24);
}

// Every key SDL can report maps to a code with a name, and the keys a PC keyboard carries all
// reach their codes: letters, digits, F1-F24, numpad, navigation, US punctuation, modifiers.
TEST(KeyMap, EveryMappedKeyHasANameAndEveryRequiredCodeIsReachable) {
    std::set<uint16_t> reachable;
    for (int scancode = 0; scancode < 512; ++scancode) {
        const uint16_t vk = platform::virtualKeyFromScancode(scancode);
        // Zero means the scancode has no virtual key; such scancodes are skipped rather than
        // looked up.
        if (vk == 0) continue;
        EXPECT_NE(keyName(vk), "???") << "scancode " << scancode << " gives 0x" << std::hex << vk;
        reachable.insert(vk);
    }
    // Codes outside the contiguous runs are listed singly here, and the loops below append the
    // runs.
    std::vector<uint16_t> required = {0x08, 0x09, 0x0D, 0x13, 0x14, 0x1B, 0x20, 0x2C, 0x2D,
                                      0x2E, 0x5B, 0x5C, 0x5D, 0x90, 0x91, 0xBA, 0xBB, 0xBC,
                                      0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xE2};
    for (uint16_t vk = 0x21; vk <= 0x28; ++vk) required.push_back(vk);
    for (uint16_t vk = '0'; vk <= '9'; ++vk) required.push_back(vk);
    for (uint16_t vk = 'A'; vk <= 'Z'; ++vk) required.push_back(vk);
    // 0x6C is the one code in this run that no scancode has to reach, which leaves 15 required
    // codes.
    for (uint16_t vk = 0x60; vk <= 0x6F; ++vk)
        if (vk != 0x6C) required.push_back(vk);
    for (uint16_t vk = 0x70; vk <= 0x87; ++vk) required.push_back(vk);
    for (uint16_t vk = 0xA0; vk <= 0xA5; ++vk) required.push_back(vk);
    // EXPECT rather than ASSERT, so one run reports every unreachable code.
    for (uint16_t vk : required) EXPECT_TRUE(reachable.count(vk)) << "0x" << std::hex << vk << " " << keyName(vk);
}

// The mapping is not one to one: Return and Keypad Enter both end up as \"Enter\", so a name
// cannot be turned back into a unique SDL key.
TEST(KeyMap, SdlKeysRoundTripToTheirNames) {
    const struct {
        const char* sdlName;
        const char* name;
    } rows[] = {
        {"W", "W"},
        {"0", "0"},
        {"Escape", "Esc"},
        {"Return", "Enter"},
        {"Space", "Space"},
        {"Left Shift", "Left Shift"},
        {"Right Shift", "Right Shift"},
        {"Left Ctrl", "Left Ctrl"},
        {"Right Alt", "Right Alt"},
        {"Left GUI", "Left Win"},
        {"Keypad 5", "Numpad 5"},
        {"Keypad *", "Numpad *"},
        {"Keypad Enter", "Enter"},
        {"F1", "F1"},
        {"F24", "F24"},
        {"PageUp", "Page Up"},
        {"Up", "Up"},
        {"Insert", "Insert"},
        {"`", "OEM3 (~`)"},
        {";", "OEM1 (:;)"},
        {"=", "Plus (+=)"},
        {",", "Comma (<,)"},
        {"-", "Minus (_-)"},
        {".", "Period (>.)"},
        {"/", "OEM2 (?/)"},
        {"[", "OEM4 ({[)"},
        {"\\", "OEM5 (|)"},
        {"]", "OEM6 (}])"},
        {"'", "OEM7 (\"')"},
        {"Pause", "Pause"},
        {"CapsLock", "Caps Lock"},
        {"Numlock", "Num Lock"},
        {"ScrollLock", "Scroll Lock"},
        {"PrintScreen", "Print Screen"},
        {"Application", "Context"},
    };
    for (const auto& r : rows) {
        const SDL_Scancode scancode = SDL_GetScancodeFromName(r.sdlName);
        // SDL answers SDL_SCANCODE_UNKNOWN for a name it doesn't recognise. Stopping here keeps a
        // misspelt row from looking like a fault in the mapping.
        ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << r.sdlName;
        EXPECT_EQ(keyName(platform::virtualKeyFromScancode(scancode)), r.name) << r.sdlName;
    }
}

}  // namespace

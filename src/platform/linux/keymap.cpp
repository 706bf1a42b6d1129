// SDL scancodes to Windows virtual-key codes. Scancodes name physical keys, so the OEM keys keep
// their US-layout meaning whatever layout the desktop uses.
#include "platform/linux/window_internal.h"

#include <SDL.h>

#include <array>

namespace platform {
namespace {

// Translates between SDL scancodes and virtual-key codes in both directions through two tables
// filled once at start-up. The forward table comes from runs of letters, digits and function keys
// plus the named pairs below, and the reverse table is derived from it, so a new key is added in
// one place. In both directions 0 means "no such key". Several scancodes may share one code, so a
// round trip can end on another key: keypad Enter gives 0x0D, which leads back to the main Return
// key.
struct KeyPair {
    SDL_Scancode scancode;
    uint16_t virtualKey;
};

// clang-format off
constexpr KeyPair kNamedKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_PAUSE, 0x13}, {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23}, {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_SELECT, 0x29}, {SDL_SCANCODE_EXECUTE, 0x2B},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_HELP, 0x2F}, {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_KP_0, 0x60}, {SDL_SCANCODE_KP_1, 0x61}, {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63}, {SDL_SCANCODE_KP_4, 0x64}, {SDL_SCANCODE_KP_5, 0x65},
    {SDL_SCANCODE_KP_6, 0x66}, {SDL_SCANCODE_KP_7, 0x67}, {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_SEPARATOR, 0x6C}, {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3}, {SDL_SCANCODE_LALT, 0xA4}, {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_AC_BACK, 0xA6}, {SDL_SCANCODE_AC_FORWARD, 0xA7}, {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9}, {SDL_SCANCODE_AC_SEARCH, 0xAA}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC}, {SDL_SCANCODE_MUTE, 0xAD}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF}, {SDL_SCANCODE_AUDIONEXT, 0xB0}, {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2}, {SDL_SCANCODE_AUDIOPLAY, 0xB3}, {SDL_SCANCODE_MAIL, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    // OEM keys by their US-layout meaning.
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD}, {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}, {SDL_SCANCODE_CRSEL, 0xF7}, {SDL_SCANCODE_EXSEL, 0xF8},
    {SDL_SCANCODE_KP_CLEAR, 0xFE},
    // Keys of other keyboards, by the code Windows gives them.
    {SDL_SCANCODE_CANCEL, 0x03}, {SDL_SCANCODE_LANG1, 0x15}, {SDL_SCANCODE_LANG2, 0x19},
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x1D}, {SDL_SCANCODE_MENU, 0x5D},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD}, {SDL_SCANCODE_COMPUTER, 0xB6}, {SDL_SCANCODE_APP1, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0xB7}, {SDL_SCANCODE_APP2, 0xB7}, {SDL_SCANCODE_INTERNATIONAL1, 0xC1},
    {SDL_SCANCODE_KP_COMMA, 0xC2}, {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
};
// clang-format on

std::array<uint16_t, SDL_NUM_SCANCODES> buildTable() {
    // Starts as all zeros, so a scancode that nothing below fills in reads as having no virtual
    // key.
    std::array<uint16_t, SDL_NUM_SCANCODES> table{};
    for (int i = 0; i < 26; ++i) table[SDL_SCANCODE_A + i] = static_cast<uint16_t>('A' + i);
    // SDL orders the digit row 1..9, 0.
    for (int i = 0; i < 9; ++i) table[SDL_SCANCODE_1 + i] = static_cast<uint16_t>('1' + i);
    table[SDL_SCANCODE_0] = '0';
    // Two loops, because SDL's scancodes for F13 to F24 do not follow on from F12.
    for (int i = 0; i < 12; ++i) table[SDL_SCANCODE_F1 + i] = static_cast<uint16_t>(kVkF1 + i);
    for (int i = 0; i < 12; ++i) table[SDL_SCANCODE_F13 + i] = static_cast<uint16_t>(kVkF13 + i);
    // Runs last, so a named pair would replace an entry set by the loops above.
    for (const KeyPair& k : kNamedKeys) table[k.scancode] = k.virtualKey;
    return table;
}

const std::array<uint16_t, SDL_NUM_SCANCODES> scancodeTable = buildTable();

// Inverts scancodeTable by walking it from the highest scancode down, so that the lowest one is
// written last and stays. Code 0xDC, for example, is given by INTERNATIONAL3 (137), NONUSHASH (50)
// and BACKSLASH (49), and ends up as 49. Scancode 0 is left out because it is the "none" value.
std::array<uint16_t, 256> buildReverseTable() {
    std::array<uint16_t, 256> reverse{};
    // The first scancode that gives a code wins: the main keyboard before the keypad.
    for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc)
        if (uint16_t vk = scancodeTable[static_cast<size_t>(sc)]; vk != 0 && vk < 256)
            reverse[vk] = static_cast<uint16_t>(sc);
    return reverse;
}

// Must stay below scancodeTable: objects in one source file are initialised in the order of their
// definitions, and this one reads the other while it is built.
const std::array<uint16_t, 256> virtualKeyTable = buildReverseTable();

}  // namespace

// Codes of 256 and above are outside the table and give 0, as do codes without a key. The
// side-neutral Shift, Ctrl and Alt codes (0x10 to 0x12) are among these, as only the left and
// right variants are mapped, so injectKey refuses them.
int scancodeFromVirtualKey(uint16_t virtualKey) { return virtualKey < 256 ? virtualKeyTable[virtualKey] : 0; }

// The range check comes before the cast, which would turn a negative scancode into a huge index.
uint16_t virtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return scancodeTable[static_cast<size_t>(scancode)];
}

}  // namespace platform

// Synthetic keyboard and mouse input: the same messages the SDL translation queues.
#include "platform/window_internal.h"

namespace platform {
namespace {

// Makes keyboard and mouse input by posting key, character and raw mouse messages to the first
// window. injectKey starts from a key and derives the character, while injectText starts from
// characters and looks up the key, using this packet key where the US layout table has none.
// Nothing is remembered between calls: whoever presses a key or button through injectKey or
// injectMouseButton must also release it, whereas injectText releases each key itself.
constexpr uint16_t kPacketKey = 0xE7;

// The character a key types on a US layout without Shift (Num Lock on); 0 for none.
wchar_t usCharacter(uint16_t vk) {
    // Letter key codes equal the capital letters, so 'A' has to be moved to 'a' for a key typed
    // without Shift.
    if (vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<wchar_t>(vk);
    // The number pad's digits: 0x65 gives '5'.
    if (vk >= 0x60 && vk <= 0x69) return static_cast<wchar_t>('0' + vk - 0x60);
    switch (vk) {
    case 0x20: return L' ';
    case 0x6A: return L'*';
    case 0x6B: return L'+';
    case 0x6D: return L'-';
    case 0x6E: return L'.';
    case 0x6F: return L'/';
    case 0xBA: return L';';
    case 0xBB: return L'=';
    case 0xBC: return L',';
    case 0xBD: return L'-';
    case 0xBE: return L'.';
    case 0xBF: return L'/';
    case 0xC0: return L'`';
    case 0xDB: return L'[';
    case 0xDC: return L'\\';
    case 0xDD: return L']';
    case 0xDE: return L'\'';
    default: return 0;
    }
}

// The US-layout key that types a character, with or without Shift; the packet key otherwise.
uint16_t usKey(wchar_t c) {
    // Both cases share one key. No Shift press is posted, so the case survives only in the
    // character message that injectText sends.
    if (c >= L'a' && c <= L'z') return static_cast<uint16_t>(c - L'a' + 'A');
    if (c >= L'A' && c <= L'Z') return static_cast<uint16_t>(c);
    if (c >= L'0' && c <= L'9') return static_cast<uint16_t>(c);
    switch (c) {
    case L'\n':
    case L'\r': return 0x0D;
    case L'\t': return 0x09;
    case L'\b': return 0x08;
    case L' ': return 0x20;
    // Shifted symbols map to the key they share with a digit, so '!' and '1' post the same key
    // code.
    case L'!': return '1';
    case L'@': return '2';
    case L'#': return '3';
    case L'$': return '4';
    case L'%': return '5';
    case L'^': return '6';
    case L'&': return '7';
    case L'*': return '8';
    case L'(': return '9';
    case L')': return '0';
    case L';': case L':': return 0xBA;
    case L'=': case L'+': return 0xBB;
    case L',': case L'<': return 0xBC;
    case L'-': case L'_': return 0xBD;
    case L'.': case L'>': return 0xBE;
    case L'/': case L'?': return 0xBF;
    case L'`': case L'~': return 0xC0;
    case L'[': case L'{': return 0xDB;
    case L'\\': case L'|': return 0xDC;
    case L']': case L'}': return 0xDD;
    case L'\'': case L'"': return 0xDE;
    default: return kPacketKey;
    }
}

void postCharacter(Window* window, wchar_t c) { postMessage(window, kMsgChar, static_cast<uint64_t>(c), 1); }

}  // namespace

void injectKey(uint16_t virtualKey, bool down, bool repeat) {
    Window* window = firstWindow();
    postKeyEvent(window, virtualKey, down, repeat);
    // Only a press types, and a repeated press types again, as a held key does; a release posts no
    // character.
    if (down)
        if (const wchar_t c = usCharacter(virtualKey)) postCharacter(window, c);
}

void injectText(const std::string& utf8) {
    Window* window = firstWindow();
    // Each character is a full stroke in the order press, character, release, so no key is left
    // down between characters.
    for (wchar_t c : fromUtf8(utf8)) {
        const uint16_t vk = usKey(c);
        postKeyEvent(window, vk, true, false);
        // Enter, Tab and Backspace type no character, as with the real keys.
        if (c >= 0x20) postCharacter(window, c);
        postKeyEvent(window, vk, false, false);
    }
}

void injectMouseMove(int32_t dx, int32_t dy) {
    if (dx != 0 || dy != 0) postRawMouse(firstWindow(), 0, 0, dx, dy);
}

void injectMouseButton(int button, bool down) {
    uint16_t flag = 0;
    switch (button) {
    case 0: flag = down ? kMouseLeftDown : kMouseLeftUp; break;
    case 1: flag = down ? kMouseMiddleDown : kMouseMiddleUp; break;
    case 2: flag = down ? kMouseRightDown : kMouseRightUp; break;
    // An unknown button number posts nothing, rather than a record with no flag set.
    default: return;
    }
    postRawMouse(firstWindow(), flag, 0, 0, 0);
}

void injectMouseWheel(int notches) {
    if (notches != 0) postRawMouse(firstWindow(), kMouseWheel, wheelDataFromNotches(notches), 0, 0);
}

}  // namespace platform

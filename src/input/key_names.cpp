// Key names: the display text of every virtual-key code.
#include "input/input.h"

namespace input {
namespace {

// One entry per code 0x00..0xFF; nullptr where a code has no name.
// clang-format off
constexpr const char* kKeyNames[256] = {
    /*00*/ nullptr, /*01*/ "Left Mouse Button", /*02*/ "Right Mouse Button", /*03*/ "Control-break",
    /*04*/ "Middle Mouse Button", /*05*/ "X1 Mouse Button", /*06*/ "X2 Mouse Button", /*07*/ nullptr,
    /*08*/ "Backspace", /*09*/ "Tab", /*0A*/ nullptr, /*0B*/ nullptr,
    /*0C*/ "Clear", /*0D*/ "Enter", /*0E*/ nullptr, /*0F*/ nullptr,
    /*10*/ nullptr, /*11*/ nullptr, /*12*/ nullptr, /*13*/ "Pause",
    /*14*/ "Caps Lock", /*15*/ "Kana", /*16*/ nullptr, /*17*/ "Junja",
    /*18*/ "Final", /*19*/ "Kanji", /*1A*/ nullptr, /*1B*/ "Esc",
    /*1C*/ "Convert", /*1D*/ "Non Convert", /*1E*/ "Accept", /*1F*/ "Mode Change",
    /*20*/ "Space", /*21*/ "Page Up", /*22*/ "Page Down", /*23*/ "End",
    /*24*/ "Home", /*25*/ "Left", /*26*/ "Up", /*27*/ "Right",
    /*28*/ "Down", /*29*/ "Select", /*2A*/ "Print", /*2B*/ "Execute",
    /*2C*/ "Print Screen", /*2D*/ "Insert", /*2E*/ "Delete", /*2F*/ "Help",
    /*30*/ "0", /*31*/ "1", /*32*/ "2", /*33*/ "3",
    /*34*/ "4", /*35*/ "5", /*36*/ "6", /*37*/ "7",
    /*38*/ "8", /*39*/ "9", /*3A*/ nullptr, /*3B*/ nullptr,
    /*3C*/ nullptr, /*3D*/ nullptr, /*3E*/ nullptr, /*3F*/ nullptr,
    /*40*/ nullptr, /*41*/ "A", /*42*/ "B", /*43*/ "C",
    /*44*/ "D", /*45*/ "E", /*46*/ "F", /*47*/ "G",
    /*48*/ "H", /*49*/ "I", /*4A*/ "J", /*4B*/ "K",
    /*4C*/ "L", /*4D*/ "M", /*4E*/ "N", /*4F*/ "O",
    /*50*/ "P", /*51*/ "Q", /*52*/ "R", /*53*/ "S",
    /*54*/ "T", /*55*/ "U", /*56*/ "V", /*57*/ "W",
    /*58*/ "X", /*59*/ "Y", /*5A*/ "Z", /*5B*/ "Left Win",
    /*5C*/ "Right Win", /*5D*/ "Context", /*5E*/ nullptr, /*5F*/ "Sleep",
    /*60*/ "Numpad 0", /*61*/ "Numpad 1", /*62*/ "Numpad 2", /*63*/ "Numpad 3",
    /*64*/ "Numpad 4", /*65*/ "Numpad 5", /*66*/ "Numpad 6", /*67*/ "Numpad 7",
    /*68*/ "Numpad 8", /*69*/ "Numpad 9", /*6A*/ "Numpad *", /*6B*/ "Numpad +",
    /*6C*/ "Separator", /*6D*/ "Numpad -", /*6E*/ "Numpad .", /*6F*/ "Numpad /",
    /*70*/ "F1", /*71*/ "F2", /*72*/ "F3", /*73*/ "F4",
    /*74*/ "F5", /*75*/ "F6", /*76*/ "F7", /*77*/ "F8",
    /*78*/ "F9", /*79*/ "F10", /*7A*/ "F11", /*7B*/ "F12",
    /*7C*/ "F13", /*7D*/ "F14", /*7E*/ "F15", /*7F*/ "F16",
    /*80*/ "F17", /*81*/ "F18", /*82*/ "F19", /*83*/ "F20",
    /*84*/ "F21", /*85*/ "F22", /*86*/ "F23", /*87*/ "F24",
    /*88*/ nullptr, /*89*/ nullptr, /*8A*/ nullptr, /*8B*/ nullptr,
    /*8C*/ nullptr, /*8D*/ nullptr, /*8E*/ nullptr, /*8F*/ nullptr,
    /*90*/ "Num Lock", /*91*/ "Scroll Lock", /*92*/ "Jisho", /*93*/ "Mashu",
    /*94*/ "Touroku", /*95*/ "Loya", /*96*/ "Roya", /*97*/ nullptr,
    /*98*/ nullptr, /*99*/ nullptr, /*9A*/ nullptr, /*9B*/ nullptr,
    /*9C*/ nullptr, /*9D*/ nullptr, /*9E*/ nullptr, /*9F*/ nullptr,
    /*A0*/ "Left Shift", /*A1*/ "Right Shift", /*A2*/ "Left Ctrl", /*A3*/ "Right Ctrl",
    /*A4*/ "Left Alt", /*A5*/ "Right Alt", /*A6*/ "Browser Back", /*A7*/ "Browser Forward",
    /*A8*/ "Browser Refresh", /*A9*/ "Browser Stop", /*AA*/ "Browser Search", /*AB*/ "Browser Favorites",
    /*AC*/ "Browser Home", /*AD*/ "Volume Mute", /*AE*/ "Volume Down", /*AF*/ "Volume Up",
    /*B0*/ "Next Track", /*B1*/ "Previous Track", /*B2*/ "Stop", /*B3*/ "Play / Pause",
    /*B4*/ "Mail", /*B5*/ "Media", /*B6*/ "App 1", /*B7*/ "App 2",
    /*B8*/ nullptr, /*B9*/ nullptr, /*BA*/ "OEM1 (:;)", /*BB*/ "Plus (+=)",
    /*BC*/ "Comma (<,)", /*BD*/ "Minus (_-)", /*BE*/ "Period (>.)", /*BF*/ "OEM2 (?/)",
    /*C0*/ "OEM3 (~`)", /*C1*/ "Abnt C1", /*C2*/ "Abnt C2", /*C3*/ nullptr,
    /*C4*/ nullptr, /*C5*/ nullptr, /*C6*/ nullptr, /*C7*/ nullptr,
    /*C8*/ nullptr, /*C9*/ nullptr, /*CA*/ nullptr, /*CB*/ nullptr,
    /*CC*/ nullptr, /*CD*/ nullptr, /*CE*/ nullptr, /*CF*/ nullptr,
    /*D0*/ nullptr, /*D1*/ nullptr, /*D2*/ nullptr, /*D3*/ nullptr,
    /*D4*/ nullptr, /*D5*/ nullptr, /*D6*/ nullptr, /*D7*/ nullptr,
    /*D8*/ nullptr, /*D9*/ nullptr, /*DA*/ nullptr, /*DB*/ "OEM4 ({[)",
    /*DC*/ "OEM5 (|)", /*DD*/ "OEM6 (}])", /*DE*/ "OEM7 (\"')", /*DF*/ "OEM8 (\xA7" "!)",
    /*E0*/ nullptr, /*E1*/ "Ax", /*E2*/ "OEM102 (><)", /*E3*/ "IcoHlp",
    /*E4*/ "Ico00", /*E5*/ "Process", /*E6*/ "IcoClr", /*E7*/ "Packet",
    /*E8*/ nullptr, /*E9*/ "Reset", /*EA*/ "Jump", /*EB*/ "OemPa1",
    /*EC*/ "OemPa2", /*ED*/ "OemPa3", /*EE*/ "WsCtrl", /*EF*/ "Cu Sel",
    /*F0*/ "OemAttn", /*F1*/ "Finish", /*F2*/ "Copy", /*F3*/ "Auto",
    /*F4*/ "Enlw", /*F5*/ "Back Tab", /*F6*/ "Attn", /*F7*/ "Cr Sel",
    /*F8*/ "Ex Sel", /*F9*/ "Er Eof", /*FA*/ "Play", /*FB*/ "Zoom",
    /*FC*/ "NoName", /*FD*/ "Pa1", /*FE*/ "OemClr", /*FF*/ "N/A",
};
// clang-format on

constexpr const char* kUnknownKey = "???";

}  // namespace

std::string keyName(uint32_t code) {
    if (code > 0xFF || !kKeyNames[code]) return kUnknownKey;
    return kKeyNames[code];
}

}  // namespace input

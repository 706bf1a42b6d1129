// Platform layer: the operating-system services the game calls, in our own names.
// Window and message queue, message box, cursor, module path, INI reading, clocks and
// process statistics. The portable parts sit in this folder, each system's in a back end beside
// them: linux/ (SDL2 and Linux) and win32/ (the Win32 calls the names come from); backend.h lists
// what a back end supplies. Nothing above this folder includes a system header.
//
// The names are Win32's; on the Linux back end they stand for:
//   Window, createWindow     an SDL window
//   peekMessage, dispatchMessage, postMessage   our own message queue, fed by translating SDL
//                            events into messages with Win32 ids (kMsgKeyDown...) and
//                            virtual-key codes (kVk...)
//   registerRawInputDevices  SDL keyboard events and relative mouse mode, delivered as raw records
//                            in kMsgInput messages (WM_INPUT)
//   readController           an SDL game controller's state in XInput's terms (XInputGetState)
//   showMessageBox           an SDL message box; logged and answered OK with no display or under
//                            the replay tool (MessageBox)
//   showCursor, clipCursor   SDL's cursor and mouse grab (ShowCursor, ClipCursor)
//   modulePath               /proc/self/exe (GetModuleFileName)
//   readIniString, readIniInt our own INI reader with GetPrivateProfileString's results
//   processClockMs, tickCountMs  std::chrono clocks, replaceable by a virtual clock (clock, GetTickCount)
//   systemTimes, processTimes, memoryStatus, processMemory   /proc, getrusage and sysinfo
//                            (GetSystemTimes, GetProcessTimes, GlobalMemoryStatusEx, GetProcessMemoryInfo)
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// [SECTION] Messages
// ---------------------------------------------------------------------------------------------

// Message ids keep their Windows values: logs, tests and the replay tool speak in them.
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgInput = 0x00FF;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgChar = 0x0102;

// Windows virtual-key codes, the numbers keys have in messages, raw records, config.ini and the
// replay scripts. Letters and digits are their upper-case ASCII codes ('W' is 0x57).
constexpr uint16_t kVkBackspace = 0x08, kVkTab = 0x09, kVkEnter = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkDelete = 0x2E;
constexpr uint16_t kVkEnd = 0x23, kVkHome = 0x24;
constexpr uint16_t kVkA = 'A', kVkD = 'D', kVkE = 'E', kVkF = 'F', kVkP = 'P', kVkR = 'R', kVkS = 'S', kVkW = 'W';
constexpr uint16_t kVkF1 = 0x70, kVkF6 = 0x75, kVkF7 = 0x76, kVkF8 = 0x77, kVkF12 = 0x7B, kVkF13 = 0x7C;
constexpr uint16_t kVkLeftShift = 0xA0, kVkRightShift = 0xA1, kVkLeftControl = 0xA2, kVkRightControl = 0xA3;
constexpr uint16_t kVkLeftAlt = 0xA4, kVkRightAlt = 0xA5;
constexpr uint16_t kVkOemSemicolon = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD;
constexpr uint16_t kVkOemPeriod = 0xBE, kVkOemSlash = 0xBF, kVkOemGrave = 0xC0, kVkOemOpenBracket = 0xDB;
constexpr uint16_t kVkOemBackslash = 0xDC, kVkOemCloseBracket = 0xDD, kVkOemQuote = 0xDE;

enum class RawInputType : uint32_t { Mouse = 0, Keyboard = 1, Hid = 2 };

struct RawKeyboard {
    uint16_t virtualKey = 0;  // Windows virtual-key code
    uint32_t message = 0;     // kMsgKeyDown or kMsgKeyUp
    uint16_t flags = 0;       // 0 make, 1 break
};

// Raw mouse button flags and the wheel flag, with their Windows values.
constexpr uint16_t kMouseLeftDown = 0x0001, kMouseLeftUp = 0x0002;
constexpr uint16_t kMouseRightDown = 0x0004, kMouseRightUp = 0x0008;
constexpr uint16_t kMouseMiddleDown = 0x0010, kMouseMiddleUp = 0x0020;
constexpr uint16_t kMouseWheel = 0x0400;
constexpr int kWheelDelta = 120;

struct RawMouse {
    uint16_t flags = 0;        // 0: relative motion
    uint16_t buttonFlags = 0;  // kMouse* bits
    int16_t buttonData = 0;    // wheel delta, signed, 120 per notch
    int32_t lastX = 0, lastY = 0;
};

struct RawInput {
    RawInputType type = RawInputType::Mouse;
    RawKeyboard keyboard;
    RawMouse mouse;
};

struct Window;

struct Message {
    Window* window = nullptr;
    uint32_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    RawInput raw;  // filled for kMsgInput
};

using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

// Takes the oldest queued message, after turning pending device events into messages.
// Never blocks. Returns false when the queue is empty.
bool peekMessage(Message& out);
// Takes the oldest queued message only when its id is id (turning pending device events into
// messages first when the queue is empty). Never blocks; false, with nothing taken, otherwise.
bool takeMessageIf(uint32_t id, Message& out);
// Character messages are queued by the event translation itself; kept for the pump's shape.
void translateMessage(const Message& message);
// Calls the window procedure of the message's window; 0 when the message has none.
intptr_t dispatchMessage(const Message& message);
// Appends a message to the queue.
void postMessage(Window* window, uint32_t id, uint64_t wParam = 0, int64_t lParam = 0);
// Appends the quit message (kMsgQuit, wParam = exit code).
void postQuitMessage(int exitCode);
// Appends a message as if a device produced it (the replay tool and tests use this).
void injectMessage(const Message& message);
// Drops every queued message (tests).
void clearMessageQueue();

// The default procedure: close destroys the window, which sends kMsgDestroy to its procedure.
intptr_t defaultWindowProcedure(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

// SIGINT and SIGTERM become a close of the main window at the next pump.
void installTerminationSignals(Window* mainWindow);
// A terminal or pipe that goes away no longer kills the process (SIGPIPE is ignored): writes to
// it fail with EPIPE instead.
void ignoreBrokenPipes();

// ---------------------------------------------------------------------------------------------
// [SECTION] Raw input devices and game controllers
// ---------------------------------------------------------------------------------------------

// One device class to register for raw input (generic desktop page 1: usage 2 mouse, 4 joystick,
// 5 game pad, 6 keyboard). A null target means the window with the keyboard focus.
struct RawInputDevice {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint32_t flags = 0;
    Window* target = nullptr;
};

// Win32 error numbers the input calls leave in lastSystemError().
constexpr int32_t kErrorInvalidWindowHandle = 1400;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDeviceNotConnected = 1167;

// Starts delivery of raw records for the listed devices (RegisterRawInputDevices): keyboard
// records and character messages, relative mouse motion (the mouse is captured), and game
// controllers with hot-plug. False on failure; lastSystemError() then says why.
bool registerRawInputDevices(const RawInputDevice* devices, uint32_t count);
// The error number of the last failed platform call on this thread (GetLastError).
int32_t lastSystemError();

constexpr uint32_t kControllerSlots = 4;

// One controller reading in the XInput layout: buttons as the kPad* masks (synthetic device
// events below), triggers 0..255, sticks -32768..32767 with y up.
struct ControllerReading {
    uint32_t packetNumber = 0;  // changes whenever the reading does
    uint16_t buttons = 0;
    uint16_t buttonsPressed = 0;  // went down since the previous read, even if up again by now
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// Reads the controller in slot 0..3 (XInputGetState): 0 and a filled reading, or
// kErrorDeviceNotConnected with out untouched when the slot has no controller.
uint32_t readController(uint32_t slot, ControllerReading& out);

// Where readings come from; nullptr restores the SDL game controllers.
using ControllerSource = uint32_t (*)(uint32_t slot, ControllerReading& out);
void setControllerSource(ControllerSource source);
// Switches to a built-in fake source with four empty slots, driven by the injectPad* calls
// (which switch to it themselves on first use). While it is in use, the pads plugged into the
// machine raise no raw records of their own: only the injections reach the game.
void useFakeControllers();
// Reads the pad plugged into slot 0..3 (the SDL game controllers) whatever source the game
// reads, as readController would without a source; the input recorder watches the player's pads
// with it and plays them to the game through the fake source.
uint32_t readDeviceController(uint32_t slot, ControllerReading& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Window
// ---------------------------------------------------------------------------------------------

struct WindowDesc {
    std::wstring title;
    int x = 0, y = 0, width = 0, height = 0;  // outer size
    bool borderless = false;
    WindowProcedure procedure = nullptr;
};

struct Size {
    int width = 0, height = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct DisplayMode {
    int width = 0, height = 0;
    // The refresh rate as a fraction of hertz (0/0 when unknown); SDL and GDI know whole hertz only.
    uint32_t refreshNumerator = 0, refreshDenominator = 0;
};

// Every mode of the first (primary) display, in the system's order; empty when there is no display.
std::vector<DisplayMode> displayModes();
// Size of the display the window opens on; 1280 x 720 when the video driver has none (headless).
Size desktopSize();
// True when no real display is in use (offscreen or dummy video driver, or no video at all).
bool isHeadless();
// Asks for no visible window from here on unless the environment already chose: the offscreen
// video driver on Linux, BRIMVALE_HEADLESS=1 on Windows. Call before the first window.
void preferHeadlessVideo();
// Creates the window hidden; nullptr on failure (the reason goes to standard error).
Window* createWindow(const WindowDesc& desc);
void showWindow(Window* window, int showCommand);
// Sends kMsgDestroy to the window's procedure and hides the window. The window record stays
// valid until the process ends so that a frame in progress can still finish.
void destroyWindow(Window* window);
bool isWindowDestroyed(const Window* window);
// Closes the video subsystem once the GL device is released: the windows go and the GL driver is
// unloaded, letting it finish its own work first (Mesa writes its shader cache from a thread that
// a plain exit cuts short). Window records stay valid, as destroyed; video starts again on next use.
void endVideo();
// The window that has keyboard focus (GetFocus); nullptr when none of ours has it.
Window* focusedWindow();
// Size of the drawable area in pixels.
Size clientSize(const Window* window);
// Full-screen on or off at the desktop resolution; false when the system refuses.
bool setFullscreen(Window* window, bool on);

// ---------------------------------------------------------------------------------------------
// [SECTION] Message box, cursor
// ---------------------------------------------------------------------------------------------

constexpr int kMessageBoxOk = 1;

// Shows a modal message box with an OK button and returns kMessageBoxOk. It never blocks when
// there is no display or when boxes are suppressed: then it writes "[<caption>] <text>" to
// standard error and answers OK. Every text shown is also kept in shownMessageBoxes().
int showMessageBox(Window* owner, const std::wstring& text, const std::wstring& caption);
void setMessageBoxesSuppressed(bool suppressed);
const std::vector<std::wstring>& shownMessageBoxes();

// Hides (false) or shows (true) the mouse cursor.
void showCursor(bool show);
// Confines the cursor to a screen rectangle; nullptr releases it.
void clipCursor(const Rect* rect);

// ---------------------------------------------------------------------------------------------
// [SECTION] Paths
// ---------------------------------------------------------------------------------------------

// Full path of the running executable.
std::wstring modulePath();
// The path without its last component and without a trailing separator.
std::wstring removeFileSpec(const std::wstring& path);

constexpr wchar_t kPathSeparator = L'/';

// ---------------------------------------------------------------------------------------------
// [SECTION] Files
// ---------------------------------------------------------------------------------------------

// Reads a whole regular file (path in UTF-8) into bytes. kStatusFileNotFound when the file is
// missing, kStatusPathNotFound when its folder is, kStatusAccessDenied when it may not be read
// or is no regular file (a folder, a FIFO, a device), kStatusFail when a read fails; reason
// then says why in words. Never blocks on a FIFO; the size is what the reads return. Beyond
// maxBytes the rest of the file is left unread.
Status readWholeFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes = SIZE_MAX);
// The same for files that are of use only whole (the caches): one larger than maxBytes is
// kStatusBufferTooSmall ("File too large") before anything of it is read.
Status readSmallFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes);
// Writes bytes as the whole file (path in UTF-8), making its folder (one level) when missing.
// Written beside it and renamed over it, so a reader sees the old file or the new one, never a
// part. kStatusFail (reason in words) when the folder cannot be made or the disk refuses.
// The file beside it is made afresh, never opened through a link or another name in its place.
Status replaceWholeFile(const std::string& path, const std::string& bytes, std::string& reason);

// A file written from its start on (the log). Opening empties a regular file at path or makes
// one; a link, a second name of another file or a FIFO in its place is removed and a fresh file
// made, so that nothing is written through it. readWholeFile's statuses.
struct OutputFile {
    intptr_t handle = -1;
};
Status openOutputFile(const std::string& path, OutputFile& out, std::string& reason);
Status writeOutputFile(OutputFile& file, const std::string& bytes);
void closeOutputFile(OutputFile& file);

// Removes the files in folder (UTF-8) that remove picks by name. Only names in the folder go (a
// link, never what it points to; no subfolder), and a folder that is itself a link is left alone.
void removeFilesInFolder(const std::string& folder, const std::function<bool(const std::string& name)>& remove);

// ---------------------------------------------------------------------------------------------
// [SECTION] INI reading (private-profile results)
// ---------------------------------------------------------------------------------------------

// An INI file read and split into sections once, so that many keys cost one read.
struct IniFile {
    struct Entry {
        std::wstring key, value;  // trimmed; the value without one pair of enclosing quotes
        bool hasValue = true;     // false for a line without '=': the key reads as missing
    };
    struct Section {
        std::wstring name;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections;  // in file order, repeated names included
};

// Reads the file (UTF-8, or UTF-16 with its byte-order mark; beyond 4 MiB the rest is ignored).
// A file that cannot be read is an empty one, so every key gives its default; the status says
// why (readWholeFile's statuses).
Status readIniFile(const std::wstring& path, IniFile& out);
// The same from the file's bytes.
IniFile parseIniBytes(const std::string& bytes);

// Sections and keys compare case-insensitively; only the first section of a name counts and the
// first key in it wins; a missing section or key gives the default. The string result is cut to
// capacity - 1 characters, as a fixed buffer would cut it.
std::wstring readIniString(const IniFile& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue, size_t capacity);
// The value read as an integer (blanks, a sign, 0x/0o/0b prefixes, digits up to the first
// non-digit; text that is not a number gives 0). A missing or empty value gives the default.
int32_t readIniInt(const IniFile& file, const std::wstring& section, const std::wstring& key, int32_t defaultValue);
// The same for one key, reading the file at path for it.
std::wstring readIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                           const std::wstring& path, size_t capacity);
int32_t readIniInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                   const std::wstring& path);
// Leading blanks, an optional sign, then decimal digits, or hexadecimal after "0x".
// False when no digit follows; out is then 0.
bool parseIntWithHex(const std::wstring& text, int32_t& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Clocks
// ---------------------------------------------------------------------------------------------

// Milliseconds since the process started (the run-time library's process clock).
double processClockMs();
// Milliseconds since the system started (GetTickCount).
uint64_t tickCountMs();
// Replaces both clocks by a virtual clock that moves only when advanced.
void useVirtualClock(double startMs = 0.0);
void advanceVirtualClock(double ms);
void useRealClock();
bool usingVirtualClock();
// Microseconds on a steady clock that no virtual clock replaces: what the profiler measures
// the work with, also while a replay sets the game's own time.
double profileClockUs();

// ---------------------------------------------------------------------------------------------
// [SECTION] Process statistics
// ---------------------------------------------------------------------------------------------

// CPU times in 100-ns units. The system kernel time includes the idle time, as GetSystemTimes
// reports it. False when the system does not tell.
bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user);
bool processTimes(uint64_t& kernel, uint64_t& user);

struct MemoryStatus {
    uint32_t loadPercent = 0;
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
};
struct ProcessMemory {
    uint64_t workingSet = 0;      // resident bytes
    uint64_t peakWorkingSet = 0;  // peak resident bytes
    uint64_t privateBytes = 0;    // anonymous (private) bytes
};
bool memoryStatus(MemoryStatus& out);
// False, with out untouched, when the system does not tell.
bool processMemory(ProcessMemory& out);

// ---------------------------------------------------------------------------------------------
// [SECTION] Synthetic device events
// ---------------------------------------------------------------------------------------------
// Events as the devices would produce them; they take the same translation path into messages
// at the next pump, so the game cannot tell them from real ones (the replay tool uses these).

// Each returns false when the event could not be queued (never for lack of room: a full
// system queue is moved on into the message queue first).
// injectKey is also false when the key has no physical key behind it.
bool injectKey(uint16_t virtualKey, bool down, bool repeat = false);
// True when some physical key sends the code, i.e. injectKey accepts it (not the generic
// modifiers 0x10..0x12, which stand for either side).
bool hasPhysicalKey(uint16_t virtualKey);
// Character input, one character message per code point.
bool injectText(const std::wstring& text);
bool injectMouseMotion(int dx, int dy);
enum class MouseButton { Left, Middle, Right };
bool injectMouseButton(MouseButton button, bool down);
// Wheel notches; positive rolls away from the user.
bool injectMouseWheel(int notches);
// The user closing the main window.
bool injectWindowClose();

// What a pump took from the keyboard, the mouse and the window, in the terms of the inject
// calls above, so that a listener can write it down and play it back (the input recorder).
enum class DeviceInputKind { Key, Character, MouseMotion, MouseButton, MouseWheel, WindowClose };
struct DeviceInput {
    DeviceInputKind kind = DeviceInputKind::Key;
    uint16_t virtualKey = 0;  // Key
    bool down = false;        // Key, MouseButton
    bool repeat = false;      // Key: the system's auto-repeat of a held key
    wchar_t character = 0;    // Character
    MouseButton button = MouseButton::Left;
    int x = 0, y = 0;  // MouseMotion (relative); MouseWheel notches in x
};
using DeviceInputListener = void (*)(const DeviceInput& input);
// One listener at a time; nullptr stops listening.
void setDeviceInputListener(DeviceInputListener listener);

// Game pads in slots 0..3, with XInput's button masks, triggers 0..255 and sticks
// -32768..32767 (y up).
constexpr uint16_t kPadUp = 0x0001, kPadDown = 0x0002, kPadLeft = 0x0004, kPadRight = 0x0008;
constexpr uint16_t kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080;
constexpr uint16_t kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200;
constexpr uint16_t kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;
// Through the fake controller source; each change is an "other HID" raw record, as a pad's
// event is. A slot outside 0..3 is ignored.
void injectPadConnection(int slot, bool connected);
void injectPadButton(int slot, uint16_t buttonMask, bool down);
void injectPadTrigger(int slot, bool right, uint8_t value);
void injectPadStick(int slot, bool right, int16_t x, int16_t y);

// ---------------------------------------------------------------------------------------------
// [SECTION] Text conversion
// ---------------------------------------------------------------------------------------------

std::string toUtf8(const std::wstring& text);
// Invalid sequences become U+FFFD; never reads past the input.
std::wstring fromUtf8(const std::string& text);

// Standard-error line for diagnostics that are not part of the log.
void printError(const std::wstring& text);

}  // namespace platform

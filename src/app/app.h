// Application core: lifecycle and main loop, game states, log, configuration, main window,
// error reporting, frame timing and CPU sampling. The process-wide records live here.
#pragma once

#include "platform/platform.h"

#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace app {

// ---------------------------------------------------------------------------------------------
// [SECTION] Game state and process-wide switches
// ---------------------------------------------------------------------------------------------

enum GameState : int32_t {
    Booting = 0,
    EnteringLoop = 4,
    Running = 17,
    ExitPending = 19,
    Paused = 21,
};

struct FrameMessageFlags {
    bool messageSeen = false;
    bool rawInputSeen = false;
    bool keyDownSeen = false;
};

struct DebugToggles {
    bool showDebugOverlay = false;
    int32_t debugOverlayPage = 0;
    bool physicsDebugView = false;
    int32_t selectedObjectIndex = 0;
};

extern int32_t gameState;
extern Status lastStatus;
extern FrameMessageFlags frameMessages;
extern DebugToggles debugToggles;
extern std::wstring baseFolder;
extern platform::Window* mainWindow;

// ---------------------------------------------------------------------------------------------
// [SECTION] Lifecycle
// ---------------------------------------------------------------------------------------------

// The entry function: start-up, scene start, main loop, shutdown. Returns the exit code:
// 0 when start-up fails, otherwise the quit message's wParam.
int runProgram(int showCommand = 1);
// Runs the start-up steps in order; false when one failed (already reported).
bool startUp(int showCommand);
// Drains messages and runs one frame per iteration until the quit message has been seen and
// the frame in progress has finished. Returns the quit message's wParam.
uint64_t runMainLoop();
// Per-frame state transitions from Escape, Pause and the console key.
void updateGameState();
void shutDown();

void resolveModulePaths();
// baseFolder + separator + name, with exactly one separator between them.
std::wstring makeBasePath(const std::wstring& name);

// The frame in progress, counted from 1.
extern uint64_t frameNumber;

// Hooks for the replay tool and tests; each may be null and gets frameNumber.
using FrameHook = void (*)(uint64_t frame);
// Before the frame's message pump.
extern FrameHook beforeFrameHook;
// After Present, before the end-of-frame binding advance: the frame as shown and as its update saw it.
extern FrameHook presentedFrameHook;
// After the whole frame.
extern FrameHook afterFrameHook;

// ---------------------------------------------------------------------------------------------
// [SECTION] Log
// ---------------------------------------------------------------------------------------------

enum LogColour : uint8_t { LogPlain = 0, LogSuccess = 1, LogError = 2, LogWarning = 3, LogHardware = 4, LogEcho = 5 };

// One log piece to standard output (Debug mode), log.txt, the developer console and the debug
// console. newLine starts a new log line (time stamp in the file); false continues it.
// Returns the debug console write's status; callers may ignore it.
Status writeLog(uint8_t colour, bool newLine, std::wstring message);
// Writes to the debug console (the terminal) in Debug mode only; 0 when nothing was written.
Status writeDebugConsole(std::wstring message);
// Attaches the terminal as the debug console. Always 0.
Status createDebugConsole();
// Opens log.txt for writing, truncating it. A failure leaves writes silently dropped.
void openLogFile(const std::wstring& path);
void closeLogFile();
// "[HH:MM:SS] " of the local time.
std::string logTimeStamp();

// ---------------------------------------------------------------------------------------------
// [SECTION] Configuration
// ---------------------------------------------------------------------------------------------

struct Settings {
    int32_t windowWidth = 0, windowHeight = 0, windowX = 0, windowY = 0;
    platform::Rect clipRect;
    bool fullscreen = false, borderless = false;
    float aspectRatio = 0.0f;
    int32_t resolutionX = 0, resolutionY = 0;
    float screenTop = 0, screenBottom = 0, screenRight = 0, screenLeft = 0;
    bool vsync = false, tripleBuffering = false;
    uint8_t texFiltering = 0, texMipMap = 0, texQuality = 0, aaKind = 0;
    int32_t aaMult = 0;
    uint8_t aoKind = 0;
    int32_t aoResolution = 0;
    uint8_t shadKind = 0;
    int32_t shadResolution = 0;
    uint8_t reflections = 0, postProcessing = 0, particles = 0, miscFX = 0;
    float renderDistance1 = 0, renderDistance2 = 0;
    bool subtitles = false;
    uint8_t subtitlesSettings = 0;
    float mSensibility = 0, xSensibility = 0;
    bool invertMouseXAxis = false, invertMouseYAxis = false;
    bool invertControllerXAxis = false, invertControllerYAxis = false;
    int32_t kDevConsole = 0, kSnapshot = 0, kPause = 0, kForward = 0, kBackward = 0, kLeft = 0, kRight = 0,
            kSprint = 0, kJump = 0, kAction = 0;
    bool debug = false, cheats = false;
    uint8_t difficulty = 0;
    bool cameraWobble = false;
    uint8_t languageMain = 0, languageSub = 0, languageAudio = 0;
};

extern Settings settings;

// The configuration file, relative to the current directory.
constexpr const wchar_t* kConfigPath = L"./config.ini";

// Reads every setting from the file at path (defaults for anything missing) into settings.
void loadConfiguration(const std::wstring& path = kConfigPath);

// ---------------------------------------------------------------------------------------------
// [SECTION] Main window
// ---------------------------------------------------------------------------------------------

// Creates the main window from the settings and stores it in mainWindow.
void createMainWindow();
intptr_t windowProcedure(platform::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

// ---------------------------------------------------------------------------------------------
// [SECTION] Error reporting
// ---------------------------------------------------------------------------------------------

// Appends "ERROR: 0x%X\n" to the current log line (colour 2).
void logError(Status status);
// The system text for a status, or "IDispatch error #%d" / "Unknown error 0x%0lX".
std::wstring statusText(Status status);
// logError, then an "Error" box with format filled by statusText ("%s") and the code ("%X").
// Returns status.
Status reportFailure(const wchar_t* format, Status status);
// Bounded wide formatted print: never writes past capacity; -1 (and an empty buffer) on failure.
int formatText(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
int formatTextV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

// ---------------------------------------------------------------------------------------------
// [SECTION] Frame timing and CPU sampling
// ---------------------------------------------------------------------------------------------

constexpr size_t kTimerSlots = 512;
constexpr size_t kHistoryLength = 100;

// A fixed ring of the newest values, oldest first; appending and dropping never allocate.
template <typename T, size_t Capacity>
struct History {
    T items[Capacity] = {};
    size_t start = 0;
    size_t count = 0;

    size_t size() const { return count; }
    const T& operator[](size_t i) const { return items[(start + i) % Capacity]; }
    const T& back() const { return (*this)[count - 1]; }
    void clear() { start = count = 0; }
    void popFront() {
        if (count == 0) return;
        start = (start + 1) % Capacity;
        --count;
    }
    // Appends; when the ring is full the oldest value makes room.
    void pushBack(T value) {
        if (count == Capacity) popFront();
        items[(start + count) % Capacity] = value;
        ++count;
    }
    static History filled(size_t n, T value) {
        History h;
        for (size_t i = 0; i < n; ++i) h.pushBack(value);
        return h;
    }
};

struct FrameTimer {
    double previous[kTimerSlots] = {};
    double current[kTimerSlots] = {};
    double elapsed[kTimerSlots] = {};
    uint16_t highestSlot = 0;
    double ticksPerSecond = 1000.0;
    int32_t framesThisSecond = 0;
    float fps = 0.0f;
    History<double, kHistoryLength + 1> frameTimes = History<double, kHistoryLength + 1>::filled(kHistoryLength, 0.0);
    float minFps = -1.0f;
    float maxFps = -1.0f;
    // Kept between ticks; set on first use.
    bool started = false;
    bool windowStarted = false;
    double secondStart = 0.0;
    double windowStart = 0.0;
    int32_t windowFrames = 0;
};

struct CpuMonitor {
    uint64_t previousSystemKernel = 0, previousSystemUser = 0;
    uint64_t previousProcessKernel = 0, previousProcessUser = 0;
    int16_t lastUsage = -1;
    uint64_t lastSampleTick = 0;
    int32_t busy = 0;  // re-entry guard, changed atomically
    uint8_t historyCapacity = kHistoryLength;
    int16_t displayUsage = 0;
    History<int16_t, 256> usageHistory = History<int16_t, 256>::filled(kHistoryLength, 0);
};

extern FrameTimer frameTimer;
extern CpuMonitor cpuMonitor;
// Seconds of the last frame (slot 0's elapsed time), set by the frame update.
extern double frameDelta;

void tickTimer(uint16_t slot);
int16_t sampleCpuUsage();
// The start-up reset of the CPU history.
void resetCpuHistory();

}  // namespace app

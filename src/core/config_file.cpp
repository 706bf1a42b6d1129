// The configuration file: every setting with its default, the zero fall-backs, derived values.
#include "core/log.h"
#include "core/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace core {

namespace {

// The file is read once; every key is looked up in what was read. A file that is missing or no
// regular file (a folder, a FIFO) gives every default.
struct Reader {
    // Filled by the constructor and only read after that: each lookup below is const, and
    // loadConfiguration holds its Reader as const.
    platform::IniFile file;

    explicit Reader(const std::wstring& path) { platform::readIniFile(path, file); }

    // The base of flag and byte, which fetch a full 32-bit number here and then narrow it.
    int32_t integer(const wchar_t* section, const wchar_t* key, int32_t defaultValue) const {
        return platform::readIniInt(file, section, key, defaultValue);
    }
    // Anything but 0 counts as on, so 2 and -1 switch a flag on just as 1 does.
    bool flag(const wchar_t* section, const wchar_t* key, int32_t defaultValue) const {
        return integer(section, key, defaultValue) != 0;
    }
    // The cast keeps the low eight bits: 3 stays 3, while 257 is stored as 1.
    uint8_t byte(const wchar_t* section, const wchar_t* key, int32_t defaultValue) const {
        return static_cast<uint8_t>(integer(section, key, defaultValue));
    }
    // Text into a 32-character buffer, then wcstod: text that is not a number gives 0. A value
    // that is no finite float ("nan", "inf", 1e39) would poison every position it touches, so it
    // takes the default, with a warning.
    float decimal(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText) const {
        const std::wstring text = platform::readIniString(file, section, key, defaultText, 32);
        // wcstod works in double, where 1e39 is still finite; it turns infinite only in the cast
        // to float. The finite test therefore has to look at the float and not at the parsed
        // double.
        const float value = static_cast<float>(std::wcstod(text.c_str(), nullptr));
        if (std::isfinite(value)) return value;
        writeLog(LogWarning, false,
                 std::wstring(key) + L" is not a finite number! defaulting to " + defaultText + L"... ");
        // The default is parsed from its text without another check, so callers must pass a
        // literal that is a finite number.
        return static_cast<float>(std::wcstod(defaultText, nullptr));
    }
    // A file or clip name, empty when missing.
    std::wstring text(const wchar_t* section, const wchar_t* key) const {
        return platform::readIniString(file, section, key, L"", 1024);
    }
    int32_t keyCode(const wchar_t* key, uint16_t defaultCode) const {
        // The default goes in as decimal text, so a missing key and a written one take the same
        // path through the parser below.
        const std::wstring text = platform::readIniString(file, L"controls", key, std::to_wstring(defaultCode), 32);
        int32_t code = 0;
        platform::parseIntWithHex(text, code);  // not a number: 0, which binds nothing
        return code;
    }
};

// a + b without overflow: positions and sizes near the limits of int clamp to them.
int32_t clampedSum(int32_t a, int32_t b) {
    // Widening a makes the whole addition 64-bit. 2147483647 + 1 gives 2147483648 there and is
    // clamped back to 2147483647, where a 32-bit sum would overflow.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace {

// Window size and place; a size of 0 falls back to the desktop's, with a warning.
void readWindow(const Reader& r, Settings& s) {
    const wchar_t* display = L"display";
    const platform::Size desktop = platform::desktopSize();
    s.fullscreen = r.flag(display, L"Fullscreen", 0);
    // Fullscreen takes the desktop's size at the origin and never looks up the window keys, so
    // whatever the file holds for them has no effect.
    if (s.fullscreen) {
        s.windowWidth = desktop.width;
        s.windowHeight = desktop.height;
        s.windowX = 0;
        s.windowY = 0;
        s.borderless = false;
    } else {
        s.windowWidth = r.integer(display, L"WindowWidth", desktop.width);
        s.windowHeight = r.integer(display, L"WindowHeight", desktop.height);
        s.windowX = r.integer(display, L"WindowX", 0);
        s.windowY = r.integer(display, L"WindowY", 0);
        s.borderless = r.flag(display, L"Borderless", 0);
    }
    // Catches a 0 written in the file, which the lookup's default does not replace. Both size
    // checks must stay ahead of the clip rectangle and the aspect ratio, which are derived from
    // the corrected values.
    if (s.windowWidth == 0) {
        s.windowWidth = desktop.width;
        writeLog(LogWarning, false, L"window width cannot be 0! defaulting to desktop resolution... ");
    }
    if (s.windowHeight == 0) {
        s.windowHeight = desktop.height;
        writeLog(LogWarning, false, L"window height cannot be 0! defaulting to desktop resolution... ");
    }
    // Left, top, right, bottom: a window at x 100 with width 800 spans 100 to 900.
    s.clipRect = {s.windowX, s.windowY, clampedSum(s.windowX, s.windowWidth), clampedSum(s.windowY, s.windowHeight)};
    // Both sides become float before the division; as integers, 1920 / 1080 would give 1 instead
    // of about 1.78.
    s.aspectRatio = static_cast<float>(s.windowWidth) / static_cast<float>(s.windowHeight);
}

// Presenting and the back buffer; a resolution of 0 falls back to the window's size, with a warning.
void readPresentation(const Reader& r, Settings& s) {
    const wchar_t* display = L"display";
    s.vsync = r.flag(display, L"VSync", 0);
    s.tripleBuffering = r.flag(display, L"TripleBuffering", 0);
    // The window size is the default here, so readWindow must already have filled it in.
    s.resolutionX = r.integer(display, L"ResolutionX", s.windowWidth);
    s.resolutionY = r.integer(display, L"ResolutionY", s.windowHeight);
    if (s.resolutionX == 0) {
        s.resolutionX = s.windowWidth;
        writeLog(LogWarning, false, L"device width cannot be 0! defaulting to window size... ");
    }
    if (s.resolutionY == 0) {
        s.resolutionY = s.windowHeight;
        writeLog(LogWarning, false, L"device height cannot be 0! defaulting to window size... ");
    }
    // The origin is the middle of the picture and y grows downwards: a resolution of 1920 x 1080
    // gives top -540, bottom 540, right 960 and left -960.
    s.screenTop = static_cast<float>(-static_cast<double>(s.resolutionY) * 0.5);
    s.screenBottom = static_cast<float>(static_cast<double>(s.resolutionY) * 0.5);
    s.screenRight = static_cast<float>(static_cast<double>(s.resolutionX) * 0.5);
    s.screenLeft = static_cast<float>(-static_cast<double>(s.resolutionX) * 0.5);
}

// Quality settings: read and kept, though nothing renders differently for them.
void readQuality(const Reader& r, Settings& s) {
    const wchar_t* display = L"display";
    s.texFiltering = r.byte(display, L"TexFiltering", 0);
    s.texMipMap = r.byte(display, L"TexMipMap", 1);
    s.texQuality = r.byte(display, L"TexQuality", 1);
    s.aaKind = r.byte(display, L"AAKind", 0);
    s.aaMult = r.integer(display, L"AAMult", 2);
    s.aoKind = r.byte(display, L"AOKind", 0);
    s.aoResolution = r.integer(display, L"AOResolution", 1024);
    s.shadKind = r.byte(display, L"ShadKind", 0);
    s.shadResolution = r.integer(display, L"ShadResolution", 1024);
    s.reflections = r.byte(display, L"Reflections", 1);
    s.postProcessing = r.byte(display, L"PostProcessing", 1);
    s.particles = r.byte(display, L"Particles", 1);
    s.miscFX = r.byte(display, L"MiscFX", 1);
    s.renderDistance1 = r.decimal(display, L"RenderDistance1", L"1024.0");
    s.renderDistance2 = r.decimal(display, L"RenderDistance2", L"1024.0");
    s.subtitles = r.flag(display, L"Subtitles", 1);
    s.subtitlesSettings = r.byte(display, L"SubtitlesSettings", 1);
}

void readGame(const Reader& r, Settings& s) {
    const wchar_t* game = L"game";
    // writeLog tests this flag on each call, so from here on the new value decides whether log
    // pieces reach the terminal. Warnings from the readers that ran earlier went by the value held
    // before.
    s.debug = r.flag(game, L"Debug", 0);
    s.cheats = r.flag(game, L"Cheats", 1);
    s.difficulty = r.byte(game, L"Difficulty", 1);
    s.cameraWobble = r.flag(game, L"CameraWobble", 1);
    s.skinnedCharacter = r.flag(game, L"SkinnedCharacter", 0);
    s.groundHandling = r.flag(game, L"GroundHandling", 0);
    // Asks the ini reader directly because the map name has its own limit of 65, not the 1024 that
    // text() passes.
    s.map = platform::readIniString(r.file, game, L"Map", L"", 65);
    s.model = r.text(game, L"Model");
    s.animationFiles = r.text(game, L"AnimationFiles");
    // A negative scale becomes 0, the same value a missing key gives.
    s.modelScale = std::max(0.0f, r.decimal(game, L"ModelScale", L"0"));
    s.clipIdle = r.text(game, L"ClipIdle");
    s.clipWalk = r.text(game, L"ClipWalk");
    s.clipRun = r.text(game, L"ClipRun");
    s.clipJump = r.text(game, L"ClipJump");
    s.clipFall = r.text(game, L"ClipFall");
    s.rootMotion = r.flag(game, L"RootMotion", 0);
    const int32_t maxObjects = r.integer(game, L"MaxObjects", static_cast<int32_t>(kDefaultMaxObjects));
    // The comparison is made while the number is still signed. Cast first, -1 would become
    // 4294967295 and pass as a huge capacity.
    s.maxObjects = maxObjects >= 2 ? static_cast<uint32_t>(maxObjects) : kDefaultMaxObjects;
    // Tests the number from the file, since s.maxObjects already holds the replacement. The
    // message spells out 10000, so a change to kDefaultMaxObjects needs a change here too.
    if (maxObjects < 2)
        writeLog(LogWarning, false,
                 L"the world needs room for the ground and the player! defaulting to 10000 objects... ");
    s.languageMain = r.byte(game, L"LanguageMain", 1);
    s.languageAudio = r.byte(game, L"LanguageAudio", 1);
    s.languageSub = r.byte(game, L"LanguageSub", 1);
}

void readControls(const Reader& r, Settings& s) {
    const wchar_t* controls = L"controls";
    s.mSensibility = r.decimal(controls, L"mSensibility", L".5");
    s.xSensibility = r.decimal(controls, L"xSensibility", L".5");
    s.invertMouseXAxis = r.flag(controls, L"InvertMouseXAxis", 0);
    s.invertMouseYAxis = r.flag(controls, L"InvertMouseYAxis", 0);
    s.invertControllerXAxis = r.flag(controls, L"InvertControllerXAxis", 0);
    s.invertControllerYAxis = r.flag(controls, L"InvertControllerYAxis", 0);
    // keyCode names the controls section itself, so only the key is passed. Nothing here compares
    // the codes, so two actions may end up with the same one.
    s.kForward = r.keyCode(L"kForward", platform::kVkW);
    s.kBackward = r.keyCode(L"kBackward", platform::kVkS);
    s.kLeft = r.keyCode(L"kLeft", platform::kVkA);
    s.kRight = r.keyCode(L"kRight", platform::kVkD);
    s.kSprint = r.keyCode(L"kSprint", platform::kVkLeftShift);
    s.kJump = r.keyCode(L"kJump", platform::kVkSpace);
    s.kAction = r.keyCode(L"kAction", platform::kVkE);
    s.kDevConsole = r.keyCode(L"kDevConsole", platform::kVkOemGrave);
    s.kSnapshot = r.keyCode(L"kSnapshot", platform::kVkF12);
    s.kPause = r.keyCode(L"kPause", platform::kVkP);
}

}  // namespace

// Fills the global settings in place, one reader after another. readWindow has to come before
// readPresentation, which falls back on the window size.
void loadConfiguration(const std::wstring& path) {
    // Starts a log line that stays open: warnings from the readers continue it, and the closing
    // piece at the end supplies the line break.
    writeLog(LogPlain, true, L"Loading config files...");
    const Reader r(path);
    Settings& s = settings;
    readWindow(r, s);
    readPresentation(r, s);
    readQuality(r, s);
    // Read for completeness; nothing plays sound.
    for (const wchar_t* key : {L"MasterVolume", L"DialogueVolume", L"FXVolume", L"MusicVolume"})
        r.integer(L"audio", key, 50);
    readGame(r, s);
    readControls(r, s);
    writeLog(LogSuccess, false, L" done!\n");
}

}  // namespace core

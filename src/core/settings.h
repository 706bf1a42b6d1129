// The configuration record and its loading from config.ini (read once at start-up).
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace core {

constexpr uint32_t kDefaultMaxObjects = 10000;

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
    int32_t kDevConsole = 0, kSnapshot = 0, kPause = 0, kForward = 0, kBackward = 0, kLeft = 0, kRight = 0, kSprint = 0,
            kJump = 0, kAction = 0;
    bool debug = false, cheats = false;
    uint8_t difficulty = 0;
    bool cameraWobble = false;
    // The character drawn skinned and animated by movement (our addition); off: the bind-pose mesh.
    bool skinnedCharacter = false;
    // The player's own character (our addition): a file in Models/ (empty: the wolf),
    // more files whose clips join its own (comma-separated), its scale (0: its bind pose as tall
    // as the body), the clip (or one-clip file) of each role (empty: found by name), and whether a
    // clip's horizontal root travel is kept (0: played in place).
    std::wstring model, animationFiles;
    float modelScale = 0;
    std::wstring clipIdle, clipWalk, clipRun, clipJump, clipFall;
    bool rootMotion = false;
    // The player takes steps, snaps to the ground, slides off steep ground, forgives a late or
    // early jump and keeps a platform's velocity (our addition); off: the plain dynamic cylinder.
    bool groundHandling = false;
    uint8_t languageMain = 0, languageSub = 0, languageAudio = 0;
    // A map from Maps/ loaded at start in place of the built-in level (our addition); empty: none.
    std::wstring map;
    // Spawning and maps stop at this many world objects, the ground and the player included (our
    // addition); below 2 falls back to the default.
    uint32_t maxObjects = kDefaultMaxObjects;
};

extern Settings settings;

// The configuration file, relative to the current directory.
constexpr const wchar_t* kConfigPath = L"./config.ini";

// Reads every setting from the file at path (defaults for anything missing) into settings.
void loadConfiguration(const std::wstring& path = kConfigPath);

}  // namespace core

// The input pages: a keyboard, a mouse and a controller drawn from one small shape, each element
// scaled and placed in page units and coloured by the binding it stands for. The shape is
// uploaded once per page; every element after that is a constant-buffer fill and one draw.
#include "frame/overlays.h"

#include "core/settings.h"

#include <algorithm>
#include <array>
#include <span>

namespace frame {

using core::Color;
using core::Matrix;

const ShapeMesh shapeMesh = {
    {
        {{-0.5f, 0, 0}, {1, 1, 1, 1}},
        {{0.5f, 0, 0}, {1, 1, 1, 1}},
        {{0.5f, 1, 0}, {1, 1, 1, 1}},
        {{-0.5f, 1, 0}, {1, 1, 1, 1}},
        {{-1.44f, -1, 0}, {1, 1, 1, 1}},
        {{-1.75f, 1, 0}, {1, 1, 1, 1}},
        {{-0.8f, 1, 0}, {1, 1, 1, 1}},
        {{-0.56f, 0.25f, 0}, {1, 1, 1, 1}},
        {{0.56f, 0.25f, 0}, {1, 1, 1, 1}},
        {{0.8f, 1, 0}, {1, 1, 1, 1}},
        {{1.75f, 1, 0}, {1, 1, 1, 1}},
        {{1.44f, -1, 0}, {1, 1, 1, 1}},
    },
    {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 7, 8, 4, 8, 11, 11, 8, 9, 11, 9, 10},
};

Color bindingStateColour(const input::InputBinding& binding) {
    switch (binding.state) {
    case input::Up: return {1, 1, 1, 1};
    case input::Pressed: return {0, 1, 0, 1};
    case input::Held: return {0, 0, 1, 1};
    case input::Released: return {1, 0, 0, 1};
    default: return {0.3f, 0.3f, 0.3f, 1};
    }
}

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr int8_t kNoBinding = -1;

// One key or button: centre x, bottom y and size in page units, and the binding it shows.
struct PageElement {
    float x = 0, y = 0, w = 0, h = 0;
    int8_t binding = kNoBinding;
};

constexpr size_t kKeyboardKeyCount = 86;

struct KeyboardLayout {
    std::array<PageElement, kKeyboardKeyCount> keys{};
    size_t count = 0;

    constexpr size_t key(float x, float y, float w, float h) {
        keys[count] = {x, y, w, h, kNoBinding};
        return count++;
    }
    // Keys of one size in a row at x0, x0 + step, ...; the index of the first.
    constexpr size_t row(float x0, float step, int n, float y, float w, float h) {
        const size_t first = count;
        for (int k = 0; k < n; ++k) key(x0 + step * float(k), y, w, h);
        return first;
    }
};

constexpr KeyboardLayout makeKeyboard() {
    using namespace input;
    KeyboardLayout layout;
    layout.key(0.10775f, -0.09f, 0.01f, 0.009f);  // Escape
    for (float x : {0.124775f, 0.137775f, 0.150775f, 0.163775f, 0.179775f, 0.192775f, 0.205775f, 0.217775f, 0.234775f,
                    0.247775f, 0.260775f, 0.273775f})
        layout.key(x, -0.09f, 0.009f, 0.009f);  // F1-F12
    layout.row(0.28875f, 0.014f, 3, -0.078f, 0.009f, 0.008f);
    layout.row(0.28875f, 0.014f, 3, -0.09f, 0.009f, 0.008f);
    layout.row(0.107775f, 0.015f, 13, -0.105f, 0.01f, 0.01f);
    layout.key(0.3105f, -0.105f, 0.026f, 0.01f);   // Backspace
    layout.key(0.11275f, -0.12f, 0.0195f, 0.01f);  // Tab
    const size_t qRow = layout.row(0.1325f, 0.015f, 13, -0.12f, 0.01f, 0.01f);
    layout.keys[qRow + 1].binding = kSlotForward;  // W
    layout.keys[qRow + 2].binding = kSlotAction;   // E
    layout.key(0.114f, -0.135f, 0.022f, 0.01f);    // Caps Lock
    const size_t aRow = layout.row(0.135f, 0.015f, 12, -0.135f, 0.01f, 0.01f);
    layout.keys[aRow + 0].binding = kSlotLeft;                                    // A
    layout.keys[aRow + 1].binding = kSlotBackward;                                // S
    layout.keys[aRow + 2].binding = kSlotRight;                                   // D
    layout.key(0.317f, -0.135f, 0.014f, 0.025f);                                  // Enter
    layout.keys[layout.key(0.11f, -0.15f, 0.014f, 0.01f)].binding = kSlotSprint;  // Left Shift
    layout.row(0.1275f, 0.015f, 11, -0.15f, 0.01f, 0.01f);
    layout.key(0.3055f, -0.15f, 0.036f, 0.01f);  // Right Shift
    for (float x : {0.10775f, 0.12275f, 0.13775f, 0.15275f}) layout.key(x, -0.165f, 0.01f, 0.01f);
    layout.keys[layout.key(0.19775f, -0.165f, 0.07f, 0.01f)].binding = kSlotJump;  // Space
    for (float x : {0.24275f, 0.25775f, 0.27275f}) layout.key(x, -0.165f, 0.01f, 0.01f);
    layout.key(0.30275f, -0.163f, 0.01f, 0.008f);  // arrow up
    layout.row(0.28875f, 0.014f, 3, -0.175f, 0.01f, 0.008f);
    return layout;
}

constexpr KeyboardLayout kKeyboard = makeKeyboard();
static_assert(kKeyboard.count == kKeyboardKeyCount);

constexpr PageElement kMouseElements[4] = {
    {0.1f, -0.05f, 0.0075f, 0.01f, input::kMouseLeft},
    {0.11f, -0.05f, 0.0035f, 0.01f, input::kMouseMiddle},
    {0.12f, -0.05f, 0.0075f, 0.01f, input::kMouseRight},
    {0.11f, -0.0775f, 0.028f, 0.0235f, kNoBinding},  // body
};

// The bumpers come after the triggers, over their lower edge.
constexpr PageElement kControllerButtons[14] = {
    {0.225f, -0.045f, 0.0045f, 0.004f, input::kButtonBack},
    {0.235f, -0.045f, 0.0045f, 0.004f, input::kButtonStart},
    {0.2075f, -0.045f, 0.005f, 0.005f, input::kDpadLeft},
    {0.2175f, -0.045f, 0.005f, 0.005f, input::kDpadRight},
    {0.2125f, -0.05f, 0.005f, 0.005f, input::kDpadDown},
    {0.2125f, -0.04f, 0.005f, 0.005f, input::kDpadUp},
    {0.2425f, -0.045f, 0.005f, 0.005f, input::kButtonX},
    {0.2525f, -0.045f, 0.005f, 0.005f, input::kButtonB},
    {0.2475f, -0.05f, 0.005f, 0.005f, input::kButtonA},
    {0.2475f, -0.04f, 0.005f, 0.005f, input::kButtonY},
    {0.2125f, -0.0325f, 0.0075f, 0.0075f, input::kLeftTrigger},
    {0.2475f, -0.0325f, 0.0075f, 0.0075f, input::kRightTrigger},
    {0.2125f, -0.0325f, 0.01f, 0.0025f, input::kLeftBumper},
    {0.2475f, -0.0325f, 0.01f, 0.0025f, input::kRightBumper},
};

// Stick rings and thumbs, in pixels from the page origin (y down).
constexpr float kLeftStickX = 487.3f, kRightStickX = 524.7f, kStickY = 116.6f;
constexpr float kRingRadius = 15.4f, kThumbRadius = 9.9f, kThumbTravel = 4.4f;

// Places the page, shrunk by scale about the screen centre; false (nothing to draw) without a
// bound program.
bool beginPage(float px, float py, float scale) {
    if (!graphics::currentShaderProgram) return false;
    core::sceneWorld = core::multiply(core::scaling(kPageScale * scale, kPageScale * scale, 1),
                                      core::translation(px * scale, -py * scale, 0));
    return true;
}

// The keys' names in drawing order, short enough for their keys at size 7.
constexpr const wchar_t* kKeyLabels[kKeyboardKeyCount] = {
    L"Esc",   L"F1",    L"F2",   L"F3",   L"F4",  L"F5",  L"F6",   L"F7",  L"F8",    L"F9",    L"F10", L"F11", L"F12",
    L"Ins",   L"Hom",   L"PgU",  L"Prt",  L"Scr", L"Brk", L"`",    L"1",   L"2",     L"3",     L"4",   L"5",   L"6",
    L"7",     L"8",     L"9",    L"0",    L"-",   L"=",   L"Bksp", L"Tab", L"Q",     L"W",     L"E",   L"R",   L"T",
    L"Y",     L"U",     L"I",    L"O",    L"P",   L"[",   L"]",    L"\\",  L"Caps",  L"A",     L"S",   L"D",   L"F",
    L"G",     L"H",     L"J",    L"K",    L"L",   L";",   L"'",    L"#",   L"Enter", L"Shift", L"\\",  L"Z",   L"X",
    L"C",     L"V",     L"B",    L"N",    L"M",   L",",   L".",    L"/",   L"Shift", L"Ctrl",  L"Fn",  L"Win", L"Alt",
    L"Space", L"AltGr", L"Menu", L"Ctrl", L"^",   L"<",   L"v",    L">"};
constexpr float kKeyLabelSize = 7.0f;
constexpr uint32_t kKeyLabelColour = 0xFF000000u;

// The key is the mesh's first four vertices; the controller's body uses all of them.
void drawShape(const Matrix& local, const Color& colour, uint32_t vertexCount, uint32_t indexCount,
               uint32_t startIndex) {
    graphics::drawScreenShape(shapeMesh.vertices, vertexCount, shapeMesh.indices + startIndex, indexCount,
                              core::multiply(local, core::sceneWorld), colour);
}

void drawKey(const PageElement& e, const Color& colour) {
    drawShape(core::multiply(core::scaling(e.w, e.h, 1), core::translation(e.x, e.y, 0)), colour, 4, 6, 0);
}

void drawElements(std::span<const PageElement> elements, const input::InputBinding* bindings) {
    for (const PageElement& e : elements)
        drawKey(e, e.binding == kNoBinding ? kUnboundColour : bindingStateColour(bindings[e.binding]));
}

}  // namespace

float inputPageScale(float ax, float ay) {
    // The keyboard's right edge (Enter) and the controller's top, from the screen centre at full size.
    constexpr float kRightmost = 0.324f * kPageScale, kTopmost = 245.0f, kMargin = 8.0f;
    return std::clamp(std::min((ax - kMargin) / kRightmost, (ay - kMargin) / kTopmost), 0.1f, 1.0f);
}

void drawKeyboardPage(float px, float py, float scale) {
    if (!beginPage(px, py, scale)) return;
    drawElements(kKeyboard.keys, input::keyboard.slots);
}

void drawKeyboardLabels(float px, float py, float scale) {
    const core::Settings& s = core::settings;
    const float unit = kPageScale * scale, size = kKeyLabelSize * scale;
    for (size_t i = 0; i < kKeyboardKeyCount; ++i) {
        const PageElement& k = kKeyboard.keys[i];
        // The key's centre, from the page's y-up units to text pixels from the top-left corner.
        const float x = s.screenRight + unit * k.x + px * scale;
        const float y = s.screenBottom - (unit * (k.y + k.h / 2) - py * scale) - size * 0.6f;
        graphics::drawText(graphics::consolasFont, kKeyLabels[i], size, x, y, kKeyLabelColour, graphics::kTextCentred);
    }
}

void drawMousePage(float px, float py, float scale) {
    if (!beginPage(px, py, scale)) return;
    drawElements(kMouseElements, input::mouse.buttons);
}

void drawControllerPage(float px, float py, float scale) {
    using namespace graphics;
    const input::GameController& pad = input::controllers[0];
    if (beginPage(px, py, scale)) {
        const Matrix body =
            core::multiply(core::multiply(core::rotationZ(core::kPi), core::scaling(0.0175f, 0.0175f, 1)),
                           core::translation(0.23f, -0.05f, 0));
        drawShape(body, kUnboundColour, 12, 18, 6);
        drawElements(kControllerButtons, pad.bindings);
    }
    const float k = scale, ring = kRingRadius * k, thumb = kThumbRadius * k, travel = kThumbTravel * k;
    const float left = (px + kLeftStickX) * k, right = (px + kRightStickX) * k, y = (py + kStickY) * k;
    drawScreenDisc(ring, ring, left, y, kUnboundColour, kWhite);
    drawScreenDisc(ring, ring, right, y, kUnboundColour, kWhite);
    // Added in the screen's downward y: a stick pushed up moves its thumb down.
    drawScreenDisc(thumb, thumb, left + travel * pad.leftStickX.delta, y + travel * pad.leftStickY.delta,
                   bindingStateColour(pad.bindings[input::kLeftStickButton]), kWhite);
    drawScreenDisc(thumb, thumb, right + travel * pad.rightStickX.delta, y + travel * pad.rightStickY.delta,
                   bindingStateColour(pad.bindings[input::kRightStickButton]), kWhite);
}

}  // namespace frame

// The console's drawing: a translucent panel that slides down from above the screen, the input
// line with its prompt and blinking caret, and the last output lines in their markup colours.
#include "console/console.h"
#include "core/settings.h"
#include "graphics/graphics.h"

#include <algorithm>

namespace console {

namespace {

// Pixels, from the top-left corner for text and from the screen centre for the panel.
constexpr float kLinePitch = 20.0f;
constexpr float kInputBoxHeight = 25.0f;
constexpr float kTextSize = 12.0f;
constexpr float kTextLeft = 20.0f;
constexpr float kSlidePerSecond = 10.0f;  // a full slide takes 0.1 s
constexpr core::Color kPanelFill{0.0f, 0.0f, 0.0f, 0.75f};
constexpr core::Color kPanelOutline{0.3f, 0.1f, 0.1f, 1.0f};
constexpr core::Color kNoTint{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kOutlineThickness = 2.0f;
constexpr float kMargin = 10.0f;
constexpr uint32_t kPromptColour = 0xBBFFFFFF;
constexpr uint32_t kInputColour = 0xFFFFFFFF;
constexpr float kInputBoxDrop = 21.0f;  // its top edge overlaps the output area's bottom by 4 pixels
constexpr float kInputLeft = 28.0f;     // first input character; the caret sits one pixel left of it
constexpr float kCharacterAdvance = 7.0f;
constexpr float kCaretSize = 10.0f;
constexpr double kCaretTogglesPerSecond = 1.5;

// Kept across frames so that resolving a line's markup allocates only when a run outgrows
// every run seen before.
std::vector<core::MarkupRun> lineRuns;

float outputAreaHeight() { return kLinePitch * static_cast<float>(core::consoleOutput.visibleLineCount); }

// Screen space: pixels from the centre, y down, (x, y) the lower-left corner.
void drawPanel(float openness) {
    const float width = static_cast<float>(core::settings.resolutionX);
    const float height = static_cast<float>(core::settings.resolutionY);
    const float left = -width / 2.0f + kMargin;
    const float boxWidth = width - 2.0f * kMargin;
    const float area = outputAreaHeight();
    gpu::setDepthStencilState(&graphics::depthOffState, 1);
    graphics::bindShaderProgram(graphics::colorProgram);
    const float areaBottom = -height / 2.0f + area * openness;
    graphics::drawScreenRect(boxWidth, area, left, areaBottom, kPanelFill, kNoTint);
    graphics::drawScreenRectOutline(boxWidth, area, left, areaBottom, kOutlineThickness, kPanelOutline, kNoTint);
    const float inputBottom = -height / 2.0f + (area + kInputBoxDrop) * openness;
    graphics::drawScreenRect(boxWidth, kInputBoxHeight, left, inputBottom, kPanelFill, kNoTint);
    graphics::drawScreenRectOutline(boxWidth, kInputBoxHeight, left, inputBottom, kOutlineThickness, kPanelOutline,
                                    kNoTint);
}

void drawInputLine(float promptY) {
    const DevConsole& c = devConsole;
    graphics::Font& font = graphics::consolasFont;
    graphics::drawText(font, L">", kTextSize, kTextLeft, promptY, kPromptColour, 0);
    for (size_t i = 0; i < c.inputLine.size(); ++i)
        graphics::drawText(font, std::wstring_view(&c.inputLine[i], 1), kTextSize,
                           kInputLeft + kCharacterAdvance * static_cast<float>(i), promptY, kInputColour, 0);
    if (c.caretVisible)
        graphics::drawText(font, L"|", kCaretSize,
                           kInputLeft - 1.0f + kCharacterAdvance * static_cast<float>(c.caretPosition), promptY + 1.0f,
                           kPromptColour, 0);
}

// The newest line sits 25 pixels above the prompt, each older one a line pitch higher.
void drawOutputLines(float promptY) {
    const core::ConsoleOutput& out = core::consoleOutput;
    const size_t count = out.outputLines.size();
    const size_t shown = std::min<size_t>(out.visibleLineCount, count);
    // The scroll position can run ahead of the list (it counts print calls, not lines): then the
    // newest lines are shown instead of reading past the end.
    const size_t first = std::min(static_cast<size_t>(std::max(0.0f, out.scrollPosition)), count - shown);
    graphics::Font& font = graphics::consolasFont;
    for (size_t k = first; k < first + shown; ++k) {
        const float y = promptY - static_cast<float>(count - k + 1) * kLinePitch + 15.0f;
        const size_t runs = core::parseMarkup(out.outputLines[k], lineRuns);
        float x = kTextLeft;
        for (size_t r = 0; r < runs; ++r) {
            const core::MarkupRun& run = lineRuns[r];
            if (run.text.empty()) continue;
            graphics::drawText(font, run.text, kTextSize, x, y, core::packedColour(run.colour), 0);
            x += graphics::measureText(font, run.text, kTextSize);
        }
    }
}

void slideOpen(double frameDelta) {
    DevConsole& c = devConsole;
    if (c.openness < 1.0f) c.openness = static_cast<float>(c.openness + kSlidePerSecond * frameDelta);
    if (c.openness > 1.0f) c.openness = 1.0f;
    c.caretBlinkTimer += kCaretTogglesPerSecond * frameDelta;
    if (c.caretBlinkTimer > 1.0) {
        c.caretBlinkTimer = 0.0;
        c.caretVisible = !c.caretVisible;
    }
}

void slideClosed(double frameDelta) {
    DevConsole& c = devConsole;
    if (c.openness > 0.0f) c.openness = static_cast<float>(c.openness - kSlidePerSecond * frameDelta);
    if (c.openness < 0.0f) c.openness = 0.0f;
    // A half-typed line is lost when the console closes.
    resetConsoleInput();
}

}  // namespace

void drawConsole(double frameDelta) {
    DevConsole& c = devConsole;
    if (c.openness > 0.0f && graphics::immediateContext) drawPanel(c.openness);
    if (!c.consoleOpen) {
        slideClosed(frameDelta);
        return;
    }
    slideOpen(frameDelta);
    const float promptY = outputAreaHeight() * c.openness;
    // Text layouts are reused by draw order: the output first, so that typing and the caret's
    // blinking do not shift the lines onto other layouts.
    drawOutputLines(promptY);
    drawInputLine(promptY);
}

}  // namespace console

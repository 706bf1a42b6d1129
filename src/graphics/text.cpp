// Fonts and text drawing: the fonts start-up step, and the per-font cache of text layouts by the
// order in which texts are drawn within a frame. A text that keeps arriving at the same position
// of that order keeps its layout, so repeated labels cost no shaping and no allocation.
#include "graphics/text.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/status.h"

#include <algorithm>

namespace graphics {

Font arialFont;
Font consolasFont;
gpu::FontFactory* fontFactory = nullptr;

namespace {

// Frees a font's layouts and wrapper; the font is then empty and not loaded.
void releaseFont(Font& font) {
    gpu::releaseFontWrapper(font.fontWrapper);
    font = Font{};
}

// The family goes into the sentence before it is used as a format.
void reportFontFailure(const wchar_t* family, Status status) {
    std::wstring format = L"Unable to create font wrapper for font \"";
    for (const wchar_t* c = family; c && *c; ++c) format += *c == L'%' ? std::wstring(L"%%") : std::wstring(1, *c);
    format += L"\".\nError code: %s (0x%X)";
    core::reportFailure(format.c_str(), status);
}

// Process clock in whole milliseconds, as the cache entries keep it.
int32_t clockMs() { return static_cast<int32_t>(static_cast<int64_t>(platform::processClockMs())); }

// Builds the layout of the text into the entry's layout, reusing its storage.
void buildLayout(Font& font, gpu::TextLayout& layout, std::wstring_view text, float size, uint32_t flags) {
    gpu::createTextLayout(font.layoutFactory, text, font.textFormat, 0.0f, 0.0f, layout);
    gpu::setWordWrapping(layout, gpu::WordWrapping::NoWrap);
    if (flags & kTextCentred) {
        gpu::setParagraphAlignment(layout, gpu::ParagraphAlignment::Centre);
        gpu::setTextAlignment(layout, gpu::TextAlignment::Centre);
    }
    gpu::setFontSize(layout, size);
    gpu::setFontFamilyName(layout, font.familyName);
}

// Gives the entry a layout of the text, replacing what it held.
void rebuildEntry(Font& font, TextLayoutEntry& entry, std::wstring_view text, float size, float x, float y,
                  uint32_t colour, uint32_t flags, int32_t now) {
    buildLayout(font, entry.layout, text, size, flags);
    entry.lastUse = now;
    entry.text.assign(text);
    gpu::trimCapacity(entry.text, std::max<size_t>(text.size(), 32));
    entry.family.assign(font.familyName);
    entry.fontWrapper = font.fontWrapper;
    entry.x = x, entry.y = y, entry.size = size, entry.colour = colour;
}

}  // namespace

Status loadFontFamilies(const wchar_t* arialFamily, const wchar_t* consolasFamily) {
    releaseFonts();
    core::writeLog(core::LogPlain, true, L"Loading fonts...");
    gpu::setFontCacheFile(core::makeBasePath(L"FontCache.bin"));
    core::lastStatus = gpu::createFontFactory(gpu::kFontWrapperVersion, fontFactory);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create font wrapper factory.\nError code: %s (0x%X)", core::lastStatus);
    core::lastStatus = createFont(arialFont, arialFamily);
    if (failed(core::lastStatus)) {
        reportFontFailure(arialFamily, core::lastStatus);
        return core::lastStatus;
    }
    core::lastStatus = createFont(consolasFont, consolasFamily);
    if (failed(core::lastStatus)) {
        reportFontFailure(consolasFamily, core::lastStatus);
        return core::lastStatus;
    }
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

Status loadFonts() { return loadFontFamilies(L"Arial", L"Consolas"); }

void releaseFonts() {
    releaseFont(arialFont);
    releaseFont(consolasFont);
    gpu::releaseFontFactory(fontFactory);
    fontFactory = nullptr;
}

Status createFont(Font& font, const wchar_t* family) {
    releaseFont(font);
    font.familyName = family;
    gpu::FontWrapper* wrapper = nullptr;
    if (Status status = gpu::createFontWrapper(fontFactory, d3dDevice, family, wrapper); failed(status)) return status;
    font.fontWrapper = wrapper;
    font.layoutFactory = gpu::getLayoutFactory(wrapper);
    if (Status status = gpu::createTextFormat(font.layoutFactory, family, 400, false, 5, 16.0f, L"", font.textFormat);
        failed(status))
        return status;
    if (Status status = gpu::createTextGeometry(fontFactory, font.textGeometry); failed(status)) return status;
    // Only a complete font draws: a half-made one would reach for what it lacks.
    font.loaded = true;
    return kStatusOk;
}

void beginTextFrame(Font& font) {
    if (!font.loaded) return;
    gpu::drawString(font.fontWrapper, immediateContext, L"", 10.0f, 0.0f, 0.0f, 0xFF000000u, 0);
    gpu::clearTextGeometry(font.textGeometry);
}

void drawText(Font& font, std::wstring_view text, float size, float x, float y, uint32_t colour, uint32_t flags) {
    if (!font.loaded) return;
    const int32_t now = clockMs();
    const uint32_t i = font.drawCount;
    if (i < font.layoutCache.size()) {
        TextLayoutEntry& entry = font.layoutCache[i];
        // The layout holds the size and centring it was built with, so only a draw that asks for
        // the same may reuse it; otherwise the text would keep its first size or alignment.
        const bool centred = (flags & kTextCentred) != 0;
        const bool builtCentred = entry.layout.textAlignment == gpu::TextAlignment::Centre;
        if (entry.text == text && entry.size == size && builtCentred == centred) entry.lastUse = now;
        else rebuildEntry(font, entry, text, size, x, y, colour, flags, now);
    } else {
        TextLayoutEntry& entry = font.layoutCache.emplace_back();
        entry.text.reserve(32);  // so a label that changes length rarely allocates again
        rebuildEntry(font, entry, text, size, x, y, colour, flags, now);
    }
    gpu::analyzeTextLayout(font.fontWrapper, nullptr, font.layoutCache[i].layout, x, y, colour,
                           flags | gpu::kTextNoFlush, font.textGeometry);
    ++font.drawCount;
}

void flushText(Font& font) {
    if (!font.loaded) return;
    gpu::flush(font.fontWrapper, immediateContext);
    gpu::drawGeometry(font.fontWrapper, immediateContext, font.textGeometry, nullptr, nullptr, gpu::kTextRestoreState);
    font.drawCount = 0;
    const int64_t now = clockMs();
    std::erase_if(font.layoutCache,
                  [now](const TextLayoutEntry& entry) { return int64_t(entry.lastUse) + kTextLayoutLifetimeMs < now; });
}

float measureText(const Font& font, std::wstring_view text, float size) {
    if (!font.loaded) return 0.0f;
    const gpu::TextRect layoutRect{0.0f, 0.0f, float(core::settings.resolutionX), float(core::settings.resolutionY)};
    const gpu::TextRect box =
        gpu::measureString(font.fontWrapper, text, font.familyName, size, layoutRect, gpu::kTextRestoreState);
    return box.right - box.left;
}

}  // namespace graphics

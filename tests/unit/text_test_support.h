// Shared by the text tests: the offscreen device with the fonts loaded, a private font whose
// cache no other test touches, and where text ink landed in an image.
#pragma once

#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace texttest {

// The test device with loadFonts done once on it.
inline bool ensureFonts() {
    static uint64_t triedOn = 0;  // the device generation; 0: not tried
    static bool loaded = false;
    if (!gputest::ensureDevice()) return false;
    if (triedOn != gputest::deviceGeneration) {
        triedOn = gputest::deviceGeneration;
        loaded = succeeded(graphics::loadFonts());
    }
    return loaded;
}

// A font of its own, made with the process's factory and released with the object.
struct OwnFont {
    graphics::Font font;
    explicit OwnFont(const wchar_t* family) { status = graphics::createFont(font, family); }
    ~OwnFont() { gpu::releaseFontWrapper(font.fontWrapper); }
    OwnFont(const OwnFont&) = delete;
    OwnFont& operator=(const OwnFont&) = delete;
    Status status = kStatusOk;
};

// The box of pixels that differ from the clear colour; empty (right < left) when there are none.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    float centreX() const { return (left + right + 1) / 2.0f; }
    float centreY() const { return (top + bottom + 1) / 2.0f; }
};

inline InkBox inkBox(const gputest::Image& image) {
    InkBox box;
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col)
            if (!gputest::isClearColour(image.at(col, row))) {
                box.left = std::min(box.left, col), box.right = std::max(box.right, col);
                box.top = std::min(box.top, row), box.bottom = std::max(box.bottom, row);
            }
    return box;
}

}  // namespace texttest

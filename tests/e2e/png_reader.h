// Reads the replay tool's PNG captures back for the end-to-end tests.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

// Loads a PNG file through libpng into rows of 8-bit RGB or RGBA samples, which tests then read
// pixel by pixel.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;  // rows from the top
    const uint8_t* at(int x, int y) const {
        // No bounds check: callers keep x and y inside the image. With width 640 and 3 channels,
        // (2, 1) starts at byte (640 + 2) * 3 = 1926.
        return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                   static_cast<size_t>(channels);
    }
};

inline bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    image.channels = PNG_IMAGE_SAMPLE_CHANNELS(png.format);
    // Grey files are expanded to RGB, so a pixel has at least three samples. PNG_IMAGE_SIZE
    // depends on this format.
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.channels = image.channels == 4 ? 4 : 3;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace e2e

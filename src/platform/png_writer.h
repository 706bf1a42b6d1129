// PNG files from 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes an 8-bit RGB file from RGBA rows given from the top; false (with the reason in error) when the file cannot be
// written. libpng on Linux, the Windows Imaging Component on Windows.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error);

}  // namespace platform

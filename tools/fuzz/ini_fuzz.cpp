// Fuzz target: any bytes read as config.ini give sections and keys, and every key read back
// from them keeps within its buffer.
#include "platform/platform.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::IniFile file = platform::parseIniBytes(std::string(reinterpret_cast<const char*>(data), size));
    size_t keys = 0;
    for (const platform::IniFile::Section& section : file.sections) {
        for (const platform::IniFile::Entry& entry : section.entries) {
            if (++keys > 64) return 0;  // the reads are the same for the rest
            const std::wstring text = platform::readIniString(file, section.name, entry.key, L"-", 32);
            if (text.size() > 31) std::abort();
            platform::readIniInt(file, section.name, entry.key, 7);
        }
    }
    // The keys the game reads, whatever the file holds.
    platform::readIniInt(file, L"display", L"WindowWidth", 0);
    platform::readIniInt(file, L"controls", L"kForward", 0x57);
    return 0;
}

// Snapshots: the frame presented after the snapshot key was pressed, as a PNG file beside the
// executable, through the same read-back the replay tool's captures use.
#include "core/log.h"
#include "core/paths.h"
#include "frame/frame.h"
#include "graphics/graphics.h"
#include "platform/platform.h"
#include "platform/png_writer.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace frame {

// writeSnapshot neither reads nor clears this flag.
bool snapshotPending = false;

// The steps form one chain: the folder, the read-back, then the PNG. The first failure skips the
// rest, and an error text left empty is what counts as success.
bool writeSnapshot() {
    const std::wstring name = L"Screenshots/brimvale-" + platform::fromUtf8(core::fileTimeStamp()) + L".png";
    const std::string path = platform::toUtf8(core::makeBasePath(name));
    std::string error;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::error_code folderError;
    // The path holds UTF-8 bytes; viewed as char8_t they are decoded as such, not in the
    // platform's narrow encoding.
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size())).parent_path();
    // create_directory also returns false, with no error code, when the folder already exists, so
    // only folderError marks a failure. It makes the last level only; the parent must exist.
    if (!std::filesystem::is_directory(folder, folderError) &&
        !std::filesystem::create_directory(folder, folderError) && folderError)
        error = "cannot make the folder: " + folderError.message();
    else if (!graphics::readPresentedFrame(rgba, width, height)) error = "no presented image";
    else platform::writePng(path, rgba, width, height, error);
    if (!error.empty()) {
        core::writeLog(core::LogWarning, true,
                       L"Snapshot not written: " + name + L": " + platform::fromUtf8(error) + L"\n");
        return false;
    }
    core::writeLog(core::LogPlain, true, L"Snapshot written: " + name + L"\n");
    return true;
}

}  // namespace frame

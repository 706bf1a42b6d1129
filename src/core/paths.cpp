// Paths under the executable's folder.
#include "core/paths.h"

#include "platform/platform.h"

namespace core {

// Joins names to the executable's folder. resolveModulePaths has to run first, since the builders
// read baseFolder as it stands and an empty one gives a path that starts with the separator.
std::wstring baseFolder;

void resolveModulePaths() { baseFolder = platform::removeFileSpec(platform::modulePath()); }

std::wstring makeBasePath(const std::wstring& name) {
    std::wstring path = baseFolder;
    while (!path.empty() && path.back() == platform::kPathSeparator) path.pop_back();
    // A name made up of separators alone leaves the folder and one separator.
    size_t skip = 0;
    while (skip < name.size() && name[skip] == platform::kPathSeparator) ++skip;
    return path + platform::kPathSeparator + name.substr(skip);
}

std::wstring makeAssetPath(const std::wstring& folder, const std::wstring& file) { return makeBasePath(folder + file); }

}  // namespace core

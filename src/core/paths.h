// Paths under the folder that holds the executable (log.txt, Shaders/, Models/).
#pragma once

#include <string>

namespace core {

// The executable's folder, set by resolveModulePaths at start-up.
extern std::wstring baseFolder;

void resolveModulePaths();
// baseFolder + separator + name, with exactly one separator between them.
std::wstring makeBasePath(const std::wstring& name);
// baseFolder + folder + file, e.g. makeAssetPath(L"/Shaders/", L"plain.hlsl").
std::wstring makeAssetPath(const std::wstring& folder, const std::wstring& file);

}  // namespace core

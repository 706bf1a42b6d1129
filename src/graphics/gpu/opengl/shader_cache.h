// The cache of translated shaders: in this process by key, and on disk between starts. A key
// hashes the source, the entry point, the stage and the translators' identity, so an edited
// shader or an upgraded compiler misses and is translated again. Internal to the OpenGL back end;
// tests include it.
#pragma once

#include "graphics/gpu/gpu.h"

#include <cstdint>
#include <string>

namespace gpu {

uint64_t shaderKey(const std::string& source, const char* entryPoint, ShaderStage stage);
// Where one entry point of one file is kept: each has one cache file, which a new source replaces.
uint64_t shaderSlot(const std::wstring& path, const char* entryPoint, ShaderStage stage);

// One cache file: a tag, a checksum of the rest, the key, then the code. decodeShaderCode is
// false for anything else (a torn or edited file, another key), leaving out untouched.
std::string encodeShaderCode(uint64_t key, const ShaderCode& code);
bool decodeShaderCode(const std::string& bytes, uint64_t key, ShaderCode& out);

// This process's copy first, then the disk; false on a miss (a corrupt file counts as one). The
// first use of a folder once it is set removes this program's files there of other builds.
bool findCachedShader(uint64_t slot, uint64_t key, ShaderCode& out);
// Keeps the code for this process, in place of what it had for the key, and, when a folder is
// set, on disk; a refused write is ignored.
void storeCachedShader(uint64_t slot, uint64_t key, const ShaderCode& code);
// Forgets this process's copies (tests: the next find goes to the disk).
void forgetCachedShaders();

// The cache file of a slot, empty without a folder: "<program>-<build>-<slot>.shader", the program
// being the executable's path and the build the translators' and the executable's identity, so
// that what a program left from other builds is known by name.
std::string shaderCachePath(uint64_t slot);

}  // namespace gpu

// A bound on what the preprocessor can make of a shader source, found before the compiler runs:
// macros that each repeat the one before grow the text exponentially (forty doublings are a
// trillion tokens), and the compiler would take all memory expanding them.
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gpu {

// Sources above this size are not compiled at all.
constexpr size_t kMaxShaderSourceBytes = 4u << 20;
// Nor are sources whose preprocessed form may hold more tokens than this: hundreds of times our
// largest shader, and about 150 MB of compiler memory.
constexpr uint64_t kMaxPreprocessedTokens = 250'000;

// An upper bound on the tokens of the preprocessed source, saturating at limit + 1: every macro
// use counted as its full expansion (function-like macros with their arguments' expansions, each
// conditional branch taken, a pasted token as the largest macro there is). Linear in the source.
uint64_t preprocessedTokenBound(std::string_view source, uint64_t limit);

// Reads a shader file for either back end's compiler, without a UTF-8 byte-order mark. A file that
// cannot be read keeps the read's status; one over either bound is kStatusFail. Either way the
// reason goes to standard error.
Status readBoundedShaderSource(const std::wstring& path, std::string& out);

}  // namespace gpu

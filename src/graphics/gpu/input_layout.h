// What every back end shares of the input layout: the check of the elements against the vertex
// shader's inputs and the attributes they make.
#pragma once

#include "graphics/gpu/gpu.h"

namespace gpu {

constexpr uint32_t kMaxAttributes = 16;

// The attributes of the elements, or kStatusInvalidArgument unless every input of the vertex
// shader has an element of the same semantic, index and scalar kind and every element feeds an
// input. out is left untouched on failure; created stays for the caller to set.
Status buildInputLayout(const InputElementDesc* elements, uint32_t count, const ShaderCode& vertexShader,
                        InputLayout& out);

}  // namespace gpu

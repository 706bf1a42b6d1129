// Transform math: 4x4 float matrices, row vectors, left-handed (y up, the default camera looks
// along +z). Element (r, c) sits at index 4r + c; translation is in the fourth row; a chain that
// applies A then B is multiply(A, B). Matrices go to the GPU transposed.
#pragma once

#include <cstdint>

namespace graphics {

struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Float3 {
    float x = 0, y = 0, z = 0;
};

// Red, green, blue, alpha.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

// The six process-wide matrices.
extern Matrix identityWorld;
extern Matrix sceneWorld;
extern Matrix viewMatrix;
extern Matrix projectionMatrix;
extern Matrix screenViewMatrix;
extern Matrix screenProjectionMatrix;

}  // namespace graphics

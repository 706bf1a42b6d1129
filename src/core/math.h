// Transform math: 4x4 float matrices, row vectors, left-handed (y up, the default camera looks
// along +z). Element (r, c) sits at index 4r + c; translation is in the fourth row; a chain that
// applies A then B is multiply(A, B). Matrices go to the GPU transposed.
#pragma once

#include <cstdint>

namespace core {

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

// ---- Matrices ------------------------------------------------------------------------------

// a x b: applies a first, then b.
Matrix multiply(const Matrix& a, const Matrix& b);
Matrix transpose(const Matrix& m);
float determinant(const Matrix& m);

// Identity with (x, y, z, 1) as its fourth row.
Matrix translation(float x, float y, float z);
Matrix scaling(float sx, float sy, float sz);
// Rows (cos, sin, 0, 0), (-sin, cos, 0, 0): (1, 0, 0) turns towards (0, 1, 0).
Matrix rotationZ(float angle);
// Rotation by angle about a unit axis; equals rotationZ for the axis (0, 0, 1).
Matrix rotationNormal(Float3 axis, float angle);
// Rotation matrix of a unit quaternion (x, y, z, w).
Matrix rotationQuaternion(Vector4 q);
// Unit quaternion of the rotation in the upper 3x3 of m (which must be a rotation).
Vector4 quaternionFromMatrix(const Matrix& m);

// Left-handed view matrix: z axis along direction, x = up x z, y = z x x.
Matrix lookTo(Float3 eye, Float3 direction, Float3 up);
Matrix lookAt(Float3 eye, Float3 focus, Float3 up);
// Left-handed projections onto depth 0 (near) .. 1 (far).
Matrix perspective(float fovY, float aspect, float nearZ, float farZ);
Matrix orthographic(float width, float height, float nearZ, float farZ);

// Splits an affine matrix into scale, rotation quaternion and translation. A zero-length axis is
// replaced by one orthogonal to the others; a negative determinant negates the largest axis.
// Returns false when the normalised axes do not form a rotation (tolerance 0.0001).
bool decompose(const Matrix& m, Float3& scale, Vector4& rotation, Float3& translationOut);

// ---- Vectors -------------------------------------------------------------------------------

// v x m (row vector).
Vector4 transform(Vector4 v, const Matrix& m);
// (p, 1) x m, without the division by w.
Float3 transformPoint(Float3 p, const Matrix& m);
// (d, 0) x m.
Float3 transformDirection(Float3 d, const Matrix& m);

Float3 add(Float3 a, Float3 b);
Float3 subtract(Float3 a, Float3 b);
Float3 scale3(Float3 v, float s);
float dot(Float3 a, Float3 b);
Float3 cross(Float3 a, Float3 b);
float length(Float3 v);
// v / |v|, or v unchanged when |v| is 0.
Float3 normalize(Float3 v);

// Sine and cosine together; the angle is first reduced to [-pi, pi].
void sinCos(float angle, float& sine, float& cosine);

constexpr float kPi = 3.141592654f;
constexpr float kTwoPi = 6.283185307f;

}  // namespace core

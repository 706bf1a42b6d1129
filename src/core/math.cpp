// Transform math in the row-vector, left-handed convention of math.h.
#include "core/math.h"

#include <cmath>
#include <utility>

namespace core {

// Builds, combines and splits 4x4 matrices and supplies the vector helpers they rest on. A Matrix
// starts as identity, so most builders write just the elements that differ, while the projections
// start from zero(). Both rotation-by-angle builders and perspective take their sines from sinCos,
// and lookAt is lookTo with a computed direction. decompose runs the other way, from a matrix back
// to scale, rotation and translation, through determinant and quaternionFromMatrix. The functions
// work on their arguments alone; none touches the matrices declared here.
Matrix identityWorld;
Matrix sceneWorld;
Matrix viewMatrix;
Matrix projectionMatrix;
Matrix screenViewMatrix;
Matrix screenProjectionMatrix;

namespace {

float& at(Matrix& m, int r, int c) { return m.m[4 * r + c]; }
float at(const Matrix& m, int r, int c) { return m.m[4 * r + c]; }

Float3 row3(const Matrix& m, int r) { return {at(m, r, 0), at(m, r, 1), at(m, r, 2)}; }

Float3 basis(int i) {
    Float3 v;
    if (i == 0) v.x = 1;
    else if (i == 1) v.y = 1;
    else v.z = 1;
    return v;
}

// Needed because a default Matrix is identity: perspective must have 0 at (3, 3), or w would be z
// + 1 instead of z.
Matrix zero() {
    Matrix m;
    for (float& f : m.m) f = 0;
    return m;
}

}  // namespace

// The product is built in a local, so a result may be assigned back to an argument. Order matters:
// translation(1, 0, 0) followed by scaling(2, 2, 2) leaves 2 in the translation row, the reverse
// order leaves 1.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            at(r, i, j) = at(a, i, 0) * at(b, 0, j) + at(a, i, 1) * at(b, 1, j) + at(a, i, 2) * at(b, 2, j) +
                          at(a, i, 3) * at(b, 3, j);
    return r;
}

Matrix transpose(const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) at(r, i, j) = at(m, j, i);
    return r;
}

float determinant(const Matrix& m) {
    // Laplace expansion along the first row, with 2x2 minors of the lower two rows.
    const float* a = m.m;
    // s0 to s5 take the column pairs 01, 02, 03, 12, 13 and 23 of the last two rows.
    float s0 = a[8] * a[13] - a[9] * a[12];
    float s1 = a[8] * a[14] - a[10] * a[12];
    float s2 = a[8] * a[15] - a[11] * a[12];
    float s3 = a[9] * a[14] - a[10] * a[13];
    float s4 = a[9] * a[15] - a[11] * a[13];
    float s5 = a[10] * a[15] - a[11] * a[14];
    // Each c is the 3x3 minor of the lower three rows with its own column left out; the s values
    // are shared between them, and the signs alternate in the final sum.
    float c0 = a[5] * s5 - a[6] * s4 + a[7] * s3;
    float c1 = a[4] * s5 - a[6] * s2 + a[7] * s1;
    float c2 = a[4] * s4 - a[5] * s2 + a[7] * s0;
    float c3 = a[4] * s3 - a[5] * s1 + a[6] * s0;
    return a[0] * c0 - a[1] * c1 + a[2] * c2 - a[3] * c3;
}

Matrix translation(float x, float y, float z) {
    Matrix m;
    at(m, 3, 0) = x;
    at(m, 3, 1) = y;
    at(m, 3, 2) = z;
    return m;
}

Matrix scaling(float sx, float sy, float sz) {
    Matrix m;
    at(m, 0, 0) = sx;
    at(m, 1, 1) = sy;
    at(m, 2, 2) = sz;
    return m;
}

Matrix rotationZ(float angle) {
    float s, c;
    sinCos(angle, s, c);
    Matrix m;
    at(m, 0, 0) = c;
    at(m, 0, 1) = s;
    at(m, 1, 0) = -s;
    at(m, 1, 1) = c;
    return m;
}

// The axis is not normalised here, so any other length distorts the result. For (0, 0, 1) the
// products with x and y vanish and element (2, 2) becomes c + t = 1.
Matrix rotationNormal(Float3 n, float angle) {
    float s, c;
    sinCos(angle, s, c);
    float t = 1.0f - c;
    Matrix m;
    at(m, 0, 0) = c + t * n.x * n.x;
    at(m, 0, 1) = t * n.x * n.y + s * n.z;
    at(m, 0, 2) = t * n.x * n.z - s * n.y;
    at(m, 1, 0) = t * n.x * n.y - s * n.z;
    at(m, 1, 1) = c + t * n.y * n.y;
    at(m, 1, 2) = t * n.y * n.z + s * n.x;
    at(m, 2, 0) = t * n.x * n.z + s * n.y;
    at(m, 2, 1) = t * n.y * n.z - s * n.x;
    at(m, 2, 2) = c + t * n.z * n.z;
    return m;
}

// Every term is a product of two components, so q and -q give the same matrix. A q that is not of
// unit length yields a matrix that is not a pure rotation.
Matrix rotationQuaternion(Vector4 q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix m;
    at(m, 0, 0) = 1 - 2 * (yy + zz);
    at(m, 0, 1) = 2 * (xy + wz);
    at(m, 0, 2) = 2 * (xz - wy);
    at(m, 1, 0) = 2 * (xy - wz);
    at(m, 1, 1) = 1 - 2 * (xx + zz);
    at(m, 1, 2) = 2 * (yz + wx);
    at(m, 2, 0) = 2 * (xz + wy);
    at(m, 2, 1) = 2 * (yz - wx);
    at(m, 2, 2) = 1 - 2 * (xx + yy);
    return m;
}

Vector4 quaternionFromMatrix(const Matrix& m) {
    // Pick the largest of 4x^2, 4y^2, 4z^2, 4w^2 so the division is well conditioned.
    float r00 = at(m, 0, 0), r01 = at(m, 0, 1), r02 = at(m, 0, 2);
    float r10 = at(m, 1, 0), r11 = at(m, 1, 1), r12 = at(m, 1, 2);
    float r20 = at(m, 2, 0), r21 = at(m, 2, 1), r22 = at(m, 2, 2);
    Vector4 q;
    // The sign of r22 tells whether x, y or z, w hold more of the unit length, and the second test
    // picks the larger of that pair. For a rotation this keeps four at 1 or above, so the square
    // root never nears zero. Identity gives four = 4, inv = 0.25 and q = (0, 0, 0, 1).
    if (r22 <= 0) {
        float dif10 = r11 - r00, omr22 = 1 - r22;
        if (dif10 <= 0) {
            float four = omr22 - dif10, inv = 0.5f / std::sqrt(four);
            q = {four * inv, (r01 + r10) * inv, (r02 + r20) * inv, (r12 - r21) * inv};
        } else {
            float four = omr22 + dif10, inv = 0.5f / std::sqrt(four);
            q = {(r01 + r10) * inv, four * inv, (r12 + r21) * inv, (r20 - r02) * inv};
        }
    } else {
        float sum10 = r11 + r00, opr22 = 1 + r22;
        if (sum10 <= 0) {
            float four = opr22 - sum10, inv = 0.5f / std::sqrt(four);
            q = {(r02 + r20) * inv, (r12 + r21) * inv, four * inv, (r01 - r10) * inv};
        } else {
            float four = opr22 + sum10, inv = 0.5f / std::sqrt(four);
            q = {(r12 - r21) * inv, (r20 - r02) * inv, (r01 - r10) * inv, four * inv};
        }
    }
    return q;
}

// up must not be parallel to direction: their cross product would be zero, normalize would return
// it unchanged, and the x and y columns would collapse.
Matrix lookTo(Float3 eye, Float3 direction, Float3 up) {
    Float3 z = normalize(direction);
    Float3 x = normalize(cross(up, z));
    // No normalising needed: z and x are already unit length and perpendicular.
    Float3 y = cross(z, x);
    Matrix m;
    at(m, 0, 0) = x.x;
    at(m, 0, 1) = y.x;
    at(m, 0, 2) = z.x;
    at(m, 1, 0) = x.y;
    at(m, 1, 1) = y.y;
    at(m, 1, 2) = z.y;
    at(m, 2, 0) = x.z;
    at(m, 2, 1) = y.z;
    at(m, 2, 2) = z.z;
    // The axes stand in the columns, which inverts the camera's rotation, so the eye has to be
    // projected on each axis and negated. With the eye at (0, 0, -5) looking along +z, the world
    // origin lands at depth 5.
    at(m, 3, 0) = -dot(x, eye);
    at(m, 3, 1) = -dot(y, eye);
    at(m, 3, 2) = -dot(z, eye);
    return m;
}

// focus must differ from eye, or the direction has no length.
Matrix lookAt(Float3 eye, Float3 focus, Float3 up) { return lookTo(eye, subtract(focus, eye), up); }

Matrix perspective(float fovY, float aspect, float nearZ, float farZ) {
    float s, c;
    sinCos(0.5f * fovY, s, c);
    float h = c / s;
    float r = farZ / (farZ - nearZ);
    Matrix m = zero();
    at(m, 0, 0) = h / aspect;
    at(m, 1, 1) = h;
    at(m, 2, 2) = r;
    // Copies view z into w for the later division. With near 1 and far 5, r is 1.25: z = 1 gives 0
    // / 1 = 0, and z = 5 gives 5 / 5 = 1.
    at(m, 2, 3) = 1;
    at(m, 3, 2) = -r * nearZ;
    return m;
}

// w stays 1, so depth is linear: with near 1 and far 5, z = 3 maps to 0.5. The volume is centred,
// x = width / 2 landing on 1.
Matrix orthographic(float width, float height, float nearZ, float farZ) {
    float r = 1.0f / (farZ - nearZ);
    Matrix m = zero();
    at(m, 0, 0) = 2.0f / width;
    at(m, 1, 1) = 2.0f / height;
    at(m, 2, 2) = r;
    at(m, 3, 2) = -r * nearZ;
    at(m, 3, 3) = 1;
    return m;
}

bool decompose(const Matrix& m, Float3& scale, Vector4& rotation, Float3& translationOut) {
    constexpr float kEpsilon = 0.0001f;
    translationOut = row3(m, 3);

    Float3 axes[3] = {row3(m, 0), row3(m, 1), row3(m, 2)};
    // Measured before any axis is replaced, so a flattened axis still reports its own tiny length
    // as scale.
    float scales[3] = {length(axes[0]), length(axes[1]), length(axes[2])};

    // a: largest scale, c: smallest (the first index wins a tie).
    int a = 0, b = 1, c = 2;
    // The order of the three swaps matters. Lengths 1, 3, 2 end as a = 1, b = 2, c = 0.
    if (scales[b] > scales[a]) std::swap(a, b);
    if (scales[c] > scales[a]) std::swap(a, c);
    if (scales[c] > scales[b]) std::swap(b, c);

    // If even the largest axis is this short, all three are replaced and the rotation comes out as
    // identity.
    if (scales[a] < kEpsilon) axes[a] = basis(a);
    axes[a] = normalize(axes[a]);

    if (scales[b] < kEpsilon) {
        // Prefer the canonical axis b made orthogonal to axis a, so a flat matrix keeps its
        // orientation; fall back to the canonical axis least parallel to axis a.
        Float3 candidate = basis(b);
        candidate = subtract(candidate, scale3(axes[a], dot(candidate, axes[a])));
        // Below 0.5 the canonical axis lies within 30 degrees of axis a, too close to give a
        // dependable perpendicular.
        if (length(candidate) < 0.5f) {
            float ax = std::fabs(axes[a].x), ay = std::fabs(axes[a].y), az = std::fabs(axes[a].z);
            int least = (ax <= ay && ax <= az) ? 0 : (ay <= az ? 1 : 2);
            candidate = cross(axes[a], basis(least));
        }
        axes[b] = candidate;
    }
    axes[b] = normalize(axes[b]);

    if (scales[c] < kEpsilon) {
        // Keep the substitute right-handed so a degenerate axis never flips another one.
        bool cyclic = (b == (a + 1) % 3);
        axes[c] = cyclic ? cross(axes[a], axes[b]) : cross(axes[b], axes[a]);
    }
    axes[c] = normalize(axes[c]);

    Matrix r;
    for (int i = 0; i < 3; ++i) {
        at(r, i, 0) = axes[i].x;
        at(r, i, 1) = axes[i].y;
        at(r, i, 2) = axes[i].z;
    }
    float det = determinant(r);
    // A quaternion cannot hold a mirror, so the flip moves into the scale. scaling(1, -1, 1) comes
    // back as scale (-1, 1, 1) with a half turn about z, which multiplies out to the same matrix.
    if (det < 0) {
        scales[a] = -scales[a];
        axes[a] = scale3(axes[a], -1);
        at(r, a, 0) = axes[a].x;
        at(r, a, 1) = axes[a].y;
        at(r, a, 2) = axes[a].z;
        det = -det;
    }
    scale = {scales[0], scales[1], scales[2]};
    det -= 1.0f;
    // Unit axes have determinant 1 only when perpendicular. The difference is squared, so up to
    // about 0.01 passes; a 45 degree shear gives 0.707 and fails. By then scale and translationOut
    // are already written, but rotation is not.
    if (det * det > kEpsilon) return false;
    rotation = quaternionFromMatrix(r);
    return true;
}

Vector4 transform(Vector4 v, const Matrix& m) {
    return {v.x * at(m, 0, 0) + v.y * at(m, 1, 0) + v.z * at(m, 2, 0) + v.w * at(m, 3, 0),
            v.x * at(m, 0, 1) + v.y * at(m, 1, 1) + v.z * at(m, 2, 1) + v.w * at(m, 3, 1),
            v.x * at(m, 0, 2) + v.y * at(m, 1, 2) + v.z * at(m, 2, 2) + v.w * at(m, 3, 2),
            v.x * at(m, 0, 3) + v.y * at(m, 1, 3) + v.z * at(m, 2, 3) + v.w * at(m, 3, 3)};
}

Float3 transformPoint(Float3 p, const Matrix& m) {
    Vector4 r = transform({p.x, p.y, p.z, 1}, m);
    return {r.x, r.y, r.z};
}

Float3 transformDirection(Float3 d, const Matrix& m) {
    Vector4 r = transform({d.x, d.y, d.z, 0}, m);
    return {r.x, r.y, r.z};
}

Float3 add(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 subtract(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 scale3(Float3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 cross(Float3 a, Float3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Float3 v) { return std::sqrt(dot(v, v)); }

Float3 normalize(Float3 v) {
    float len = length(v);
    // Catches exact zero alone, sparing callers a division by zero; they get a zero vector back,
    // not a unit one.
    if (len == 0) return v;
    return scale3(v, 1.0f / len);
}

void sinCos(float angle, float& sine, float& cosine) {
    // Reduce by the nearest multiple of 2 pi (half away from zero), as float constants.
    float quotient = std::round(0.15915494f * angle);
    // An angle of 7 has quotient 1 and becomes about 0.717.
    float y = angle - 6.2831855f * quotient;
    sine = std::sin(y);
    cosine = std::cos(y);
}

}  // namespace core

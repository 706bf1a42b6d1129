// Transform math: products, view and projection values, decomposition, sin/cos accuracy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graphics/math.h"

using namespace graphics;

namespace {

constexpr float kTol = 1e-5f;

void expectVec(Vector4 got, Vector4 want, float tol = kTol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

void expectMatrix(const Matrix& got, const Matrix& want, float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// Quaternions q and -q are the same rotation.
void expectSameRotation(Vector4 got, Vector4 want) {
    // A negative dot product means the two quaternions have opposite signs, so got is flipped
    // before the component-wise comparison: (0, 0, -1, 0) against (0, 0, 1, 0) gives -1 and then
    // matches.
    float sign = (got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w) < 0 ? -1.f : 1.f;
    expectVec({sign * got.x, sign * got.y, sign * got.z, sign * got.w}, want);
}

}  // namespace

TEST(GraphicsMath, PointsThroughMatrices) {
    struct Case {
        const char* name;
        Matrix m;
        Vector4 in, out;
    };
    const float h = kPi / 2;
    // Points are row vectors, so the left factor of a product applies first: x = 1 scaled by 2 and
    // moved by 1 is 3, while moving first gives (1 + 1) * 2 = 4. A w of 1 picks up translation and
    // a w of 0 does not. The look-at rows fix the view direction as +z: a point 2 ahead of the eye
    // lands at z = 2.
    const Case cases[] = {
        {"translation", translation(1, 2, 3), {0, 0, 0, 1}, {1, 2, 3, 1}},
        {"translation leaves directions", translation(1, 2, 3), {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"scale then translate", multiply(scaling(2, 2, 2), translation(1, 0, 0)), {1, 0, 0, 1}, {3, 0, 0, 1}},
        {"translate then scale", multiply(translation(1, 0, 0), scaling(2, 2, 2)), {1, 0, 0, 1}, {4, 0, 0, 1}},
        {"rotation z", rotationZ(h), {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"rotation about z axis", rotationNormal({0, 0, 1}, h), {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"rotation about y axis", rotationNormal({0, 1, 0}, h), {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"rotation about x axis", rotationNormal({1, 0, 0}, h), {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"rotate then translate", multiply(rotationZ(h), translation(5, 0, 0)), {1, 0, 0, 1}, {5, 1, 0, 1}},
        {"orthographic corner", orthographic(1920, 1080, 0.001f, 10000), {960, 540, 1, 1}, {1, 1, 0.0001f, 1}},
        {"look-at moves the eye to the origin", lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0}), {0, 0, -1, 1}, {0, 0, 0, 1}},
        {"look-at along +x", lookAt({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {2, 0, 0, 1}, {0, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectVec(transform(c.in, c.m), c.out);
    }
}

TEST(GraphicsMath, RotationNormalAgreesWithRotationZAndQuaternion) {
    for (float angle : {-2.5f, -0.3f, 0.0f, 0.7f, 3.0f}) {
        SCOPED_TRACE(angle);
        expectMatrix(rotationNormal({0, 0, 1}, angle), rotationZ(angle));
        Float3 axis = normalize({1, 2, -3});
        Matrix r = rotationNormal(axis, angle);
        // Comparing the rebuilt matrix instead of the quaternion makes the sign irrelevant, since
        // q and -q rebuild the same matrix.
        expectMatrix(rotationQuaternion(quaternionFromMatrix(r)), r);
        EXPECT_NEAR(determinant(r), 1.0f, kTol);
    }
    // The half-turn cases exercise every branch of the quaternion extraction.
    for (Float3 axis : {Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, 1}}) {
        // At a half turn w is cos(pi / 2), about 0, so an extraction that divided by w would break
        // down here.
        Matrix r = rotationNormal(axis, kPi);
        expectMatrix(rotationQuaternion(quaternionFromMatrix(r)), r);
    }
}

TEST(GraphicsMath, LookAtAndProjectionValues) {
    Matrix view = lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
    Matrix want;
    // A default Matrix is the identity. With the eye at z = -1 looking along +z, the view only
    // adds 1 to z.
    want.m[14] = 1;
    expectMatrix(view, want);
    // lookTo takes a direction where lookAt takes a target. The length of 5 must not scale the
    // result.
    expectMatrix(lookTo({0, 0, -1}, {0, 0, 5}, {0, 1, 0}), want);

    Matrix p = perspective(kPi / 4, 16.0f / 9.0f, 0.001f, 10000);
    // The vertical scale is 1 / tan(pi / 8) = 2.41421, half the field of view being pi / 8.
    // Dividing it by the 16:9 aspect gives 1.358 for x. Depth scale is far / (far - near), and
    // m[14] is minus near times that.
    EXPECT_NEAR(p.m[5], 2.41421f, 1e-4f);
    EXPECT_NEAR(p.m[0], 1.35800f, 1e-4f);
    EXPECT_NEAR(p.m[10], 1.0000001f, 1e-6f);
    // This element copies view z into w, which makes the later division by w a division by
    // distance.
    EXPECT_NEAR(p.m[11], 1.0f, 0);
    EXPECT_NEAR(p.m[14], -0.0010000001f, 1e-9f);
    EXPECT_EQ(p.m[15], 0.0f);
    // Near plane maps to depth 0, far plane to depth 1.
    Vector4 nearPoint = transform({0, 0, 0.001f, 1}, p);
    Vector4 farPoint = transform({0, 0, 10000, 1}, p);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(GraphicsMath, DeterminantAndTranspose) {
    EXPECT_NEAR(determinant(scaling(2, 3, 4)), 24.0f, kTol);
    // Translation leaves the determinant alone, and one flipped axis makes it negative.
    EXPECT_NEAR(determinant(multiply(scaling(1, -1, 1), translation(7, 8, 9))), -1.0f, kTol);
    Matrix m;
    // The fill is deliberately not symmetric: elements 1 and 4 are -1 and 0, elements 11 and 14
    // are 0 and -2. A transpose that returned its input would fail the two exact checks below.
    for (int i = 0; i < 16; ++i) m.m[i] = float(i * i % 7) - 2.0f;
    EXPECT_NEAR(determinant(transpose(m)), determinant(m), 1e-3f);
    EXPECT_EQ(transpose(m).m[1], m.m[4]);
    EXPECT_EQ(transpose(m).m[14], m.m[11]);
}

TEST(GraphicsMath, Decompose) {
    struct Case {
        const char* name;
        Matrix m;
        Float3 scale;
        Vector4 rotation;
        Float3 translation;
    };
    // Quaternions hold half the angle, so the turn of pi / 4 in the first case needs the sine and
    // cosine of pi / 8.
    const float s45 = std::sin(kPi / 8), c45 = std::cos(kPi / 8);
    // An axis scaled to zero has lost its direction, yet a valid rotation is still expected, here
    // the identity. In the mirror case, scale (1, -2, 1) followed by the half turn, which negates
    // x and y, gives back (-1, 2, 1).
    const Case cases[] = {
        {"scale rotate translate",
         multiply(multiply(scaling(2, 3, 4), rotationZ(kPi / 4)), translation(1, 2, 3)),
         {2, 3, 4},
         {0, 0, s45, c45},
         {1, 2, 3}},
        {"zero axis is substituted",
         multiply(scaling(2, 0, 3), translation(0, 5, 0)),
         {2, 0, 3},
         {0, 0, 0, 1},
         {0, 5, 0}},
        {"two zero axes", scaling(0, 0, 5), {0, 0, 5}, {0, 0, 0, 1}, {0, 0, 0}},
        {"all axes zero", scaling(0, 0, 0), {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
        // Mirror in x: the largest axis (y) takes the sign, leaving a half turn about z.
        {"negative determinant", scaling(-1, 2, 1), {1, -2, 1}, {0, 0, 1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Float3 scale, trans;
        Vector4 rotation;
        // Fatal on failure, because the outputs compared below mean something only when decompose
        // succeeds.
        ASSERT_TRUE(decompose(c.m, scale, rotation, trans));
        EXPECT_NEAR(scale.x, c.scale.x, kTol);
        EXPECT_NEAR(scale.y, c.scale.y, kTol);
        EXPECT_NEAR(scale.z, c.scale.z, kTol);
        expectSameRotation(rotation, c.rotation);
        EXPECT_NEAR(trans.x, c.translation.x, kTol);
        EXPECT_NEAR(trans.y, c.translation.y, kTol);
        EXPECT_NEAR(trans.z, c.translation.z, kTol);
    }

    // A shear is not scale x rotation.
    Matrix shear;
    shear.m[4] = 1;  // row y = (1, 1, 0)
    Float3 scale, trans;
    Vector4 rotation;
    // Rows x (1, 0, 0) and y (1, 1, 0) have a dot product of 1. Scaling the rows of a rotation
    // keeps them perpendicular, so no scale and rotation can produce this matrix.
    EXPECT_FALSE(decompose(shear, scale, rotation, trans));
}

TEST(GraphicsMath, SinCosAccuracy) {
    float worst = 0;
    for (int i = -20000; i <= 20000; ++i) {
        // 34 radians is more than five full turns each way, so the reduction of large angles is
        // tested along with the basic range.
        float angle = float(i) * 0.0017f;  // about +-34 radians
        float s, c;
        sinCos(angle, s, c);
        // The reference is computed in double from the same float angle, so rounding of the angle
        // itself does not count as an error of sinCos.
        worst = std::max(worst, std::fabs(s - float(std::sin(double(angle)))));
        worst = std::max(worst, std::fabs(c - float(std::cos(double(angle)))));
    }
    EXPECT_LT(worst, 1e-5f);
    float s, c;
    sinCos(kPi / 2, s, c);
    EXPECT_NEAR(s, 1.0f, 1e-6f);
    EXPECT_NEAR(c, 0.0f, 1e-6f);
}

// Dividing by a zero length would give NaN, which fails EXPECT_EQ. The second vector has length 5,
// hence 3 / 5 and 4 / 5.
TEST(GraphicsMath, NormalizeLeavesZeroVectorAlone) {
    Float3 z = normalize({0, 0, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    Float3 n = normalize({3, 0, 4});
    EXPECT_NEAR(n.x, 0.6f, kTol);
    EXPECT_NEAR(n.z, 0.8f, kTol);
}

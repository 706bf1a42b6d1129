// Transform math: products, view and projection values, decomposition, sin/cos accuracy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/math.h"

using namespace core;

namespace {

// Points, matrices and quaternions with known answers are run through the core math functions and
// compared within a tolerance, 1e-5 unless a test passes its own. The expected values fix the
// conventions that callers depend on: vectors are rows multiplied from the left, translation sits
// in m[12] to m[14], views look along +z, and depth runs from 0 to 1. Where no value is written
// out, results are checked against each other, such as a matrix against its round trip through a
// quaternion, or against the standard library's sine and cosine.
constexpr float kTol = 1e-5f;

void expectVec(core::Vector4 got, core::Vector4 want, float tol = kTol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

void expectMatrix(const Matrix& got, const Matrix& want, float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// Quaternions q and -q are the same rotation.
void expectSameRotation(core::Vector4 got, core::Vector4 want) {
    // A negative dot product means that the two have opposite signs, so got is flipped before
    // comparing. For example, (0, 0, -1, 0) against (0, 0, 1, 0) gives -1 and then matches.
    float sign = (got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w) < 0 ? -1.f : 1.f;
    expectVec({sign * got.x, sign * got.y, sign * got.z, sign * got.w}, want);
}

}  // namespace

// multiply(a, b) applies a first, and the two mixed cases pin that order: x = 1 scaled then moved
// is 1 * 2 + 1 = 3, moved then scaled it is (1 + 1) * 2 = 4. In the orthographic case half the
// width and height, 960 and 540, land on 1, and depth 1 of 10000 lands near 0.0001.
TEST(GraphicsMath, PointsThroughMatrices) {
    struct Case {
        const char* name;
        Matrix m;
        Vector4 in, out;
    };
    const float h = core::kPi / 2;
    const Case cases[] = {
        {"translation", core::translation(1, 2, 3), {0, 0, 0, 1}, {1, 2, 3, 1}},
        {"translation leaves directions", core::translation(1, 2, 3), {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"scale then translate",
         core::multiply(core::scaling(2, 2, 2), core::translation(1, 0, 0)),
         {1, 0, 0, 1},
         {3, 0, 0, 1}},
        {"translate then scale",
         core::multiply(core::translation(1, 0, 0), core::scaling(2, 2, 2)),
         {1, 0, 0, 1},
         {4, 0, 0, 1}},
        {"rotation z", core::rotationZ(h), {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"rotation about z axis", core::rotationNormal({0, 0, 1}, h), {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"rotation about y axis", core::rotationNormal({0, 1, 0}, h), {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"rotation about x axis", core::rotationNormal({1, 0, 0}, h), {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"rotate then translate", multiply(core::rotationZ(h), core::translation(5, 0, 0)), {1, 0, 0, 1}, {5, 1, 0, 1}},
        {"orthographic corner", core::orthographic(1920, 1080, 0.001f, 10000), {960, 540, 1, 1}, {1, 1, 0.0001f, 1}},
        {"look-at moves the eye to the origin",
         core::lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0}),
         {0, 0, -1, 1},
         {0, 0, 0, 1}},
        {"look-at along +x", core::lookAt({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {2, 0, 0, 1}, {0, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // w is compared too, so directions must keep their 0 and points their 1.
        expectVec(transform(c.in, c.m), c.out);
    }
}

TEST(GraphicsMath, RotationNormalAgreesWithRotationZAndQuaternion) {
    for (float angle : {-2.5f, -0.3f, 0.0f, 0.7f, 3.0f}) {
        SCOPED_TRACE(angle);
        expectMatrix(core::rotationNormal({0, 0, 1}, angle), core::rotationZ(angle));
        core::Float3 axis = core::normalize({1, 2, -3});
        core::Matrix r = rotationNormal(axis, angle);
        // Comparing matrices instead of quaternions avoids the sign question, as q and -q give the
        // same matrix.
        expectMatrix(core::rotationQuaternion(core::quaternionFromMatrix(r)), r);
        // A determinant of 1 rules out any scaling or mirroring in the rotation.
        EXPECT_NEAR(core::determinant(r), 1.0f, kTol);
    }
    // The half-turn cases exercise every branch of the quaternion extraction.
    for (core::Float3 axis : {core::Float3{1, 0, 0}, core::Float3{0, 1, 0}, core::Float3{0, 0, 1}}) {
        // At a half turn the quaternion's w is 0, so the extraction cannot divide by it and has to
        // start from the largest of x, y and z, a different one for each axis.
        core::Matrix r = rotationNormal(axis, core::kPi);
        expectMatrix(core::rotationQuaternion(core::quaternionFromMatrix(r)), r);
    }
}

TEST(GraphicsMath, LookAtAndProjectionValues) {
    core::Matrix view = core::lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
    core::Matrix want;
    // The eye sits at z = -1 and already looks along +z, so the view is the identity except for a
    // shift of +1 in z.
    want.m[14] = 1;
    expectMatrix(view, want);
    // lookTo takes a direction, not a target; its length of 5 must not affect the result.
    expectMatrix(core::lookTo({0, 0, -1}, {0, 0, 5}, {0, 1, 0}), want);

    core::Matrix p = core::perspective(core::kPi / 4, 16.0f / 9.0f, 0.001f, 10000);
    // The vertical scale is 1 / tan(fov / 2) = 1 / tan(pi / 8) = 2.41421, and the horizontal one
    // is that divided by the aspect ratio: 2.41421 * 9 / 16 = 1.358.
    EXPECT_NEAR(p.m[5], 2.41421f, 1e-4f);
    EXPECT_NEAR(p.m[0], 1.35800f, 1e-4f);
    // Depth scale is far / (far - near) = 10000 / 9999.999, and m[14] is minus near times that.
    // m[11] = 1 with m[15] = 0 copies the view depth into w.
    EXPECT_NEAR(p.m[10], 1.0000001f, 1e-6f);
    EXPECT_NEAR(p.m[11], 1.0f, 0);
    EXPECT_NEAR(p.m[14], -0.0010000001f, 1e-9f);
    EXPECT_EQ(p.m[15], 0.0f);
    // Near plane maps to depth 0, far plane to depth 1.
    core::Vector4 nearPoint = transform({0, 0, 0.001f, 1}, p);
    core::Vector4 farPoint = transform({0, 0, 10000, 1}, p);
    // transform does not divide by w, so the test does it to get the depth.
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(GraphicsMath, DeterminantAndTranspose) {
    EXPECT_NEAR(core::determinant(core::scaling(2, 3, 4)), 24.0f, kTol);
    // Mirroring one axis flips the sign, while the translation has no effect on the determinant.
    EXPECT_NEAR(core::determinant(core::multiply(core::scaling(1, -1, 1), core::translation(7, 8, 9))), -1.0f, kTol);
    core::Matrix m;
    // The pattern is not symmetric: m[1] is -1 and m[4] is 0, so a transpose that changed nothing
    // would fail below.
    for (int i = 0; i < 16; ++i) m.m[i] = float(i * i % 7) - 2.0f;
    EXPECT_NEAR(core::determinant(core::transpose(m)), determinant(m), 1e-3f);
    EXPECT_EQ(core::transpose(m).m[1], m.m[4]);
    EXPECT_EQ(core::transpose(m).m[14], m.m[11]);
}

TEST(GraphicsMath, Decompose) {
    struct Case {
        const char* name;
        Matrix m;
        Float3 scale;
        Vector4 rotation;
        Float3 translation;
    };
    // A quaternion holds half the angle, so the turn of pi / 4 about z appears as the sine and
    // cosine of pi / 8.
    const float s45 = std::sin(core::kPi / 8), c45 = std::cos(core::kPi / 8);
    const Case cases[] = {
        {"scale rotate translate",
         core::multiply(core::multiply(core::scaling(2, 3, 4), core::rotationZ(core::kPi / 4)),
                        core::translation(1, 2, 3)),
         {2, 3, 4},
         {0, 0, s45, c45},
         {1, 2, 3}},
        {"zero axis is substituted",
         core::multiply(core::scaling(2, 0, 3), core::translation(0, 5, 0)),
         {2, 0, 3},
         {0, 0, 0, 1},
         {0, 5, 0}},
        {"two zero axes", core::scaling(0, 0, 5), {0, 0, 5}, {0, 0, 0, 1}, {0, 0, 0}},
        {"all axes zero", core::scaling(0, 0, 0), {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
        // Mirror in x: the largest axis (y) takes the sign, leaving a half turn about z.
        {"negative determinant", core::scaling(-1, 2, 1), {1, -2, 1}, {0, 0, 1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Float3 scale, trans;
        core::Vector4 rotation;
        // The outputs are compared only after decompose reports success. In the mirror case, scale
        // (1, -2, 1) followed by a half turn about z, which negates x and y, gives back (-1, 2,
        // 1).
        ASSERT_TRUE(core::decompose(c.m, scale, rotation, trans));
        EXPECT_NEAR(scale.x, c.scale.x, kTol);
        EXPECT_NEAR(scale.y, c.scale.y, kTol);
        EXPECT_NEAR(scale.z, c.scale.z, kTol);
        expectSameRotation(rotation, c.rotation);
        EXPECT_NEAR(trans.x, c.translation.x, kTol);
        EXPECT_NEAR(trans.y, c.translation.y, kTol);
        EXPECT_NEAR(trans.z, c.translation.z, kTol);
    }

    // A shear is not scale x rotation.
    core::Matrix shear;
    // Row x is (1, 0, 0), so its dot product with row y is 1. The rows of a scaled rotation are
    // perpendicular, so no scale and rotation can produce this matrix.
    shear.m[4] = 1;  // row y = (1, 1, 0)
    core::Float3 scale, trans;
    core::Vector4 rotation;
    EXPECT_FALSE(core::decompose(shear, scale, rotation, trans));
}

TEST(GraphicsMath, SinCosAccuracy) {
    float worst = 0;
    // 34 radians is more than five full turns each way, so angles far outside one period are
    // covered as well.
    for (int i = -20000; i <= 20000; ++i) {
        float angle = float(i) * 0.0017f;  // about +-34 radians
        float s, c;
        core::sinCos(angle, s, c);
        // The reference is computed in double and rounded once, so the difference is almost wholly
        // the error of sinCos. Only the worst one is kept, giving a single check for all angles.
        worst = std::max(worst, std::fabs(s - float(std::sin(double(angle)))));
        worst = std::max(worst, std::fabs(c - float(std::cos(double(angle)))));
    }
    EXPECT_LT(worst, 1e-5f);
    float s, c;
    core::sinCos(core::kPi / 2, s, c);
    EXPECT_NEAR(s, 1.0f, 1e-6f);
    EXPECT_NEAR(c, 0.0f, 1e-6f);
}

TEST(GraphicsMath, NormalizeLeavesZeroVectorAlone) {
    // A zero vector has length 0, and dividing by it would give NaN; it must come back as exact
    // zeros.
    core::Float3 z = core::normalize({0, 0, 0});
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    // The length is 5, hence 3 / 5 and 4 / 5.
    core::Float3 n = core::normalize({3, 0, 4});
    EXPECT_NEAR(n.x, 0.6f, kTol);
    EXPECT_NEAR(n.z, 0.8f, kTol);
}

// Node transforms (pivots, pre/post rotation, rotation order, inheritance) and curve evaluation.
#include "model/fbx/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A Null model "N" under the root with the given Properties70 lines, optionally a child "C".
fbx::Scene sceneWith(const std::string& props, const std::string& childProps = "") {
    // The property text is pasted in as it stands, so props must be whole, newline-ended P
    // entries, which p() and pi() produce.
    std::string text =
        "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::N\", \"Null\" {\n  Properties70: {\n" + props +
        "  }\n }\n";
    // An empty childProps means no child at all. A test that wants node C with default values must
    // still pass at least one property line, as the InheritType entry does in the tests below.
    if (!childProps.empty())
        text += " Model: 2, \"Model::C\", \"Null\" {\n  Properties70: {\n" + childProps + "  }\n }\n";
    // Both links are written even when there is no C, so without a child the reader must accept a
    // link from an object that the text does not define. The scene's nodes come out as 0 for the
    // root, 1 for N and 2 for C, and the tests rely on these indices.
    text += "}\nConnections: {\n C: \"OO\",1,0\n C: \"OO\",2,1\n}\n";
    fbx::Scene s;
    std::string error;
    // gtest's ASSERT macros need a function that returns void, so a failed read is only recorded
    // here and the scene is still handed to the calling test.
    EXPECT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), s, error)) << error;
    return s;
}

// std::to_string writes six decimals: 0.5 survives exactly, finer values would be rounded, and
// -0.0 becomes "-0.000000". The cases about negative zero depend on that sign reaching the reader.
std::string p(const char* name, double x, double y, double z) {
    return std::string("   P: \"") + name + "\", \"Vector3D\", \"\", \"A\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}
// RotationOrder, RotationActive and InheritType are integer properties, so they need this entry
// type instead of the three-number one from p().
std::string pi(const char* name, int v) {
    return std::string("   P: \"") + name + "\", \"int\", \"\", \"\"," + std::to_string(v) + "\n";
}

// Treats the point as a row vector with w = 1: the rows of m are the images of the axes and row 3
// is the translation. The last column is not read, so this fits affine matrices only.
fbx::Vec3 apply(const fbx::Matrix& m, fbx::Vec3 v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

TEST(FbxTransform, FullChainMapsPointsWhereTheFormulaPutsThem) {
    // The pivot cases, traced: the origin lies at (0, -1, 0) from the pivot (0, 1, 0). Turned 180
    // degrees it is at (0, 1, 0), the pivot makes that (0, 2, 0) and the translation (1, 2, 0).
    // With RotationActive unset only the 90 degrees of Lcl Rotation count: (0, -1, 0) turns to (1,
    // 0, 0), then (1, 1, 0) with the pivot and (2, 1, 0) with the translation.
    struct Case {
        const char* what;
        std::string props;
        fbx::Vec3 point, expected;
    } cases[] = {
        {"translation", p("Lcl Translation", 1, 2, 3), {0, 0, 0}, {1, 2, 3}},
        // Pre-rotation 90 + rotation 90 about z turn 180 about the pivot (0, 1, 0).
        {"pre-rotated about a pivot",
         p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 0, 0, 90) + p("RotationPivot", 0, 1, 0) +
             p("PreRotation", 0, 0, 90) + pi("RotationActive", 1),
         {0, 0, 0},
         {1, 2, 0}},
        {"pivot stays fixed",
         p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 0, 0, 90) + p("RotationPivot", 0, 1, 0) +
             p("PreRotation", 0, 0, 90) + pi("RotationActive", 1),
         {0, 1, 0},
         {1, 1, 0}},
        {"pre-rotation ignored while rotation is inactive",
         p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 0, 0, 90) + p("RotationPivot", 0, 1, 0) +
             p("PreRotation", 0, 0, 90),
         {0, 0, 0},
         {2, 1, 0}},
        {"post-rotation is inverted", p("PostRotation", 0, 0, 90) + pi("RotationActive", 1), {1, 0, 0}, {0, -1, 0}},
        {"XYZ turns about x first", p("Lcl Rotation", 90, 90, 0), {0, 1, 0}, {1, 0, 0}},
        {"YXZ turns about y first",
         p("Lcl Rotation", 90, 90, 0) + pi("RotationOrder", 3) + pi("RotationActive", 1),
         {0, 1, 0},
         {0, 0, 1}},
        {"scaling about a pivot", p("Lcl Scaling", 2, 2, 2) + p("ScalingPivot", 1, 0, 0), {0, 0, 0}, {-1, 0, 0}},
        {"offsets", p("RotationOffset", 0, 0, 1) + p("ScalingOffset", 0, 1, 0), {0, 0, 0}, {0, 1, 1}},
    };
    // The two cases with Lcl Rotation (90, 90, 0) differ only in order. About x first, (0, 1, 0)
    // goes to (0, 0, 1) and then about y to (1, 0, 0). About y first it stays put, and the turn
    // about x takes it to (0, 0, 1).
    for (const auto& c : cases) {
        const fbx::Scene s = sceneWith(c.props);
        const fbx::Vec3 r = apply(fbx::restGlobal(s, 1), c.point);
        // The tolerance is needed because the sine and cosine of 90 degrees are not exact in
        // doubles; the error left is far below 1e-9.
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(r.z, c.expected.z, 1e-9) << c.what;
    }
}

TEST(FbxTransform, LocalTimesParentGlobalIsGlobalForEveryInheritType) {
    // The values are 0 for RrSs, 1 for RSrs and 2 for Rrs: how a child takes on its parent's
    // rotation R and scale S besides its own r and s.
    for (int inherit : {0, 1, 2}) {
        const fbx::Scene s =
            sceneWith(p("Lcl Scaling", 2, 1, 1) + p("Lcl Rotation", 0, 0, 30),
                      p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 0, 0, 45) + pi("InheritType", inherit));
        const fbx::Matrix local = fbx::restLocal(s, 2);
        const fbx::Matrix global = fbx::restGlobal(s, 2);
        // With row vectors the child's matrix stands on the left. For RrSs and Rrs the local
        // matrix cannot come from the child's properties alone: it must also carry the correction
        // for the parent's scale, or this product would miss the global.
        const fbx::Matrix product = fbx::multiply(local, fbx::restGlobal(s, 1));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], global.m[r][c], 1e-9) << inherit;
        // Every type puts the child's origin at the parent-scaled offset.
        const fbx::Vec3 origin = apply(global, {0, 0, 0});
        // The child's offset (1, 0, 0) becomes (2, 0, 0) under the parent's scale, and the
        // parent's 30 degree turn leaves x = 2 cos 30° = 1.732. Even Rrs, which keeps the parent's
        // scale off the child's axes, applies it to the offset.
        EXPECT_NEAR(origin.x, 2 * std::cos(3.14159265358979 / 6), 1e-9) << inherit;
    }
    // RSrs passes the parent's non-uniform scale through the child's rotation (shear); RrSs keeps
    // the child's axes orthogonal.
    auto shear = [](int inherit) {
        const fbx::Scene s =
            sceneWith(p("Lcl Scaling", 2, 1, 1), p("Lcl Rotation", 0, 0, 45) + pi("InheritType", inherit));
        const fbx::Matrix g = fbx::restGlobal(s, 2);
        // The dot product of the images of the child's x and y axes, zero when they are at right
        // angles. Under RSrs the axes (c, c) and (-c, c), with c = cos 45°, are stretched to (2c,
        // c) and (-2c, c), which gives -4c² + c² = -1.5.
        return g.m[0][0] * g.m[1][0] + g.m[0][1] * g.m[1][1] + g.m[0][2] * g.m[1][2];
    };
    // The sign of the shear depends on the direction of the turn, so only its size is tested.
    EXPECT_GT(std::fabs(shear(1)), 0.1);
    EXPECT_NEAR(shear(0), 0.0, 1e-9);
}

// One step below a known parent gives the same global and local as the walks from the root, on
// every path: the inherit types, a scaling with pivots, and a parent that is not the root's child.
TEST(FbxTransform, StepBelowTheParentMatchesTheWalkFromTheRoot) {
    // The scale must be non-uniform and the parent turned, since under a uniform scale RrSs and
    // RSrs give the same result and a mix-up between them would go unnoticed.
    const std::string parent = p("Lcl Scaling", 2, 1, 3) + p("Lcl Rotation", 10, 0, 30) + p("Lcl Translation", 1, 2, 3);
    const std::string child = p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 20, 5, 45);
    for (int inherit : {0, 1, 2})
        for (const std::string& extra : {std::string(), p("Lcl Scaling", 0.5, 2, 1) + p("ScalingPivot", 0, 1, 0)}) {
            const fbx::Scene s = sceneWith(parent, child + extra + pi("InheritType", inherit));
            fbx::Matrix local;
            // Stack -1 is the rest pose, so the result can be held against restGlobal and
            // restLocal. The caller supplies the parent's global matrix, and the child's local one
            // comes back through the last argument.
            const fbx::Matrix global = fbx::evaluateGlobalBelow(s, 2, -1, 0, fbx::restGlobal(s, 1), local);
            const fbx::Matrix walkedGlobal = fbx::restGlobal(s, 2), walkedLocal = fbx::restLocal(s, 2);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(global.m[r][c], walkedGlobal.m[r][c], 1e-9) << inherit << " " << extra;
                    EXPECT_NEAR(local.m[r][c], walkedLocal.m[r][c], 1e-9) << inherit << " " << extra;
                }
        }
}

// Products of transforms keep their last column; anything else is multiplied in full.
TEST(FbxTransform, MultiplyAffineAndProjective) {
    fbx::Matrix a, b;
    // Only columns 0 to 2 are filled. The last column keeps the default of a new Matrix, which is
    // what makes the first pass the affine case.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) a.m[r][c] = 1 + r + 2 * c, b.m[r][c] = 3 - r * c;
    for (bool projective : {false, true}) {
        // A last column with 0.5 and 2 in it rules out the short way for a, while b stays affine.
        // The change to a is not undone, so the affine pass has to come first.
        if (projective) a.m[1][3] = 0.5, a.m[3][3] = 2;
        const fbx::Matrix product = fbx::multiply(a, b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // The reference is the plain sum over four terms, last column included, whichever
                // way multiply takes.
                double expected = 0;
                for (int k = 0; k < 4; ++k) expected += a.m[r][k] * b.m[k][c];
                EXPECT_DOUBLE_EQ(product.m[r][c], expected) << projective << " " << r << c;
            }
    }
}

// ---------------------------------------------------------------------------------------------

fbx::Curve curve(std::initializer_list<std::pair<double, float>> keys, uint32_t flags, float right = 0,
                 float nextLeft = 0) {
    fbx::Curve c;
    // Keys are stored in the order given, so callers must list them by ascending time. One set of
    // flags and slopes is shared by them all.
    for (const auto& [t, v] : keys) {
        fbx::CurveKey k;
        k.time = fbx::ticksFromSeconds(t);
        k.value = v;
        k.flags = flags;
        k.rightSlope = right;
        // The slope arriving at the next key is kept on the key that starts the segment, so one
        // key describes the whole curve up to its successor.
        k.nextLeftSlope = nextLeft;
        c.keys.push_back(k);
    }
    return c;
}

TEST(FbxCurve, InterpolationModes) {
    const uint32_t user = fbx::kKeyCubic | fbx::kKeyTangentUser;
    // Slopes are per second, so a segment's length scales them: a slope of 5 over two seconds
    // makes 10, the full rise from 0 to 10, and the cubic falls together with the straight line.
    // Outside the keys the nearest end value holds: 3 before the first key, 10 after the last.
    struct Case {
        const char* what;
        fbx::Curve c;
        double t, expected;
    } cases[] = {
        {"linear midpoint", curve({{0, 0}, {2, 10}}, fbx::kKeyLinear), 0.5, 2.5},
        {"no interpolation bit is linear", curve({{0, 0}, {2, 10}}, 0), 1.0, 5.0},
        {"constant holds the key", curve({{0, 0}, {2, 10}}, fbx::kKeyConstant), 1.9, 0.0},
        {"constant-next takes the next key", curve({{0, 0}, {2, 10}}, fbx::kKeyConstant | fbx::kKeyConstantNext), 0.1,
         10.0},
        {"before the first key", curve({{1, 3}, {2, 10}}, fbx::kKeyLinear), 0.0, 3.0},
        {"after the last key", curve({{1, 3}, {2, 10}}, fbx::kKeyLinear), 9.0, 10.0},
        // Hermite with slopes 3 and 0 over one second: 0.5 + 0.125 * 3 + 0.5 * 2.
        {"cubic user slopes", curve({{0, 1}, {1, 2}}, user, 3, 0), 0.5, 1.875},
        {"cubic with matching slopes is linear", curve({{0, 0}, {2, 10}}, user, 5, 5), 0.5, 2.5},
        {"cubic auto on two keys is linear", curve({{0, 0}, {2, 10}}, fbx::kKeyCubic | fbx::kKeyTangentAuto), 1.5, 7.5},
        {"single key", curve({{1, 4}}, fbx::kKeyCubic), 0.3, 4.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fbx::evaluateCurve(c.c, fbx::ticksFromSeconds(c.t)), c.expected, 1e-5) << c.what;
}

// The segment holding a time is found however the keys are spaced: a guess from evenly spaced
// keys is checked against the keys themselves. Linear keys valued 0, 1, 2...: between keys k and
// k + 1 a curve is k + the fraction of the way.
TEST(FbxCurve, FindsTheSegmentHoweverTheKeysAreSpaced) {
    // The extreme ticks make the distance from first to last key too large for int64_t, so a
    // search that subtracts the two as integers would overflow.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        std::vector<int64_t> times;
    } cases[] = {
        {"evenly spaced", {0, 10, 20, 30, 40, 50, 60, 70}},
        {"crowded at the start", {0, 1, 2, 3, 4, 5, 6, 1000}},
        {"crowded at the end", {0, 994, 995, 996, 997, 998, 999, 1000}},
        {"two keys at one time", {0, 10, 20, 20, 30, 40}},
        {"three keys at one time", {0, 10, 10, 10, 40}},
        {"the whole range of ticks", {kMin, kMin / 2, -1000, 0, 1000, kMax / 2, kMax}},
    };
    // For tick 6 in the crowded start case, even spacing over 0 to 1000 suggests segment 0, while
    // the key at 6 is number 6. Crowding at the end misleads the guess the other way.
    for (const Case& c : cases) {
        fbx::Curve curve;
        for (size_t i = 0; i < c.times.size(); ++i) {
            fbx::CurveKey k;
            k.time = c.times[i];
            // The value is the key's index, so the whole part of a result shows which segment was
            // used.
            k.value = static_cast<float>(i);
            k.flags = fbx::kKeyLinear;
            curve.keys.push_back(k);
        }
        std::vector<int64_t> probes;
        for (size_t i = 0; i + 1 < c.times.size(); ++i) {
            const int64_t a = c.times[i], b = c.times[i + 1];
            // Probes the key itself, both edges of the segment and a point inside it. The distance
            // between neighbouring keys fits int64_t even in the whole-range case. Where two keys
            // share a time, a + 1 and b - 1 fall into the segments around them.
            probes.insert(probes.end(), {a, a + 1, a + (b - a) / 3, b - 1});
        }
        for (const int64_t t : probes) {
            // Times at or beyond the ends lie in no segment. Skipping them also guarantees that
            // the search below stops before it runs past the last key.
            if (t <= c.times.front() || t >= c.times.back()) continue;
            // Among keys at one time the last one counts: with keys at 0, 10, 20, 20, 30 the time
            // 20 gives k = 3 and the value 3. The key after k is then strictly later than t, so
            // the division below is never by zero.
            size_t k = 0;  // the last key at or before t
            while (c.times[k + 1] <= t) ++k;
            // The comparison is exact, so rounding matters: each tick is converted to double
            // before subtracting. Subtracting first could round differently once ticks exceed
            // 2^53.
            const double u = (static_cast<double>(t) - static_cast<double>(c.times[k])) /
                             (static_cast<double>(c.times[k + 1]) - static_cast<double>(c.times[k]));
            EXPECT_EQ(fbx::evaluateCurve(curve, t), static_cast<double>(k) + u) << c.what << " at " << t;
        }
    }
}

TEST(FbxCurve, WeightedTangentsBendTimeButKeepTheEnds) {
    fbx::Curve c = curve({{0, 0}, {1, 1}}, fbx::kKeyCubic | fbx::kKeyTangentUser | fbx::kKeyRightWeighted, 1, 1);
    // Slopes of 1 from (0, 0) to (1, 1) would make a straight line without weights; the weight of
    // 0.9 moves the tangent's end in time and bends it.
    c.keys[0].rightWeight = 0.9f;
    const double mid = fbx::evaluateCurve(c, fbx::ticksFromSeconds(0.5));
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
    // Just before the last key the curve must arrive at its value, so that there is no jump to the
    // value held afterwards.
    EXPECT_NEAR(fbx::evaluateCurve(c, fbx::ticksFromSeconds(0.999999)), 1.0, 1e-3);
}

TEST(FbxCurve, SkeletonFixtureCubicCurveFromAscii) {
    fbx::Scene s;
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(std::string(BRIMVALE_FIXTURES) + "/fbx/Models/skeleton.fbx", s, error)) << error;
    const int hips = fbx::findNodeByName(s, "Hips");
    // The Hips height curve is cubic with a right slope of 3 stored as an integer bit pattern.
    EXPECT_NEAR(fbx::evaluateGlobal(s, hips, 0, fbx::ticksFromSeconds(0.5)).m[3][1], 1.875, 1e-6);
}

// A curve whose keys all hold one value (and none bends between keys) is known as constant when
// read, and evaluates to that value everywhere; the others evaluate as before.
TEST(FbxCurve, ConstantCurvesAreKnownWhenRead) {
    struct Case {
        const char* what;
        const char* values;
        int flags;
        bool constant;
        double atHalf;  // the value half-way between the two keys
    } cases[] = {
        {"one value, linear", "2,2,2", 4, true, 2},
        {"one value, stepped", "2,2,2", 2, true, 2},
        {"values differ", "2,2,4", 4, false, 3},
        {"one value, cubic", "2,2,2", 8 | 0x400, false, 2},
    };
    for (const Case& c : cases) {
        // The keys lie at 0, 1 and 2 seconds, as a second has 46186158000 ticks. The single
        // attribute entry has a reference count of 3, so the three keys share its flags and its
        // zero slopes.
        const std::string text =
            std::string(
                "; FBX 7.4.0 project file\nObjects: {\nAnimationCurve: 1, \"AnimCurve::\", \"\" {\n"
                " KeyTime: *3 { a: 0,46186158000,92372316000 }\n KeyValueFloat: *3 { a: ") +
            c.values + " }\n KeyAttrFlags: *1 { a: " + std::to_string(c.flags) +
            " }\n KeyAttrDataFloat: *4 { a: 0,0,0,0 }\n KeyAttrRefCount: *1 { a: 3 }\n}\n}\n";
        fbx::Scene s;
        std::string error;
        ASSERT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), s, error)) << error;
        ASSERT_EQ(s.curves.size(), 1u) << c.what;
        // The cubic case also evaluates to 2, but must not be marked: equal values alone do not
        // prove a cubic curve flat, as its slopes could bend it between keys.
        EXPECT_EQ(s.curves[0].constant, c.constant) << c.what;
        // 1.5 seconds lies between the second and third key, so 2,2,4 gives 3 there; at -1 second
        // each case holds its first value, 2.
        EXPECT_NEAR(fbx::evaluateCurve(s.curves[0], fbx::ticksFromSeconds(1.5)), c.atHalf, 1e-6) << c.what;
        EXPECT_NEAR(fbx::evaluateCurve(s.curves[0], fbx::ticksFromSeconds(-1)), 2, 1e-6) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------

// Nodes with nothing but translation, rotation and scaling take a shorter evaluation; it gives
// the same bits as the full pivot chain, which a node with any other part still takes.
TEST(FbxTransform, PlainNodesEvaluateAsTheFullChainDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string props;
        int animated;    // the property the curve node drives, -1 none
        float from, to;  // its x component's keys; y has a constant curve, z none
        bool plain;
    } cases[] = {
        {"translation", p("Lcl Translation", 1, -2, 3), fbx::kTranslation, 0.5f, 1.5f, true},
        {"a translation of -0", p("Lcl Translation", -0.0, 0, 0), -1, 0, 0, true},
        {"one turned axis", p("Lcl Translation", 0, 1, 0), fbx::kRotation, 10, 50, true},
        {"three axes in another order", p("Lcl Rotation", 0, 20, 35) + pi("RotationOrder", 3) + pi("RotationActive", 1),
         fbx::kRotation, -30, 60, true},
        {"scaled and turned", p("Lcl Scaling", 2, 0.5, 1) + p("Lcl Rotation", 0, 0, 30), fbx::kScaling, 1, 3, true},
        {"mirrored", p("Lcl Scaling", -1, 1, 1) + p("Lcl Rotation", 0, 45, 0), -1, 0, 0, true},
        {"turned about x alone, scaled through a mirror", p("Lcl Scaling", -2, -1, 0.5) + p("Lcl Rotation", 30, 0, 0),
         -1, 0, 0, true},
        {"turned about z alone, -0 about the others", p("Lcl Scaling", -1, 1, -1) + p("Lcl Rotation", -0.0, -0.0, 40),
         -1, 0, 0, true},
        {"rotation pivot", p("RotationPivot", 0, 1, 0) + p("Lcl Rotation", 0, 0, 90), fbx::kRotation, 0, 90, false},
        {"pre-rotation", p("PreRotation", 0, 0, 90) + pi("RotationActive", 1), fbx::kRotation, 0, 90, false},
        {"scaling offset", p("ScalingOffset", 0, 1, 0), -1, 0, 0, false},
        {"a pivot of -0", p("ScalingPivot", -0.0, 0, 0), -1, 0, 0, false},
        {"an animated pivot", "", fbx::kRotationPivot, 0, 1, false},
    };
    const std::string parent = p("Lcl Rotation", 10, 0, 30) + p("Lcl Translation", 1, 2, 3);
    for (const auto& c : cases)
        for (int inherit : {0, 1, 2})
            for (bool infinite : {false, true}) {
                fbx::Scene s = sceneWith(parent, c.props + pi("InheritType", inherit));
                // Infinity times zero is NaN, so a short way that leaves out terms multiplied by
                // zero would show here as a finite number where the full chain has NaN.
                if (infinite) s.nodes[2].transform.values[fbx::kScaling].z = inf;
                s.stacks.push_back({});
                if (c.animated >= 0) {
                    s.curves.push_back(curve({{0, c.from}, {1, c.to}}, fbx::kKeyLinear));
                    s.curves.push_back(curve({{0, 0.25f}, {1, 0.25f}}, fbx::kKeyLinear));
                    s.curves.push_back({});  // no keys: the curve node's default
                    fbx::CurveNode cn;
                    cn.defaults[2] = 0.75;
                    // The three curves just added are the last in the list and become x, y and z
                    // in that order. At 0.3 seconds the translation case therefore moves to 0.5 +
                    // 0.3 = 0.8 in x, 0.25 in y and the default 0.75 in z.
                    for (int k = 0; k < 3; ++k) cn.curves[k] = static_cast<int32_t>(s.curves.size()) - 3 + k;
                    s.curveNodes.push_back(cn);
                    s.nodes[2].bindings.push_back({0, c.animated, 0});
                }
                // Must follow the edits above, because bindings count in deciding whether a node
                // is plain: the animated pivot case has no pivot among its properties and still
                // needs the full chain.
                fbx::prepareEvaluation(s);
                // A pivot of -0 is expected not to be plain, although -0 == 0, so the check for an
                // absent part has to be stricter than a comparison with zero.
                ASSERT_EQ(s.nodes[2].plainTransform, c.plain) << c.what;
                const int64_t t = fbx::ticksFromSeconds(0.3);
                const fbx::Matrix parentGlobal = fbx::evaluateGlobal(s, 1, 0, t);
                fbx::Matrix local[2], below[2], global[2];
                // The first pass evaluates with the marks that prepareEvaluation set, the second
                // with them cleared on all nodes and bindings. They are not restored, so the full
                // chain has to run second.
                for (int general = 0; general < 2; ++general) {
                    if (general) {
                        for (fbx::Node& n : s.nodes) {
                            n.plainTransform = false;
                            for (fbx::Binding& b : n.bindings) b.prepared = false;
                        }
                    }
                    // Both passes start from the same parentGlobal, so a difference here stems
                    // from node C alone, while the walk from the root below also covers N.
                    below[general] = fbx::evaluateGlobalBelow(s, 2, 0, t, parentGlobal, local[general]);
                    global[general] = fbx::evaluateGlobal(s, 2, 0, t);
                }
                const std::string what =
                    std::string(c.what) + ", inherit " + std::to_string(inherit) + (infinite ? ", infinite scale" : "");
                // Bytes are compared because == would call 0 and -0 equal and a NaN different from
                // itself.
                EXPECT_EQ(std::memcmp(&below[0], &below[1], sizeof(fbx::Matrix)), 0) << what;
                EXPECT_EQ(std::memcmp(&local[0], &local[1], sizeof(fbx::Matrix)), 0) << what;
                EXPECT_EQ(std::memcmp(&global[0], &global[1], sizeof(fbx::Matrix)), 0) << what;
            }
}

// Below a uniformly scaled parent, RrSs composes as RSrs does (and Rrs too at scale 1): the child
// is one product away from its parent, its local found without inverting the parent.
TEST(FbxTransform, UniformParentScaleComposesEveryInheritTypeAlike) {
    const std::string child = p("Lcl Translation", 1, 0, 0) + p("Lcl Rotation", 20, 5, 45) + p("Lcl Scaling", 1, 2, 1);
    // A uniform scale commutes with rotation, so RrSs matches RSrs at 0.5 and 2 as well. Rrs drops
    // the parent's scale from the child's axes and can only match where that scale is 1.
    struct Case {
        double parentScale;
        int inherit;
    } cases[] = {{1, 0}, {2, 0}, {0.5, 0}, {1, 2}};
    for (const Case& c : cases) {
        const std::string parent =
            p("Lcl Scaling", c.parentScale, c.parentScale, c.parentScale) + p("Lcl Rotation", 10, 40, 30);
        const fbx::Scene s = sceneWith(parent, child + pi("InheritType", c.inherit));
        // The same scene with RSrs serves as the reference, as there the child's local matrix is
        // built from its own properties alone.
        const fbx::Scene rsrs = sceneWith(parent, child + pi("InheritType", 1));
        const fbx::Matrix a = fbx::restGlobal(s, 2), b = fbx::restGlobal(rsrs, 2);
        fbx::Matrix local;
        fbx::evaluateGlobalBelow(s, 2, -1, 0, fbx::restGlobal(s, 1), local);
        const fbx::Matrix rsrsLocal = fbx::restLocal(rsrs, 2);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(a.m[r][k], b.m[r][k], 1e-12) << c.parentScale << " " << c.inherit;
                // The local matrix must not pick up a trace of the parent's scale, and 1e-12
                // leaves room for little more than rounding.
                EXPECT_NEAR(local.m[r][k], rsrsLocal.m[r][k], 1e-12) << c.parentScale << " " << c.inherit;
            }
    }
}

}  // namespace

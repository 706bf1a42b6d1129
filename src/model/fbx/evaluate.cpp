// Evaluation: curves at a time, node transforms with the full pivot / pre- and post-rotation chain
// and the three inherit types, at rest or in an animation stack.
#include "model/fbx/document.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fbx {

// ---------------------------------------------------------------------------------------------
// [SECTION] Matrices (row vectors: translation in row 3, "A then B" is A x B)
// ---------------------------------------------------------------------------------------------

namespace {

bool isAffine(const Matrix& a) { return a.m[0][3] == 0 && a.m[1][3] == 0 && a.m[2][3] == 0 && a.m[3][3] == 1; }

// a x b for affine a and b into r, whose last column is left as it is. Each element is
// ((a0 b0 + a1 b1) + a2 b2), + b3 in the last row: the pairs below keep that order.
void affineProduct(const Matrix& a, const Matrix& b, Matrix& r) {
#if defined(__SSE2__)
    const __m128d b0 = _mm_loadu_pd(b.m[0]), b1 = _mm_loadu_pd(b.m[1]), b2 = _mm_loadu_pd(b.m[2]);
    const __m128d c0 = _mm_load_sd(&b.m[0][2]), c1 = _mm_load_sd(&b.m[1][2]), c2 = _mm_load_sd(&b.m[2][2]);
    for (int i = 0; i < 4; ++i) {
        const __m128d x = _mm_load1_pd(&a.m[i][0]), y = _mm_load1_pd(&a.m[i][1]), z = _mm_load1_pd(&a.m[i][2]);
        __m128d p = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, b0), _mm_mul_pd(y, b1)), _mm_mul_pd(z, b2));
        __m128d q = _mm_add_sd(_mm_add_sd(_mm_mul_sd(x, c0), _mm_mul_sd(y, c1)), _mm_mul_sd(z, c2));
        if (i == 3) {
            p = _mm_add_pd(p, _mm_loadu_pd(b.m[3]));
            q = _mm_add_sd(q, _mm_load_sd(&b.m[3][2]));
        }
        _mm_storeu_pd(r.m[i], p);
        _mm_store_sd(&r.m[i][2], q);
    }
#else
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    for (int j = 0; j < 3; ++j) r.m[3][j] += b.m[3][j];
#endif
}

}  // namespace

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    if (isAffine(a) && isAffine(b)) {  // every transform of a node: the last column stays 0, 0, 0, 1
        affineProduct(a, b, r);
        return r;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix inverseAffine(const Matrix& a) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 1e-300)) return Matrix{};
    const double s = 1.0 / det;
    Matrix r;
    r.m[0][0] = c00 * s;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
    r.m[1][0] = c01 * s;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
    r.m[2][0] = c02 * s;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
    for (int j = 0; j < 3; ++j) r.m[3][j] = -(m[3][0] * r.m[0][j] + m[3][1] * r.m[1][j] + m[3][2] * r.m[2][j]);
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0;
    r.m[3][3] = 1;
    return r;
}

namespace {

Matrix scaling(const Vec3& v) {
    Matrix r;
    r.m[0][0] = v.x, r.m[1][1] = v.y, r.m[2][2] = v.z;
    return r;
}

// 3x3 products for the rotation chain: most angles are zero and most nodes have no pivots, so
// the chain skips what does nothing (bind poses evaluate every ancestor of every bone).
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

// The cosine and sine of an angle in degrees.
void turn(double degrees, double& c, double& s) {
    const double a = degrees * (3.14159265358979323846 / 180.0);
    c = std::cos(a);
    s = std::sin(a);
}

// Rotation about one axis by degrees, for row vectors.
Mat3 axisRotation(int axis, double degrees) {
    double c, s;
    turn(degrees, c, s);
    Mat3 r;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i][i] = c, r.m[i][j] = s;
    r.m[j][i] = -s, r.m[j][j] = c;
    return r;
}

bool isZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Euler rotation applied in the given order: XYZ turns about x first.
Mat3 eulerRotation(const Vec3& degrees, int order) {
    static constexpr int kOrders[7][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 2}};
    const double angle[3] = {degrees.x, degrees.y, degrees.z};
    const int* axes = kOrders[(order >= 0 && order <= 6) ? order : 0];
    Mat3 r;
    bool first = true;
    for (int k = 0; k < 3; ++k) {
        if (angle[axes[k]] == 0) continue;
        const Mat3 turn = axisRotation(axes[k], angle[axes[k]]);
        r = first ? turn : product(r, turn);
        first = false;
    }
    return r;
}

Mat3 transposed(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

struct LocalParts {
    Matrix scale;     // Sp^-1 S Sp Soff (row order)
    Matrix rotation;  // Rp^-1 Rpost^-1 R Rpre Rp Roff T (row order)
};

// Local = T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1 for column vectors, reversed here.
LocalParts localParts(const NodeTransform& t, const Vec3* v) {
    const bool active = t.rotationActive;
    Mat3 rot = eulerRotation(v[kRotation], active ? t.rotationOrder : 0);
    if (active && !isZero(v[kPostRotation])) rot = product(transposed(eulerRotation(v[kPostRotation], 0)), rot);
    if (active && !isZero(v[kPreRotation])) rot = product(rot, eulerRotation(v[kPreRotation], 0));
    LocalParts parts;
    // A point p goes to (p - Sp) S + Sp + Soff, then to (q - Rp) rot + Rp + Roff + T.
    const Vec3& s = v[kScaling];
    const Vec3& sp = v[kScalingPivot];
    const Vec3& so = v[kScalingOffset];
    parts.scale = scaling(s);
    parts.scale.m[3][0] = sp.x - sp.x * s.x + so.x;
    parts.scale.m[3][1] = sp.y - sp.y * s.y + so.y;
    parts.scale.m[3][2] = sp.z - sp.z * s.z + so.z;
    const Vec3& rp = v[kRotationPivot];
    const double shift[3] = {rp.x + v[kRotationOffset].x + v[kTranslation].x,
                             rp.y + v[kRotationOffset].y + v[kTranslation].y,
                             rp.z + v[kRotationOffset].z + v[kTranslation].z};
    const double pivot[3] = {rp.x, rp.y, rp.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) parts.rotation.m[i][j] = rot.m[i][j];
    for (int j = 0; j < 3; ++j)
        parts.rotation.m[3][j] = shift[j] - (pivot[0] * rot.m[0][j] + pivot[1] * rot.m[1][j] + pivot[2] * rot.m[2][j]);
    return parts;
}

// parts.scale x parts.rotation. The scale part is mostly a bare diagonal: its rows scale the
// rotation's rows, nothing more.
Matrix localMatrix(const LocalParts& parts) {
    const auto& s = parts.scale.m;
    if (s[3][0] != 0 || s[3][1] != 0 || s[3][2] != 0) return multiply(parts.scale, parts.rotation);
    Matrix r = parts.rotation;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] *= s[i][i];
    return r;
}

// The value of a prepared binding's property at a time.
Vec3 preparedValue(const Scene& scene, const Binding& b, int64_t time) {
    double c[3] = {b.fixed[0], b.fixed[1], b.fixed[2]};
    if (b.varying) {
        const CurveNode& cn = scene.curveNodes[b.curveNode];
        for (int k = 0; k < 3; ++k)
            if (b.varying & (1 << k)) c[k] = evaluateCurve(scene.curves[cn.curves[k]], time);
    }
    return {c[0], c[1], c[2]};
}

// The transform values of a node in a stack at a time: curves over static values.
void transformValues(const Scene& scene, const Node& node, int stack, int64_t time, Vec3* out) {
    for (int i = 0; i < kTransformPropertyCount; ++i) out[i] = node.transform.values[i];
    if (stack < 0 || stack >= static_cast<int>(scene.stacks.size())) return;
    for (const Binding& b : node.bindings) {
        if (b.stack != stack) continue;
        if (b.prepared) {
            out[b.property] = preparedValue(scene, b, time);
            continue;
        }
        if (b.curveNode < 0 || b.curveNode >= static_cast<int>(scene.curveNodes.size())) continue;
        const CurveNode& cn = scene.curveNodes[b.curveNode];
        double c[3];
        for (int k = 0; k < 3; ++k) {
            const int curve = cn.curves[k];
            if (curve >= 0 && curve < static_cast<int>(scene.curves.size()) && !scene.curves[curve].keys.empty()) {
                const Curve& cv = scene.curves[curve];
                c[k] = cv.constant ? cv.keys.front().value : evaluateCurve(cv, time);
            } else {
                c[k] = cn.defaults[k];
            }
        }
        out[b.property] = {c[0], c[1], c[2]};
    }
}

// Whether none of the six values is an infinity or NaN: x - x is NaN for those alone.
bool allFinite(const Vec3& a, const Vec3& b) {
#if defined(__SSE2__)
    const __m128d p = _mm_set_pd(a.y, a.x), q = _mm_set_pd(b.x, a.z), w = _mm_set_pd(b.z, b.y);
    const __m128d d = _mm_add_pd(_mm_add_pd(_mm_sub_pd(p, p), _mm_sub_pd(q, q)), _mm_sub_pd(w, w));
    return _mm_movemask_pd(_mm_cmpunord_pd(d, d)) == 0;
#else
    return !std::isnan((a.x - a.x) + (a.y - a.y) + (a.z - a.z) + (b.x - b.x) + (b.y - b.y) + (b.z - b.z));
#endif
}

// Which components of v are not zero, as bits 0 (x) to 2 (z).
int nonZero(const Vec3& v) {
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    return _mm_movemask_pd(_mm_cmpneq_pd(_mm_set_pd(v.y, v.x), zero)) |
           (_mm_movemask_pd(_mm_cmpneq_sd(_mm_set_sd(v.z), zero)) & 1) << 2;
#else
    return (v.x != 0) | (v.y != 0) << 1 | (v.z != 0) << 2;
#endif
}

// The rotation part of a plain local turned about axis A alone, times the scale: what the
// general product of axisRotation(A, degrees) and the scale gives, element for element.
template <int A>
void oneAxisLocal(double degrees, const double* scale, Matrix& local) {
    constexpr int I = (A + 1) % 3, J = (A + 2) % 3;
    double c, s;
    turn(degrees, c, s);
    local.m[A][A] = 1.0 * scale[A];
    local.m[A][I] = 0.0 * scale[A];
    local.m[A][J] = 0.0 * scale[A];
    local.m[I][A] = 0.0 * scale[I];
    local.m[I][I] = c * scale[I];
    local.m[I][J] = s * scale[I];
    local.m[J][A] = 0.0 * scale[J];
    local.m[J][I] = -s * scale[J];
    local.m[J][J] = c * scale[J];
}

// localMatrix(localParts(...)) of a plain node, built straight from its translation, rotation
// and scaling: the pivot and offset sums add only zeros there. False for a rotation or scaling
// that is not finite, where those sums give NaN (0 x inf): the general path takes it. Every
// element of local is written, the last column 0, 0, 0, 1.
bool plainLocal(const Scene& scene, const Node& n, int stack, int64_t time, Matrix& local) {
    static_assert(kTranslation == 0 && kRotation == 1 && kScaling == 2);
    Vec3 v[3] = {n.transform.values[kTranslation], n.transform.values[kRotation], n.transform.values[kScaling]};
    if (stack >= 0 && stack < static_cast<int>(scene.stacks.size()))
        for (const Binding& b : n.bindings)
            if (b.stack == stack && b.prepared) v[b.property] = preparedValue(scene, b, time);
    const Vec3 &t = v[kTranslation], &r = v[kRotation], &s = v[kScaling];
    if (!allFinite(r, s)) return false;
    const double scale[3] = {s.x, s.y, s.z};
    const int turned = nonZero(r);
    if (turned == 1 || turned == 2 || turned == 4) {  // one axis: the order does not matter
        if (turned == 1) oneAxisLocal<0>(r.x, scale, local);
        else if (turned == 2) oneAxisLocal<1>(r.y, scale, local);
        else oneAxisLocal<2>(r.z, scale, local);
    } else {
        Mat3 rot;
        if (turned != 0) rot = eulerRotation(r, n.transform.rotationActive ? n.transform.rotationOrder : 0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) local.m[i][j] = rot.m[i][j] * scale[i];
    }
    local.m[0][3] = local.m[1][3] = local.m[2][3] = 0;
    // 0 + x as the general sum does: a translation of -0 comes out +0.
    local.m[3][0] = 0.0 + t.x;
    local.m[3][1] = 0.0 + t.y;
    local.m[3][2] = 0.0 + t.z;
    local.m[3][3] = 1;
    return true;
}

// A plain node's local (as plainLocal) and its global, local x parentGlobal; false, leaving
// global as it was, where plainLocal refuses.
bool plainStep(const Scene& scene, const Node& n, int stack, int64_t time, const Matrix& parentGlobal, Matrix& global,
               Matrix& local) {
    if (!plainLocal(scene, n, stack, time, local)) return false;
    if (isAffine(parentGlobal)) {  // local is
        affineProduct(local, parentGlobal, global);
        global.m[0][3] = global.m[1][3] = global.m[2][3] = 0;
        global.m[3][3] = 1;
    } else {
        global = multiply(local, parentGlobal);
    }
    return true;
}

double rowLength(const Matrix& m, int r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Whether a node of inherit type RrSs (0) or Rrs (2) composes with its parent as RSrs does, the
// parent's scale (its row lengths, into scale) being uniform: S k R (P / k) = S R P, k = 1 too for
// Rrs. Uniform within a relative 1e-12, far below float precision: chains of rotations keep row
// lengths only near 1.
bool composesPlainly(int inheritType, const Matrix& parentGlobal, double* scale) {
    for (int r = 0; r < 3; ++r) scale[r] = rowLength(parentGlobal, r);
    const double lo = std::min({scale[0], scale[1], scale[2]}), hi = std::max({scale[0], scale[1], scale[2]});
    constexpr double kUniform = 1e-12;
    if (!(lo > 0) || !(hi - lo <= kUniform * hi)) return false;
    return inheritType == 0 || (std::fabs(hi - 1) <= kUniform && std::fabs(lo - 1) <= kUniform);
}

// One step down the hierarchy: the node's global from its parent's, into global (not
// parentGlobal itself). With ownLocal, also the node relative to its parent (local x parentGlobal
// = global); set here only where it comes free, the parent's scale not reaching into the child
// (RSrs, a node under the root, or a uniform scale).
void stepDown(const Scene& scene, const Node& n, int stack, int64_t time, const Matrix& parentGlobal, Matrix& global,
              Matrix* ownLocal = nullptr, bool* localSet = nullptr) {
    double s[3] = {1, 1, 1};
    const bool composes =
        n.parent <= 0 || n.transform.inheritType == 1 || composesPlainly(n.transform.inheritType, parentGlobal, s);
    Matrix own;
    Matrix& plain = ownLocal ? *ownLocal : own;
    if (composes && n.plainTransform && plainStep(scene, n, stack, time, parentGlobal, global, plain)) {
        if (localSet) *localSet = true;
        return;
    }
    Vec3 values[kTransformPropertyCount];
    transformValues(scene, n, stack, time, values);
    const LocalParts parts = localParts(n.transform, values);
    if (composes) {
        own = localMatrix(parts);
        if (ownLocal) {
            *ownLocal = own;
            *localSet = true;
        }
        global = multiply(own, parentGlobal);
        return;
    }
    // RrSs and Rrs: the parent's scale does not skew the child's rotation.
    const Vec3 parentScale{s[0], s[1], s[2]};
    Matrix unscaledParent = parentGlobal;
    for (int r = 0; r < 3; ++r)
        if (s[r] > 0)
            for (int c = 0; c < 3; ++c) unscaledParent.m[r][c] /= s[r];
    Matrix rotation = parts.rotation;
    for (int c = 0; c < 3; ++c) rotation.m[3][c] *= s[c];
    Matrix local = parts.scale;
    if (n.transform.inheritType == 0) local = multiply(local, scaling(parentScale));
    global = multiply(multiply(local, rotation), unscaledParent);
}

// The global transform of `node` and of its parent, walking the chain from the root down.
void evaluateChain(const Scene& scene, int node, int stack, int64_t time, Matrix& global, Matrix& parentGlobal) {
    global = Matrix{};
    parentGlobal = Matrix{};
    if (node <= 0 || node >= static_cast<int>(scene.nodes.size())) return;
    int chain[kMaxHierarchyDepth + 1];
    int depth = 0;
    for (int n = node; n > 0 && depth <= kMaxHierarchyDepth; n = scene.nodes[n].parent) chain[depth++] = n;
    for (int i = depth - 1; i >= 0; --i) {
        parentGlobal = global;
        stepDown(scene, scene.nodes[chain[i]], stack, time, parentGlobal, global);
    }
}

}  // namespace

Matrix evaluateGlobal(const Scene& scene, int node, int stack, int64_t time) {
    Matrix global, parent;
    evaluateChain(scene, node, stack, time, global, parent);
    return global;
}

Matrix evaluateLocal(const Scene& scene, int node, int stack, int64_t time) {
    Matrix global, parent;
    evaluateChain(scene, node, stack, time, global, parent);
    return multiply(global, inverseAffine(parent));
}

Matrix evaluateGlobalBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal) {
    Matrix global;
    if (node > 0 && node < static_cast<int>(scene.nodes.size()))
        stepDown(scene, scene.nodes[node], stack, time, parentGlobal, global);
    return global;
}

Matrix evaluateGlobalBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal,
                           Matrix& local) {
    Matrix global;
    evaluateBelow(scene, node, stack, time, parentGlobal, global, local);
    return global;
}

void evaluateBelow(const Scene& scene, int node, int stack, int64_t time, const Matrix& parentGlobal, Matrix& global,
                   Matrix& local) {
    if (node <= 0 || node >= static_cast<int>(scene.nodes.size())) {
        local = inverseAffine(parentGlobal);
        global = Matrix{};
        return;
    }
    const Node& n = scene.nodes[node];
    // stepDown's first case, taken here without its other checks: most nodes of a skeleton.
    if (n.plainTransform && (n.parent <= 0 || n.transform.inheritType == 1) &&
        plainStep(scene, n, stack, time, parentGlobal, global, local))
        return;
    bool set = false;
    stepDown(scene, n, stack, time, parentGlobal, global, &local, &set);
    if (!set) local = multiply(global, inverseAffine(parentGlobal));
}

namespace {

// Exactly +0: a -0 pivot can turn a sum's zero negative, which the plain path would not.
bool isPositiveZero(double x) { return x == 0 && !std::signbit(x); }

}  // namespace

void prepareEvaluation(Scene& scene) {
    for (Node& n : scene.nodes) {
        bool plain = true;
        for (int i = 0; i < kTransformPropertyCount && plain; ++i) {
            if (i == kTranslation || i == kRotation || i == kScaling) continue;
            const Vec3& v = n.transform.values[i];
            plain = isPositiveZero(v.x) && isPositiveZero(v.y) && isPositiveZero(v.z);
        }
        for (Binding& b : n.bindings) {
            if (b.property != kTranslation && b.property != kRotation && b.property != kScaling) plain = false;
            b.prepared = b.curveNode >= 0 && b.curveNode < static_cast<int>(scene.curveNodes.size()) &&
                         b.property >= 0 && b.property < kTransformPropertyCount;
            if (!b.prepared) continue;
            const CurveNode& cn = scene.curveNodes[b.curveNode];
            b.varying = 0;
            for (int k = 0; k < 3; ++k) {
                const int curve = cn.curves[k];
                b.fixed[k] = cn.defaults[k];
                if (curve < 0 || curve >= static_cast<int>(scene.curves.size()) || scene.curves[curve].keys.empty())
                    continue;
                const Curve& c = scene.curves[curve];
                if (c.constant) b.fixed[k] = c.keys.front().value;
                else b.varying = static_cast<uint8_t>(b.varying | (1 << k));
            }
        }
        n.plainTransform = plain;
    }
}

Matrix restGlobal(const Scene& scene, int node) { return evaluateGlobal(scene, node, -1, 0); }
Matrix restLocal(const Scene& scene, int node) { return evaluateLocal(scene, node, -1, 0); }

// ---------------------------------------------------------------------------------------------
// [SECTION] Curves
// ---------------------------------------------------------------------------------------------

namespace {

double seconds(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond); }

// Key times may span the whole int64 range: differences are taken in doubles.
double ticksBetween(int64_t a, int64_t b) { return static_cast<double>(b) - static_cast<double>(a); }

// Slope (value per second) of key k when its tangent is computed from its neighbours.
double autoSlope(const std::vector<CurveKey>& keys, size_t k) {
    const size_t n = keys.size();
    if (n < 2) return 0;
    if (k == 0 || k + 1 >= n) {
        const CurveKey& a = keys[k == 0 ? 0 : n - 2];
        const CurveKey& b = keys[k == 0 ? 1 : n - 1];
        const double dt = ticksBetween(a.time, b.time) / static_cast<double>(kTicksPerSecond);
        return dt > 0 ? (b.value - a.value) / dt : 0;
    }
    const CurveKey& k0 = keys[k - 1];
    const CurveKey& k1 = keys[k];
    const CurveKey& k2 = keys[k + 1];
    const double t0 = seconds(k0.time), t1 = seconds(k1.time), t2 = seconds(k2.time);
    if (!(t2 > t0)) return 0;
    if (k1.flags & kKeyClamp) {
        const double eps = 1e-6 * (1.0 + std::fabs(k1.value));
        if (std::fabs(k1.value - k0.value) < eps || std::fabs(k1.value - k2.value) < eps) return 0;
    }
    const double overall = (k2.value - k0.value) / (t2 - t0);
    if (k1.flags & kKeyTimeIndependent) return overall;
    const double leftSecant = t1 > t0 ? (k1.value - k0.value) / (t1 - t0) : overall;
    const double rightSecant = t2 > t1 ? (k2.value - k1.value) / (t2 - t1) : overall;
    const double f = (t1 - t0) / (t2 - t0);
    return 0.5 * (overall + leftSecant + (rightSecant - leftSecant) * f);
}

double bezier(double p0, double p1, double p2, double p3, double u) {
    const double v = 1 - u;
    return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

}  // namespace

double evaluateCurve(const Curve& curve, int64_t time) {
    const auto& keys = curve.keys;
    if (keys.empty()) return curve.defaultValue;
    if (curve.constant || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The segment [k, k+1) holding time: keys are mostly evenly spaced, so the proportional guess
    // is right or next to it; elsewhere a binary search on the side it points to.
    const size_t last = keys.size() - 1;
    const double f = ticksBetween(keys.front().time, time) / ticksBetween(keys.front().time, keys.back().time);
    size_t k = f > 0 ? std::min(static_cast<size_t>(static_cast<int64_t>(f * static_cast<double>(last))), last - 1) : 0;
    if (keys[k].time > time || keys[k + 1].time <= time) {
        if (k + 2 <= last && keys[k + 1].time <= time && keys[k + 2].time > time) {
            ++k;
        } else if (k > 0 && keys[k - 1].time <= time && keys[k].time > time) {
            --k;
        } else {
            const auto byTime = [](int64_t t, const CurveKey& key) { return t < key.time; };
            const auto next = keys[k].time > time ? std::upper_bound(keys.begin(), keys.begin() + k, time, byTime)
                                                  : std::upper_bound(keys.begin() + k + 1, keys.end(), time, byTime);
            k = static_cast<size_t>(next - keys.begin()) - 1;
        }
    }
    const CurveKey& a = keys[k];
    const CurveKey& b = keys[k + 1];
    const double span = ticksBetween(a.time, b.time);
    const double u = span > 0 ? ticksBetween(a.time, time) / span : 1.0;
    if (a.flags & kKeyConstant) return (a.flags & kKeyConstantNext) ? b.value : a.value;
    if (!(a.flags & kKeyCubic)) return a.value + (b.value - a.value) * u;

    const double dt = span / static_cast<double>(kTicksPerSecond);
    double right, nextLeft;
    if (a.flags & (kKeyTangentUser | kKeyTangentBreak)) {
        right = a.rightSlope;
        nextLeft = a.nextLeftSlope;
    } else {
        right = autoSlope(keys, k);
        nextLeft = autoSlope(keys, k + 1);
    }
    const double wr = std::clamp(static_cast<double>(a.rightWeight), 0.0, 1.0);
    const double wl = std::clamp(static_cast<double>(a.nextLeftWeight), 0.0, 1.0);
    // Bezier in (time, value); with weights of 1/3 time is linear in the parameter.
    double s = u;
    if (std::fabs(wr - 1.0 / 3) > 1e-4 || std::fabs(wl - 1.0 / 3) > 1e-4) {
        const double x1 = wr, x2 = 1 - wl;
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {  // bisection: x(s) is monotonic for weights in [0, 1]
            s = 0.5 * (lo + hi);
            if (bezier(0, x1, x2, 1, s) < u) lo = s;
            else hi = s;
        }
    }
    return bezier(a.value, a.value + wr * dt * right, b.value - wl * dt * nextLeft, b.value, s);
}

}  // namespace fbx

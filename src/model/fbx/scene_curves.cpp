// Scene building, curves: an AnimationCurve's keys with their run-length encoded attributes
// (interpolation flags, slopes, tangent weights), checked for consistent lengths and key order.
#include "model/fbx/scene_build.h"

#include <bit>

namespace fbx {

namespace {

// Lane 2 of the key attribute data packs two tangent weights in ten-thousandths (3333 is the
// default third): the right one in its low 16 bits, the next key's left one in its high 16.
constexpr float kTangentWeightUnit = 0.0001f;

}  // namespace

Failure SceneBuilder::readCurve(const Object& o, Curve& curve) {
    const Element& e = *o.element;
    if (const Element* d = e.child("Default"); d && !d->properties.empty())
        curve.defaultValue = static_cast<float>(d->properties[0].number);
    std::vector<int64_t>&times = curveScratch.times, &flags = curveScratch.flags, &refCounts = curveScratch.refCounts;
    std::vector<double>& values = curveScratch.values;
    std::vector<uint32_t>& data = curveScratch.data;
    // KeyAttrDataFloat as 32-bit patterns: ASCII writes them as integers, and lane 2 packs weights.
    if (Failure f = readArray(e, "KeyTime", times)) return f;
    if (Failure f = readArray(e, "KeyValueFloat", values)) return f;
    if (Failure f = readArray(e, "KeyAttrFlags", flags)) return f;
    if (Failure f = readArray(e, "KeyAttrDataFloat", data)) return f;
    if (Failure f = readArray(e, "KeyAttrRefCount", refCounts)) return f;
    const auto where = [&] { return "AnimationCurve '" + std::to_string(o.id) + "': "; };
    if (times.size() != values.size())
        return {where() + std::to_string(times.size()) + " key times but " + std::to_string(values.size()) + " values"};
    if (data.size() != 4 * flags.size() || refCounts.size() != flags.size())
        return {where() + "key attribute arrays do not match"};
    uint64_t covered = 0;
    for (int64_t r : refCounts) {
        if (r < 0 || r > static_cast<int64_t>(times.size())) return {where() + "bad key attribute count"};
        covered += static_cast<uint64_t>(r);
    }
    if (!flags.empty() && covered != times.size())
        return {where() + "key attributes cover " + std::to_string(covered) + " of " + std::to_string(times.size()) +
                " keys"};
    curve.keys.resize(times.size());
    size_t attribute = 0;
    int64_t left = refCounts.empty() ? 0 : refCounts[0];
    for (size_t k = 0; k < times.size(); ++k) {
        CurveKey& key = curve.keys[k];
        key.time = ticks(times[k]);
        key.value = static_cast<float>(values[k]);
        if (k > 0 && key.time < curve.keys[k - 1].time) return {where() + "key times decrease"};
        if (flags.empty()) continue;
        while (left == 0 && attribute + 1 < flags.size()) left = refCounts[++attribute];
        --left;
        key.flags = static_cast<uint32_t>(flags[attribute]);
        const uint32_t* lane = &data[4 * attribute];
        key.rightSlope = std::bit_cast<float>(lane[0]);
        key.nextLeftSlope = std::bit_cast<float>(lane[1]);
        const uint32_t weights = lane[2];
        if (key.flags & kKeyRightWeighted) key.rightWeight = static_cast<float>(weights & 0xFFFF) * kTangentWeightUnit;
        if (key.flags & kKeyNextLeftWeighted)
            key.nextLeftWeight = static_cast<float>(weights >> 16) * kTangentWeightUnit;
    }
    curve.constant = !curve.keys.empty();
    for (const CurveKey& key : curve.keys)
        if (key.value != curve.keys.front().value || (key.flags & kKeyCubic)) curve.constant = false;
    return {};
}

}  // namespace fbx

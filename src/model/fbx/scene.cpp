// The object graph from a parsed document: the build's order, and the Properties70 look-ups with
// template defaults that every phase uses. The phases are in scene_objects.cpp, scene_geometry.cpp,
// scene_curves.cpp and scene_linking.cpp.
#include "model/fbx/scene_build.h"

namespace fbx {

// ---------------------------------------------------------------------------------------------
// [SECTION] Properties70 with template defaults
// ---------------------------------------------------------------------------------------------

namespace {

// An entry in the object's own block hides the template's even when its value is unusable: the
// readers below then return their fallback, not the template default.
const Element* findProperty(const PropertySource& src, const char* name) {
    if (const Element* p = findP(src.own, name)) return p;
    return findP(src.defaults, name);
}

// Values start after name, type, subtype and flags.
constexpr size_t kFirstValue = 4;

// Leaves out untouched on failure; propNumber relies on this to keep its fallback.
bool numberAt(const Element* p, size_t i, double& out) {
    if (!p || p->properties.size() <= i || !p->properties[i].isNumber()) return false;
    out = p->properties[i].number;
    return true;
}

}  // namespace

// Linear search in which the first entry of that name wins. A null block counts as empty, so a
// source may lack either block.
const Element* findP(const Element* props, const char* name) {
    if (!props) return nullptr;
    for (const auto& p : props->children)
        if ((p.name == "P" || p.name == "Property") && !p.properties.empty() && p.properties[0].text == name) return &p;
    return nullptr;
}

double propNumber(const PropertySource& src, const char* name, double fallback) {
    double v = fallback;
    numberAt(findProperty(src, name), kFirstValue, v);
    return v;
}

// Reads the integer member directly, since going through a double would round whole numbers beyond
// 2^53, which is only about 195,000 seconds of ticks.
int64_t propInteger(const PropertySource& src, const char* name, int64_t fallback) {
    const Element* p = findProperty(src, name);
    if (!p || p->properties.size() <= kFirstValue || !p->properties[kFirstValue].isNumber()) return fallback;
    return p->properties[kFirstValue].integer;
}

// All or nothing: out is written only once values 4, 5 and 6 are all numbers, so a caller can
// preset its default there.
bool propVec3(const PropertySource& src, const char* name, Vec3& out) {
    const Element* p = findProperty(src, name);
    double x, y, z;
    if (!numberAt(p, kFirstValue, x) || !numberAt(p, kFirstValue + 1, y) || !numberAt(p, kFirstValue + 2, z))
        return false;
    out = {x, y, z};
    return true;
}

// Must stay in the order of TransformProperty, because transformPropertyIndex returns the position
// in this table as the property number: "Lcl Scaling" gives 2, kScaling.
const char* const kTransformNames[kTransformPropertyCount] = {"Lcl Translation", "Lcl Rotation",  "Lcl Scaling",
                                                              "RotationOffset",  "RotationPivot", "ScalingOffset",
                                                              "ScalingPivot",    "PreRotation",   "PostRotation"};

int transformPropertyIndex(const std::string& name) {
    for (int i = 0; i < kTransformPropertyCount; ++i)
        if (name == kTransformNames[i]) return i;
    return -1;
}

// The result points into the parsed document and is not a copy, so it must not outlive it.
const Property* arrayOf(const Element& e, const char* name) {
    const Element* c = e.child(name);
    if (!c || c->properties.empty() || !c->properties[0].isArray()) return nullptr;
    return &c->properties[0];
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The build
// ---------------------------------------------------------------------------------------------

Failure SceneBuilder::build() {
    scene = Scene{};
    scene.version = doc.version;
    scene.binary = doc.binary;
    readTemplates();
    readTimeUnit();
    readObjects();
    readConnections();
    readGlobalSettings();
    readTakes();

    // Added before createObjects so that the root takes index 0, as Scene::nodes promises.
    Node root;
    root.name = "RootNode";
    root.parent = -1;
    scene.nodes.push_back(std::move(root));

    if (Failure f = createObjects()) return f;
    linkObjects();
    linkProperties();
    linkSkins();
    linkMaterials();
    finishNodes();
    return checkHierarchy();
}

// Builds straight into the caller's scene, so after a failure it may be partly filled. error is
// written only on failure.
bool buildScene(const Document& doc, Scene& scene, std::string& error) {
    SceneBuilder builder(doc, scene);
    Failure f = builder.build();
    if (!f) return true;
    error = std::move(f.why);
    return false;
}

}  // namespace fbx

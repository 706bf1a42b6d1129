// The scene builder shared by the files of its phases: objects and connections, geometry, curves,
// skins and linking. Its state comes first, then its steps in the order build() takes them.
#pragma once

#include "model/fbx/document.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fbx {

// What a step gives back: nothing when it succeeded, else why the file (or, for a skin cluster,
// that cluster) is refused.
struct [[nodiscard]] Failure {
    std::string why;
    explicit operator bool() const { return !why.empty(); }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Properties70 with template defaults
// ---------------------------------------------------------------------------------------------

struct PropertySource {
    const Element* own = nullptr;       // the object's Properties70
    const Element* defaults = nullptr;  // its class template's Properties70
};

// The P record of that name in one Properties70; null when there is none.
const Element* findP(const Element* props, const char* name);
// The object's own value of a property, else its template's; the fallback when neither has one.
double propNumber(const PropertySource& src, const char* name, double fallback);
int64_t propInteger(const PropertySource& src, const char* name, int64_t fallback);
// False, leaving out as it is, when the property has no three numbers.
bool propVec3(const PropertySource& src, const char* name, Vec3& out);

// Names of the transform properties, in TransformProperty order.
extern const char* const kTransformNames[kTransformPropertyCount];
// The TransformProperty of a property name; -1 when it is none of them.
int transformPropertyIndex(const std::string& name);

// The array property of a child record; null when the record or its array is missing.
const Property* arrayOf(const Element& e, const char* name);

// ---------------------------------------------------------------------------------------------
// [SECTION] The builder
// ---------------------------------------------------------------------------------------------

struct Object {
    int64_t id = 0;
    const Element* element = nullptr;
    std::string name;      // without its class
    std::string subclass;  // "Mesh", "LimbNode"...
};

struct Connection {
    bool toProperty = false;  // OP / PP
    int64_t child = 0, parent = 0;
    std::string property;
};

struct SceneBuilder {
    // Input and output.
    const Document& doc;
    Scene& scene;

    // Objects and connections, as the document lists them.
    std::unordered_map<std::string, const Element*> templates;  // class -> its template's Properties70
    std::vector<Object> objects;
    std::unordered_map<int64_t, size_t> objectById;  // into objects
    std::vector<Connection> connections;
    int64_t tickNumerator = 1, tickDenominator = 1;  // file ticks to FBX ticks
    // Take names seen so far: views into the document and into `objects`, which outlive the build.
    std::unordered_set<std::string_view> takeNames;

    // The scene's records by object id, filled by createObjects.
    std::unordered_map<int64_t, int32_t> nodeById, meshById, curveById, curveNodeById, stackById;
    std::unordered_map<int64_t, int32_t> materialById, textureById, videoById;  // videoById: into videoObjects
    std::vector<const Object*> videoObjects;
    std::unordered_map<int64_t, int32_t> layerStack;  // AnimationLayer id -> its stack, -1 until linked
    std::unordered_map<int64_t, AttributeType> attributeById;
    std::unordered_map<int64_t, int32_t> skinById, clusterById;  // into skinMesh and clusterObjects
    std::vector<int64_t> skinMesh;                               // per skin, the Geometry id it deforms
    std::vector<const Object*> clusterObjects;
    std::vector<bool> attached;                           // per node: a parent connection was taken
    std::vector<int64_t> nodeAttribute;                   // per node: its NodeAttribute's id, -1 when none
    std::unordered_map<int64_t, int32_t> curveNodeStack;  // AnimationCurveNode id -> its stack

    // Reused from array to array and from curve to curve: a character has hundreds of curves.
    ArrayReader arrays;
    struct {
        std::vector<int64_t> times, flags, refCounts;
        std::vector<double> values;
        std::vector<uint32_t> data;
    } curveScratch;

    SceneBuilder(const Document& d, Scene& s) : doc(d), scene(s) {}

    // The whole build, in this order.
    Failure build();

    // Objects and connections (scene_objects.cpp).
    void readTemplates();
    void readTimeUnit();
    void readObjects();
    void readConnections();
    void readGlobalSettings();
    void readTakes();
    // One scene record per object the scene keeps; geometry and curves are read and checked here.
    Failure createObjects();
    void readNodeTransform(const Object& o, NodeTransform& t) const;

    // Geometry (scene_geometry.cpp).
    Failure readMesh(const Object& o, Mesh& mesh);
    Failure readLayer(const Element* e, const char* directName, const char* indexName, int stride, LayerElement& out,
                      const std::string& geometryName);

    // Curves (scene_curves.cpp).
    Failure readCurve(const Object& o, Curve& curve);

    // Materials, textures and their images (scene_materials.cpp).
    void readMaterial(const Object& o, Material& material) const;
    void readTexture(const Object& o, Texture& texture) const;
    // Material -> Model, Texture -> Material's DiffuseColor, Video -> Texture.
    void linkMaterials();

    // Skins and linking (scene_linking.cpp).
    void linkObjects();
    void linkProperties();
    void linkSkins();
    // Reads and checks one cluster against its mesh; the reason when its data is corrupt.
    Failure readCluster(const Object& o, const Mesh& mesh, SkinCluster& cluster);
    void finishNodes();
    Failure checkHierarchy() const;

    // Look-ups every phase uses.
    // Array values by name; a missing array leaves out empty, corrupt data fails.
    template <typename T>
    Failure readArray(const Element& e, const char* name, std::vector<T>& out) {
        out.clear();
        const Property* p = arrayOf(e, name);
        if (!p) return {};
        bool ok;
        if constexpr (std::is_same_v<T, double>) ok = arrays.doubles(*p, out);
        else if constexpr (std::is_same_v<T, uint32_t>) ok = arrays.bits32(*p, out);
        else ok = arrays.ints(*p, out);
        if (ok) return {};
        return {std::string(name) + ": " + arrays.error()};
    }
    const Element* objectClassTemplate(const std::string& cls) const {
        auto it = templates.find(cls);
        return it == templates.end() ? nullptr : it->second;
    }
    PropertySource sourceOf(const Object& o) const {
        return {o.element->child("Properties70"), objectClassTemplate(o.element->name)};
    }
    // File ticks in FBX ticks, saturated at int64's range.
    int64_t ticks(int64_t fileTicks) const {
        if (tickNumerator == tickDenominator) return fileTicks;
        const __int128 v = static_cast<__int128>(fileTicks) * tickNumerator / tickDenominator;
        if (v > INT64_MAX) return INT64_MAX;
        if (v < INT64_MIN) return INT64_MIN;
        return static_cast<int64_t>(v);
    }
};

}  // namespace fbx

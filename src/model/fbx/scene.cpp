// The object graph: objects, connections, Model nodes and their hierarchy, geometry with its
// layer elements, animation stacks, layers, curve nodes and curves, global settings, takes.
#include "model/fbx/document.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace fbx {

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Properties70 with template defaults
// ---------------------------------------------------------------------------------------------

struct PropertySource {
    const Element* own = nullptr;       // the object's Properties70
    const Element* defaults = nullptr;  // its class template's Properties70
};

const Element* findP(const Element* props, const char* name) {
    if (!props) return nullptr;
    for (const auto& p : props->children)
        if ((p.name == "P" || p.name == "Property") && !p.properties.empty() && p.properties[0].text == name) return &p;
    return nullptr;
}

const Element* findProperty(const PropertySource& src, const char* name) {
    if (const Element* p = findP(src.own, name)) return p;
    return findP(src.defaults, name);
}

// Values start after name, type, subtype and flags.
constexpr size_t kFirstValue = 4;

bool numberAt(const Element* p, size_t i, double& out) {
    if (!p || p->properties.size() <= i || !p->properties[i].isNumber()) return false;
    out = p->properties[i].number;
    return true;
}

double propNumber(const PropertySource& src, const char* name, double fallback) {
    double v = fallback;
    numberAt(findProperty(src, name), kFirstValue, v);
    return v;
}

int64_t propInteger(const PropertySource& src, const char* name, int64_t fallback) {
    const Element* p = findProperty(src, name);
    if (!p || p->properties.size() <= kFirstValue || !p->properties[kFirstValue].isNumber()) return fallback;
    return p->properties[kFirstValue].integer;
}

bool propVec3(const PropertySource& src, const char* name, Vec3& out) {
    const Element* p = findProperty(src, name);
    double x, y, z;
    if (!numberAt(p, kFirstValue, x) || !numberAt(p, kFirstValue + 1, y) || !numberAt(p, kFirstValue + 2, z))
        return false;
    out = {x, y, z};
    return true;
}

const char* kTransformNames[kTransformPropertyCount] = {"Lcl Translation", "Lcl Rotation",  "Lcl Scaling",
                                                        "RotationOffset",  "RotationPivot", "ScalingOffset",
                                                        "ScalingPivot",    "PreRotation",   "PostRotation"};

int transformPropertyIndex(const std::string& name) {
    for (int i = 0; i < kTransformPropertyCount; ++i)
        if (name == kTransformNames[i]) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Objects and connections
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

// Binary names are "Name\0\1Class", ASCII names "Class::Name".
std::string objectName(const std::string& full) {
    const size_t binarySep = full.find(std::string("\0\1", 2));
    if (binarySep != std::string::npos) return full.substr(0, binarySep);
    const size_t asciiSep = full.find("::");
    if (asciiSep != std::string::npos) return full.substr(asciiSep + 2);
    return full;
}

// Bind matrices are inverted, then drawn in float: a matrix and its inverse must stay well inside
// float range, so that the palette's products are finite.
constexpr double kMaxBindEntry = 1e18;

bool invertibleInRange(const Matrix& m) {
    const Matrix inverse = inverseAffine(m);
    for (const Matrix* x : {&m, &inverse})
        for (const auto& row : x->m)
            for (double v : row)
                if (!(std::fabs(v) <= kMaxBindEntry)) return false;
    // A singular matrix gets the identity for an inverse: the product tells.
    const Matrix product = multiply(m, inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(product.m[r][c] - (r == c ? 1.0 : 0.0)) <= 1e-6)) return false;
    return true;
}

struct Builder {
    const Document& doc;
    Scene& scene;
    std::string& error;
    std::unordered_map<std::string, const Element*> templates;
    std::vector<Object> objects;
    std::unordered_map<int64_t, size_t> objectById;
    std::vector<Connection> connections;
    int64_t tickNumerator = 1, tickDenominator = 1;  // file ticks to FBX ticks
    ArrayReader arrays;
    struct {
        std::vector<int64_t> times, flags, refCounts;
        std::vector<double> values;
        std::vector<uint32_t> data;
    } curveScratch;

    Builder(const Document& d, Scene& s, std::string& e) : doc(d), scene(s), error(e) {}

    bool fail(const std::string& what) {
        error = what;
        return false;
    }
    // Array values by name; a missing array leaves out empty, corrupt data fails.
    template <typename T>
    bool readArray(const Element& e, const char* name, std::vector<T>& out) {
        out.clear();
        const Property* p = arrayOf(e, name);
        if (!p) return true;
        bool ok;
        if constexpr (std::is_same_v<T, double>) ok = arrays.doubles(*p, out);
        else if constexpr (std::is_same_v<T, uint32_t>) ok = arrays.bits32(*p, out);
        else ok = arrays.ints(*p, out);
        return ok || fail(std::string(name) + ": " + arrays.error());
    }
    const Object* object(int64_t id) const {
        auto it = objectById.find(id);
        return it == objectById.end() ? nullptr : &objects[it->second];
    }
    const Element* objectClassTemplate(const std::string& cls) const {
        auto it = templates.find(cls);
        return it == templates.end() ? nullptr : it->second;
    }
    PropertySource sourceOf(const Object& o) const {
        return {o.element->child("Properties70"), objectClassTemplate(o.element->name)};
    }
    int64_t ticks(int64_t fileTicks) const {
        if (tickNumerator == tickDenominator) return fileTicks;
        const __int128 v = static_cast<__int128>(fileTicks) * tickNumerator / tickDenominator;
        if (v > INT64_MAX) return INT64_MAX;
        if (v < INT64_MIN) return INT64_MIN;
        return static_cast<int64_t>(v);
    }

    void readTemplates() {
        const Element* defs = doc.root.child("Definitions");
        if (!defs) return;
        for (const auto& type : defs->children) {
            if (type.name != "ObjectType" || type.properties.empty()) continue;
            const Element* tmpl = type.child("PropertyTemplate");
            if (tmpl) templates[type.properties[0].text] = tmpl->child("Properties70");
        }
    }

    void readTimeUnit() {
        const Element* header = doc.root.child("FBXHeaderExtension");
        if (!header) return;
        const Element* headerVersion = header->child("FBXHeaderVersion");
        const Element* flags = header->child("OtherFlags");
        const Element* tc = flags ? flags->child("TCDefinition") : nullptr;
        if (!headerVersion || headerVersion->properties.empty() || !tc || tc->properties.empty()) return;
        if (headerVersion->properties[0].integer >= 1004 && tc->properties[0].integer != 127) {
            tickNumerator = kTicksPerSecond;
            tickDenominator = 141120000;
        }
    }

    bool readObjects() {
        const Element* objs = doc.root.child("Objects");
        if (!objs) return true;
        objects.reserve(objs->children.size());
        for (const auto& e : objs->children) {
            if (e.properties.size() < 2 || !e.properties[0].isNumber()) continue;
            Object o;
            o.id = e.properties[0].integer;
            o.element = &e;
            o.name = objectName(e.properties[1].text);
            if (e.properties.size() > 2) o.subclass = e.properties[2].text;
            if (o.id == 0) continue;  // 0 is the scene root
            if (objectById.emplace(o.id, objects.size()).second) objects.push_back(std::move(o));
        }
        return true;
    }

    void readConnections() {
        const Element* conns = doc.root.child("Connections");
        if (!conns) return;
        for (const auto& c : conns->children) {
            if ((c.name != "C" && c.name != "Connect") || c.properties.size() < 3) continue;
            const std::string& kind = c.properties[0].text;
            if (!c.properties[1].isNumber() || !c.properties[2].isNumber()) continue;
            Connection conn;
            conn.child = c.properties[1].integer;
            conn.parent = c.properties[2].integer;
            conn.toProperty = kind.size() == 2 && kind[1] == 'P';
            if (conn.toProperty && c.properties.size() > 3) conn.property = c.properties[3].text;
            connections.push_back(std::move(conn));
        }
    }

    // -----------------------------------------------------------------------------------------
    // Geometry
    // -----------------------------------------------------------------------------------------

    static MappingMode mappingFrom(const std::string& s) {
        if (s == "ByPolygonVertex") return MappingMode::ByPolygonVertex;
        if (s == "ByVertex" || s == "ByVertice" || s == "ByControlPoint") return MappingMode::ByControlPoint;
        if (s == "ByPolygon") return MappingMode::ByPolygon;
        if (s == "ByEdge") return MappingMode::ByEdge;
        if (s == "AllSame") return MappingMode::AllSame;
        return MappingMode::None;
    }

    static const Property* arrayOf(const Element& e, const char* name) {
        const Element* c = e.child(name);
        if (!c || c->properties.empty() || !c->properties[0].isArray()) return nullptr;
        return &c->properties[0];
    }

    static std::string textOf(const Element& e, const char* name) {
        const Element* c = e.child(name);
        return c && !c->properties.empty() ? c->properties[0].text : std::string();
    }

    // The layer element of that kind with TypedIndex 0 (or the first one).
    static const Element* firstLayerElement(const Element& geometry, const char* kind) {
        const Element* first = nullptr;
        for (const auto& c : geometry.children) {
            if (c.name != kind) continue;
            if (!c.properties.empty() && c.properties[0].isNumber() && c.properties[0].integer == 0) return &c;
            if (!first) first = &c;
        }
        return first;
    }

    bool readLayer(const Element* e, const char* directName, const char* indexName, int stride, LayerElement& out,
                   const std::string& geometryName) {
        if (!e) return true;
        if (!arrayOf(*e, directName)) return true;  // a layer without data is no layer
        out.present = true;
        out.stride = stride;
        out.mapping = mappingFrom(textOf(*e, "MappingInformationType"));
        const std::string reference = textOf(*e, "ReferenceInformationType");
        out.reference = (reference == "IndexToDirect" || reference == "Index") ? ReferenceMode::IndexToDirect
                                                                               : ReferenceMode::Direct;
        if (!readArray(*e, directName, out.direct)) return false;
        if (out.direct.size() % static_cast<size_t>(stride) != 0)
            return fail("Geometry '" + geometryName + "': " + directName + " has " + std::to_string(out.direct.size()) +
                        " values, not a multiple of " + std::to_string(stride));
        std::vector<int64_t> ints;
        if (!readArray(*e, indexName, ints)) return false;
        {
            out.index.resize(ints.size());
            for (size_t i = 0; i < ints.size(); ++i)
                out.index[i] = (ints[i] >= INT32_MIN && ints[i] <= INT32_MAX) ? static_cast<int32_t>(ints[i]) : -1;
        }
        return true;
    }

    bool readMesh(const Object& o, Mesh& mesh) {
        const Element& e = *o.element;
        std::vector<double> coords;
        if (!readArray(e, "Vertices", coords)) return false;
        if (coords.size() % 3 != 0)
            return fail("Geometry '" + o.name + "': Vertices has " + std::to_string(coords.size()) +
                        " values, not a multiple of 3");
        mesh.controlPoints.resize(coords.size() / 3);
        for (size_t i = 0; i < mesh.controlPoints.size(); ++i)
            mesh.controlPoints[i] = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
        std::vector<int64_t> indices;
        if (!readArray(e, "PolygonVertexIndex", indices)) return false;
        const int64_t count = static_cast<int64_t>(mesh.controlPoints.size());
        mesh.polygonVertices.resize(indices.size());
        mesh.polygonStarts.reserve(indices.size() / 3 + 2);
        mesh.polygonStarts.push_back(0);
        for (size_t i = 0; i < indices.size(); ++i) {
            const bool last = indices[i] < 0;
            const int64_t c = last ? ~indices[i] : indices[i];
            if (c >= count)
                return fail("Geometry '" + o.name + "': polygon vertex " + std::to_string(i) +
                            " refers to control point " + std::to_string(c) + " of " + std::to_string(count));
            mesh.polygonVertices[i] = static_cast<int32_t>(c);
            if (last) mesh.polygonStarts.push_back(static_cast<int32_t>(i + 1));
        }
        // An unterminated last polygon still counts.
        if (mesh.polygonStarts.back() != static_cast<int32_t>(indices.size()))
            mesh.polygonStarts.push_back(static_cast<int32_t>(indices.size()));
        if (indices.size() > INT32_MAX) return fail("Geometry '" + o.name + "' is too large");
        return readLayer(firstLayerElement(e, "LayerElementNormal"), "Normals", "NormalsIndex", 3, mesh.normals,
                         o.name) &&
               readLayer(firstLayerElement(e, "LayerElementUV"), "UV", "UVIndex", 2, mesh.uvs, o.name);
    }

    // -----------------------------------------------------------------------------------------
    // Curves
    // -----------------------------------------------------------------------------------------

    bool readCurve(const Object& o, Curve& curve) {
        const Element& e = *o.element;
        if (const Element* d = e.child("Default"); d && !d->properties.empty())
            curve.defaultValue = static_cast<float>(d->properties[0].number);
        // Reused from curve to curve: a character has hundreds of them.
        std::vector<int64_t>&times = curveScratch.times, &flags = curveScratch.flags,
        &refCounts = curveScratch.refCounts;
        std::vector<double>& values = curveScratch.values;
        std::vector<uint32_t>& data = curveScratch.data;
        // KeyAttrDataFloat as 32-bit patterns: ASCII writes them as integers, and lane 2 packs weights.
        if (!readArray(e, "KeyTime", times) || !readArray(e, "KeyValueFloat", values) ||
            !readArray(e, "KeyAttrFlags", flags) || !readArray(e, "KeyAttrDataFloat", data) ||
            !readArray(e, "KeyAttrRefCount", refCounts))
            return false;
        const auto where = [&] { return "AnimationCurve '" + std::to_string(o.id) + "': "; };
        if (times.size() != values.size())
            return fail(where() + std::to_string(times.size()) + " key times but " + std::to_string(values.size()) +
                        " values");
        if (data.size() != 4 * flags.size() || refCounts.size() != flags.size())
            return fail(where() + "key attribute arrays do not match");
        uint64_t covered = 0;
        for (int64_t r : refCounts) {
            if (r < 0 || r > static_cast<int64_t>(times.size())) return fail(where() + "bad key attribute count");
            covered += static_cast<uint64_t>(r);
        }
        if (!flags.empty() && covered != times.size())
            return fail(where() + "key attributes cover " + std::to_string(covered) + " of " +
                        std::to_string(times.size()) + " keys");
        curve.keys.resize(times.size());
        size_t attribute = 0;
        int64_t left = refCounts.empty() ? 0 : refCounts[0];
        for (size_t k = 0; k < times.size(); ++k) {
            CurveKey& key = curve.keys[k];
            key.time = ticks(times[k]);
            key.value = static_cast<float>(values[k]);
            if (k > 0 && key.time < curve.keys[k - 1].time) return fail(where() + "key times decrease");
            if (flags.empty()) continue;
            while (left == 0 && attribute + 1 < flags.size()) left = refCounts[++attribute];
            --left;
            key.flags = static_cast<uint32_t>(flags[attribute]);
            const uint32_t* lane = &data[4 * attribute];
            key.rightSlope = std::bit_cast<float>(lane[0]);
            key.nextLeftSlope = std::bit_cast<float>(lane[1]);
            const uint32_t weights = lane[2];
            if (key.flags & kKeyRightWeighted) key.rightWeight = static_cast<float>(weights & 0xFFFF) * 0.0001f;
            if (key.flags & kKeyNextLeftWeighted) key.nextLeftWeight = static_cast<float>(weights >> 16) * 0.0001f;
        }
        return true;
    }

    // -----------------------------------------------------------------------------------------
    // The whole graph
    // -----------------------------------------------------------------------------------------

    // Indices of the scene's records by object id, filled by createObjects.
    std::unordered_map<int64_t, int32_t> nodeById, meshById, curveById, curveNodeById, layerStack, stackById;
    std::unordered_map<int64_t, AttributeType> attributeById;
    std::unordered_map<int64_t, int32_t> skinById, clusterById;  // into skins and clusters below
    std::vector<int64_t> skinMesh;                               // per skin, the Geometry id it deforms
    std::vector<const Object*> clusterObjects;
    std::vector<bool> attached;          // per node: a parent connection was taken
    std::vector<int64_t> nodeAttribute;  // per node: its NodeAttribute's id, -1 when none

    bool build() {
        scene = Scene{};
        scene.version = doc.version;
        scene.binary = doc.binary;
        readTemplates();
        readTimeUnit();
        if (!readObjects()) return false;
        readConnections();
        readGlobalSettings();
        // Views into the document and into `objects`, which both outlive the build.
        std::unordered_set<std::string_view> takeNames;
        readTakes(takeNames);

        Node root;
        root.name = "RootNode";
        root.parent = -1;
        scene.nodes.push_back(std::move(root));

        if (!createObjects(takeNames)) return false;
        std::unordered_map<int64_t, int32_t> curveNodeStack;
        linkObjects(curveNodeStack);
        linkProperties(curveNodeStack);
        linkSkins();
        finishNodes();
        return checkHierarchy();
    }

    // One scene record per object the scene keeps; geometry and curves are read and checked here.
    bool createObjects(std::unordered_set<std::string_view>& takeNames) {
        for (const Object& o : objects) {
            const std::string& cls = o.element->name;
            if (cls == "Model") {
                Node n;
                n.id = o.id;
                n.name = o.name;
                n.typeName = o.subclass;
                readNodeTransform(o, n.transform);
                nodeById[o.id] = static_cast<int32_t>(scene.nodes.size());
                scene.nodes.push_back(std::move(n));
            } else if (cls == "Geometry" && o.subclass == "Mesh") {
                Mesh mesh;
                if (!readMesh(o, mesh)) return false;
                meshById[o.id] = static_cast<int32_t>(scene.meshes.size());
                scene.meshes.push_back(std::move(mesh));
            } else if (cls == "NodeAttribute") {
                attributeById[o.id] = attributeFrom(o.subclass);
            } else if (cls == "AnimationStack") {
                AnimStack stack;
                stack.name = o.name;
                const PropertySource src = sourceOf(o);
                stack.local = {ticks(propInteger(src, "LocalStart", 0)), ticks(propInteger(src, "LocalStop", 0))};
                stack.reference = {ticks(propInteger(src, "ReferenceStart", 0)),
                                   ticks(propInteger(src, "ReferenceStop", 0))};
                // A stack that states its own span carries take info even without a Take.
                const Element* props = o.element->child("Properties70");
                if ((findP(props, "LocalStart") || findP(props, "LocalStop")) && takeNames.insert(o.name).second)
                    scene.takes.push_back({stack.name, stack.local});
                stackById[o.id] = static_cast<int32_t>(scene.stacks.size());
                scene.stacks.push_back(std::move(stack));
            } else if (cls == "AnimationLayer") {
                layerStack[o.id] = -1;
            } else if (cls == "AnimationCurveNode") {
                CurveNode cn;
                const PropertySource src = sourceOf(o);
                cn.defaults[0] = propNumber(src, "d|X", 0);
                cn.defaults[1] = propNumber(src, "d|Y", 0);
                cn.defaults[2] = propNumber(src, "d|Z", 0);
                curveNodeById[o.id] = static_cast<int32_t>(scene.curveNodes.size());
                scene.curveNodes.push_back(cn);
            } else if (cls == "AnimationCurve") {
                Curve curve;
                if (!readCurve(o, curve)) return false;
                curveById[o.id] = static_cast<int32_t>(scene.curves.size());
                scene.curves.push_back(std::move(curve));
            } else if (cls == "Deformer" && o.subclass == "Skin") {
                skinById[o.id] = static_cast<int32_t>(skinMesh.size());
                skinMesh.push_back(0);
            } else if (cls == "Deformer" && o.subclass == "Cluster") {
                clusterById[o.id] = static_cast<int32_t>(clusterObjects.size());
                clusterObjects.push_back(&o);
            }
        }
        attached.assign(scene.nodes.size(), false);
        nodeAttribute.assign(scene.nodes.size(), -1);
        return true;
    }

    // Object-object links: hierarchy, attributes, layers in stacks, curve nodes in layers.
    void linkObjects(std::unordered_map<int64_t, int32_t>& curveNodeStack) {
        for (const Connection& c : connections) {
            if (c.toProperty) continue;
            if (auto child = nodeById.find(c.child); child != nodeById.end()) {
                int32_t parent = -1;
                if (c.parent == 0) parent = 0;
                else if (auto p = nodeById.find(c.parent); p != nodeById.end()) parent = p->second;
                if (parent < 0 || attached[child->second] || parent == child->second) continue;
                attached[child->second] = true;
                scene.nodes[child->second].parent = parent;
                scene.nodes[parent].children.push_back(child->second);
                continue;
            }
            auto parentNode = nodeById.find(c.parent);
            if (parentNode != nodeById.end()) {
                Node& n = scene.nodes[parentNode->second];
                if (auto m = meshById.find(c.child); m != meshById.end() && n.mesh < 0) n.mesh = m->second;
                else if (attributeById.count(c.child) && nodeAttribute[parentNode->second] < 0)
                    nodeAttribute[parentNode->second] = c.child;
                continue;
            }
            if (auto layer = layerStack.find(c.child); layer != layerStack.end()) {
                if (auto s = stackById.find(c.parent); s != stackById.end() && layer->second < 0)
                    layer->second = s->second;
            }
        }
        for (const Connection& c : connections) {
            if (c.toProperty || !curveNodeById.count(c.child)) continue;
            if (auto layer = layerStack.find(c.parent); layer != layerStack.end() && layer->second >= 0)
                curveNodeStack.emplace(c.child, layer->second);
        }
    }

    // Object-property links: curves into curve nodes, curve nodes onto node properties.
    void linkProperties(const std::unordered_map<int64_t, int32_t>& curveNodeStack) {
        for (const Connection& c : connections) {
            if (!c.toProperty) continue;
            if (auto curve = curveById.find(c.child); curve != curveById.end()) {
                auto cn = curveNodeById.find(c.parent);
                if (cn == curveNodeById.end()) continue;
                const std::string& p = c.property;
                const int component = (p == "d|X" || p == "d|x")   ? 0
                                      : (p == "d|Y" || p == "d|y") ? 1
                                      : (p == "d|Z" || p == "d|z") ? 2
                                                                   : -1;
                if (component >= 0) scene.curveNodes[cn->second].curves[component] = curve->second;
                continue;
            }
            auto cn = curveNodeById.find(c.child);
            auto node = nodeById.find(c.parent);
            if (cn == curveNodeById.end() || node == nodeById.end()) continue;
            const int property = transformPropertyIndex(c.property);
            auto stack = curveNodeStack.find(c.child);
            if (property < 0 || stack == curveNodeStack.end()) continue;
            scene.nodes[node->second].bindings.push_back({stack->second, property, cn->second});
        }
    }

    // Skin -> Geometry, Cluster -> Skin, Model -> Cluster. Only the first skin of a mesh counts; a
    // cluster whose data is corrupt is left out with a warning, the rest of the skin stays.
    void linkSkins() {
        if (skinById.empty()) return;
        std::vector<int32_t> clusterSkin(clusterObjects.size(), -1), clusterBone(clusterObjects.size(), -1);
        for (const Connection& c : connections) {
            if (c.toProperty) continue;
            if (auto skin = skinById.find(c.child); skin != skinById.end()) {
                if (meshById.count(c.parent) && skinMesh[skin->second] == 0) skinMesh[skin->second] = c.parent;
            } else if (auto cluster = clusterById.find(c.child); cluster != clusterById.end()) {
                if (auto skin2 = skinById.find(c.parent); skin2 != skinById.end() && clusterSkin[cluster->second] < 0)
                    clusterSkin[cluster->second] = skin2->second;
            } else if (auto bone = nodeById.find(c.child); bone != nodeById.end()) {
                if (auto cl = clusterById.find(c.parent); cl != clusterById.end() && clusterBone[cl->second] < 0)
                    clusterBone[cl->second] = bone->second;
            }
        }
        std::vector<int32_t> meshSkin(scene.meshes.size(), -1);
        for (size_t skin = 0; skin < skinMesh.size(); ++skin) {
            if (skinMesh[skin] == 0) continue;
            const int32_t mesh = meshById[skinMesh[skin]];
            if (meshSkin[mesh] < 0) meshSkin[mesh] = static_cast<int32_t>(skin);
        }
        for (size_t mesh = 0; mesh < scene.meshes.size(); ++mesh) {
            if (meshSkin[mesh] < 0) continue;
            Mesh& m = scene.meshes[mesh];
            m.hasSkin = true;
            for (size_t k = 0; k < clusterObjects.size(); ++k) {
                if (clusterSkin[k] != meshSkin[mesh]) continue;
                SkinCluster cluster;
                cluster.boneNode = clusterBone[k];
                std::string why;
                if (readCluster(*clusterObjects[k], m, cluster, why)) {
                    m.clusters.push_back(std::move(cluster));
                } else {
                    scene.warnings.push_back("Skin cluster '" + clusterObjects[k]->name + "' refused: " + why);
                }
            }
        }
    }

    // Reads and checks one cluster against its mesh; false with the reason when its data is corrupt.
    bool readCluster(const Object& o, const Mesh& mesh, SkinCluster& cluster, std::string& why) {
        const Element& e = *o.element;
        cluster.name = o.name;
        std::vector<int64_t> indices;
        std::vector<double> transform, link;
        std::string saved = error;
        const bool read = readArray(e, "Indexes", indices) && readArray(e, "Weights", cluster.weights) &&
                          readArray(e, "Transform", transform) && readArray(e, "TransformLink", link);
        if (!read) {
            why = error;
            error = saved;
            return false;
        }
        if (indices.size() != cluster.weights.size()) {
            why =
                std::to_string(indices.size()) + " indexes but " + std::to_string(cluster.weights.size()) + " weights";
            return false;
        }
        const int64_t points = static_cast<int64_t>(mesh.controlPoints.size());
        cluster.indices.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) {
            if (indices[i] < 0 || indices[i] >= points) {
                why = "index " + std::to_string(indices[i]) + " outside the " + std::to_string(points) +
                      " control points";
                return false;
            }
            cluster.indices[i] = static_cast<int32_t>(indices[i]);
            if (!(cluster.weights[i] >= 0) || !std::isfinite(cluster.weights[i])) {
                why = "weight " + std::to_string(i) + " is negative or not a number";
                return false;
            }
        }
        for (auto [values, out, name] : {std::tuple{&transform, &cluster.transform, "Transform"},
                                         std::tuple{&link, &cluster.transformLink, "TransformLink"}}) {
            if (values->empty()) continue;  // missing: identity
            if (values->size() != 16) {
                why = std::string(name) + " has " + std::to_string(values->size()) + " values, not 16";
                return false;
            }
            for (int i = 0; i < 16; ++i) {
                if (!std::isfinite((*values)[i])) {
                    why = std::string(name) + " holds a value that is not a number";
                    return false;
                }
                out->m[i / 4][i % 4] = (*values)[i];
            }
        }
        cluster.hasLink = !link.empty();
        if (cluster.hasLink && !invertibleInRange(cluster.transformLink)) {
            why = "TransformLink cannot be inverted within float range";
            return false;
        }
        return true;
    }

    // Nodes no connection placed hang under the root; each node's attribute is settled.
    void finishNodes() {
        for (size_t i = 1; i < scene.nodes.size(); ++i) {
            Node& n = scene.nodes[i];
            if (!attached[i]) {
                n.parent = 0;
                scene.nodes[0].children.push_back(static_cast<int32_t>(i));
            }
            if (n.mesh >= 0) {
                n.hasAttribute = true;
                n.attribute = AttributeType::Mesh;
            } else if (nodeAttribute[i] >= 0) {
                n.hasAttribute = true;
                n.attribute = attributeById[nodeAttribute[i]];
            } else if (n.typeName == "LimbNode" || n.typeName == "Limb" || n.typeName == "Root") {
                n.hasAttribute = true;
                n.attribute = AttributeType::Skeleton;
            }
        }
    }

    static AttributeType attributeFrom(const std::string& subclass) {
        if (subclass == "LimbNode" || subclass == "Limb" || subclass == "Root") return AttributeType::Skeleton;
        if (subclass == "Null") return AttributeType::Null;
        if (subclass == "Marker") return AttributeType::Marker;
        return AttributeType::Unknown;
    }

    // Every node must hang below the root within the depth limit: a cycle in the connections or an
    // endless chain fails here rather than hanging an evaluation later.
    bool checkHierarchy() {
        std::vector<int32_t> depth(scene.nodes.size(), -1);
        std::vector<int32_t> stack{0};
        depth[0] = 0;
        size_t reached = 0;
        while (!stack.empty()) {
            const int32_t n = stack.back();
            stack.pop_back();
            ++reached;
            for (int32_t c : scene.nodes[n].children) {
                if (depth[c] >= 0) continue;
                depth[c] = depth[n] + 1;
                if (depth[c] > kMaxHierarchyDepth)
                    return fail("Model nodes are nested deeper than " + std::to_string(kMaxHierarchyDepth) + " levels");
                stack.push_back(c);
            }
        }
        if (reached != scene.nodes.size()) return fail("The Model connections form a cycle");
        return true;
    }

    void readNodeTransform(const Object& o, NodeTransform& t) {
        const PropertySource src = sourceOf(o);
        for (int i = 0; i < kTransformPropertyCount; ++i) propVec3(src, kTransformNames[i], t.values[i]);
        propVec3(src, "GeometricTranslation", t.geometricTranslation);
        propVec3(src, "GeometricRotation", t.geometricRotation);
        propVec3(src, "GeometricScaling", t.geometricScaling);
        t.rotationOrder = static_cast<int32_t>(propInteger(src, "RotationOrder", 0));
        if (t.rotationOrder < 0 || t.rotationOrder > 6) t.rotationOrder = 0;
        t.rotationActive = propInteger(src, "RotationActive", 0) != 0;
        t.inheritType = static_cast<int32_t>(propInteger(src, "InheritType", 0));
        if (t.inheritType < 0 || t.inheritType > 2) t.inheritType = 0;
    }

    void readGlobalSettings() {
        const Element* gs = doc.root.child("GlobalSettings");
        if (!gs) return;
        const PropertySource src{gs->child("Properties70"), objectClassTemplate("GlobalSettings")};
        GlobalSettings& g = scene.globalSettings;
        g.upAxis = static_cast<int32_t>(propInteger(src, "UpAxis", g.upAxis));
        g.upAxisSign = static_cast<int32_t>(propInteger(src, "UpAxisSign", g.upAxisSign));
        g.frontAxis = static_cast<int32_t>(propInteger(src, "FrontAxis", g.frontAxis));
        g.frontAxisSign = static_cast<int32_t>(propInteger(src, "FrontAxisSign", g.frontAxisSign));
        g.coordAxis = static_cast<int32_t>(propInteger(src, "CoordAxis", g.coordAxis));
        g.coordAxisSign = static_cast<int32_t>(propInteger(src, "CoordAxisSign", g.coordAxisSign));
        g.originalUpAxis = static_cast<int32_t>(propInteger(src, "OriginalUpAxis", g.originalUpAxis));
        g.unitScaleFactor = propNumber(src, "UnitScaleFactor", g.unitScaleFactor);
        g.timeMode = static_cast<int32_t>(propInteger(src, "TimeMode", g.timeMode));
        g.customFrameRate = propNumber(src, "CustomFrameRate", g.customFrameRate);
        g.timelineDefault = {ticks(propInteger(src, "TimeSpanStart", 0)), ticks(propInteger(src, "TimeSpanStop", 0))};
    }

    void readTakes(std::unordered_set<std::string_view>& names) {
        const Element* takes = doc.root.child("Takes");
        if (!takes) return;
        for (const auto& t : takes->children) {
            if (t.name != "Take" || t.properties.empty()) continue;
            TakeInfo info;
            info.name = t.properties[0].text;
            names.insert(t.properties[0].text);
            if (const Element* lt = t.child("LocalTime"); lt && lt->properties.size() >= 2)
                info.local = {ticks(lt->properties[0].integer), ticks(lt->properties[1].integer)};
            scene.takes.push_back(std::move(info));
        }
    }
};

}  // namespace

bool buildScene(const Document& doc, Scene& scene, std::string& error) {
    Builder b(doc, scene, error);
    return b.build();
}

}  // namespace fbx

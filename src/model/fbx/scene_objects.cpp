// Scene building, objects and connections: class templates, the file's time unit, the objects and
// their links as listed, global settings and takes, then one scene record per object kept.
#include "model/fbx/scene_build.h"

namespace fbx {

namespace {

// Header versions from this one on state their time unit in OtherFlags/TCDefinition.
constexpr int64_t kFirstHeaderVersionWithTimeUnit = 1004;
// The TCDefinition that keeps the old unit, kTicksPerSecond; any other means the FBX 8000 unit.
constexpr int64_t kOldTimeUnitDefinition = 127;
// The FBX 8000 unit: ticks per second.
constexpr int64_t kFbx8000TicksPerSecond = 141120000;

// Binary names are "Name\0\1Class", ASCII names "Class::Name".
std::string objectName(const std::string& full) {
    // The binary separator is searched first. Its length is passed explicitly because the string
    // starts with a zero byte, which would otherwise end it at once. "Model::Arm" gives "Arm", and
    // a name with neither separator is kept whole.
    const size_t binarySep = full.find(std::string("\0\1", 2));
    if (binarySep != std::string::npos) return full.substr(0, binarySep);
    const size_t asciiSep = full.find("::");
    if (asciiSep != std::string::npos) return full.substr(asciiSep + 2);
    return full;
}

// The three skeleton names are the ones finishNodes tests on a Model without an attribute; keep
// the two lists in step.
AttributeType attributeFrom(const std::string& subclass) {
    if (subclass == "LimbNode" || subclass == "Limb" || subclass == "Root") return AttributeType::Skeleton;
    if (subclass == "Null") return AttributeType::Null;
    if (subclass == "Marker") return AttributeType::Marker;
    return AttributeType::Unknown;
}

}  // namespace

void SceneBuilder::readTemplates() {
    const Element* defs = doc.root.child("Definitions");
    if (!defs) return;
    for (const auto& type : defs->children) {
        if (type.name != "ObjectType" || type.properties.empty()) continue;
        // The stored pointer may be null when a template has no Properties70. If a class is listed
        // twice, the later template replaces the earlier. This must run before anything calls
        // sourceOf or objectClassTemplate, or template defaults are missed.
        const Element* tmpl = type.child("PropertyTemplate");
        if (tmpl) templates[type.properties[0].text] = tmpl->child("Properties70");
    }
}

// Sets the ratio that ticks() applies, so it must run before global settings, takes, stacks and
// curves are read. When any of the records is missing the ratio stays 1:1 and times pass through
// unchanged.
void SceneBuilder::readTimeUnit() {
    const Element* header = doc.root.child("FBXHeaderExtension");
    if (!header) return;
    const Element* headerVersion = header->child("FBXHeaderVersion");
    const Element* flags = header->child("OtherFlags");
    const Element* tc = flags ? flags->child("TCDefinition") : nullptr;
    if (!headerVersion || headerVersion->properties.empty() || !tc || tc->properties.empty()) return;
    if (headerVersion->properties[0].integer >= kFirstHeaderVersionWithTimeUnit &&
        tc->properties[0].integer != kOldTimeUnitDefinition) {
        // One second in the file, 141120000 ticks, becomes kTicksPerSecond ticks after conversion.
        tickNumerator = kTicksPerSecond;
        tickDenominator = kFbx8000TicksPerSecond;
    }
}

void SceneBuilder::readObjects() {
    const Element* objs = doc.root.child("Objects");
    if (!objs) return;
    objects.reserve(objs->children.size());
    for (const auto& e : objs->children) {
        if (e.properties.size() < 2 || !e.properties[0].isNumber()) continue;
        Object o;
        o.id = e.properties[0].integer;
        o.element = &e;
        o.name = objectName(e.properties[1].text);
        if (e.properties.size() > 2) o.subclass = e.properties[2].text;
        if (o.id == 0) continue;  // 0 is the scene root
        // The index is taken before the push, so it is the position the object gets. With a
        // repeated id emplace fails, the later object is dropped and the first one stays.
        if (objectById.emplace(o.id, objects.size()).second) objects.push_back(std::move(o));
    }
}

void SceneBuilder::readConnections() {
    const Element* conns = doc.root.child("Connections");
    if (!conns) return;
    for (const auto& c : conns->children) {
        if ((c.name != "C" && c.name != "Connect") || c.properties.size() < 3) continue;
        const std::string& kind = c.properties[0].text;
        if (!c.properties[1].isNumber() || !c.properties[2].isNumber()) continue;
        Connection conn;
        conn.child = c.properties[1].integer;
        conn.parent = c.properties[2].integer;
        // The second letter tells what the parent end is: "OP" and "PP" point at a property, "OO"
        // at the object itself. Only the former carry a property name, from the fourth value.
        conn.toProperty = kind.size() == 2 && kind[1] == 'P';
        if (conn.toProperty && c.properties.size() > 3) conn.property = c.properties[3].text;
        connections.push_back(std::move(conn));
    }
}

void SceneBuilder::readGlobalSettings() {
    const Element* gs = doc.root.child("GlobalSettings");
    if (!gs) return;
    const PropertySource src{gs->child("Properties70"), objectClassTemplate("GlobalSettings")};
    GlobalSettings& g = scene.globalSettings;
    // Each current value is passed as its own fallback, so a setting found neither in the file nor
    // in the template keeps what GlobalSettings started with.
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

void SceneBuilder::readTakes() {
    const Element* takes = doc.root.child("Takes");
    if (!takes) return;
    for (const auto& t : takes->children) {
        if (t.name != "Take" || t.properties.empty()) continue;
        TakeInfo info;
        info.name = t.properties[0].text;
        // The view refers to the document's text rather than to info.name, because info is moved
        // away below. Reading takes before createObjects lets a Take's own span win over that of a
        // stack with the same name.
        takeNames.insert(t.properties[0].text);
        if (const Element* lt = t.child("LocalTime"); lt && lt->properties.size() >= 2)
            info.local = {ticks(lt->properties[0].integer), ticks(lt->properties[1].integer)};
        scene.takes.push_back(std::move(info));
    }
}

// Makes the records in document order and notes each one's index by object id. Indices are stored
// rather than pointers because the scene's vectors grow and move their elements. The connections
// are not looked at here; they are resolved once every id is known.
Failure SceneBuilder::createObjects() {
    for (const Object& o : objects) {
        const std::string& cls = o.element->name;
        if (cls == "Model") {
            Node n;
            n.id = o.id;
            n.name = o.name;
            n.typeName = o.subclass;
            readNodeTransform(o, n.transform);
            // Linking treats index 0 as the scene root, so the root must already be in scene.nodes
            // when the first Model is added.
            nodeById[o.id] = static_cast<int32_t>(scene.nodes.size());
            scene.nodes.push_back(std::move(n));
        } else if (cls == "Geometry" && o.subclass == "Mesh") {
            Mesh mesh;
            if (Failure f = readMesh(o, mesh)) return f;
            meshById[o.id] = static_cast<int32_t>(scene.meshes.size());
            scene.meshes.push_back(std::move(mesh));
        } else if (cls == "NodeAttribute") {
            // An attribute gets no scene record of its own. Its type is kept by id until
            // finishNodes copies it to the node that uses it.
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
            // findP looks only at the object's own properties, so a span that comes from the
            // template does not create a take. The name is inserted from o, which stays in
            // objects, and not from stack, which is moved away below.
            if ((findP(props, "LocalStart") || findP(props, "LocalStop")) && takeNames.insert(o.name).second)
                scene.takes.push_back({stack.name, stack.local});
            stackById[o.id] = static_cast<int32_t>(scene.stacks.size());
            scene.stacks.push_back(std::move(stack));
        } else if (cls == "AnimationLayer") {
            // A layer has no scene record either, only the index of its stack, which linkObjects
            // fills in.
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
            if (Failure f = readCurve(o, curve)) return f;
            curveById[o.id] = static_cast<int32_t>(scene.curves.size());
            scene.curves.push_back(std::move(curve));
        } else if (cls == "Material") {
            Material material;
            readMaterial(o, material);
            materialById[o.id] = static_cast<int32_t>(scene.materials.size());
            scene.materials.push_back(std::move(material));
        } else if (cls == "Texture") {
            Texture texture;
            readTexture(o, texture);
            textureById[o.id] = static_cast<int32_t>(scene.textures.size());
            scene.textures.push_back(std::move(texture));
        } else if (cls == "Video") {
            videoById[o.id] = static_cast<int32_t>(videoObjects.size());
            // Points into objects, as clusterObjects does below, so objects must not grow or be
            // reordered from here on.
            videoObjects.push_back(&o);
        } else if (cls == "Deformer" && o.subclass == "Skin") {
            skinById[o.id] = static_cast<int32_t>(skinMesh.size());
            // Holds the place of the skin's mesh, 0 until linkSkins finds the Geometry.
            skinMesh.push_back(0);
        } else if (cls == "Deformer" && o.subclass == "Cluster") {
            clusterById[o.id] = static_cast<int32_t>(clusterObjects.size());
            clusterObjects.push_back(&o);
        }
    }
    // Sized only now that the number of nodes is final. Both are indexed like scene.nodes, root
    // included, and linkObjects relies on that.
    attached.assign(scene.nodes.size(), false);
    nodeAttribute.assign(scene.nodes.size(), -1);
    return {};
}

void SceneBuilder::readNodeTransform(const Object& o, NodeTransform& t) const {
    const PropertySource src = sourceOf(o);
    // propVec3 leaves a value alone when neither the object nor its template has it, so such
    // properties keep NodeTransform's initial values.
    for (int i = 0; i < kTransformPropertyCount; ++i) propVec3(src, kTransformNames[i], t.values[i]);
    propVec3(src, "GeometricTranslation", t.geometricTranslation);
    propVec3(src, "GeometricRotation", t.geometricRotation);
    propVec3(src, "GeometricScaling", t.geometricScaling);
    t.rotationOrder = static_cast<int32_t>(propInteger(src, "RotationOrder", 0));
    // An order outside 0 to 6 falls back to 0, and so does an inherit type outside 0 to 2 below,
    // so later code sees only values in these ranges.
    if (t.rotationOrder < 0 || t.rotationOrder > 6) t.rotationOrder = 0;
    t.rotationActive = propInteger(src, "RotationActive", 0) != 0;
    t.inheritType = static_cast<int32_t>(propInteger(src, "InheritType", 0));
    if (t.inheritType < 0 || t.inheritType > 2) t.inheritType = 0;
}

}  // namespace fbx

// Scene building, geometry: a mesh's control points and polygons, then its first normal and UV
// layer elements, each checked against what it indexes.
#include "model/fbx/scene_build.h"

namespace fbx {

namespace {

// Both a name not listed here and the empty text of a missing record give None, so an unknown
// mapping is not an error. The three vertex spellings share one mode, with one value per control
// point.
MappingMode mappingFrom(const std::string& s) {
    if (s == "ByPolygonVertex") return MappingMode::ByPolygonVertex;
    if (s == "ByVertex" || s == "ByVertice" || s == "ByControlPoint") return MappingMode::ByControlPoint;
    if (s == "ByPolygon") return MappingMode::ByPolygon;
    if (s == "ByEdge") return MappingMode::ByEdge;
    if (s == "AllSame") return MappingMode::AllSame;
    return MappingMode::None;
}

std::string textOf(const Element& e, const char* name) {
    const Element* c = e.child(name);
    return c && !c->properties.empty() ? c->properties[0].text : std::string();
}

// The layer element of that kind with TypedIndex 0 (or the first one).
const Element* firstLayerElement(const Element& geometry, const char* kind) {
    // A record numbered 0 wins wherever it stands among the children. Without one, the first
    // record of that kind is used, and null comes back only when there is none. The result points
    // into the document's own tree.
    const Element* first = nullptr;
    for (const auto& c : geometry.children) {
        if (c.name != kind) continue;
        if (!c.properties.empty() && c.properties[0].isNumber() && c.properties[0].integer == 0) return &c;
        if (!first) first = &c;
    }
    return first;
}

}  // namespace

// createObjects calls this for each Geometry of subclass Mesh, and a failure here stops the whole
// build. Control points come before polygons because the polygon indices are checked against their
// count.
Failure SceneBuilder::readMesh(const Object& o, Mesh& mesh) {
    const Element& e = *o.element;
    std::vector<double> coords;
    if (Failure f = readArray(e, "Vertices", coords)) return f;
    if (coords.size() % 3 != 0)
        return {"Geometry '" + o.name + "': Vertices has " + std::to_string(coords.size()) +
                " values, not a multiple of 3"};
    mesh.controlPoints.resize(coords.size() / 3);
    for (size_t i = 0; i < mesh.controlPoints.size(); ++i)
        mesh.controlPoints[i] = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
    std::vector<int64_t> indices;
    if (Failure f = readArray(e, "PolygonVertexIndex", indices)) return f;
    const int64_t count = static_cast<int64_t>(mesh.controlPoints.size());
    mesh.polygonVertices.resize(indices.size());
    // Room for the leading 0, one end per triangle and one more for a last polygon without an end
    // mark. Larger polygons need less.
    mesh.polygonStarts.reserve(indices.size() / 3 + 2);
    mesh.polygonStarts.push_back(0);
    // A negative index ends its polygon and stores the control point as its bitwise complement.
    // The list 0, 1, 2, -4 is one quad: ~(-4) is 3, so polygonVertices becomes 0, 1, 2, 3 and
    // polygonStarts 0, 4. Polygon p therefore spans polygonStarts[p] up to, but not including,
    // polygonStarts[p + 1].
    for (size_t i = 0; i < indices.size(); ++i) {
        const bool last = indices[i] < 0;
        const int64_t c = last ? ~indices[i] : indices[i];
        if (c >= count)
            return {"Geometry '" + o.name + "': polygon vertex " + std::to_string(i) + " refers to control point " +
                    std::to_string(c) + " of " + std::to_string(count)};
        mesh.polygonVertices[i] = static_cast<int32_t>(c);
        if (last) mesh.polygonStarts.push_back(static_cast<int32_t>(i + 1));
    }
    // An unterminated last polygon still counts.
    if (mesh.polygonStarts.back() != static_cast<int32_t>(indices.size()))
        mesh.polygonStarts.push_back(static_cast<int32_t>(indices.size()));
    if (indices.size() > INT32_MAX) return {"Geometry '" + o.name + "' is too large"};
    if (Failure f =
            readLayer(firstLayerElement(e, "LayerElementNormal"), "Normals", "NormalsIndex", 3, mesh.normals, o.name))
        return f;
    return readLayer(firstLayerElement(e, "LayerElementUV"), "UV", "UVIndex", 2, mesh.uvs, o.name);
}

Failure SceneBuilder::readLayer(const Element* e, const char* directName, const char* indexName, int stride,
                                LayerElement& out, const std::string& geometryName) {
    // A mesh without this layer is valid: the call succeeds and leaves out untouched.
    if (!e) return {};
    if (!arrayOf(*e, directName)) return {};  // a layer without data is no layer
    out.present = true;
    out.stride = stride;
    out.mapping = mappingFrom(textOf(*e, "MappingInformationType"));
    const std::string reference = textOf(*e, "ReferenceInformationType");
    // A missing or unknown reference type counts as Direct.
    out.reference =
        (reference == "IndexToDirect" || reference == "Index") ? ReferenceMode::IndexToDirect : ReferenceMode::Direct;
    if (Failure f = readArray(*e, directName, out.direct)) return f;
    if (out.direct.size() % static_cast<size_t>(stride) != 0)
        return {"Geometry '" + geometryName + "': " + directName + " has " + std::to_string(out.direct.size()) +
                " values, not a multiple of " + std::to_string(stride)};
    std::vector<int64_t> ints;
    if (Failure f = readArray(*e, indexName, ints)) return f;
    out.index.resize(ints.size());
    // An index beyond int32 becomes -1, since a plain cast could wrap it onto a valid entry. A
    // missing index array leaves out.index empty.
    for (size_t i = 0; i < ints.size(); ++i)
        out.index[i] = (ints[i] >= INT32_MIN && ints[i] <= INT32_MAX) ? static_cast<int32_t>(ints[i]) : -1;
    return {};
}

}  // namespace fbx

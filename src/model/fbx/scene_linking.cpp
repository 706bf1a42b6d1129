// Scene building, skins and linking: the connections turned into the hierarchy, attributes,
// animation bindings and skins (each cluster checked against its mesh), then the hierarchy checked.
#include "model/fbx/scene_build.h"

#include <cmath>
#include <tuple>

namespace fbx {

namespace {

// Bind matrices are inverted, then drawn in float: a matrix and its inverse must stay well inside
// float range, so that the palette's products are finite.
constexpr double kMaxBindEntry = 1e18;

// Says whether a bind matrix can be inverted with both the matrix and its inverse inside
// kMaxBindEntry. A scale of 1e-20 is finite, yet its true inverse needs 1e20 and would pass the
// limit. The comparisons are written negated so that NaN, which compares false with everything, is
// refused too.
bool invertibleInRange(const Matrix& m) {
    const Matrix inverse = inverseAffine(m);
    for (const Matrix* x : {&m, &inverse})
        for (const auto& row : x->m)
            for (double v : row)
                if (!(std::fabs(v) <= kMaxBindEntry)) return false;
    // A singular matrix gets the identity for an inverse: the product tells.
    const Matrix product = multiply(m, inverse);
    // Only the upper 3x3 part is compared with the identity, to within 1e-6 per entry. With the
    // identity standing in for the inverse, the product is the matrix itself, which fails here
    // unless it is close to the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(product.m[r][c] - (r == c ? 1.0 : 0.0)) <= 1e-6)) return false;
    return true;
}

}  // namespace

// Object-object links: hierarchy, attributes, layers in stacks, curve nodes in layers.
void SceneBuilder::linkObjects() {
    for (const Connection& c : connections) {
        if (c.toProperty) continue;
        // A Model as the child is placed in the hierarchy by its first usable connection. One
        // whose parent is neither 0 nor a known Model is skipped without marking the node
        // attached, so a later connection can still place it. A Model connected to a skin cluster
        // passes through here that way and is picked up by linkSkins as a bone.
        if (auto child = nodeById.find(c.child); child != nodeById.end()) {
            int32_t parent = -1;
            if (c.parent == 0) parent = 0;
            else if (auto p = nodeById.find(c.parent); p != nodeById.end()) parent = p->second;
            // A node has one parent, and it may not be its own. Longer loops, such as A under B
            // and B under A, get past this test and are caught by checkHierarchy.
            if (parent < 0 || attached[child->second] || parent == child->second) continue;
            attached[child->second] = true;
            scene.nodes[child->second].parent = parent;
            scene.nodes[parent].children.push_back(child->second);
            continue;
        }
        auto parentNode = nodeById.find(c.parent);
        if (parentNode != nodeById.end()) {
            Node& n = scene.nodes[parentNode->second];
            // The first mesh and the first attribute connected to a node win, and later ones are
            // ignored. finishNodes settles which of the two decides the node's type.
            if (auto m = meshById.find(c.child); m != meshById.end() && n.mesh < 0) n.mesh = m->second;
            else if (attributeById.count(c.child) && nodeAttribute[parentNode->second] < 0)
                nodeAttribute[parentNode->second] = c.child;
            continue;
        }
        if (auto layer = layerStack.find(c.child); layer != layerStack.end()) {
            if (auto s = stackById.find(c.parent); s != stackById.end() && layer->second < 0) layer->second = s->second;
        }
    }
    // This needs a second pass because the file may list a curve node's link to its layer before
    // that layer's link to its stack. Only after the first loop does layerStack hold the final
    // stacks. A curve node in several linked layers keeps the first one's stack, as emplace does
    // not overwrite.
    for (const Connection& c : connections) {
        if (c.toProperty || !curveNodeById.count(c.child)) continue;
        if (auto layer = layerStack.find(c.parent); layer != layerStack.end() && layer->second >= 0)
            curveNodeStack.emplace(c.child, layer->second);
    }
}

// Object-property links: curves into curve nodes, curve nodes onto node properties.
void SceneBuilder::linkProperties() {
    // Runs after linkObjects, which fills curveNodeStack. Without a stack there, a curve node gets
    // no binding.
    for (const Connection& c : connections) {
        if (!c.toProperty) continue;
        if (auto curve = curveById.find(c.child); curve != curveById.end()) {
            auto cn = curveNodeById.find(c.parent);
            if (cn == curveNodeById.end()) continue;
            const std::string& p = c.property;
            // The property name picks the axis: a curve connected to "d|Y" goes into curves[1] of
            // its curve node. Other names give -1 and the curve stays unbound. If two curves claim
            // the same axis, the later connection replaces the earlier.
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
        // A binding holds three indices: the stack, the transform property and the curve node. One
        // node can thus carry bindings of several stacks side by side.
        scene.nodes[node->second].bindings.push_back({stack->second, property, cn->second});
    }
}

// Skin -> Geometry, Cluster -> Skin, Model -> Cluster. Only the first skin of a mesh counts; a
// cluster whose data is corrupt is left out with a warning, the rest of the skin stays.
void SceneBuilder::linkSkins() {
    if (skinById.empty()) return;
    // Both lists run parallel to clusterObjects and hold -1 until a connection names the skin or
    // the bone. The connections can come in any order, so they are gathered first and the clusters
    // are built afterwards.
    std::vector<int32_t> clusterSkin(clusterObjects.size(), -1), clusterBone(clusterObjects.size(), -1);
    for (const Connection& c : connections) {
        if (c.toProperty) continue;
        if (auto skin = skinById.find(c.child); skin != skinById.end()) {
            // 0 means no mesh yet. It cannot clash with a real Geometry, because readObjects drops
            // objects whose id is 0.
            if (meshById.count(c.parent) && skinMesh[skin->second] == 0) skinMesh[skin->second] = c.parent;
        } else if (auto cluster = clusterById.find(c.child); cluster != clusterById.end()) {
            if (auto skin2 = skinById.find(c.parent); skin2 != skinById.end() && clusterSkin[cluster->second] < 0)
                clusterSkin[cluster->second] = skin2->second;
        } else if (auto bone = nodeById.find(c.child); bone != nodeById.end()) {
            if (auto cl = clusterById.find(c.parent); cl != clusterById.end() && clusterBone[cl->second] < 0)
                clusterBone[cl->second] = bone->second;
        }
    }
    // Turns skin -> mesh around into mesh -> skin. Skins are numbered in document order, so of two
    // skins on one mesh the one listed first is kept.
    std::vector<int32_t> meshSkin(scene.meshes.size(), -1);
    for (size_t skin = 0; skin < skinMesh.size(); ++skin) {
        if (skinMesh[skin] == 0) continue;
        const int32_t mesh = meshById[skinMesh[skin]];
        if (meshSkin[mesh] < 0) meshSkin[mesh] = static_cast<int32_t>(skin);
    }
    for (size_t mesh = 0; mesh < scene.meshes.size(); ++mesh) {
        if (meshSkin[mesh] < 0) continue;
        Mesh& m = scene.meshes[mesh];
        // Set before the clusters are read, so a mesh whose clusters are all refused still counts
        // as skinned, with an empty cluster list.
        m.hasSkin = true;
        for (size_t k = 0; k < clusterObjects.size(); ++k) {
            if (clusterSkin[k] != meshSkin[mesh]) continue;
            SkinCluster cluster;
            // Stays -1 when no Model is connected to the cluster; the cluster is kept all the
            // same.
            cluster.boneNode = clusterBone[k];
            if (Failure f = readCluster(*clusterObjects[k], m, cluster))
                scene.warnings.push_back("Skin cluster '" + clusterObjects[k]->name + "' refused: " + f.why);
            else m.clusters.push_back(std::move(cluster));
        }
    }
}

// Works on a cluster local to linkSkins, so a failure halfway leaves nothing behind in the mesh.
// The mesh must already have its control points, as the indexes are checked against their count.
Failure SceneBuilder::readCluster(const Object& o, const Mesh& mesh, SkinCluster& cluster) {
    const Element& e = *o.element;
    cluster.name = o.name;
    std::vector<int64_t> indices;
    std::vector<double> transform, link;
    if (Failure f = readArray(e, "Indexes", indices)) return f;
    if (Failure f = readArray(e, "Weights", cluster.weights)) return f;
    if (Failure f = readArray(e, "Transform", transform)) return f;
    if (Failure f = readArray(e, "TransformLink", link)) return f;
    if (indices.size() != cluster.weights.size())
        return {std::to_string(indices.size()) + " indexes but " + std::to_string(cluster.weights.size()) + " weights"};
    const int64_t points = static_cast<int64_t>(mesh.controlPoints.size());
    cluster.indices.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] < 0 || indices[i] >= points)
            return {"index " + std::to_string(indices[i]) + " outside the " + std::to_string(points) +
                    " control points"};
        cluster.indices[i] = static_cast<int32_t>(indices[i]);
        // The negated comparison also catches NaN, and isfinite catches infinity.
        if (!(cluster.weights[i] >= 0) || !std::isfinite(cluster.weights[i]))
            return {"weight " + std::to_string(i) + " is negative or not a number"};
    }
    // Both matrices go through the same checks. The 16 values fill the matrix row by row: value 13
    // lands in m[3][1].
    for (auto [values, out, name] : {std::tuple{&transform, &cluster.transform, "Transform"},
                                     std::tuple{&link, &cluster.transformLink, "TransformLink"}}) {
        if (values->empty()) continue;  // missing: identity
        if (values->size() != 16)
            return {std::string(name) + " has " + std::to_string(values->size()) + " values, not 16"};
        for (int i = 0; i < 16; ++i) {
            if (!std::isfinite((*values)[i])) return {std::string(name) + " holds a value that is not a number"};
            out->m[i / 4][i % 4] = (*values)[i];
        }
    }
    cluster.hasLink = !link.empty();
    // The entries are known to be finite by now. Only TransformLink is tested, and only when the
    // file gives one.
    if (cluster.hasLink && !invertibleInRange(cluster.transformLink))
        return {"TransformLink cannot be inverted within float range"};
    return {};
}

// Nodes no connection placed hang under the root; each node's attribute is settled.
void SceneBuilder::finishNodes() {
    // Starts at 1 because node 0 is the root and must not become its own child. It has to run
    // after linkObjects, which sets attached, mesh and nodeAttribute.
    for (size_t i = 1; i < scene.nodes.size(); ++i) {
        Node& n = scene.nodes[i];
        if (!attached[i]) {
            n.parent = 0;
            scene.nodes[0].children.push_back(static_cast<int32_t>(i));
        }
        // A mesh decides the attribute first, then a connected NodeAttribute, and last the Model's
        // own subclass, so that a bone written without an attribute still counts as a skeleton
        // node.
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
    prepareEvaluation(scene);
}

// Every node must hang below the root within the depth limit: a cycle in the connections or an
// endless chain fails here rather than hanging an evaluation later.
Failure SceneBuilder::checkHierarchy() const {
    // Walks down from the root with an explicit stack, so a deep chain in the file cannot exhaust
    // the call stack. A depth of -1 means not reached yet, and skipping reached nodes makes the
    // walk end.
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
                return {"Model nodes are nested deeper than " + std::to_string(kMaxHierarchyDepth) + " levels"};
            stack.push_back(c);
        }
    }
    // finishNodes has hung every unattached node under the root, so a node still unreached has a
    // parent chain that loops back on itself. The check is only meaningful after that step.
    if (reached != scene.nodes.size()) return {"The Model connections form a cycle"};
    return {};
}

}  // namespace fbx

// Our reader against assimp (an independent FBX importer) on our character and on the FBX test
// models of Debian's assimp-testmodels: bone names and hierarchy, clip names and durations,
// mesh positions as sets, and global bone transforms at key times.
#include "model/model.h"
#include "platform/platform.h"

#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace {

const std::string kAssimpModels = "/usr/share/assimp/models/FBX/";

std::vector<std::string> referenceFiles() {
    std::vector<std::string> files = {std::string(BRIMVALE_BUILD_DIR) + "/Models/chibi_wolf_anim.fbx"};
    for (const char* name : {"animation_with_skeleton.fbx", "huesitos.fbx", "box.fbx", "phong_cube.fbx", "spider.fbx",
                             "global_settings.fbx", "cubes_with_names.fbx", "boxWithCompressedCTypeArray.FBX",
                             "boxWithUncompressedCTypeArray.FBX", "maxPbrMaterial_metalRough.fbx",
                             "embedded_ascii/box.FBX", "close_to_identity_transforms.fbx"})
        if (std::filesystem::exists(kAssimpModels + name)) files.push_back(kAssimpModels + name);
    return files;
}

// assimp splits pivots and pre-rotations into "$AssimpFbx$" helper nodes unless told not to;
// the real parent is the nearest ancestor without that mark.
const aiNode* realParent(const aiNode* n) {
    const aiNode* p = n->mParent;
    while (p && std::string(p->mName.C_Str()).find("$AssimpFbx$") != std::string::npos) p = p->mParent;
    return p;
}

struct Reference {
    Assimp::Importer importer;
    const aiScene* scene = nullptr;

    explicit Reference(const std::string& path) {
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        scene = importer.ReadFile(path, 0);
    }
};

// Local transform of a node at a key time: the animation's channel if it has one, else rest.
aiMatrix4x4 nodeLocal(const aiNode* node, const aiAnimation* anim, double ticks) {
    if (anim) {
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            const aiNodeAnim* ch = anim->mChannels[c];
            if (ch->mNodeName != node->mName) continue;
            auto at = [ticks](auto* keys, unsigned n) {
                unsigned best = 0;
                for (unsigned k = 0; k < n; ++k)
                    if (std::fabs(keys[k].mTime - ticks) < std::fabs(keys[best].mTime - ticks)) best = k;
                return keys[best].mValue;
            };
            const aiVector3D t = at(ch->mPositionKeys, ch->mNumPositionKeys);
            const aiQuaternion r = at(ch->mRotationKeys, ch->mNumRotationKeys);
            const aiVector3D s = at(ch->mScalingKeys, ch->mNumScalingKeys);
            return aiMatrix4x4(s, r, t);
        }
    }
    return node->mTransformation;
}

aiMatrix4x4 nodeGlobal(const aiNode* node, const aiAnimation* anim, double ticks) {
    aiMatrix4x4 m = nodeLocal(node, anim, ticks);
    for (const aiNode* p = node->mParent; p; p = p->mParent) m = nodeLocal(p, anim, ticks) * m;
    return m;
}

// Names that occur once: assimp's look-up by name cannot tell duplicates apart
// (cubes_with_names.fbx and close_to_identity_transforms.fbx have two nodes named "Cube1").
bool uniqueName(const fbx::Scene& s, const std::string& name) {
    int count = 0;
    for (const auto& n : s.nodes) count += n.name == name;
    return !name.empty() && count == 1;
}

// assimp bakes a node's geometric transform into the node itself when pivots are not preserved
// (box.fbx's "root"); ours keeps it apart, as it applies to the node's geometry only.
bool hasGeometricTransform(const fbx::Node& n) {
    const fbx::NodeTransform& t = n.transform;
    return t.geometricTranslation.x != 0 || t.geometricTranslation.y != 0 || t.geometricTranslation.z != 0 ||
           t.geometricRotation.x != 0 || t.geometricRotation.y != 0 || t.geometricRotation.z != 0 ||
           t.geometricScaling.x != 1 || t.geometricScaling.y != 1 || t.geometricScaling.z != 1;
}

std::unique_ptr<fbx::Scene> ours(const std::string& path) {
    auto s = std::make_unique<fbx::Scene>();
    std::string error;
    EXPECT_TRUE(fbx::readSceneFile(path, *s, error)) << path << ": " << error;
    return s;
}

TEST(FbxAgainstAssimp, BonesAndClipsMatch) {
    for (const std::string& path : referenceFiles()) {
        SCOPED_TRACE(path);
        Reference ref(path);
        ASSERT_NE(ref.scene, nullptr) << ref.importer.GetErrorString();
        model::Animation a;
        a.prepare(ours(path));
        for (const model::Bone* bone : a.bones) {
            const std::string name = platform::toUtf8(bone->name);
            const aiNode* node = ref.scene->mRootNode->FindNode(name.c_str());
            ASSERT_NE(node, nullptr) << name;
            if (bone->parent) {
                const aiNode* parent = realParent(node);
                ASSERT_NE(parent, nullptr) << name;
                EXPECT_EQ(platform::toUtf8(bone->parent->name), parent->mName.C_Str()) << name;
            }
        }
        // Without a skeleton our clip list stays empty by design; otherwise one clip per stack.
        if (!a.ready) continue;
        ASSERT_EQ(a.clips.size(), ref.scene->mNumAnimations);
        for (unsigned i = 0; i < ref.scene->mNumAnimations; ++i) {
            const aiAnimation* anim = ref.scene->mAnimations[i];
            EXPECT_EQ(a.clips[i].name, anim->mName.C_Str());
            EXPECT_NEAR(a.clips[i].duration, anim->mDuration / anim->mTicksPerSecond, 1e-3) << anim->mName.C_Str();
        }
    }
}

TEST(FbxAgainstAssimp, MeshPositionsMatchAsSets) {
    using Key = std::tuple<long, long, long>;
    auto key = [](double x, double y, double z) {
        return Key{std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
    };
    for (const std::string& path : referenceFiles()) {
        SCOPED_TRACE(path);
        Reference ref(path);
        ASSERT_NE(ref.scene, nullptr);
        auto scene = ours(path);
        // Every mesh node: its used control points against the vertices of assimp's meshes of the
        // node of that name (assimp splits per material and per face corner).
        for (const fbx::Node& n : scene->nodes) {
            if (n.mesh < 0) continue;
            const aiNode* node = ref.scene->mRootNode->FindNode(n.name.c_str());
            if (!node || !uniqueName(*scene, n.name)) continue;
            std::set<Key> mine, theirs;
            const fbx::Mesh& m = scene->meshes[n.mesh];
            for (int32_t c : m.polygonVertices) {
                const fbx::Vec3& p = m.controlPoints[c];
                mine.insert(key(p.x, p.y, p.z));
            }
            for (unsigned k = 0; k < node->mNumMeshes; ++k) {
                const aiMesh* am = ref.scene->mMeshes[node->mMeshes[k]];
                for (unsigned v = 0; v < am->mNumVertices; ++v)
                    theirs.insert(key(am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z));
            }
            if (node->mNumMeshes == 0) continue;
            EXPECT_EQ(mine, theirs) << n.name;
        }
    }
}

// Split at UV seams, our vertices are assimp's distinct (position, UV) pairs, one vertex each
// (assimp keeps a vertex per face corner; the wolf's seams make 1,100 vertices of its 700
// control points).
TEST(FbxAgainstAssimp, SplitVerticesAreAssimpsPositionAndUvPairs) {
    // Exact floats, as both convert the file's doubles: UVs a float's step apart are two vertices
    // (animation_with_skeleton.fbx has such), and our u is flipped in float.
    using Key = std::tuple<float, float, float, float, float>;
    size_t compared = 0;
    for (const std::string& path : referenceFiles()) {
        SCOPED_TRACE(path);
        Reference ref(path);
        ASSERT_NE(ref.scene, nullptr);
        auto scene = ours(path);
        for (const fbx::Node& n : scene->nodes) {
            if (n.mesh < 0) continue;
            const aiNode* node = ref.scene->mRootNode->FindNode(n.name.c_str());
            if (!node || !uniqueName(*scene, n.name) || node->mNumMeshes == 0) continue;
            const model::MeshData m = model::extractMesh(scene->meshes[n.mesh], true);
            if (m.uvs.empty()) continue;
            std::set<Key> mine, theirs;
            std::set<std::tuple<float, float, float>> points;
            for (size_t v = 0; v < m.positions.size(); ++v) {
                const core::Float3 p = m.positions[v];
                mine.insert({p.x, p.y, p.z, m.uvs[v].x, m.uvs[v].y});
                points.insert({p.x, p.y, p.z});
            }
            const std::set<uint32_t> used(m.controlPoints.begin(), m.controlPoints.end());
            bool everyMeshHasUvs = true;
            for (unsigned k = 0; k < node->mNumMeshes; ++k) {
                const aiMesh* am = ref.scene->mMeshes[node->mMeshes[k]];
                everyMeshHasUvs = everyMeshHasUvs && am->mTextureCoords[0];
                for (unsigned v = 0; am->mTextureCoords[0] && v < am->mNumVertices; ++v) {
                    const aiVector3D p = am->mVertices[v], t = am->mTextureCoords[0][v];
                    theirs.insert({p.x, p.y, p.z, 1.0f - t.x, t.y});
                }
            }
            if (!everyMeshHasUvs) continue;
            // Only where no two control points share a position can the pairs tell the vertices apart
            // (spider.fbx's teeth repeat theirs).
            if (points.size() == used.size()) {
                EXPECT_EQ(mine.size(), m.positions.size()) << n.name << ": two vertices with one position and UV";
            }
            EXPECT_EQ(mine, theirs) << n.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

TEST(FbxAgainstAssimp, GlobalBoneTransformsAtKeyTimes) {
    for (const std::string& path : referenceFiles()) {
        SCOPED_TRACE(path);
        Reference ref(path);
        ASSERT_NE(ref.scene, nullptr);
        auto scene = ours(path);
        const fbx::Scene& s = *scene;
        for (int stack = -1; stack < static_cast<int>(ref.scene->mNumAnimations); ++stack) {
            const aiAnimation* anim = stack >= 0 ? ref.scene->mAnimations[stack] : nullptr;
            std::vector<double> times = {0};
            if (anim && anim->mNumChannels > 0) {
                const aiNodeAnim* ch = anim->mChannels[0];
                times = {ch->mPositionKeys[0].mTime, ch->mPositionKeys[ch->mNumPositionKeys / 2].mTime,
                         ch->mPositionKeys[ch->mNumPositionKeys - 1].mTime};
            }
            for (double ticks : times) {
                const double seconds = anim ? ticks / anim->mTicksPerSecond : 0;
                for (size_t i = 1; i < s.nodes.size(); ++i) {
                    const aiNode* node = ref.scene->mRootNode->FindNode(s.nodes[i].name.c_str());
                    if (!node || !uniqueName(s, s.nodes[i].name) || hasGeometricTransform(s.nodes[i])) continue;
                    const aiMatrix4x4 theirs = nodeGlobal(node, anim, ticks);
                    const fbx::Matrix mine =
                        fbx::evaluateGlobal(s, static_cast<int>(i), stack, fbx::ticksFromSeconds(seconds));
                    // assimp: column vectors, translation in the fourth column; ours the transpose.
                    const float* t = &theirs.a1;
                    double scale = 1;
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) scale = std::max(scale, std::fabs(mine.m[r][c]));
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c)
                            EXPECT_NEAR(mine.m[r][c], t[4 * c + r], 2e-4 * scale)
                                << s.nodes[i].name << " stack " << stack << " t " << seconds << " [" << r << "][" << c
                                << "]";
                }
            }
        }
    }
}

// Each mesh's first material (name and diffuse colour) and its diffuse texture: the file as
// written, or the embedded image's bytes, which decode to a picture of the size assimp reports
// for uncompressed ones.
TEST(FbxAgainstAssimp, MaterialsAndTexturesMatch) {
    std::vector<std::string> files = referenceFiles();
    files.push_back(std::string(BRIMVALE_FIXTURES) + "/characters/Models/hero.fbx");
    for (const char* name : {"box_orphant_embedded_texture.fbx", "embedded_ascii/box_embedded_texture_fragmented.fbx"})
        if (std::filesystem::exists(kAssimpModels + name)) files.push_back(kAssimpModels + name);
    int materials = 0, embedded = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Reference ref(path);
        ASSERT_NE(ref.scene, nullptr);
        auto scene = ours(path);
        for (const fbx::Node& n : scene->nodes) {
            if (n.mesh < 0 || !uniqueName(*scene, n.name)) continue;
            const aiNode* node = ref.scene->mRootNode->FindNode(n.name.c_str());
            if (!node || node->mNumMeshes == 0) continue;
            const aiMaterial* theirs = ref.scene->mMaterials[ref.scene->mMeshes[node->mMeshes[0]]->mMaterialIndex];
            aiString theirName;
            theirs->Get(AI_MATKEY_NAME, theirName);
            if (n.materials.empty()) {
                // assimp gives a material-less mesh its default material.
                EXPECT_STREQ(theirName.C_Str(), AI_DEFAULT_MATERIAL_NAME) << n.name;
                continue;
            }
            const fbx::Material& mine = scene->materials[n.materials[0]];
            ++materials;
            EXPECT_EQ(mine.name, theirName.C_Str()) << n.name;
            aiColor3D colour;
            if (theirs->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
                EXPECT_NEAR(mine.diffuseColor.x, colour.r, 1e-4) << n.name;
                EXPECT_NEAR(mine.diffuseColor.y, colour.g, 1e-4) << n.name;
                EXPECT_NEAR(mine.diffuseColor.z, colour.b, 1e-4) << n.name;
            }
            aiString file;
            const bool textured = theirs->GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS;
            ASSERT_EQ(mine.diffuseTexture >= 0, textured) << n.name;
            if (!textured) continue;
            const fbx::Texture& texture = scene->textures[mine.diffuseTexture];
            const aiTexture* image = ref.scene->GetEmbeddedTexture(file.C_Str());
            ASSERT_EQ(!texture.content.empty(), image != nullptr) << n.name << ": " << file.C_Str();
            if (!image) {
                EXPECT_TRUE(file.C_Str() == texture.relativeFileName || file.C_Str() == texture.fileName)
                    << file.C_Str();
                continue;
            }
            ++embedded;
            // A compressed image: mWidth is its byte count.
            if (image->mHeight == 0) {
                EXPECT_EQ(texture.content.size(), image->mWidth) << n.name;
            }
            std::vector<uint8_t> rgba;
            uint32_t width = 0, height = 0;
            std::string reason;
            EXPECT_TRUE(model::decodeImage(texture.content.data(), texture.content.size(), rgba, width, height, reason))
                << reason;
            if (image->mHeight != 0) {
                EXPECT_EQ(width, image->mWidth);
            }
        }
    }
    // The set holds textured and embedded cases, binary and ASCII.
    EXPECT_GE(materials, 4);
    EXPECT_GE(embedded, 3);
}

}  // namespace

// A damaged real file (its NUL bytes turned into spaces) is refused with a reason.
TEST(FbxAgainstAssimp, DamagedTestModelFailsCleanly) {
    const std::string path = "/usr/share/assimp/models/FBX/transparentTest.fbx";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels not installed";
    fbx::Scene s;
    std::string error;
    EXPECT_FALSE(fbx::readSceneFile(path, s, error));
    EXPECT_NE(error.find("Corrupt binary FBX header"), std::string::npos) << error;
}

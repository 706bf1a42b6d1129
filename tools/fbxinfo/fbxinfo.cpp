// brimvale-fbxinfo FILE [--pose CLIP SECONDS]: what our FBX reader and the model import see, as
// one JSON object on standard output. An unreadable file: exit code 1, the error on stderr.
#include "model/model.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity, so both become null. Nine significant digits are enough to bring
// any float back exactly.
std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

int usage() {
    std::fprintf(stderr, "usage: brimvale-fbxinfo FILE [--pose CLIP SECONDS]\n");
    return 2;
}

}  // namespace

// The output is built up in one string and written only at the end, so a run that fails leaves
// standard output empty. Wrong arguments return 2, an unreadable file or a missing clip returns 1.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) return usage();
    bool pose = false;
    long clip = 0;
    double seconds = 0;
    if (argc == 5) {
        char* end = nullptr;
        clip = std::strtol(argv[3], &end, 10);
        // The end pointer must have reached the terminator, so "3x" is refused. The clip's upper
        // bound has to wait until the clips are known.
        if (std::string(argv[2]) != "--pose" || *end != '\0' || clip < 0) return usage();
        seconds = std::strtod(argv[4], &end);
        // strtod also accepts "inf" and "nan", and gives infinity on overflow, hence the finite
        // check.
        if (*end != '\0' || !std::isfinite(seconds)) return usage();
        pose = true;
    }
    auto scene = std::make_unique<fbx::Scene>();
    std::string error;
    if (!fbx::readSceneFile(argv[1], *scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string fileName = argv[1];
    const size_t slash = fileName.find_last_of('/');
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // Drops the last four characters whatever they are: "hero.fbx" becomes "hero". A name of four
    // characters or fewer stays whole.
    if (base.size() > 4) base.resize(base.size() - 4);
    scene->name = base;

    int major, minor, revision;
    fbx::versionParts(scene->version, major, minor, revision);
    std::string out = "{\"version\": [" + std::to_string(major) + ", " + std::to_string(minor) + ", " +
                      std::to_string(revision) + "], \"format\": \"" + (scene->binary ? "binary" : "ascii") +
                      "\", \"nodes\": " + std::to_string(scene->nodes.size() - 1) + ", \"meshes\": [";
    // Nodes without a mesh are skipped, so the loop index cannot tell whether a comma is due.
    bool first = true;
    for (size_t i = 1; i < scene->nodes.size(); ++i) {
        const fbx::Node& n = scene->nodes[i];
        if (n.mesh < 0) continue;
        const fbx::Mesh& m = scene->meshes[n.mesh];
        out += std::string(first ? "" : ", ") + "{\"node\": " + jsonString(n.name) +
               ", \"controlPoints\": " + std::to_string(m.controlPoints.size()) +
               ", \"polygons\": " + std::to_string(m.polygonCount()) +
               ", \"polygonVertices\": " + std::to_string(m.polygonVertexCount()) +
               ", \"vertices\": " + std::to_string(model::extractMesh(m, true).positions.size()) + ", \"normals\": \"" +
               (m.normals.present ? fbx::mappingName(m.normals.mapping) : "none") + "\", \"uvs\": \"" +
               (m.uvs.present ? fbx::mappingName(m.uvs.mapping) : "none") + "\", \"material\": " +
               (n.materials.empty() ? std::string("null") : jsonString(scene->materials[n.materials[0]].name)) + "}";
        first = false;
    }
    out += "], \"materials\": [";
    for (size_t i = 0; i < scene->materials.size(); ++i) {
        const fbx::Material& m = scene->materials[i];
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonString(m.name) + ", \"colour\": [" +
               number(m.diffuseColor.x) + ", " + number(m.diffuseColor.y) + ", " + number(m.diffuseColor.z) +
               "], \"texture\": ";
        // A negative index means no texture. The material's object is closed here because the rest
        // of the body is skipped.
        if (m.diffuseTexture < 0) {
            out += "null}";
            continue;
        }
        const fbx::Texture& t = scene->textures[m.diffuseTexture];
        // The relative name is preferred, with the other as fallback. The two closing braces end
        // the texture and then its material.
        out += "{\"file\": " + jsonString(t.relativeFileName.empty() ? t.fileName : t.relativeFileName) +
               ", \"embedded\": " + (t.content.empty() ? "false" : "true") +
               ", \"bytes\": " + std::to_string(t.content.size()) + "}}";
    }
    out += "]";

    model::Model model;
    const std::vector<int> meshes = model::collectMeshes(*scene);
    // collectMeshes gives node indices, so the mesh is looked up through its node. Only the first
    // one is extracted.
    if (!meshes.empty()) model.mesh = model::extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh]);
    // Ownership of the scene passes to the animation here, so everything read through the local
    // pointer has to come before this line.
    model.animation.prepare(std::move(scene));
    const model::MeshData& mesh = model.mesh;
    out += ", \"model\": {\"positions\": " + std::to_string(mesh.positions.size()) +
           ", \"indices\": " + std::to_string(mesh.indices.size()) +
           ", \"normals\": " + std::to_string(mesh.normals.size()) + ", \"uvs\": " + std::to_string(mesh.uvs.size()) +
           "}";
    const model::Animation& anim = model.animation;
    out += ", \"bones\": [";
    for (size_t i = 0; i < anim.bones.size(); ++i) {
        const model::Bone* b = anim.bones[i];
        // A bone without a parent gets -1.
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonString(platform::toUtf8(b->name)) +
               ", \"parent\": " + std::to_string(b->parent ? b->parent->index : -1) + "}";
    }
    out += "], \"clips\": [";
    for (size_t i = 0; i < anim.clips.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonString(anim.clips[i].name) +
               ", \"duration\": " + number(anim.clips[i].duration) + "}";
    out += "]";
    if (pose) {
        // The argument check has ruled out negative values, so the cast cannot wrap. With two
        // clips, 0 and 1 pass and 2 is refused.
        if (static_cast<size_t>(clip) >= anim.clips.size()) {
            std::fprintf(stderr, "The file has no clip %ld (%zu clips)\n", clip, anim.clips.size());
            return 1;
        }
        // Posed the way playback does it: from position 0, one update of half the time.
        model.animation.currentClip = static_cast<unsigned>(clip);
        model.animation.time = 0;
        model.animation.update(seconds / 2.0);
        out += ", \"pose\": [";
        // anim refers to the same object that was just updated, so these transforms are the posed
        // ones.
        for (size_t i = 0; i < anim.bones.size(); ++i) {
            const model::Bone* b = anim.bones[i];
            out +=
                std::string(i ? ", " : "") + "{\"bone\": " + jsonString(platform::toUtf8(b->name)) + ", \"global\": [";
            for (int k = 0; k < 16; ++k) out += std::string(k ? ", " : "") + number(b->currentTransform.m[k]);
            out += "]}";
        }
        out += "]";
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

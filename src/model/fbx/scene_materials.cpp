// Scene building, materials: each Material's diffuse colour, each Texture's file names, and the
// image bytes a Video embeds, joined through the connections (Material -> Model, Texture -> the
// material's DiffuseColor, Video -> Texture).
#include "model/fbx/scene_build.h"

namespace fbx {

namespace {

// Gives the text only when the first property really is a string. A missing record, an empty one
// or another type all give an empty string, which the callers treat as "not stated".
std::string childText(const Element& e, const char* name) {
    const Element* c = e.child(name);
    return c && !c->properties.empty() && c->properties[0].isString() ? c->properties[0].text : std::string();
}

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// ASCII files write Content as base64, possibly split into strings padded each on its own.
// Characters outside the alphabet (padding, line breaks) end a group.
void appendBase64(const std::string& text, std::vector<uint8_t>& out) {
    // Each character adds 6 bits, and a byte is written as soon as 8 are waiting. For "TWFu" the
    // values are 19, 22, 5 and 46: after W there are 12 bits, 1238, whose top 8 give 77 ('M') and
    // whose low 4 stay. F then completes 97 ('a') and u completes 110 ('n').
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int v = base64Value(c);
        if (v < 0) {
            // Dropping the leftover bits makes the next string of a split Content start on a fresh
            // byte.
            bits = 0;
            count = 0;
            continue;
        }
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
            // Keeps only the 0, 2 or 4 bits not yet written.
            bits &= (1u << count) - 1;
        }
    }
}

// A Video's Content: raw bytes in binary files, base64 text in ASCII ones.
std::vector<uint8_t> videoContent(const Element& video, bool binary) {
    std::vector<uint8_t> out;
    const Element* content = video.child("Content");
    if (!content) return out;
    for (const Property& p : content->properties) {
        if (!p.isString()) continue;
        if (binary) out.insert(out.end(), p.text.begin(), p.text.end());
        else appendBase64(p.text, out);
    }
    return out;
}

}  // namespace

void SceneBuilder::readMaterial(const Object& o, Material& material) const {
    material.name = o.name;
    const PropertySource src = sourceOf(o);
    // "Diffuse" is tried only when neither the object nor its template has a usable
    // "DiffuseColor". If both fail, the Material's initial colour stays.
    if (!propVec3(src, "DiffuseColor", material.diffuseColor)) propVec3(src, "Diffuse", material.diffuseColor);
    const double factor = propNumber(src, "DiffuseFactor", 1.0);
    // The factor is folded into the colour, so 0.8 with a factor of 0.5 is stored as 0.4 and must
    // not be applied again.
    material.diffuseColor = {material.diffuseColor.x * factor, material.diffuseColor.y * factor,
                             material.diffuseColor.z * factor};
}

void SceneBuilder::readTexture(const Object& o, Texture& texture) const {
    texture.name = o.name;
    texture.fileName = childText(*o.element, "FileName");
    if (texture.fileName.empty()) texture.fileName = childText(*o.element, "Filename");
    texture.relativeFileName = childText(*o.element, "RelativeFilename");
}

void SceneBuilder::linkMaterials() {
    if (materialById.empty()) return;
    for (const Connection& c : connections) {
        if (c.toProperty) {
            auto texture = textureById.find(c.child);
            auto material = materialById.find(c.parent);
            if (texture == textureById.end() || material == materialById.end()) continue;
            Material& m = scene.materials[material->second];
            // The first texture connected to the diffuse colour wins. Textures on other material
            // properties are not linked.
            if ((c.property == "DiffuseColor" || c.property == "Diffuse") && m.diffuseTexture < 0)
                m.diffuseTexture = texture->second;
            continue;
        }
        if (auto material = materialById.find(c.child); material != materialById.end()) {
            // Materials are appended in connection order, and a repeated connection adds the
            // material again.
            if (auto node = nodeById.find(c.parent); node != nodeById.end())
                scene.nodes[node->second].materials.push_back(material->second);
        } else if (auto video = videoById.find(c.child); video != videoById.end()) {
            auto texture = textureById.find(c.parent);
            if (texture == textureById.end()) continue;
            Texture& t = scene.textures[texture->second];
            // The first video with content wins. One whose content is empty leaves the texture
            // open for the next connected video, though its file names may already have filled
            // gaps below.
            if (!t.content.empty()) continue;
            const Element& v = *videoObjects[video->second]->element;
            t.content = videoContent(v, doc.binary);
            if (t.fileName.empty()) t.fileName = childText(v, "Filename");
            if (t.relativeFileName.empty()) t.relativeFileName = childText(v, "RelativeFilename");
        }
    }
    // Some writers leave the video unconnected: it still belongs to the texture of its file.
    for (Texture& t : scene.textures) {
        // Runs after all connections, since a connected video may have supplied the names compared
        // here.
        if (!t.content.empty()) continue;
        for (const Object* o : videoObjects) {
            const std::string file = childText(*o->element, "Filename");
            const std::string relative = childText(*o->element, "RelativeFilename");
            // Empty names must not match each other, or a texture without names would take the
            // image of an unrelated video.
            if ((!file.empty() && file == t.fileName) || (!relative.empty() && relative == t.relativeFileName)) {
                t.content = videoContent(*o->element, doc.binary);
                if (!t.content.empty()) break;
            }
        }
    }
}

}  // namespace fbx

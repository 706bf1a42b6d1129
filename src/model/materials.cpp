// Materials: a mesh's diffuse colour and texture, the texture's image found in the model file or
// beside it and decoded with stb_image.
#include "core/log.h"
#include "model/model.h"
#include "platform/platform.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <climits>

namespace model {

namespace {

// stb_image keeps its last failure in a global; this reads it once, as words.
std::string stbReason() {
    // Has to be called right after the failed stb_image call, before another failure replaces the
    // text. A null or empty reason becomes general words, so the log line is never left without
    // one.
    const char* why = stbi_failure_reason();
    return why && *why ? why : "not an image";
}

// Texture paths may be written with backslashes. Turning them round first lets fileNameOf look for
// '/' alone: "tex\fur.png" becomes "tex/fur.png".
std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void warn(const std::wstring& what) { core::writeLog(core::LogWarning, true, what + L"\n"); }

// The image beside the model: the relative path as written, else the file's name alone in the
// model's folder. False with the reason of the last attempt.
bool readImageFile(const fbx::Texture& texture, const std::string& folder, std::string& bytes, std::string& reason) {
    std::vector<std::string> candidates;
    const std::string relative = slashes(texture.relativeFileName);
    if (!relative.empty()) candidates.push_back(folder + relative);
    // The texture's other path serves only for its last part, and only when there is no relative
    // path.
    const std::string name = fileNameOf(relative.empty() ? slashes(texture.fileName) : relative);
    // With the relative path "tex/fur.png" the second attempt is "fur.png" in the model's folder.
    // When the relative path is already a bare name, both would be equal and the file is tried
    // once.
    if (!name.empty() && (candidates.empty() || candidates.back() != folder + name))
        candidates.push_back(folder + name);
    if (candidates.empty()) {
        reason = "the texture names no file";
        return false;
    }
    for (const std::string& path : candidates) {
        const Status status = platform::readSmallFile(path, bytes, reason, kMaxTextureFileBytes);
        if (succeeded(status)) return true;
    }
    return false;
}

}  // namespace

bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                 std::string& reason) {
    if (!data || size == 0) {
        reason = "the image is empty";
        return false;
    }
    // stb_image takes the length as an int, so a larger size would not survive the casts below.
    if (size > INT_MAX) {
        reason = "the image is larger than 2 GiB";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Reads only the image's header, so the side limit is applied before memory for pixels is
    // requested. At the largest size, 8192 by 8192, the pixels take 256 MiB.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        reason = stbReason();
        return false;
    }
    if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > kMaxTextureSide || static_cast<uint32_t>(h) > kMaxTextureSide) {
        reason = std::to_string(w) + " x " + std::to_string(h) + " pixels, above the limit of " +
                 std::to_string(kMaxTextureSide) + " a side";
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds, while channels receives the file's own
    // count. The copy below must therefore use 4 bytes a pixel and not channels.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        reason = stbReason();
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    // The copy belongs to the caller, and stb_image's buffer is then returned through its own
    // function. A 256 by 128 image gives 131072 bytes.
    rgba.assign(pixels, pixels + size_t(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}

// Fills the result in stages and returns at the first thing absent: no material leaves present
// false, and no texture leaves the colour alone.
MeshMaterial loadMeshMaterial(const fbx::Scene& scene, int meshNode, const std::string& modelFolder,
                              MaterialImages& images) {
    MeshMaterial out;
    if (meshNode < 0 || static_cast<size_t>(meshNode) >= scene.nodes.size()) return out;
    const fbx::Node& node = scene.nodes[meshNode];
    if (node.materials.empty()) return out;
    const fbx::Material& material = scene.materials[node.materials[0]];
    out.present = true;
    out.name = platform::fromUtf8(material.name);
    out.colour = {static_cast<float>(material.diffuseColor.x), static_cast<float>(material.diffuseColor.y),
                  static_cast<float>(material.diffuseColor.z)};
    if (material.diffuseTexture < 0) return out;
    const size_t index = static_cast<size_t>(material.diffuseTexture);
    const fbx::Texture& texture = scene.textures[index];
    // This name is for display and the log only; readImageFile makes its own choice of path.
    const std::string shown = !texture.relativeFileName.empty() ? texture.relativeFileName
                              : !texture.fileName.empty()       ? texture.fileName
                                                                : texture.name;
    out.textureName = platform::fromUtf8(shown);
    out.embedded = !texture.content.empty();
    // Both tables are indexed by the scene's texture number, so one MaterialImages must serve a
    // single scene.
    if (images.byTexture.size() < scene.textures.size()) {
        images.byTexture.resize(scene.textures.size());
        images.tried.resize(scene.textures.size());
    }
    if (!images.tried[index]) {
        // Marked before the attempt, so a failure is remembered too: the next mesh with this
        // texture gets the null entry without another read or a second warning.
        images.tried[index] = 1;
        auto image = std::make_shared<TextureImage>();
        std::string reason, bytes;
        bool decoded = false;
        // Embedded content is the only source when present; if it fails to decode, no file beside
        // the model is tried.
        if (out.embedded)
            decoded = decodeImage(texture.content.data(), texture.content.size(), image->texels, image->width,
                                  image->height, reason);
        else if (readImageFile(texture, modelFolder, bytes, reason))
            decoded = decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image->texels,
                                  image->width, image->height, reason);
        if (decoded) images.byTexture[index] = std::move(image);
        else
            warn(L"The texture '" + out.textureName + L"' of the material '" + out.name + L"' is not used (" +
                 platform::fromUtf8(reason) + L"): its meshes are drawn in the material's colour.");
    }
    // Meshes share the image by reference count, so it outlives the table, which is local to
    // Model::load.
    out.image = images.byTexture[index];
    return out;
}

}  // namespace model

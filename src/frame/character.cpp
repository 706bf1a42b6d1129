// The character's mesh and its skeleton overlay.
#include "frame/frame.h"

#include "core/game_state.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"

#include <memory>
#include <vector>

namespace frame {

namespace {

using graphics::Color;
using graphics::Matrix;

// Draws the character's mesh, either deformed by its animation or unskinned, and marks its bones
// in screen space. The caller sets sceneWorld first, because both the mesh and the bones are
// placed with it. A shader program that was bound on entry is bound again on return, since the
// world pass goes on to draw the ground with it.
const Color kWhite{1, 1, 1, 1};
const Color kBlue{0, 0, 1, 1};
const Color kGreen{0, 1, 0, 1};

// The screen point of a matrix's origin.
graphics::ScreenPoint originOnScreen(const Matrix& m, const Matrix& viewProjection) {
    const core::Settings& s = core::settings;
    // With row vectors the origin maps to the translation row, elements 12 to 14, so no full
    // transform is needed.
    return graphics::projectToScreen({m.m[12], m.m[13], m.m[14]}, viewProjection, float(s.resolutionX),
                                     float(s.resolutionY));
}

void joint(const graphics::ScreenPoint& p, const Color& colour, float z = 0) {
    graphics::drawScreenRect(4, 4, p.x - 2, p.y + 2, colour, kWhite, z);
}

void boneLine(const graphics::ScreenPoint& from, const graphics::ScreenPoint& to, float z = 0) {
    graphics::drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix, {from.x, -from.y, z},
                       {to.x, -to.y, z}, kBlue, kBlue, kWhite);
}

// A bone as the overlay draws it: its joint at to and, below the root, its line from the parent's.
struct BoneMark {
    graphics::ScreenPoint from, to;
    bool leaf;
    bool line;
};
// Kept between frames: the overlay allocates only when a skeleton larger than any before appears.
std::vector<BoneMark> boneMarks;

// Drawn bone by bone, a joint and then its line, the overlay's shapes take a draw each (a line
// cannot join the joints' batch). All joints and then all lines take two, and give the same
// pixels when each bone lies a step nearer than the one after it: on the screen's plane every
// shape hides those drawn after it (the depth test passes only nearer), and with the steps each
// still hides exactly those that came after it bone by bone, whatever the order drawn, while
// anything drawn on the screen's plane later stays hidden as before. A step is over one unit of
// a 24-bit depth buffer; the steps of a skeleton fit between the screen's plane and the near one.
constexpr float kBoneDepthStep = 0.001f;
constexpr size_t kDepthOrderedBones = 900;

}  // namespace

namespace {

// The mesh's buffers on the GPU, made on its first draw: skinned vertices with the skin's slots
// when skinned, else plain ones. Null when they cannot be made, logged once with the mesh's name
// and size.
const graphics::StaticMesh* meshBuffers(model::MeshData& mesh, model::SkinData& skin, bool skinned,
                                        const std::wstring& name) {
    const uint32_t stride = skinned ? sizeof(graphics::SkinnedVertex) : sizeof(graphics::MeshVertex);
    if (mesh.buffers && mesh.buffers->vertexStride == stride) return mesh.buffers.get();
    if (mesh.buffersRefused) return nullptr;
    const size_t vertexCount = mesh.positions.size();
    const std::wstring what = L"The mesh '" + name + L"' (" + std::to_wstring(vertexCount) + L" vertices, " +
                              std::to_wstring(mesh.indices.size()) + L" indices) is not drawn: ";
    if (vertexCount > graphics::kMaxStaticMeshVertices || mesh.indices.size() > 0xFFFFFFFFu / 4) {
        mesh.buffersRefused = true;
        core::writeLog(core::LogWarning, true,
                       what + L"more than " + std::to_wstring(graphics::kMaxStaticMeshVertices) +
                           L" vertices or 2^30 indices in one mesh.\n");
        return nullptr;
    }
    const void* vertices = skinned ? static_cast<const void*>(model::getSkinnedVertexArray(skin, mesh))
                                   : static_cast<const void*>(model::getVertexArray(mesh));
    auto made = std::make_unique<graphics::StaticMesh>();
    const Status status =
        graphics::createStaticMesh(vertices, static_cast<uint32_t>(vertexCount), stride, model::getIndexArray(mesh),
                                   static_cast<uint32_t>(mesh.indices.size()), *made);
    if (failed(status)) {
        mesh.buffersRefused = true;
        core::writeLog(core::LogWarning, true,
                       what + L"its buffers could not be made (" + core::statusText(status) + L").\n");
        return nullptr;
    }
    mesh.buffers = {made.release(), &graphics::destroyStaticMesh};
    return mesh.buffers.get();
}

// The mesh's texture on the GPU, made with its mipmaps on the first draw of any mesh that shares
// its image; null without one or when it cannot be made (logged once, its meshes then show their
// colour).
const graphics::MeshTexture* meshTexture(model::MeshData& mesh, const std::wstring& name) {
    const model::MeshMaterial& material = mesh.material;
    model::TextureImage* image = material.image.get();
    if (!image || image->gpuRefused) return nullptr;
    if (image->gpu) return image->gpu.get();
    auto made = std::make_unique<graphics::MeshTexture>();
    const Status status = graphics::createMeshTexture(image->texels.data(), image->width, image->height,
                                                      core::settings.texMipMap != 0, *made);
    if (failed(status)) {
        image->gpuRefused = true;
        core::writeLog(core::LogWarning, true,
                       L"The texture '" + material.textureName + L"' of the mesh '" + name + L"' (" +
                           std::to_wstring(image->width) + L" x " + std::to_wstring(image->height) +
                           L") could not be made (" + core::statusText(status) + L"): its meshes show their colour.\n");
        return nullptr;
    }
    image->gpu = {made.release(), &graphics::destroyMeshTexture};
    return image->gpu.get();
}

void drawOneMesh(const model::Model& model, model::MeshData& mesh, model::SkinData& skin, const std::wstring& name,
                 const Matrix& world) {
    if (mesh.positions.empty() || mesh.indices.empty()) return;
    const bool skinned = core::settings.skinnedCharacter && !skin.vertices.empty() && graphics::skinnedProgram.loaded;
    const graphics::StaticMesh* buffers = meshBuffers(mesh, skin, skinned, name);
    if (!buffers) return;
    // A texture gives the colour; else the material's; a mesh without material keeps the white tint.
    const graphics::MeshTexture* texture =
        skinned || graphics::texturedProgram.loaded ? meshTexture(mesh, name) : nullptr;
    const model::MeshMaterial& material = mesh.material;
    const graphics::Color colour = texture || !material.present
                                       ? kWhite
                                       : graphics::Color{material.colour.x, material.colour.y, material.colour.z, 1};
    graphics::ShaderProgram* previous = graphics::currentShaderProgram;
    if (!skinned) {
        if (texture) {
            graphics::bindShaderProgram(graphics::texturedProgram);
            graphics::bindMeshTexture(texture);
        }
        graphics::drawStaticMesh(*buffers, world, colour);
        if (texture) {
            graphics::bindMeshTexture(nullptr);
            if (previous) graphics::bindShaderProgram(*previous);
        }
        return;
    }
    model::computeSkinPalette(skin, model.animation);
    graphics::bindShaderProgram(graphics::skinnedProgram);
    if (texture) graphics::bindMeshTexture(texture);
    graphics::drawStaticSkinnedMesh(*buffers, skin.palette.data(), static_cast<uint32_t>(skin.palette.size()), world,
                                    colour);
    if (texture) graphics::bindMeshTexture(nullptr);
    if (previous) graphics::bindShaderProgram(*previous);
}

}  // namespace

void drawModel(model::Model& model) {
    model::MeshData& mesh = model.mesh;
    if (mesh.positions.empty()) return;
    // The wolf's mesh is z-up; the world is y-up. A chosen character is placed by its file.
    const Matrix world = model.chosen
                             ? core::multiply(model.meshToCharacter, core::sceneWorld)
                             : core::multiply(core::multiply(core::scaling(model.scale.x, model.scale.y, model.scale.z),
                                                             core::rotationNormal({1, 0, 0}, -core::kPi / 2)),
                                              core::sceneWorld);
    drawOneMesh(model, mesh, model.skin, model.meshName, world);
    for (model::ExtraMesh& extra : model.extraMeshes)
        drawOneMesh(model, extra.mesh, extra.skin, extra.name, core::multiply(extra.placement, world));
    const bool skinned =
        core::settings.skinnedCharacter && !model.skin.vertices.empty() && graphics::skinnedProgram.loaded;
    // Skinned, the limbs show the animation; the bones are a debugging aid with the physics view.
    if (!skinned || core::debugToggles.physicsDebugView) drawSkeletonOverlay(model);
}

void drawSkeletonOverlay(const model::Model& model) {
    graphics::ShaderProgram* previous = graphics::currentShaderProgram;
    graphics::bindShaderProgram(graphics::colorProgram);
    const model::Animation& animation = model.animation;
    if (animation.ready) {
        // Bone matrices are in file units: a hundredth of the model's scale, without the turn.
        const graphics::Float3 s = core::scale3(model.scale, 0.01f);
        const Matrix placement =
            core::multiply(model.chosen ? model.fileToCharacter : core::scaling(s.x, s.y, s.z), core::sceneWorld);
        const Matrix viewProjection = core::multiply(core::viewMatrix, core::projectionMatrix);
        std::vector<BoneMark>& marks = boneMarks;
        marks.clear();
        for (const model::Bone* bone : animation.bones) {
            if (!bone->parent) {
                const graphics::ScreenPoint origin = originOnScreen(core::sceneWorld, viewProjection);
                if (origin.depth > 0) marks.push_back({origin, origin, false, false});
                continue;
            }
            const graphics::ScreenPoint from =
                originOnScreen(core::multiply(bone->parent->currentTransform, placement), viewProjection);
            const graphics::ScreenPoint to =
                originOnScreen(core::multiply(bone->currentTransform, placement), viewProjection);
            // Only the root's marker is tested for being in front of the camera.
            marks.push_back({from, to, bone->children.empty(), true});
        }
        const size_t count = marks.size();
        if (count <= kDepthOrderedBones) {
            auto depth = [count](size_t i) { return -float(count - i) * kBoneDepthStep; };
            for (size_t i = 0; i < count; ++i) joint(marks[i].to, marks[i].leaf ? kGreen : kBlue, depth(i));
            for (size_t i = 0; i < count; ++i)
                if (marks[i].line) boneLine(marks[i].from, marks[i].to, depth(i));
        } else {
            for (const BoneMark& mark : marks) {
                joint(mark.to, mark.leaf ? kGreen : kBlue);
                if (mark.line) boneLine(mark.from, mark.to);
            }
        }
    }
    if (previous) graphics::bindShaderProgram(*previous);
}

}  // namespace frame

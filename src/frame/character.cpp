// The character's mesh and its skeleton overlay.
#include "frame/frame.h"

#include "core/game_state.h"
#include "core/settings.h"
#include "graphics/graphics.h"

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

void joint(const graphics::ScreenPoint& p, const Color& colour) {
    // The anchor is the lower-left corner in y-down coordinates: a point at (100, 50) gives (98,
    // 52), and the square covers 98 to 102 by 48 to 52, centred on the point.
    graphics::drawScreenRect(4, 4, p.x - 2, p.y + 2, colour, kWhite);
}

void boneLine(const graphics::ScreenPoint& from, const graphics::ScreenPoint& to) {
    // Projected points count y downward, while these screen matrices take it upward, hence the
    // sign change.
    graphics::drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix, {from.x, -from.y, 0},
                       {to.x, -to.y, 0}, kBlue, kBlue, kWhite);
}

}  // namespace

void drawModel(model::Model& model) {
    model::MeshData& mesh = model.mesh;
    if (mesh.positions.empty()) return;
    // The file is z-up; the world is y-up.
    const Matrix world = core::multiply(core::multiply(core::scaling(model.scale.x, model.scale.y, model.scale.z),
                                                       core::rotationNormal({1, 0, 0}, -core::kPi / 2)),
                                        core::sceneWorld);
    const uint32_t* indices = model::getIndexArray(mesh);
    // Without skin vertices or a loaded program, drawing falls through to the unskinned mesh
    // below.
    if (core::settings.skinnedCharacter && !model.skin.vertices.empty() && graphics::skinnedProgram.loaded) {
        model::computeSkinPalette(model.skin, model.animation);
        graphics::ShaderProgram* previous = graphics::currentShaderProgram;
        graphics::bindShaderProgram(graphics::skinnedProgram);
        graphics::drawSkinnedMesh(model::getSkinnedVertexArray(model.skin, mesh),
                                  static_cast<uint32_t>(mesh.positions.size()), indices,
                                  static_cast<uint32_t>(mesh.indices.size()), model.skin.palette.data(),
                                  static_cast<uint32_t>(model.skin.palette.size()), world, kWhite);
        if (previous) graphics::bindShaderProgram(*previous);
        // The limbs show the animation now; the bones are a debugging aid with the physics view.
        if (core::debugToggles.physicsDebugView) drawSkeletonOverlay(model);
        return;
    }
    const graphics::MeshVertex* vertices = model::getVertexArray(mesh);
    graphics::drawMesh(vertices, static_cast<uint32_t>(mesh.positions.size()), indices,
                       static_cast<uint32_t>(mesh.indices.size()), world, kWhite);
    // This mesh does not follow the animation, so the overlay is drawn whatever the debug toggle
    // says.
    drawSkeletonOverlay(model);
}

void drawSkeletonOverlay(const model::Model& model) {
    graphics::ShaderProgram* previous = graphics::currentShaderProgram;
    graphics::bindShaderProgram(graphics::colorProgram);
    const model::Animation& animation = model.animation;
    if (animation.ready) {
        // Bone matrices are in file units: a hundredth of the model's scale, without the turn.
        const graphics::Float3 s = core::scale3(model.scale, 0.01f);
        // With a model scale of 2 the factor is 0.02, so a bone 150 file units out lies 3 units
        // out before sceneWorld is applied.
        const Matrix placement = core::multiply(core::scaling(s.x, s.y, s.z), core::sceneWorld);
        const Matrix viewProjection = core::multiply(core::viewMatrix, core::projectionMatrix);
        for (const model::Bone* bone : animation.bones) {
            if (!bone->parent) {
                // A root has no parent to draw a line from. Its marker sits at the origin of
                // sceneWorld, not at the bone's own transform.
                const graphics::ScreenPoint origin = originOnScreen(core::sceneWorld, viewProjection);
                if (origin.depth > 0) joint(origin, kBlue);
                continue;
            }
            // Both ends go through the same placement: currentTransform is used as relative to the
            // model, not to the parent bone.
            const graphics::ScreenPoint from =
                originOnScreen(core::multiply(bone->parent->currentTransform, placement), viewProjection);
            const graphics::ScreenPoint to =
                originOnScreen(core::multiply(bone->currentTransform, placement), viewProjection);
            // Only the root's marker is tested for being in front of the camera.
            joint(to, bone->children.empty() ? kGreen : kBlue);
            boneLine(from, to);
        }
    }
    if (previous) graphics::bindShaderProgram(*previous);
}

}  // namespace frame

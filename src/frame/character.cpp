// The character's mesh and its skeleton overlay.
#include "frame/character.h"

#include "app/app.h"
#include "graphics/graphics.h"

namespace frame {

namespace {

using graphics::Color;
using graphics::Matrix;

const Color kWhite{1, 1, 1, 1};
const Color kBlue{0, 0, 1, 1};
const Color kGreen{0, 1, 0, 1};

// The screen point of a matrix's origin.
graphics::ScreenPoint originOnScreen(const Matrix& m, const Matrix& viewProjection) {
    const app::Settings& s = app::settings;
    return graphics::projectToScreen({m.m[12], m.m[13], m.m[14]}, viewProjection, float(s.resolutionX),
                                     float(s.resolutionY));
}

void joint(const graphics::ScreenPoint& p, const Color& colour) {
    graphics::drawScreenRect(4, 4, p.x - 2, p.y + 2, colour, kWhite);
}

void boneLine(const graphics::ScreenPoint& from, const graphics::ScreenPoint& to) {
    graphics::drawLine(graphics::identityWorld, graphics::screenViewMatrix, graphics::screenProjectionMatrix,
                       {from.x, -from.y, 0}, {to.x, -to.y, 0}, kBlue, kBlue, kWhite);
}

}  // namespace

void drawModel(model::Model& model) {
    model::MeshData& mesh = model.mesh;
    if (mesh.positions.empty()) return;
    // The file is z-up; the world is y-up.
    const Matrix world =
        graphics::multiply(graphics::multiply(graphics::scaling(model.scale.x, model.scale.y, model.scale.z),
                                              graphics::rotationNormal({1, 0, 0}, -graphics::kPi / 2)),
                           graphics::sceneWorld);
    const graphics::MeshVertex* vertices = model::getVertexArray(mesh);
    const uint32_t* indices = model::getIndexArray(mesh);
    graphics::drawMesh(vertices, static_cast<uint32_t>(mesh.positions.size()), indices,
                       static_cast<uint32_t>(mesh.indices.size()), world, kWhite);
    drawSkeletonOverlay(model);
}

void drawSkeletonOverlay(const model::Model& model) {
    graphics::ShaderProgram* previous = graphics::currentShaderProgram;
    graphics::bindShaderProgram(graphics::colorProgram);
    const model::Animation& animation = model.animation;
    if (animation.ready) {
        // Bone matrices are in file units: a hundredth of the model's scale, without the turn.
        const graphics::Float3 s = graphics::scale3(model.scale, 0.01f);
        const Matrix placement = graphics::multiply(graphics::scaling(s.x, s.y, s.z), graphics::sceneWorld);
        const Matrix viewProjection = graphics::multiply(graphics::viewMatrix, graphics::projectionMatrix);
        for (const model::Bone* bone : animation.bones) {
            if (!bone->parent) {
                const graphics::ScreenPoint origin = originOnScreen(graphics::sceneWorld, viewProjection);
                if (origin.depth > 0) joint(origin, kBlue);
                continue;
            }
            const graphics::ScreenPoint from =
                originOnScreen(graphics::multiply(bone->parent->currentTransform, placement), viewProjection);
            const graphics::ScreenPoint to =
                originOnScreen(graphics::multiply(bone->currentTransform, placement), viewProjection);
            // Only the root's marker is tested for being in front of the camera.
            joint(to, bone->children.empty() ? kGreen : kBlue);
            boneLine(from, to);
        }
    }
    if (previous) graphics::bindShaderProgram(*previous);
}

}  // namespace frame

// The physics debug drawer and the physics part of the debug view: shapes as Bullet describes
// them, each object's velocities and a screen marker, the player's contact normals.
#include "core/math.h"
#include "core/settings.h"
#include "graphics/graphics.h"
#include "world/world_internal.h"

namespace world {

DebugLineSink debugLineSink = nullptr;

namespace {

const core::Color kWhite{1, 1, 1, 1};
const core::Color kRed{1, 0, 0, 1};
const core::Color kGreen{0, 1, 0, 1};
const core::Color kBlack{0, 0, 0, 1};

core::Float3 toFloat3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

void line(core::Float3 a, core::Float3 b, const core::Color& colourA, const core::Color& colourB) {
    graphics::drawLine3D(core::identityWorld, a, b, colourA, colourB, kWhite);
}

}  // namespace

void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    drawLine(from, to, color, color);
}

void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                             const btVector3& toColor) {
    if (debugLineSink) return debugLineSink(from, to, fromColor, toColor);
    // Into the primitives' line batch, in world space, opaque.
    line(toFloat3(from), toFloat3(to), {fromColor.x(), fromColor.y(), fromColor.z(), 1},
         {toColor.x(), toColor.y(), toColor.z(), 1});
}

void drawPhysicsDebugView() {
    if (!dynamicsWorld) return;
    dynamicsWorld->debugDrawWorld();

    const core::Matrix viewProjection = core::multiply(core::viewMatrix, core::projectionMatrix);
    const float width = static_cast<float>(core::settings.windowWidth);
    const float height = static_cast<float>(core::settings.windowHeight);
    for (const WorldObject* object : worldObjects) {
        const core::Matrix m = getWorldMatrix(*object);
        const core::Float3 p{m.m[12], m.m[13], m.m[14]};
        const btRigidBody& body = *object->body;
        line(p, core::add(p, core::scale3(toFloat3(body.getLinearVelocity()), 0.1f)), kGreen, kGreen);
        line(p, core::add(p, core::scale3(toFloat3(body.getAngularVelocity()), 0.1f)), kRed, kRed);
        // A 10-pixel square on the object; nothing for objects behind the camera.
        const graphics::ScreenPoint s = graphics::projectToScreen(p, viewProjection, width, height);
        if (s.depth > 0) graphics::drawScreenRect(10, 10, s.x - 5, s.y + 5, kRed, kWhite);
    }

    if (!playerObject) return;
    for (const btManifoldPoint* point : contactPointsByObject[playerObject->body]) {
        const core::Float3 at = toFloat3(point->m_positionWorldOnB);
        line(at, core::add(at, core::scale3(toFloat3(point->m_normalWorldOnB), 0.1f)), kBlack, kRed);
    }
}

}  // namespace world

// The physics debug drawer and the physics part of the debug view: shapes as Bullet describes
// them, each object's velocities and a screen marker, the player's contact normals, and what
// the selected object is.
#include "core/game_state.h"
#include "core/math.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"
#include "world/world_internal.h"

#include <cstdarg>

namespace world {

DebugLineSink debugLineSink = nullptr;
DebugTextSink debugTextSink = nullptr;

namespace {

const core::Color kWhite{1, 1, 1, 1};
const core::Color kRed{1, 0, 0, 1};
const core::Color kGreen{0, 1, 0, 1};
const core::Color kBlack{0, 0, 0, 1};
const core::Color kYellow{1, 1, 0, 1};
constexpr uint32_t kReadoutColour = 0xFF00FFFF;  // yellow, 0xAABBGGRR
// The readout's four lines start at 10, 25, 40 and 55 from the top, 3 more apart than the text
// size.
constexpr float kReadoutSize = 12.0f, kReadoutLeft = 10.0f, kReadoutTop = 10.0f, kReadoutStep = 15.0f;

core::Float3 toFloat3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

void line(core::Float3 a, core::Float3 b, const core::Color& colourA, const core::Color& colourB) {
    if (debugLineSink)
        return debugLineSink({a.x, a.y, a.z}, {b.x, b.y, b.z}, {colourA.r, colourA.g, colourA.b},
                             {colourB.r, colourB.g, colourB.b});
    graphics::drawLine3D(core::identityWorld, a, b, colourA, colourB, kWhite);
}

}  // namespace

// Bullet's one-colour form, sent on to the two-colour one so that the sink is tested in a single
// place.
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

namespace {

// A value outside the list gives a question mark, and the readout prints the raw number beside the
// name, so it can still be identified.
const wchar_t* kindName(int32_t kind) {
    switch (kind) {
    case Static: return L"static";
    case StaticCcd: return L"static CCD";
    case Kinematic: return L"kinematic";
    case Dynamic: return L"dynamic";
    case Sensor: return L"sensor";
    case Character: return L"character";
    }
    return L"?";
}

const wchar_t* shapeName(int32_t shape) {
    switch (shape) {
    case Plane: return L"plane";
    case Box: return L"box";
    case Sphere: return L"sphere";
    case Cylinder: return L"cylinder";
    case Capsule: return L"capsule";
    }
    return L"?";
}

// Bullet's activation states 1 to 5.
const wchar_t* activationName(int state) {
    switch (state) {
    case ACTIVE_TAG: return L"active";
    case ISLAND_SLEEPING: return L"sleeping";
    case WANTS_DEACTIVATION: return L"wants to sleep";
    case DISABLE_DEACTIVATION: return L"never sleeps";
    case DISABLE_SIMULATION: return L"not simulated";
    }
    return L"?";
}

// Formatted into the stack every frame: the values change while the object moves.
void readoutLine(int line, const wchar_t* format, ...) {
    wchar_t text[96];
    va_list args;
    va_start(args, format);
    core::formatTextV(text, 96, format, args);
    va_end(args);
    if (debugTextSink) return debugTextSink(line, text);
    graphics::drawText(graphics::consolasFont, text, kReadoutSize, kReadoutLeft,
                       kReadoutTop + kReadoutStep * static_cast<float>(line), kReadoutColour, 0);
}

// Indexes the list unchecked: the caller must have tested the index against the current size.
void drawSelectedObjectReadout(int32_t index) {
    const WorldObject& object = *worldObjects[static_cast<size_t>(index)];
    const btRigidBody& body = *object.body;
    const core::Matrix m = getWorldMatrix(object);  // where its square is drawn
    const core::Float3 p{m.m[12], m.m[13], m.m[14]};
    // Variadic arguments are matched to the format by position alone, so a change to one needs the
    // same change in the other: %zu takes the size_t and %ls the wide names.
    readoutLine(0, L"object %d of %zu: %ls (%d), %ls (%d), mass %.2f", index, worldObjects.size(),
                kindName(object.kind), object.kind, shapeName(object.shapeType), object.shapeType,
                static_cast<double>(object.mass));
    readoutLine(1, L"position %.3f %.3f %.3f", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
    readoutLine(2, L"speed %.3f m/s, spin %.3f rad/s", static_cast<double>(body.getLinearVelocity().length()),
                static_cast<double>(body.getAngularVelocity().length()));
    readoutLine(3, L"activation %d: %ls", body.getActivationState(), activationName(body.getActivationState()));
}

// The support point and normal, coloured by ground state (green grounded, yellow steep, red
// in the air), the last step probe (white, cyan when it stepped) and the state's name.
void drawGround() {
    const PlayerGround& g = playerGround;
    const core::Color state = g.state == OnGround ? kGreen : g.state == OnSteepGround ? kYellow : kRed;
    if (g.supported) {
        const core::Float3 at = toFloat3(g.point);
        line(at, core::add(at, core::scale3(toFloat3(g.normal), 0.3f)), state, state);
        const float c = 0.05f;
        line(core::add(at, {-c, 0, 0}), core::add(at, {c, 0, 0}), state, state);
        line(core::add(at, {0, 0, -c}), core::add(at, {0, 0, c}), state, state);
    }
    if (g.probed) {
        const core::Color probe = g.stepped ? core::Color{0, 1, 1, 1} : kWhite;
        line(toFloat3(g.probeFrom), toFloat3(g.probeTo), probe, probe);
    }
    readoutLine(5, L"ground: %hs", groundStateName(g.state));
}

}  // namespace

void drawPhysicsDebugView() {
    if (!dynamicsWorld) return;
    dynamicsWorld->debugDrawWorld();

    const core::Matrix viewProjection = core::multiply(core::viewMatrix, core::projectionMatrix);
    const float width = static_cast<float>(core::settings.windowWidth);
    const float height = static_cast<float>(core::settings.windowHeight);
    // Comma and period may leave the index outside the list (an empty world gives -1).
    const int32_t selectedIndex = core::debugToggles.selectedObjectIndex;
    // Every object's velocity lines, then every object's square: taking turns, the 3D lines and the
    // screen-space squares would each break the other's batch, two draws an object.
    for (const WorldObject* object : worldObjects) {
        const core::Matrix m = getWorldMatrix(*object);
        const core::Float3 p{m.m[12], m.m[13], m.m[14]};
        const btRigidBody& body = *object->body;
        line(p, core::add(p, core::scale3(toFloat3(body.getLinearVelocity()), 0.1f)), kGreen, kGreen);
        line(p, core::add(p, core::scale3(toFloat3(body.getAngularVelocity()), 0.1f)), kRed, kRed);
    }
    for (size_t i = 0; i < worldObjects.size(); ++i) {
        const core::Matrix m = getWorldMatrix(*worldObjects[i]);
        // A 10-pixel square on the object; nothing for objects behind the camera.
        const graphics::ScreenPoint s =
            graphics::projectToScreen({m.m[12], m.m[13], m.m[14]}, viewProjection, width, height);
        const bool selected = i == static_cast<size_t>(selectedIndex);
        if (s.depth > 0) graphics::drawScreenRect(10, 10, s.x - 5, s.y + 5, selected ? kYellow : kRed, kWhite);
    }
    if (selectedIndex >= 0 && static_cast<size_t>(selectedIndex) < worldObjects.size())
        drawSelectedObjectReadout(selectedIndex);

    if (!playerObject) return;
    for (const btManifoldPoint* point : contactPointsByObject[playerObject->body]) {
        const core::Float3 at = toFloat3(point->m_positionWorldOnB);
        line(at, core::add(at, core::scale3(toFloat3(point->m_normalWorldOnB), 0.1f)), kBlack, kRed);
    }
    if (core::settings.groundHandling) drawGround();
}

}  // namespace world

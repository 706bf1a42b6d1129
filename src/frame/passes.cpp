// The three passes between the update and the render step: the world (boxes, the character, the
// ground), the reference grid with its marker, and what the game state adds on top (the pause
// gizmo and title, the exit veil). Each ends by ticking its timer slot.
#include "core/game_state.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "world/world_internal.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace frame {

using namespace core;
using namespace graphics;

double pausePhase = 0.0;

namespace {

constexpr double kPiDouble = 3.14159265358979323846;

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};
const Color kGroundColour{0.3f, 0.3f, 0.3f, 1};

// By kind, then by Bullet's activation state: resting bodies grey, moving ones blue.
Color objectColour(const world::WorldObject& object) {
    if (object.coloured) return object.colour;
    if (object.kind == world::StaticCcd) return {0.3f, 0.3f, 0.3f, 1};
    if (object.kind == world::Kinematic) return {0.6f, 0, 0, 1};
    switch (object.body->getActivationState()) {
    case ACTIVE_TAG: return {0.25f, 0.4f, 0.6f, 1};
    case ISLAND_SLEEPING: return {0.4f, 0.4f, 0.4f, 1};
    case WANTS_DEACTIVATION: return {0.3f, 0.1f, 0.1f, 1};
    default: return {0.6f, 0.6f, 0.6f, 1};
    }
}

// Where Bullet 3.24 keeps a body's activation state, read for every box's colour: a wrong guess
// costs a wasted prefetch, nothing else.
constexpr size_t kActivationStateOffset = 240;

// A box's instance as last made, with what it was made from. The same inputs make the same
// instance, so a body at rest costs a compare and a copy instead of its matrices and colour.
struct BoxMemo {
    float placed[12];  // the motion state's basis rows and origin (our motion states have no offset)
    Float3 half;
    Color colour;
    BoxInstance instance;
    bool made = false;
};
// By index in worldObjects: grows with the world, never in a steady frame.
std::vector<BoxMemo> boxMemos;

const BoxInstance& boxOf(size_t index, const world::WorldObject& object) {
    if (boxMemos.size() <= index) boxMemos.resize(world::worldObjects.size());
    BoxMemo& memo = boxMemos[index];
    const btTransform& t = object.motionState->m_graphicsWorldTrans;
    float placed[12];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) placed[row * 3 + column] = t.getBasis()[row][column];
    for (int axis = 0; axis < 3; ++axis) placed[9 + axis] = t.getOrigin()[axis];
    const Color colour = objectColour(object);
    // Bitwise: a -0 for a 0 makes the instance again rather than risk another pixel.
    if (memo.made && std::memcmp(memo.placed, placed, sizeof placed) == 0 &&
        std::memcmp(&memo.half, &object.dimensions, sizeof memo.half) == 0 &&
        std::memcmp(&memo.colour, &colour, sizeof colour) == 0)
        return memo.instance;
    std::memcpy(memo.placed, placed, sizeof placed);
    memo.half = object.dimensions;
    memo.colour = colour;
    memo.instance = boxInstance(world::getWorldMatrix(object), object.dimensions.x, object.dimensions.y,
                                object.dimensions.z, colour, kWhite);
    memo.made = true;
    return memo.instance;
}

}  // namespace

void drawWorldPass() {
    gpu::setDepthStencilState(&depthOnState, 1);
    bindShaderProgram(meshProgramLarge);
    const std::vector<world::WorldObject*>& objects = world::worldObjects;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Thousands of bodies, motion states and objects live apart in memory: asking for those a
        // few boxes ahead keeps the loop from waiting on each in turn.
        if (i + 16 < objects.size()) __builtin_prefetch(objects[i + 16]);
        if (i + 8 < objects.size()) {
            const world::WorldObject& ahead = *objects[i + 8];
            __builtin_prefetch(ahead.motionState);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.motionState) + 64);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.body) + kActivationStateOffset);
        }
        // The player shows as its model, the ground as the quad below.
        if (objects[i]->kind == world::Character || objects[i]->shapeType == world::Plane) continue;
        queueBoxInstance(boxOf(i, *objects[i]));
    }
    drawQueuedBoxes();
    if (const world::WorldObject* player = world::playerObject) {
        // The model stands on the bottom of the body.
        sceneWorld = multiply(world::getWorldMatrix(*player), translation(0, -player->dimensions.y, 0));
        drawModel(model::playerModel);
    }
    sceneWorld = translation(0, -0.01f, 0);
    drawGroundQuad(50, 50, kGroundColour);
    sceneWorld = identityWorld;
    core::tickTimer(core::kSlotWorldPass);
    endPhase(core::Phase::WorldPass);
}

void drawMarkerPass() {
    gpu::setDepthStencilState(&depthOnState, 1);
    bindShaderProgram(colorProgramLarge);
    // A 4 x 4 grid of two cells a side just above the ground, and a post at the origin.
    const Float3 lines[7][2] = {
        {{-2, 0, -2}, {-2, 0, 2}}, {{0, 0, -2}, {0, 0, 2}}, {{2, 0, -2}, {2, 0, 2}},   {{-2, 0, -2}, {2, 0, -2}},
        {{-2, 0, 0}, {2, 0, 0}},   {{-2, 0, 2}, {2, 0, 2}}, {{0, 0, 0}, {0, 0.5f, 0}},
    };
    for (const auto& line : lines) drawLine3D(identityWorld, line[0], line[1], kBlack, kBlack, kWhite);
    const core::Settings& s = core::settings;
    const ScreenPoint marker =
        projectToScreen({1, 1, 1}, multiply(viewMatrix, projectionMatrix), float(s.resolutionX), float(s.resolutionY));
    if (marker.depth > 0) drawScreenRect(4, 4, marker.x - 2, marker.y + 2, kWhite, kWhite);
    core::tickTimer(core::kSlotMarkerPass);
}

namespace {

// An axis gizmo at the free camera's anchor: plainly where it is seen, faintly through what hides it.
void drawAnchorGizmo() {
    const Float3 o = world::cameraRig.offset;
    const Float3 ends[3] = {add(o, {0.1f, 0, 0}), add(o, {0, 0.1f, 0}), add(o, {0, 0, 0.1f})};
    const Color solid[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const Color faint[3] = {{0.3f, 0, 0, 0.3f}, {0, 0.3f, 0, 0.3f}, {0, 0, 0.3f, 0.3f}};
    gpu::setDepthStencilState(&depthOnState, 1);
    sceneWorld = identityWorld;
    for (int i = 0; i < 3; ++i) drawLine3D(sceneWorld, o, ends[i], solid[i], solid[i], kWhite);
    gpu::setDepthStencilState(&depthOffState, 1);
    for (int i = 0; i < 3; ++i) drawLine3D(sceneWorld, o, ends[i], faint[i], faint[i], kWhite);
}

// The exit question's answer keys: Escape (fixed) quits, the camera key (F, fixed in the window
// procedure) goes back to the game. Above the level, clear of the marker.
const std::wstring& exitQuestionText() {
    static const std::wstring text = L"Press " + platform::fromUtf8(input::keyName(platform::kVkEscape)) +
                                     L" again to quit, " + platform::fromUtf8(input::keyName(platform::kVkF)) +
                                     L" to return to the game";
    return text;
}

// White with the pulse's alpha: transparent at phase 0, opaque at pi/2.
uint32_t pauseTitleColour(double phase) {
    const float s = std::sin(static_cast<float>(phase));
    // k is minus the alpha, 255 sin truncated. Subtracting k << 24 (modulo 2^32) from white
    // 0x00FFFFFF adds the alpha as the top byte: 0xAAFFFFFF in the 0xAABBGGRR packing.
    const int32_t k = static_cast<int32_t>(s * -255.0f);
    return 0xFFFFFFu - (static_cast<uint32_t>(k) << 24);
}

}  // namespace

void drawPauseScreen() {
    pausePhase += core::frameDelta * 2.0;
    if (pausePhase > kPiDouble) pausePhase = 0.0;
    gpu::setDepthStencilState(&depthOffState, 1);
    bindShaderProgram(colorProgram);
    const core::Settings& s = core::settings;
    switch (core::gameState) {
    case core::Running:
        pausePhase = 0.0;  // each pause starts dark
        break;
    case core::Paused:
        drawAnchorGizmo();
        drawText(arialFont, L"GAME PAUSED", 30, s.screenRight, 200, pauseTitleColour(pausePhase), kTextCentred);
        break;
    case core::ExitPending:
        drawScreenRect(float(s.resolutionX), float(s.resolutionY), s.screenLeft, s.screenBottom, {0, 0, 0, 0.25f},
                       kWhite);
        drawText(arialFont, exitQuestionText(), 20, s.screenRight, 140, 0xFFFFFFFFu, kTextCentred);
        break;
    default: break;
    }
    core::tickTimer(core::kSlotPauseScreen);
    endPhase(core::Phase::MarkerAndPausePasses);
}

}  // namespace frame

// The physics debug drawer: what Bullet's debug drawing turns into, and the debug view on a GPU.
#include "core/game_state.h"
#include "core/math.h"
#include "core/settings.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "world_fixture.h"

#include <cmath>

namespace {

using world_test::FreshWorld;

struct Line {
    btVector3 from, to, fromColor, toColor;
};
std::vector<Line> lines;

void collect(const btVector3& from, const btVector3& to, const btVector3& fromColor, const btVector3& toColor) {
    lines.push_back({from, to, fromColor, toColor});
}

class DebugDraw : public FreshWorld {
protected:
    void SetUp() override {
        FreshWorld::SetUp();
        lines.clear();
        world::debugLineSink = collect;
    }
    static world::DXDebugDrawer& drawer() {
        return *static_cast<world::DXDebugDrawer*>(world::dynamicsWorld->getDebugDrawer());
    }
    // Lines with both ends inside the object's bounds.
    static size_t linesWithin(const world::WorldObject& object) {
        btVector3 low, high;
        object.body->getAabb(low, high);
        const btVector3 slack(0.01f, 0.01f, 0.01f);
        low -= slack;
        high += slack;
        size_t n = 0;
        for (const Line& l : lines)
            n += TestPointAgainstAabb2(low, high, l.from) && TestPointAgainstAabb2(low, high, l.to);
        return n;
    }
};

TEST_F(DebugDraw, WireframesOfEveryObjectThePlaneIncluded) {
    world::WorldObject& cube = spawnCube(-3, 0.3f, 2);
    world::dynamicsWorld->debugDrawWorld();
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(linesWithin(*world::playerObject), 10u);
    EXPECT_GE(linesWithin(cube), 12u);
    // The plane: long lines lying in y = 0.
    size_t planeLines = 0;
    for (const Line& l : lines)
        planeLines += std::abs(l.from.y()) < 1e-4f && std::abs(l.to.y()) < 1e-4f && l.from.distance(l.to) > 50;
    EXPECT_GE(planeLines, 2u);
    // One colour per line, as Bullet gave it.
    for (const Line& l : lines) EXPECT_EQ(l.fromColor, l.toColor);
}

TEST_F(DebugDraw, ModeZeroAndNonLineModesDrawNothing) {
    spawnCube(1, 0.9f, -1);  // on the player: contact points exist
    runFrames(10);
    for (int mode : {0, btIDebugDraw::DBG_DrawContactPoints | btIDebugDraw::DBG_DrawText |
                            btIDebugDraw::DBG_DrawFeaturesText | btIDebugDraw::DBG_NoDeactivation}) {
        drawer().setDebugMode(mode);
        EXPECT_EQ(drawer().getDebugMode(), mode);
        world::dynamicsWorld->debugDrawWorld();
        EXPECT_TRUE(lines.empty()) << mode;
    }
    // Triangles, sphere points, contact points and text never reach the GPU, whoever asks.
    const btVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), n(0, 0, 1), colour(1, 1, 1);
    drawer().drawTriangle(a, b, c, colour, 1);
    drawer().drawTriangle(a, b, c, n, n, n, colour, 1);
    drawer().drawSphere(a, 1, colour);
    drawer().drawContactPoint(a, n, 0.1f, 1, colour);
    drawer().draw3dText(a, "text");
    drawer().reportErrorWarning("warning");
    EXPECT_TRUE(lines.empty());
    // Spheres by transform are drawn as circles of lines.
    drawer().drawSphere(1, btTransform::getIdentity(), colour);
    EXPECT_FALSE(lines.empty());
}

TEST_F(DebugDraw, ViewShowsShapesVelocitiesAndMarkersOnScreen) {
    if (!gputest::ensureDevice()) GTEST_SKIP() << "no OpenGL 3.3 core context";
    world::debugLineSink = nullptr;
    const core::Settings saved = core::settings;
    core::settings.windowWidth = gputest::kWidth;
    core::settings.windowHeight = gputest::kHeight;
    core::settings.aspectRatio = float(gputest::kWidth) / float(gputest::kHeight);
    core::settings.cameraWobble = false;  // the camera reaches its target in the one update below
    world::cameraRig = world::CameraRig{};
    world::camera = world::Camera{};
    world::cameraYaw = world::cameraPitch = core::kPi / 2;
    // Look at the player from 2 m in front of it, level.
    world::cameraRig.offset = {1, 0.3f, -1};
    world::cameraRig.noCollision = true;
    world::updateCamera(1.0 / 60.0, world::LookInput{});

    // The player's square at the centre of the screen: yellow while it is the selected object,
    // red otherwise (also when the selection names no object).
    const int32_t player = static_cast<int32_t>(world::worldObjects.size()) - 1;
    ASSERT_EQ(world::worldObjects[static_cast<size_t>(player)], world::playerObject);
    const struct {
        int32_t selected;
        bool yellow;
    } cases[] = {{player, true}, {0, false}, {-1, false}, {player + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        core::debugToggles.selectedObjectIndex = c.selected;
        gputest::beginTestFrame();
        gpu::setDepthStencilState(&graphics::depthOffState, 1);
        graphics::bindShaderProgram(graphics::colorProgram);
        world::drawPhysicsDebugView();
        const gputest::Image image = gputest::endTestFrame();

        const gputest::Pixel centre = image.atScreen(0, 0);
        EXPECT_GT(centre.r, 200);
        EXPECT_LT(centre.b, 50);
        if (c.yellow) EXPECT_GT(centre.g, 200);
        else EXPECT_LT(centre.g, 50);
        // The wireframes are drawn around it: the cylinder's outline 0.1 m to the side, 2 m away.
        size_t drawn = 0;
        for (int row = 0; row < image.height; ++row)
            for (int column = 0; column < image.width; ++column)
                drawn += !gputest::isClearColour(image.at(column, row));
        EXPECT_GT(drawn, 200u);
    }
    core::settings = saved;
}

}  // namespace

// The draws of the view do not grow with the objects: velocity lines and squares each join one
// batch (they used to break each other's, two draws an object).
TEST_F(DebugDraw, ViewOfManyObjectsTakesAFewDraws) {
    if (!gputest::ensureDevice()) GTEST_SKIP() << "no OpenGL 3.3 core context";
    world::debugLineSink = nullptr;
    const core::Settings saved = core::settings;
    core::settings.windowWidth = gputest::kWidth;
    core::settings.windowHeight = gputest::kHeight;
    for (int i = 0; i < 200; ++i) spawnCube(float(i % 20) * 0.7f - 7, 0.3f, float(i / 20) * 0.7f + 1);
    drawer().setDebugMode(0);  // the objects' own lines only, not Bullet's wireframes
    gputest::beginTestFrame();
    graphics::bindShaderProgram(graphics::colorProgram);
    const uint64_t before = gpu::counters.draws;
    world::drawPhysicsDebugView();
    graphics::issuePendingDraws();
    EXPECT_LE(gpu::counters.draws - before, 8u);
    gputest::endTestFrame();
    drawer().setDebugMode(1);
    core::settings = saved;
}

namespace {

std::vector<std::wstring> readout;

void collectText(int line, const wchar_t* text) {
    if (line == 5) readout.emplace_back(text);
}

// The view's lines from `from` to `to` in one colour.
size_t linesDrawn(const btVector3& from, const btVector3& to, const btVector3& colour) {
    size_t n = 0;
    for (const Line& l : lines)
        n += l.from.distance(from) < 1e-4f && l.to.distance(to) < 1e-4f && l.fromColor == colour && l.toColor == colour;
    return n;
}

}  // namespace

// With ground handling the view shows the support (its normal and a cross on its point) in the
// ground state's colour, the last step probe, and the state by name.
TEST_F(DebugDraw, ViewShowsTheSupportTheStepProbeAndTheGroundState) {
    if (!gputest::ensureDevice()) GTEST_SKIP() << "no OpenGL 3.3 core context";
    world::debugTextSink = collectText;
    const core::Settings saved = core::settings;
    core::settings.groundHandling = true;
    drawer().setDebugMode(0);  // the view's own lines only
    const auto draw = [] {
        lines.clear();
        readout.clear();
        gputest::beginTestFrame();
        graphics::bindShaderProgram(graphics::colorProgram);
        world::drawPhysicsDebugView();
        gputest::endTestFrame();
    };
    const btVector3 green(0, 1, 0), yellow(1, 1, 0), white(1, 1, 1), cyan(0, 1, 1), up(0, 1, 0);

    // Standing on the ground: its point under the player, its normal straight up.
    runFrames(60);
    world::updatePlayer(1.0 / 60.0, world::MoveInput{});
    ASSERT_EQ(world::playerGround.state, world::OnGround);
    btVector3 feet = positionOf(*world::playerObject);
    feet.setY(0);
    ASSERT_LT(world::playerGround.point.distance(feet), 0.5f);
    draw();
    EXPECT_EQ(linesDrawn(world::playerGround.point, world::playerGround.point + up * 0.3f, green), 1u);
    EXPECT_EQ(readout, std::vector<std::wstring>{L"ground: grounded"});

    const btVector3 point(1, 0.5f, 2), steep = btVector3(0.8f, 0.6f, 0).normalized();
    const btVector3 from(0, 0.3f, 0), to(0, 0.3f, 0.1f);
    const struct {
        const char* what;
        uint8_t state;
        bool supported, probed, stepped;
        btVector3 normal;
        btVector3 colour;  // of the support's lines
        const wchar_t* name;
    } cases[] = {
        {"grounded", world::OnGround, true, false, false, up, green, L"ground: grounded"},
        {"steep", world::OnSteepGround, true, false, false, steep, yellow, L"ground: steep"},
        {"airborne", world::InAir, false, false, false, up, {}, L"ground: airborne"},
        {"probed", world::OnGround, true, true, false, up, green, L"ground: grounded"},
        {"stepped", world::OnGround, true, true, true, up, green, L"ground: grounded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world::PlayerGround& g = world::playerGround;
        g = world::PlayerGround{};
        g.state = c.state;
        g.supported = c.supported;
        g.point = point;
        g.normal = c.normal;
        g.probed = c.probed;
        g.stepped = c.stepped;
        g.probeFrom = from;
        g.probeTo = to;
        draw();
        const size_t normal = linesDrawn(point, point + c.normal * 0.3f, c.colour);
        const size_t cross = linesDrawn(point - btVector3(0.05f, 0, 0), point + btVector3(0.05f, 0, 0), c.colour) +
                             linesDrawn(point - btVector3(0, 0, 0.05f), point + btVector3(0, 0, 0.05f), c.colour);
        EXPECT_EQ(normal, c.supported ? 1u : 0u);
        EXPECT_EQ(cross, c.supported ? 2u : 0u);
        EXPECT_EQ(linesDrawn(from, to, white), c.probed && !c.stepped ? 1u : 0u);
        EXPECT_EQ(linesDrawn(from, to, cyan), c.stepped ? 1u : 0u);
        EXPECT_EQ(readout, std::vector<std::wstring>{c.name});
    }

    // Without ground handling none of it.
    core::settings.groundHandling = false;
    draw();
    EXPECT_EQ(linesDrawn(point, point + up * 0.3f, green), 0u);
    EXPECT_EQ(linesDrawn(from, to, cyan), 0u);
    EXPECT_TRUE(readout.empty());
    drawer().setDebugMode(1);
    core::settings = saved;
}

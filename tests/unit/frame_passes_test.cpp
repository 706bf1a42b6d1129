// The world, marker and pause passes and the character's drawing, read back from the offscreen
// device: where things land on screen and in which colour.
#include "core/game_state.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/timing.h"
#include "frame/frame.h"
#include "model/model.h"
#include "test_support.h"
#include "text_test_support.h"
#include "world_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using graphics::Float3;

// Each test aims the global camera with look, draws a pass into a fresh offscreen frame, and finds
// the pixel of a world point through project and at. SetUp saves the settings, matrices and eye
// position that the tests overwrite, and TearDown puts them back so that no camera or game state
// leaks into the next test. The player model starts out empty, so a test that wants the character
// loads it itself.
struct Passes : world_test::FreshWorld {
    core::Settings savedSettings;
    graphics::Matrix savedView, savedProjection;
    Float3 savedEye;
    // GoogleTest runs TearDown even after SetUp has skipped. Without this flag the saved members,
    // still unset, would then be written over the real globals.
    bool ready = false;

    void SetUp() override {
        if (!texttest::ensureFonts()) GTEST_SKIP() << "no OpenGL 3.3 context or no fonts";
        FreshWorld::SetUp();
        ready = true;
        savedSettings = core::settings;
        savedView = core::viewMatrix, savedProjection = core::projectionMatrix;
        savedEye = graphics::cameraEyePosition;
        // The edges are measured from the screen centre: on the 320 x 240 target they are -160 to
        // 160 and -120 to 120.
        core::settings.screenLeft = -gputest::kWidth / 2.0f, core::settings.screenRight = gputest::kWidth / 2.0f;
        core::settings.screenTop = -gputest::kHeight / 2.0f, core::settings.screenBottom = gputest::kHeight / 2.0f;
        core::gameState = core::Running;
        model::playerModel = model::Model{};
    }
    void TearDown() override {
        if (!ready) return;
        model::playerModel = model::Model{};
        core::settings = savedSettings;
        core::viewMatrix = savedView, core::projectionMatrix = savedProjection;
        graphics::cameraEyePosition = savedEye;
        core::gameState = core::Booting;
        core::frameDelta = 0.0;
        frame::pausePhase = 0.0;
        core::sceneWorld = core::identityWorld;
        FreshWorld::TearDown();
    }

    // Sets the eye position along with the view matrix, as the two are separate globals and must
    // describe the same camera.
    static void look(Float3 eye, Float3 at) {
        core::viewMatrix = core::lookAt(eye, at, {0, 1, 0});
        core::projectionMatrix = core::perspective(core::kPi / 4, core::settings.aspectRatio, 0.001f, 10000.0f);
        graphics::cameraEyePosition = eye;
    }
    // Uses whatever camera look set last, so call it after look. The result is in pixels from the
    // screen centre with y growing downwards.
    static graphics::ScreenPoint project(Float3 p) {
        return graphics::projectToScreen(p, core::multiply(core::viewMatrix, core::projectionMatrix),
                                         float(gputest::kWidth), float(gputest::kHeight));
    }
    // Flips the sign of y, because atScreen counts upwards from the centre and a ScreenPoint
    // downwards.
    static gputest::Pixel at(const gputest::Image& image, const graphics::ScreenPoint& p) {
        return image.atScreen(p.x, -p.y);
    }
    static gputest::Image worldPass() {
        gputest::beginTestFrame();
        frame::drawWorldPass();
        return gputest::endTestFrame();
    }
    static void loadCharacter() {
        core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
        model::loadStartingFiles();
        model::loadPlayerModel(model::playerModel);
        ASSERT_FALSE(model::playerModel.mesh.positions.empty());
        model::playerModel.animation.currentClip = 3;
        // The first update, with no time passing. The skinned test further down loads the model
        // without it in order to stay at the bind pose.
        model::playerModel.animation.update(0.0);
    }
};

TEST_F(Passes, BoxesLieOnTheirBodiesBlueWhileMovingGreyAtRest) {
    world::WorldObject& cube = spawnCube(-0.5f, 0.3f, 0);
    // The camera stands 1.5 up and looks down at the box, so the top face at y = 0.6 is in view.
    look({0, 1.5f, -2.5f}, {0, 0.3f, 0});
    const graphics::ScreenPoint centre = project({-0.5f, 0.6f, 0});  // the middle of its top
    // To the right of the cube and above the ground, so the pixel shows the ground that lies
    // behind this point.
    const graphics::ScreenPoint beside = project({0.6f, 0.3f, 0});

    ASSERT_EQ(cube.body->getActivationState(), ACTIVE_TAG);
    gputest::Image image = worldPass();
    gputest::Pixel p = at(image, centre);
    EXPECT_GT(p.b, p.r + 40) << p.r << " " << p.g << " " << p.b;
    const gputest::Pixel ground = at(image, beside);
    EXPECT_NEAR(ground.b, ground.r, 30) << "the ground beside it";

    // 240 frames for two seconds make steps of 1/120 s.
    runFrames(240);  // two seconds at rest put it to sleep
    ASSERT_EQ(cube.body->getActivationState(), ISLAND_SLEEPING);
    image = worldPass();
    p = at(image, centre);
    EXPECT_NEAR(p.b, p.r, 25) << p.r << " " << p.g << " " << p.b;
    // And it is the box, not the ground behind it: without the box that pixel changes.
    cube.shapeType = world::Plane;
    // The world pass draws no box for a plane, so changing the type hides the cube while its body
    // stays where it is.
    const gputest::Pixel behind = at(worldPass(), centre);
    cube.shapeType = world::Box;
    EXPECT_GT(p.r, behind.r + 15) << "lighter grey than the ground";
}

// A body at rest is drawn as it was last frame, unless something moved it: a box put elsewhere
// while asleep shows where it went, and nothing is left where it slept.
TEST_F(Passes, ARestingBoxMovedWhileAsleepIsDrawnWhereItWent) {
    world::WorldObject& cube = spawnCube(-0.5f, 0.3f, 0);
    runFrames(240);
    ASSERT_EQ(cube.body->getActivationState(), ISLAND_SLEEPING);
    look({0, 1.5f, -2.5f}, {0, 0.3f, 0});
    worldPass();
    world::setWorldMatrix(cube, core::translation(0.6f, 0.3f, 0));
    ASSERT_EQ(cube.body->getActivationState(), ISLAND_SLEEPING);
    const gputest::Image image = worldPass();
    cube.shapeType = world::Plane;
    const gputest::Image without = worldPass();
    cube.shapeType = world::Box;
    const struct {
        Float3 top;
        bool box;
    } places[] = {{{0.6f, 0.6f, 0}, true}, {{-0.5f, 0.6f, 0}, false}};
    for (const auto& place : places) {
        const gputest::Pixel p = at(image, project(place.top)), behind = at(without, project(place.top));
        EXPECT_EQ(p.r != behind.r || p.g != behind.g || p.b != behind.b, place.box) << place.top.x;
    }
}

// Boxes that stay the same from one frame to the next are drawn from what the GPU holds, with
// the character's own instance drawn between: the same pixels, and the boxes' instance not
// uploaded again (nor any fill that repeats what its buffer holds).
TEST_F(Passes, BoxesAtRestAreDrawnAgainWithoutAnUpload) {
    loadCharacter();
    world::WorldObject& cube = spawnCube(-0.5f, 0.3f, 0);
    runFrames(240);
    ASSERT_EQ(cube.body->getActivationState(), ISLAND_SLEEPING);
    // Where no other test leaves one, so that the first frame is sure to upload it.
    world::setWorldMatrix(cube, core::translation(-0.45f, 0.3f, 0.05f));
    const btVector3 body = positionOf(*world::playerObject);
    look({0, 1.5f, -2.5f}, {body.x() / 2, 0.3f, body.z() / 2});
    struct Frame {
        gputest::Image image;
        uint64_t uploads = 0, bytes = 0;
    };
    auto frame = [] {
        Frame f;
        const gpu::Counters before = gpu::counters;
        f.image = worldPass();
        f.uploads = gpu::counters.uploads - before.uploads;
        f.bytes = gpu::counters.uploadedBytes - before.uploadedBytes;
        return f;
    };
    const Frame first = frame(), second = frame();
    EXPECT_LT(second.uploads, first.uploads);
    EXPECT_GE(first.bytes - second.bytes, sizeof(graphics::BoxInstance)) << "the box's instance";
    for (Float3 p : {Float3{-0.45f, 0.6f, 0.05f}, Float3{body.x(), body.y(), body.z()}}) {
        const gputest::Pixel a = at(first.image, project(p)), b = at(second.image, project(p));
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << p.x << " " << p.z;
    }
    EXPECT_NE(at(second.image, project({-0.45f, 0.6f, 0.05f})).r,
              at(second.image, project(Float3{body.x(), body.y(), body.z()})).r)
        << "the box and the character are both drawn";
}

// A box turned about each axis in turn, seen along that axis: just inside each corner of the face
// towards the eye is the box, and just inside where that corner would be turned the other way is
// not, so that the box's rotation reaches the screen in the right sense about every axis.
TEST_F(Passes, TurnedBoxesCoverTheCornersOfTheirBodies) {
    const struct {
        Float3 axis, eye;
    } cases[] = {{{0, 0, 1}, {0, 1, -2.5f}}, {{0, 1, 0}, {0.01f, 3.5f, 0}}, {{1, 0, 0}, {-2.5f, 1, 0}}};
    world::WorldObject& cube = spawnCube(0, 1, 0);
    const float h = cube.dimensions.x;
    for (const auto& c : cases) {
        const Float3 toEye = core::subtract(c.eye, Float3{0, 1, 0});
        auto placed = [&](float angle) {
            return core::multiply(core::rotationNormal(c.axis, angle), core::translation(0, 1, 0));
        };
        world::setWorldMatrix(cube, placed(0.5f));
        look(c.eye, {0, 1, 0});
        const gputest::Image image = worldPass();
        cube.shapeType = world::Plane;
        const gputest::Image without = worldPass();
        cube.shapeType = world::Box;
        // The face's corners: the axis's own coordinate towards the eye, the other two at either sign.
        const int a = c.axis.x != 0 ? 0 : c.axis.y != 0 ? 1 : 2;
        for (int corner = 0; corner < 4; ++corner) {
            float local[3];
            local[a] = (a == 0 ? toEye.x : a == 1 ? toEye.y : toEye.z) > 0 ? h : -h;
            local[(a + 1) % 3] = (corner & 1 ? h : -h) * 0.9f;
            local[(a + 2) % 3] = (corner & 2 ? h : -h) * 0.9f;
            const Float3 p{local[0], local[1], local[2]};
            const gputest::Pixel inside = at(image, project(core::transformPoint(p, placed(0.5f))));
            const gputest::Pixel behind = at(without, project(core::transformPoint(p, placed(0.5f))));
            EXPECT_GT(std::abs(inside.r - behind.r) + std::abs(inside.g - behind.g) + std::abs(inside.b - behind.b), 30)
                << "axis " << a << ", corner " << corner;
            const gputest::Pixel mirrored = at(image, project(core::transformPoint(p, placed(-0.5f))));
            const gputest::Pixel mirroredBehind = at(without, project(core::transformPoint(p, placed(-0.5f))));
            EXPECT_EQ(mirrored.r, mirroredBehind.r) << "axis " << a << ", corner " << corner << " turned the other way";
        }
    }
}

TEST_F(Passes, CharactersAndPlanesAreNeverBoxes) {
    spawnCube(0, 3, 0);
    spawnCube(2, 3, 0);
    gputest::beginTestFrame();
    const gpu::Counters before = gpu::counters;
    frame::drawWorldPass();  // no model loaded: two boxes in one instanced draw, and the ground
    EXPECT_EQ(gpu::counters.draws - before.draws, 2u);
    EXPECT_EQ(gpu::counters.instances - before.instances, 3u) << "the ground is one instance";
    gputest::endTestFrame();
}

TEST_F(Passes, CharacterStandsOnTheGroundWithItsJointsOnTheMesh) {
    loadCharacter();
    // Lets the body settle before its position is read, since the camera and the expected feet
    // both derive from it.
    runFrames(30);
    const btVector3 body = positionOf(*world::playerObject);
    const Float3 centre{body.x(), body.y(), body.z()};
    look({centre.x - 1.2f, 0.35f, centre.z}, centre);  // from the side, at eye level

    const gputest::Image with = worldPass();
    // Moving the model out gives a second image that lacks only the character, so the pixels that
    // differ are its silhouette. It must be moved back before the loop below reads its bones.
    model::Model character = std::move(model::playerModel);
    const gputest::Image without = worldPass();
    model::playerModel = std::move(character);
    auto differs = [&](int col, int row) {
        const gputest::Pixel a = with.at(col, row), b = without.at(col, row);
        return a.r != b.r || a.g != b.g || a.b != b.b;
    };
    // Rows run from top to bottom, so the last hit is the lowest one. If nothing differs, the -1
    // fails the check against the feet.
    int lowest = -1;
    for (int row = 0; row < with.height; ++row)
        for (int col = 0; col < with.width; ++col)
            if (differs(col, row)) lowest = row;
    // The feet are 0.3 below the body's centre, the same drop that the matrix below applies to the
    // mesh.
    const graphics::ScreenPoint feet = project({centre.x, centre.y - 0.3f, centre.z});
    EXPECT_NEAR(lowest, gputest::kHeight / 2.0f + feet.y, 3.0f);

    // Every joint square sits on the mesh: the character covers pixels around it.
    const graphics::Matrix g =
        core::multiply(core::scaling(0.002f, 0.002f, 0.002f),
                       core::multiply(world::getWorldMatrix(*world::playerObject), core::translation(0, -0.3f, 0)));
    int joints = 0;
    for (const model::Bone* bone : model::playerModel.animation.bones) {
        // Vectors are rows here: the bone's transform comes first, then the scale, the body's
        // matrix and the drop to the feet. Elements 12 to 14 hold the translation, which is the
        // joint's place in the world.
        const graphics::Matrix m = core::multiply(bone->currentTransform, g);
        const graphics::ScreenPoint j = project({m.m[12], m.m[13], m.m[14]});
        const gputest::Pixel square = at(with, j);
        EXPECT_TRUE(square.r == 0 && (square.g == 255 || square.b == 255)) << "joint colour at " << j.x << ", " << j.y;
        int covered = 0;
        // Searches a 13 x 13 block around the joint but leaves out the inner 7 x 7, where the
        // joint's own square would hide the mesh.
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -6; dy <= 6; ++dy)
                if (std::abs(dx) > 3 || std::abs(dy) > 3) {
                    const int col = int(std::floor(j.x + gputest::kWidth / 2.0f)) + dx;
                    const int row = int(std::floor(gputest::kHeight / 2.0f + j.y)) + dy;
                    const gputest::Pixel p = with.at(col, row);
                    // Mesh pixels have equal red and green. The lower limit of 60 keeps out the
                    // blue squares, whose red and green are equal too, at 0.
                    if (differs(col, row) && p.r > 60 && p.r == p.g) ++covered;
                }
        EXPECT_GT(covered, 0) << "joint " << std::string(bone->name.begin(), bone->name.end());
        ++joints;
    }
    // With an empty skeleton the loop would check nothing and still pass.
    EXPECT_GT(joints, 10);
}

// Before the first animation update the skinned character is the unskinned drawing, pixel for
// pixel within the golden frames' tolerance (the physics view adds its skeleton overlay).
TEST_F(Passes, SkinnedCharacterAtTheBindPoseCoversTheUnskinnedPixels) {
    core::settings.skinnedCharacter = true;
    core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);  // the shader's folder, the model's
    if (!graphics::skinnedProgram.loaded) {
        ASSERT_TRUE(succeeded(graphics::loadSkinnedShader()));
    }
    model::loadStartingFiles();
    model::loadPlayerModel(model::playerModel);
    ASSERT_FALSE(model::playerModel.skin.vertices.empty());
    ASSERT_LT(model::playerModel.animation.time, 0);
    const btVector3 body = positionOf(*world::playerObject);
    const Float3 centre{body.x(), body.y(), body.z()};
    look({centre.x - 0.9f, 0.35f, centre.z + 0.3f}, centre);

    core::debugToggles.physicsDebugView = true;
    const gputest::Image skinned = worldPass();
    core::debugToggles.physicsDebugView = false;
    core::settings.skinnedCharacter = false;
    const gputest::Image unskinned = worldPass();
    model::Model character = std::move(model::playerModel);
    const gputest::Image empty = worldPass();
    model::playerModel = std::move(character);
    int differing = 0, covered = 0;
    for (int row = 0; row < unskinned.height; ++row)
        for (int col = 0; col < unskinned.width; ++col) {
            const gputest::Pixel a = skinned.at(col, row), b = unskinned.at(col, row), c = empty.at(col, row);
            differing += std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
            covered += a.r != c.r || a.g != c.g || a.b != c.b;
        }
    EXPECT_GT(covered, 2000);  // the character fills a good part of the frame
    EXPECT_LE(differing, 20) << "of " << covered;
}

// A mesh far beyond the programs' dynamic buffers (202,500 vertices) draws from buffers of its
// own, uploaded once: later frames send only the constants. A second mesh of the file draws where
// its placement puts it.
TEST_F(Passes, ModelMeshesOfAnySizeDrawFromTheirOwnBuffers) {
    auto grid = [](int side, float size) {
        model::MeshData mesh;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
                mesh.positions.push_back(
                    {size * (float(col) / float(side - 1) - 0.5f), 0, size * (float(row) / float(side - 1) - 0.5f)});
        for (int row = 0; row + 1 < side; ++row)
            for (int col = 0; col + 1 < side; ++col) {
                const uint32_t a = uint32_t(row * side + col), b = a + 1, c = a + uint32_t(side), d = c + 1;
                for (uint32_t i : {a, b, d, a, d, c, a, d, b, a, c, d}) mesh.indices.push_back(i);  // both windings
            }
        return mesh;
    };
    model::Model m;
    m.scale = {1, 1, 1};
    m.mesh = grid(450, 1.0f);
    m.meshName = L"Wall";
    model::ExtraMesh& extra = m.extraMeshes.emplace_back();
    extra.name = L"Patch";
    extra.mesh = grid(2, 0.2f);
    extra.placement = core::translation(0.8f, 0, 0);
    look({0, 0, -1}, {0, 0, 2});

    gputest::Image image;
    uint64_t uploads = 0;
    for (int frame = 0; frame < 2; ++frame) {
        gputest::beginTestFrame();
        core::sceneWorld = core::translation(0, 0, 2);
        graphics::bindShaderProgram(graphics::meshProgramLarge);
        const uint64_t before = gpu::counters.uploads;
        frame::drawModel(m);
        uploads = gpu::counters.uploads - before;
        image = gputest::endTestFrame();
    }
    EXPECT_FALSE(gputest::isClearColour(at(image, project({0, 0, 2}))));
    EXPECT_FALSE(gputest::isClearColour(at(image, project({0.8f, 0, 2}))));
    EXPECT_TRUE(gputest::isClearColour(at(image, project({0.65f, 0, 2}))));  // between the two
    // The two meshes' instances; their constants, the same for both, stay as the first frame left them.
    EXPECT_EQ(uploads, 2u);
}

// The skeleton overlay in two runs (the joints, then the lines) gives the pixels of drawing it
// bone by bone, a joint and then its line: for the wolf near and far, and for a skeleton whose
// second leaf's joint lies on the line of the bone before it (in two runs without more, the
// green joint would cover that blue line). Drawn bone by bone it took a draw per shape.
TEST_F(Passes, SkeletonOverlayInTwoRunsGivesThePixelsOfBoneByBone) {
    loadCharacter();
    model::Model crossed;
    crossed.scale = {1, 1, 1};
    {
        model::Animation& a = crossed.animation;
        a.roots.resize(1);
        model::Bone& root = a.roots[0];
        root.children.resize(2);
        for (int i = 0; i < 2; ++i) root.children[size_t(i)].parent = &root;
        root.children[0].currentTransform = core::translation(0, 100, 0);  // the line from the root up
        root.children[1].currentTransform = core::translation(0, 50, 0);   // a leaf halfway along it
        a.bones = {&root, &root.children[0], &root.children[1]};
        a.ready = true;
    }
    const struct {
        const model::Model* model;
        float distance;
    } cases[] = {{&model::playerModel, 0.8f},
                 {&model::playerModel, 3},
                 {&model::playerModel, 12},
                 {&model::playerModel, 30},
                 {&crossed, 3}};
    const graphics::Color white{1, 1, 1, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    for (const auto& c : cases) {
        const model::Model& m = *c.model;
        auto begin = [&] {
            gputest::beginTestFrame();
            look({0.3f, 0.6f, -c.distance}, {0, 0.3f, 0});
            core::sceneWorld = core::translation(0, 0.3f, 0);
        };
        begin();
        const uint64_t before = gpu::counters.draws;
        frame::drawSkeletonOverlay(m);
        graphics::issuePendingDraws();
        const uint64_t draws = gpu::counters.draws - before;
        const gputest::Image runs = gputest::endTestFrame();

        begin();
        const graphics::Float3 s = core::scale3(m.scale, 0.01f);
        const graphics::Matrix placement = core::multiply(core::scaling(s.x, s.y, s.z), core::sceneWorld);
        const graphics::Matrix viewProjection = core::multiply(core::viewMatrix, core::projectionMatrix);
        auto origin = [&](const graphics::Matrix& at) {
            return graphics::projectToScreen({at.m[12], at.m[13], at.m[14]}, viewProjection,
                                             float(core::settings.resolutionX), float(core::settings.resolutionY));
        };
        graphics::bindShaderProgram(graphics::colorProgram);
        for (const model::Bone* bone : m.animation.bones) {
            if (!bone->parent) {
                const graphics::ScreenPoint p = origin(core::sceneWorld);
                if (p.depth > 0) graphics::drawScreenRect(4, 4, p.x - 2, p.y + 2, blue, white);
                continue;
            }
            const graphics::ScreenPoint from = origin(core::multiply(bone->parent->currentTransform, placement));
            const graphics::ScreenPoint to = origin(core::multiply(bone->currentTransform, placement));
            graphics::drawScreenRect(4, 4, to.x - 2, to.y + 2, bone->children.empty() ? green : blue, white);
            graphics::drawLine(core::identityWorld, core::screenViewMatrix, core::screenProjectionMatrix,
                               {from.x, -from.y, 0}, {to.x, -to.y, 0}, blue, blue, white);
        }
        const gputest::Image boneByBone = gputest::endTestFrame();
        core::sceneWorld = core::identityWorld;

        EXPECT_LE(draws, 2u) << c.distance;
        ASSERT_EQ(runs.rgba.size(), boneByBone.rgba.size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < runs.rgba.size(); i += 4) {
            differing += std::memcmp(&runs.rgba[i], &boneByBone.rgba[i], 4) != 0;
            const int pixel = int(i / 4);
            drawn += !gputest::isClearColour(boneByBone.at(pixel % boneByBone.width, pixel / boneByBone.width));
        }
        EXPECT_EQ(differing, 0u) << c.distance << (&m == &crossed ? " crossed" : " wolf");
        EXPECT_GT(drawn, 20u) << c.distance;
    }
}

TEST_F(Passes, SkeletonOverlayRebindsTheProgramItFound) {
    model::Model empty;  // no skeleton
    graphics::bindShaderProgram(graphics::meshProgramLarge);
    frame::drawSkeletonOverlay(empty);
    EXPECT_EQ(graphics::currentShaderProgram, &graphics::meshProgramLarge);
}

TEST_F(Passes, MarkerSquareOnlyWhenThePointIsInFront) {
    look({0, 0.5f, -3}, {1, 1, 1});
    gputest::beginTestFrame();
    frame::drawMarkerPass();
    gputest::Image image = gputest::endTestFrame();
    const gputest::Pixel marker = at(image, project({1, 1, 1}));
    // The sum reaches 765 only if all three channels are full, so the marker is pure white.
    EXPECT_EQ(marker.r + marker.g + marker.b, 3 * 255);

    // The view direction is (-1, -0.5, -2) and the marker lies at (1, 0.5, 4) from the eye. Their
    // dot product is -9.25, so the point is behind. A perspective division alone could mirror such
    // a point back onto the screen.
    look({0, 0.5f, -3}, {-1, 0, -5});  // (1, 1, 1) behind the camera
    gputest::beginTestFrame();
    frame::drawMarkerPass();
    image = gputest::endTestFrame();
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) ASSERT_LT(image.at(col, row).r, 200) << col << ", " << row;
}

TEST_F(Passes, PausedTitleFadesInAndExitPendingDarkensByAQuarter) {
    core::frameDelta = 0.1;  // 0.2 radians of pulse per frame
    core::gameState = core::Paused;
    // Below zero, so the first frame may still be without any ink.
    long previous = -1;
    // Seven frames bring the phase to 1.4, just short of the quarter turn at 1.57. An eighth would
    // reach 1.6, where a sine no longer rises.
    for (int frame = 1; frame <= 7; ++frame) {
        gputest::beginTestFrame();
        graphics::beginTextFrame(graphics::arialFont);
        frame::drawPauseScreen();
        graphics::flushText(graphics::arialFont);
        const gputest::Image image = gputest::endTestFrame();
        // The clear colour has no red, so the red channel adds up the title alone.
        long ink = 0;  // title rows only, 200 pixels from the top
        for (int row = 180; row < 220; ++row)
            for (int col = 0; col < image.width; ++col) ink += image.at(col, row).r;
        EXPECT_GT(ink, previous) << "frame " << frame;
        previous = ink;
    }
    EXPECT_NEAR(frame::pausePhase, 1.4, 1e-9);

    core::gameState = core::Running;
    gputest::beginTestFrame();
    frame::drawPauseScreen();
    gputest::endTestFrame();
    // Drawing in the running state resets the phase, so the next pause fades in from the start.
    EXPECT_EQ(frame::pausePhase, 0.0);

    core::gameState = core::ExitPending;
    gputest::beginTestFrame();
    frame::drawPauseScreen();
    const gputest::Image veiled = gputest::endTestFrame();
    // Two opposite corners and the centre show that the veil spans the whole target. The clear
    // colour's 51 and 102 become 38.25 and 76.5, hence the tolerance of one for rounding.
    for (auto [col, row] : {std::pair{0, 0}, {gputest::kWidth - 1, gputest::kHeight - 1}, {160, 120}}) {
        const gputest::Pixel p = veiled.at(col, row);
        EXPECT_EQ(p.r, 0);
        EXPECT_NEAR(p.g, 51 * 0.75, 1.0);
        EXPECT_NEAR(p.b, 102 * 0.75, 1.0);
    }
}

}  // namespace

// Maps: the reader's checks and where its errors point, composites, the shipped maps, and
// loading into a real world: replacement, refusal without change, motions, belts and hinges.
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"
#include "test_support.h"
#include "world/map.h"
#include "world_fixture.h"

#include <cmath>
#include <filesystem>

namespace {

// One frame of 1/60 second, so frames(120) runs two seconds of game time.
constexpr double kDt = 1.0 / 60.0;

// `last` is pasted in as it stands, so it has to bring its own leading comma. After n boxes it
// sits at index n: boxes(12, ...) makes its object objects[12], the thirteenth.
std::string boxes(int n, const std::string& last = "") {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < n; ++i)
        text += std::string(i ? "," : "") + R"({"shape": "box", "size": [1, 1, 1], "position": [0, 0.5, 0]})";
    return text + last + "]}";
}

// The box is valid by itself, so the fields handed in are the sole reason for a refusal, and the
// reply points at objects[0].
std::string one(const std::string& fields) {
    return R"({"objects": [{"shape": "box", "size": [1, 1, 1], "position": [0, 0.5, 0], )" + fields + "}]}";
}

// The rows serve two tests: one hands the text straight to the parser, the other writes it to
// Maps/bad.json and loads it through the console. That is why the replies name that path, and why
// a new row must hold for both ways.
struct BrokenMap {
    const char* what;
    std::string text;
    const char* reply;  // the error holds this
};

// Each fault the reader refuses, with the place and the words its reply must hold.
const std::vector<BrokenMap> kBrokenMaps = {
    {"bad JSON", "{\n  \"objects\": [\n    {\"shape\": \"box\",, }\n  ]\n}", "Maps/bad.json:3:21: syntax error"},
    {"cut short", "{\"objects\": [", "Maps/bad.json:1:14: syntax error while parsing value - unexpected end of input"},
    {"no JSON object", "[]", "Maps/bad.json: top level: must be an object, not an array"},
    {"bytes after the document", "{\"objects\": []} x", "Maps/bad.json:1:17: syntax error"},
    {"not UTF-8", "{\"description\": \"\xff\", \"objects\": []}", "Maps/bad.json:1:18: syntax error"},
    {"no objects", "{}", "Maps/bad.json: objects: is missing"},
    {"unknown top-level field", R"({"object": []})", "Maps/bad.json: object: unknown field"},
    {"unknown object field", one(R"("color": [1, 0, 0])"), "objects[0].color: unknown field (known here: shape, size"},
    {"unknown shape", R"({"objects": [{"shape": "cone", "size": [1, 1, 1], "position": [0, 0, 0]}]})",
     "objects[0].shape: unknown shape 'cone' (known: box, sphere, cylinder, capsule)"},
    {"shape not a string", R"({"objects": [{"shape": 1, "size": [1, 1, 1], "position": [0, 0, 0]}]})",
     "objects[0].shape: must be a string, not a number"},
    {"no shape", R"({"objects": [{"size": [1, 1, 1], "position": [0, 0, 0]}]})",
     "objects[0]: needs exactly one of shape, stairs and ramp"},
    {"size of the wrong type", R"({"objects": [{"shape": "box", "size": "big", "position": [0, 0, 0]}]})",
     "objects[0].size: must be an array of 3 numbers, not a string"},
    {"size too short", R"({"objects": [{"shape": "box", "size": [1, 1], "position": [0, 0, 0]}]})",
     "objects[0].size: must be an array of 3 numbers, not 2"},
    {"negative size", R"({"objects": [{"shape": "box", "size": [1, -1, 1], "position": [0, 0, 0]}]})",
     "objects[0].size[1]: must be above 0, not -1"},
    {"zero size", R"({"objects": [{"shape": "box", "size": [0, 1, 1], "position": [0, 0, 0]}]})",
     "objects[0].size[0]: must be above 0, not 0"},
    {"size beyond a float", R"({"objects": [{"shape": "box", "size": [1e39, 1, 1], "position": [0, 0, 0]}]})",
     "objects[0].size[0]: must be a finite number"},
    {"position of the wrong type", R"({"objects": [{"shape": "box", "size": [1, 1, 1], "position": [0, "1", 0]}]})",
     "objects[0].position[1]: must be a number, not a string"},
    {"no position", R"({"objects": [{"shape": "box", "size": [1, 1, 1]}]})", "objects[0].position: is missing"},
    {"mass below 0", one(R"("mass": -5)"), "objects[0].mass: must be at least 0 kilograms, not -5"},
    {"the thirteenth object", boxes(12, R"(,{"shape": "box", "size": [1, null, 1], "position": [0, 0, 0]})"),
     "objects[12].size[1]: must be a number, not null"},
    {"more objects than the world holds", boxes(349),
     "objects: 349 objects (stairs and ramps counted as their boxes): the world holds at most 348"},
    {"stairs count as their steps",
     boxes(300, R"(,{"stairs": {"steps": 49, "rise": 0.1, "run": 0.3, "width": 1}, "position": [0, 0, 0]})"),
     "objects: 349 objects"},
    {"capsule lower than wide", R"({"objects": [{"shape": "capsule", "size": [1, 0.5, 1], "position": [0, 0, 0]}]})",
     "objects[0].size: a capsule's height (y) must be at least its diameter (x)"},
    {"colour above 1", one(R"("colour": [1, 1.5, 0])"), "objects[0].colour[1]: must be at least 0 and at most 1"},
    {"unknown kind", one(R"("kind": "ghost")"), "objects[0].kind: unknown kind 'ghost'"},
    {"dynamic without mass", one(R"("kind": "dynamic")"), "objects[0].mass: a dynamic object needs a mass above 0"},
    {"static with mass", one(R"("kind": "static", "mass": 3)"), "objects[0].mass: only a dynamic object has a mass"},
    {"moving with mass", one(R"("mass": 3, "rotate": {"degreesPerSecond": 10})"),
     "objects[0].kind: an object that moves by itself is kinematic"},
    {"two motions", one(R"("rotate": {"degreesPerSecond": 10}, "path": {"points": [[0,0,0],[0,1,0]], "speed": 1})"),
     "objects[0]: takes one of slide, rotate and path, not several"},
    {"slide without period", one(R"("slide": {"axis": [1, 0, 0], "amplitude": 1})"),
     "objects[0].slide.period: is missing"},
    {"slide of period 0", one(R"("slide": {"axis": [1, 0, 0], "amplitude": 1, "period": 0})"),
     "objects[0].slide.period: must be above 0 seconds, not 0"},
    {"zero axis", one(R"("slide": {"axis": [0, 0, 0], "amplitude": 1, "period": 2})"),
     "objects[0].slide.axis: must be a direction, not a zero vector"},
    {"path of one point", one(R"("path": {"points": [[0, 0, 0]], "speed": 1})"),
     "objects[0].path.points: must be an array of at least 2 points"},
    {"moving conveyor", one(R"("conveyor": {"velocity": [1, 0, 0]}, "rotate": {"degreesPerSecond": 1})"),
     "objects[0].conveyor: a conveyor stands still"},
    {"hinge on a static body", one(R"("hinge": {})"), "objects[0].hinge: only a dynamic object turns on a hinge"},
    {"steps not whole", R"({"objects": [{"stairs": {"steps": 2.5, "rise": 0.1, "run": 0.3, "width": 1},
                                       "position": [0, 0, 0]}]})",
     "objects[0].stairs.steps: must be a whole number"},
    {"ramp standing upright", R"({"objects": [{"ramp": {"length": 2, "width": 1, "angle": 90},
                                             "position": [0, 0, 0]}]})",
     "objects[0].ramp.angle: must be below 90 degrees"},
    {"mass on stairs", R"({"objects": [{"stairs": {"steps": 2, "rise": 0.1, "run": 0.3, "width": 1},
                                       "position": [0, 0, 0], "mass": 1}]})",
     "objects[0].mass: unknown field"},
    {"player position of two numbers", R"({"player": {"position": [0, 1]}, "objects": []})",
     "Maps/bad.json: player.position: must be an array of 3 numbers, not 2"},
    {"camera pitch out of range", R"({"camera": {"pitch": 95}, "objects": []})",
     "camera.pitch: must be at least -80 and at most 80 degrees, not 95"},
};

// The broken maps' object counts are for a world configured to hold 350 objects.
struct SmallWorld {
    // The member initializer runs before the constructor's body, so the old limit is saved before
    // it is overwritten.
    uint32_t configured = core::settings.maxObjects;
    // 350 less the ground and the player leaves 348 for the map, the number the replies quote; 349
    // boxes are then one too many.
    SmallWorld() { core::settings.maxObjects = 350; }
    // Restoring in the destructor also covers a test that an ASSERT ends early.
    ~SmallWorld() { core::settings.maxObjects = configured; }
};

// The text is parsed from memory, and the path passed along serves the messages. The checks are
// EXPECTs, so one wrong reply does not hide the rows after it.
TEST(MapReader, BrokenMapsNameThePlaceAndWhatIsWrong) {
    // Has to live through the whole loop: the rows with 349 objects are faulty only under the
    // lowered limit.
    const SmallWorld small;
    for (const BrokenMap& b : kBrokenMaps) {
        // Fresh for each row, so that an error left from the row before cannot satisfy the search
        // below.
        world::MapData map;
        std::string error;
        EXPECT_FALSE(world::parseMap(b.text, "Maps/bad.json", map, error)) << b.what;
        EXPECT_NE(error.find(b.reply), std::string::npos) << b.what << ": " << error;
    }
}

// Sizes in a map are full extents, while the objects read from it mostly hold halves: a box of [2,
// 4, 6] gives 1 and 3 for x and z. The kind follows from the other fields where none is named: no
// mass gives Static, a mass gives Dynamic, a rotation or a conveyor gives Kinematic.
TEST(MapReader, ReadsShapesSizesKindsAndStart) {
    const std::string text = R"({
      "player": {"position": [2, 0.3, 4], "heading": 45},
      "camera": {"pitch": 20, "distance": 2},
      "objects": [
        {"shape": "box", "size": [2, 4, 6], "position": [1, 2, 3], "rotation": [90, 0, 0], "colour": [1, 0, 0]},
        {"shape": "sphere", "size": [1, 1, 1], "position": [0, 5, 0], "mass": 2, "friction": 0.9},
        {"shape": "cylinder", "size": [0.2, 1.6, 0.2], "position": [0, 0.8, 0], "kind": "staticCcd"},
        {"shape": "capsule", "size": [0.5, 2, 0.5], "position": [0, 1, 0], "mass": 1, "restitution": 0.5},
        {"shape": "box", "size": [1, 0.2, 1], "position": [0, 1, 0], "rotate": {"degreesPerSecond": 30}},
        {"shape": "box", "size": [1, 0.1, 4], "position": [0, 0.05, 0], "conveyor": {"velocity": [0, 0, 1]}}
      ]})";
    world::MapData map;
    std::string error;
    ASSERT_TRUE(world::parseMap(text, "Maps/t.json", map, error)) << error;
    // ASSERT, because the optionals are dereferenced right after.
    ASSERT_TRUE(map.playerPosition && map.playerHeading && map.cameraPitch && map.cameraDistance);
    EXPECT_EQ(map.playerPosition->z, 4.0f);
    EXPECT_EQ(*map.playerHeading, 45.0f);
    // The map gives the camera a pitch and a distance but no heading. A value left out stays empty
    // instead of taking a default, so the loader can tell the two apart.
    EXPECT_FALSE(map.cameraHeading);
    ASSERT_EQ(map.objects.size(), 6u);
    const world::MapObject& box = map.objects[0];
    EXPECT_EQ(box.kind, world::Static);
    EXPECT_EQ(box.dimensions.x, 1.0f);
    EXPECT_EQ(box.dimensions.z, 3.0f);
    EXPECT_TRUE(box.coloured);
    // The colour has three components in the text; alpha is filled in as 1.
    EXPECT_EQ(box.colour.a, 1.0f);
    // 90 degrees about y: +x turns to -z (the basis's first column).
    EXPECT_NEAR(box.basis[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(box.basis[2][0], -1.0f, 1e-6f);
    EXPECT_EQ(map.objects[1].kind, world::Dynamic);
    EXPECT_EQ(map.objects[1].shapeType, world::Sphere);
    EXPECT_EQ(map.objects[1].dimensions.x, 0.5f);  // the radius
    EXPECT_EQ(*map.objects[1].friction, 0.9f);
    EXPECT_EQ(map.objects[2].kind, world::StaticCcd);
    // Half of the 1.6 in the text, unlike the capsule's height below, which is not halved.
    EXPECT_EQ(map.objects[2].dimensions.y, 0.8f);
    // Bullet's capsule height is the part between the caps.
    EXPECT_EQ(map.objects[3].dimensions.x, 0.25f);
    // The full height of 2 less two caps of radius 0.25 leaves 1.5.
    EXPECT_EQ(map.objects[3].dimensions.y, 1.5f);
    EXPECT_EQ(map.objects[4].kind, world::Kinematic);
    EXPECT_EQ(map.objects[4].motion.type, world::MotionType::Rotate);
    // A conveyor is Kinematic although it has no motion of its own.
    EXPECT_EQ(map.objects[5].kind, world::Kinematic);
    EXPECT_TRUE(map.objects[5].conveyor);
}

// Three steps and one ramp come out as four boxes in the order of the text, each with its position
// at its centre. The checks therefore work back from centre and half extents to the edges that the
// map describes.
TEST(MapReader, StairsAndRampsBecomeBoxesWhereTheySay) {
    const std::string text = R"({"objects": [
        {"stairs": {"steps": 3, "rise": 0.2, "run": 0.3, "width": 1}, "position": [1, 0, 2], "rotation": [-90, 0, 0]},
        {"ramp": {"length": 2, "width": 1, "angle": 30, "thickness": 0.2}, "position": [0, 0, 0]}]})";
    world::MapData map;
    std::string error;
    ASSERT_TRUE(world::parseMap(text, "Maps/t.json", map, error)) << error;
    ASSERT_EQ(map.objects.size(), 4u);
    // Solid steps climbing along +z (x turned by -90 degrees about y), each on the base.
    for (int i = 0; i < 3; ++i) {
        const world::MapObject& step = map.objects[size_t(i)];
        EXPECT_EQ(step.shapeType, world::Box);
        EXPECT_NEAR(step.position.x, 1.0f, 1e-6f) << i;
        // Half a run past the step's front edge: 2.15, 2.45 and 2.75 for a run of 0.3 starting at
        // z = 2.
        EXPECT_NEAR(step.position.z, 2 + 0.3f * (i + 0.5f), 1e-6f) << i;
        EXPECT_NEAR(step.position.y - step.dimensions.y, 0.0f, 1e-6f) << i;
        // The tops lie at 0.2, 0.4 and 0.6 while the bottoms stay at 0, so a later step is a
        // taller box: the third has its centre at 0.3 and a half height of 0.3.
        EXPECT_NEAR(step.position.y + step.dimensions.y, 0.2f * (i + 1), 1e-6f) << i;
        // The path counts objects from 0, as the error replies do, but steps from 1.
        EXPECT_EQ(step.path, "objects[0].stairs step " + std::to_string(i + 1));
    }
    // The ramp's top surface runs from the position to 2 m up the 30 degree slope.
    const world::MapObject& ramp = map.objects[3];
    // 0.5235988 is 30 degrees in radians.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const float up[3] = {ramp.basis[0][1], ramp.basis[1][1], ramp.basis[2][1]};  // the slab's normal
    // Basis elements are [row][column], so the first column is the slab's own x axis in world
    // space, which points up the slope.
    const float along[3] = {ramp.basis[0][0], ramp.basis[1][0], ramp.basis[2][0]};
    // Half the thickness and half the length: h leads from the centre to the top surface, l from
    // there to either end.
    const float h = ramp.dimensions.y, l = ramp.dimensions.x;
    // The lower end of the top surface has to be the map's position itself, here the origin. With
    // the slab's centre placed there instead, the surface would stand out above the floor.
    EXPECT_NEAR(ramp.position.x + up[0] * h - along[0] * l, 0.0f, 1e-5f);
    EXPECT_NEAR(ramp.position.y + up[1] * h - along[1] * l, 0.0f, 1e-5f);
    // The upper end lies at (2 cos 30, 2 sin 30), about (1.732, 1.0).
    EXPECT_NEAR(ramp.position.x + up[0] * h + along[0] * l, 2 * c, 1e-5f);
    EXPECT_NEAR(ramp.position.y + up[1] * h + along[1] * l, 2 * s, 1e-5f);
}

// ---- The shipped maps ------------------------------------------------------------------------

struct ShippedMaps : ::testing::Test {
    // Maps are looked up below the base folder, here the build directory.
    void SetUp() override { core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR); }
    // The folder is a global, so later tests would otherwise go on reading from the build
    // directory.
    void TearDown() override { core::baseFolder.clear(); }
};

// The list comes sorted and without file extensions. One MapData takes all three maps in turn, and
// the exact count of the last shows that a read replaces what was there before.
TEST_F(ShippedMaps, ReadAndChecked) {
    const std::vector<std::wstring> names = world::listMaps();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"course", L"level", L"pile"}));
    world::MapData map;
    std::string error;
    ASSERT_TRUE(world::readMapFile(L"level", map, error)) << error;
    // With the ground and the player this makes the ten objects of the built-in level, which a
    // later test compares body for body.
    EXPECT_EQ(map.objects.size(), 8u);
    ASSERT_TRUE(world::readMapFile(L"course", map, error)) << error;
    // Held against the limit instead of a fixed count, so the course may grow as long as it fits
    // beside the ground and the player.
    EXPECT_LE(map.objects.size(), world::maxWorldObjects() - 2);
    ASSERT_TRUE(world::readMapFile(L"pile", map, error)) << error;
    EXPECT_EQ(map.objects.size(), 2000u);
}

// A world configured smaller than the map refuses it, saying how many it holds.
TEST_F(ShippedMaps, AMapLargerThanTheWorldIsRefused) {
    const SmallWorld small;
    world::MapData map;
    std::string error;
    EXPECT_FALSE(world::readMapFile(L"pile", map, error));
    // The whole message is compared here, while the table of broken maps looks for a part of it.
    EXPECT_EQ(error,
              "Maps/pile.json: objects: 2000 objects (stairs and ramps counted as their boxes): the world "
              "holds at most 348 besides the ground and the player");
}

TEST_F(ShippedMaps, MissingMapsAndBadNamesAreRefused) {
    world::MapData map;
    std::string error;
    EXPECT_FALSE(world::readMapFile(L"nowhere", map, error));
    EXPECT_EQ(error, "Maps/nowhere.json: no such map ('loadmap' alone lists them)");
    // A name that would climb out of the Maps folder gets a reply of its own, different from the
    // one for a missing file.
    EXPECT_FALSE(world::readMapFile(L"../config", map, error));
    EXPECT_NE(error.find("is no map name"), std::string::npos) << error;
}

// ---- Loading into the world ------------------------------------------------------------------

struct MapLoading : world_test::FreshWorld {
    // What the tests use is its folder, under which SetUp makes Maps.
    test::TempFile scratch{"", "placeholder"};

    // The order matters: first the physics world, then the folder that files are read from, then
    // the globals FreshWorld does not reset, and startScene last, because it fills the world that
    // is there. Every test thus begins in the built-in level of ten objects.
    void SetUp() override {
        FreshWorld::SetUp();
        core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
        model::loadStartingFiles();
        world::playerCharacter = world::PlayerCharacter{};
        world::platformTime = 0.0;
        world::camera = world::Camera{};
        world::startScene();
        // Made for every test but not looked at until useScratchMaps moves the base folder; until
        // then maps come from the build directory.
        std::filesystem::create_directories(scratch.folder / "Maps");
    }
    // The camera rig goes first because its target is the player object, which
    // FreshWorld::TearDown destroys at the end. Two tests also call this halfway through, to start
    // another scene in a clean state.
    void TearDown() override {
        world::cameraRig = world::CameraRig{};
        world::camera = world::Camera{};
        // Loading places the camera: later tests expect it where start-up leaves it.
        world::cameraYaw = core::kPi / 2;
        world::cameraPitch = core::kPi / 2;
        world::playerCharacter = world::PlayerCharacter{};
        world::platformTime = 0.0;
        model::playerModel = model::Model{};
        core::baseFolder.clear();
        FreshWorld::TearDown();
    }

    // Maps in a folder of the test's own.
    void useScratchMaps() { core::baseFolder = scratch.folder.wstring(); }
    // Binary, so the bytes on disk are those of the text and the lines and columns in the replies
    // hold. The stream is a temporary: the file is closed when the statement ends, before any
    // loadmap reads it. Writing the same name again replaces the old content.
    void writeMap(const std::string& name, const std::string& text) const {
        std::ofstream(scratch.folder / "Maps" / (name + ".json"), std::ios::binary) << text;
    }
    // One frame with the player given no input: the platforms move first, then the player is
    // updated against where they now are, and the physics step comes last.
    static void frame(double dt = kDt) {
        world::updatePlatforms(dt);
        world::updatePlayer(dt, world::MoveInput{});
        world::stepPhysics(dt);
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Objects, player and camera as one string, so a single comparison catches any change that
    // shows in the three dumps.
    static std::string state() { return world::objectsJson() + world::playerJson() + world::cameraJson(); }
    // Finished lines and then the line still being written, so a message is found whether or not
    // its line has been ended.
    static std::wstring consoleText() {
        std::wstring text;
        for (const std::wstring& line : core::consoleOutput.outputLines) text += line + L"\n";
        return text + core::consoleOutput.pendingLine;
    }
    // Index 0 is the ground and 1 the player, so a loaded map's first object is at 2 and the
    // others follow in the order of the text. The index is not checked.
    static btVector3 at(size_t i) { return world::worldObjects[i]->body->getWorldTransform().getOrigin(); }
};

// The same broken maps as above, now through the loadmap command: a map has to be read and checked
// in full before the world is touched. A loader that removed the old objects first would already
// fail on the bad JSON.
TEST_F(MapLoading, RefusedMapLeavesTheWorldAsItWasAndSaysWhere) {
    const SmallWorld small;
    useScratchMaps();
    // Half a second of running takes the world away from its start, so a refusal that quietly
    // reset it would show up in the comparison.
    frames(30);
    const std::string before = state();
    for (const BrokenMap& b : kBrokenMaps) {
        writeMap("bad", b.text);
        // Emptied for each row, so the reply found below belongs to this load.
        core::consoleOutput = core::ConsoleOutput{};
        console::runConsoleCommand(L"loadmap bad");
        EXPECT_EQ(state(), before) << b.what;
        EXPECT_NE(consoleText().find(platform::fromUtf8(b.reply)), std::wstring::npos)
            << b.what << ": " << platform::toUtf8(consoleText());
    }
    core::consoleOutput = core::ConsoleOutput{};
    console::runConsoleCommand(L"loadmap missing");
    EXPECT_EQ(state(), before);
    EXPECT_NE(consoleText().find(L"Maps/missing.json: no such map"), std::wstring::npos);
    // The built-in level does not count as a loaded map, and a refused load does not change that.
    EXPECT_FALSE(world::mapLoaded());
}

// Follows one successful load from the state before it, over the new objects and the start pose,
// to two seconds of running and a reset.
TEST_F(MapLoading, ReplacesTheObjectsKeepsGroundAndPlayerAndPlacesTheStart) {
    useScratchMaps();
    writeMap("two", R"({"player": {"position": [5, 0.3, 5], "heading": 0}, "camera": {"distance": 2},
        "objects": [{"shape": "box", "size": [1, 1, 1], "position": [8, 0.5, 5]},
                    {"shape": "box", "size": [0.5, 0.5, 0.5], "position": [8, 3, 5], "mass": 10}]})");
    frames(30);
    ASSERT_TRUE(world::spawnBuiltinObject(L"cube", 0, 2, 0));  // spawned objects go too
    // The spawned cube's index, after the ten objects of the level. The world has four objects
    // after the load, so the index would point past the end; the load puts it back to 1, the
    // player.
    core::debugToggles.selectedObjectIndex = 10;
    // The addresses are kept to show that ground and player stay the same objects and are not
    // rebuilt.
    world::WorldObject* ground = world::worldObjects[0];
    world::WorldObject* player = world::playerObject;
    console::runConsoleCommand(L"loadmap two");
    EXPECT_NE(consoleText().find(L"Loaded map 'two': 2 objects"), std::wstring::npos);
    EXPECT_TRUE(world::mapLoaded());
    EXPECT_EQ(world::loadedMapName(), L"two");
    ASSERT_EQ(world::worldObjects.size(), 4u);
    EXPECT_EQ(world::worldObjects[0], ground);
    EXPECT_EQ(world::worldObjects[1], player);
    // Bullet's own count would give away a body that was left in the dynamics world after its
    // object had gone from the list.
    EXPECT_EQ(world::dynamicsWorld->getNumCollisionObjects(), 4);
    EXPECT_EQ(core::debugToggles.selectedObjectIndex, 1);
    // The clock had run for 30 frames, so the load has set it back and the new map's motions begin
    // at their start.
    EXPECT_EQ(world::platformTime, 0.0);
    // At the map's start, at rest, facing +x; the camera behind, looking the same way.
    EXPECT_EQ(at(1), btVector3(5, 0.3f, 5));
    EXPECT_EQ(player->body->getLinearVelocity(), btVector3(0, 0, 0));
    // The player's front is its local +z. At heading 0 that axis has to come out as world +x.
    const btVector3 facing = quatRotate(player->body->getOrientation(), btVector3(0, 0, 1));
    EXPECT_NEAR(facing.x(), 1.0f, 1e-6f);
    EXPECT_NEAR(world::camera.heading, 0.0f, 1e-5f);
    EXPECT_EQ(world::cameraRig.distance, 2.0f);
    // Every contact key is a body still in the world.
    for (const btCollisionObject* key : world::contactManifoldsByObject.keys())
        EXPECT_TRUE(key == ground->body || key == player->body) << key;
    // And the world runs on: the box falls onto the block, the player stands.
    frames(120);
    // The block's top is at 1 and the falling box has a half height of 0.25, so it comes to rest
    // with its centre at 1.25.
    EXPECT_NEAR(at(3).y(), 1.25f, 0.02f);
    EXPECT_NEAR(at(1).y(), 0.3f, 0.02f);
    EXPECT_EQ(world::playerCharacter.moveState, world::Grounded);
    // R brings the player back to the map's start, not the built-in one.
    world::resetAllObjects();
    EXPECT_EQ(at(1), btVector3(5, 0.3f, 5));
}

// The maps are written out of order and come back sorted. Their content is an empty object, which
// the reader would refuse, so the list goes by the files and does not read them.
TEST_F(MapLoading, LoadmapAloneListsTheMaps) {
    useScratchMaps();
    writeMap("beta", "{}");
    writeMap("alpha", "{}");
    writeMap("map.schema", "{}");
    console::runConsoleCommand(L"loadmap");
    EXPECT_NE(consoleText().find(L"Maps: alpha, beta"), std::wstring::npos) << platform::toUtf8(consoleText());
    // With the folder itself gone the command still answers with a plain message.
    std::filesystem::remove_all(scratch.folder / "Maps");
    core::consoleOutput = core::ConsoleOutput{};
    console::runConsoleCommand(L"loadmap");
    EXPECT_NE(consoleText().find(L"No maps in Maps/"), std::wstring::npos);
}

// What counts as the level is decided by levelObjectCount: objects below that index are kept by
// both forms of remove. A load has to set it anew, or the map's boxes could be removed or spawned
// cubes become permanent.
TEST_F(MapLoading, TheMapsObjectsAreTheLevelForRemoveAndCompletion) {
    useScratchMaps();
    writeMap("two", R"({"objects": [{"shape": "box", "size": [1, 1, 1], "position": [8, 0.5, 5]},
                                     {"shape": "box", "size": [1, 1, 1], "position": [8, 0.5, 8]}]})");
    writeMap("tower", "{}");
    world::levelObjectCount = 2;  // whatever the level before held
    console::runConsoleCommand(L"loadmap two");
    ASSERT_EQ(world::worldObjects.size(), 4u);
    // The ground, the player and the two boxes; the cube spawned next gets index 4, the first that
    // may be removed.
    EXPECT_EQ(world::levelObjectCount, 4u);
    ASSERT_TRUE(world::spawnBuiltinObject(L"cube", 0, 2, 0));
    console::runConsoleCommand(L"remove all");
    EXPECT_EQ(world::worldObjects.size(), 4u);  // the spawned cube went, the map's boxes stay
    core::consoleOutput = core::ConsoleOutput{};
    console::runConsoleCommand(L"remove 3");
    EXPECT_EQ(world::worldObjects.size(), 4u);
    EXPECT_NE(consoleText().find(L"belongs to the level"), std::wstring::npos) << platform::toUtf8(consoleText());
    // Two names match and share no more than the t, so the line stays as typed. One letter more
    // leaves a single match, which is completed and followed by a space. The number passed is the
    // length of the line, its end.
    EXPECT_EQ(console::completeLine(L"loadmap t", 9).line, L"loadmap t");  // two and tower
    EXPECT_EQ(console::completeLine(L"loadmap to", 10).line, L"loadmap tower ");
}

// Both runs must print the same text after 200 frames. That needs the same bodies in the same
// order with the same settings, since a small difference at the start would grow through the
// contacts.
TEST_F(MapLoading, LevelMapStartsTheBuiltInLevelBodyForBody) {
    frames(200);
    const std::string builtIn = world::objectsJson();
    // A fresh world started with the map in place of the built-in objects, the same frames.
    TearDown();
    // FreshWorld's SetUp and not the fixture's own, which would start the built-in scene before
    // the map could be named. The steps the scene needs are therefore repeated here.
    FreshWorld::SetUp();
    core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
    model::loadStartingFiles();
    core::settings.map = L"level";
    world::startScene();
    // Cleared before the first ASSERT, so a failure cannot leave the map name behind for later
    // tests.
    core::settings.map.clear();
    ASSERT_TRUE(world::mapLoaded());
    ASSERT_EQ(world::worldObjects.size(), 10u);
    frames(200);
    EXPECT_EQ(world::objectsJson(), builtIn);
}

// A map that cannot be read at start-up must not leave an empty world: the built-in level comes
// instead, with its ten objects and the camera on the player, and the console says why.
TEST_F(MapLoading, UnreadableStartMapLeavesTheBuiltInLevel) {
    TearDown();
    FreshWorld::SetUp();
    core::baseFolder = platform::fromUtf8(BRIMVALE_BUILD_DIR);
    model::loadStartingFiles();
    core::settings.map = L"nowhere";
    world::startScene();
    core::settings.map.clear();
    EXPECT_FALSE(world::mapLoaded());
    EXPECT_EQ(world::worldObjects.size(), 10u);
    EXPECT_EQ(world::cameraRig.target, world::playerObject);
    EXPECT_NE(consoleText().find(L"Maps/nowhere.json: no such map ('loadmap' alone lists them): the built-in level "
                                 L"starts instead"),
              std::wstring::npos)
        << platform::toUtf8(consoleText());
}

// The motions are stepped without physics, so each position depends on the elapsed time alone. The
// slide follows 2 sin(360 t / 8 + 90 degrees): after one second that is 2 sin 135 = 1.41421, after
// 4.5 seconds 2 sin 292.5 = -1.84776.
TEST_F(MapLoading, SlideTurnAndPathFollowTheirClocks) {
    useScratchMaps();
    writeMap("moving", R"({"objects": [
        {"shape": "box", "size": [1, 0.2, 1], "position": [0, 1, 0],
         "slide": {"axis": [1, 0, 0], "amplitude": 2, "period": 8, "phase": 90}},
        {"shape": "box", "size": [1, 0.2, 1], "position": [5, 1, 0], "rotate": {"axis": [0, 1, 0], "degreesPerSecond": -45}},
        {"shape": "box", "size": [1, 0.2, 1], "position": [10, 0.1, 0],
         "path": {"points": [[0, 0, 0], [0, 3, 0], [2, 3, 0]], "speed": 1, "wait": 1}}]})");
    console::runConsoleCommand(L"loadmap moving");
    ASSERT_TRUE(world::mapLoaded());
    // Phase 90: the slide starts at its far end; the lift waits its second at the first point.
    EXPECT_NEAR(at(2).x(), 2.0f, 1e-5f);
    EXPECT_NEAR(at(4).y(), 0.1f, 1e-5f);
    // Path times: one second of waiting, three up, two across without a stop at the corner, so the
    // far end is reached at 6 seconds. After a second's wait there, the way back begins at 7, and
    // at 8 it is one metre along: x = 1.
    struct Row {
        double seconds;  // since the load
        float slideX, turnDegrees, pathX, pathY;
    };
    const Row rows[] = {
        {1.0, 1.41421f, -45, 0, 0.1f},     {2.0, 0, -90, 0, 1.1f}, {4.5, -1.84776f, -202.5f, 0.5f, 3.1f},
        {6.5, 0.76537f, -292.5f, 2, 3.1f},  // waiting at the far end
        {8.0, 2.0f, 0, 1, 3.1f},            // on the way back
    };
    double t = 0;
    for (const Row& row : rows) {
        // The clock runs on from row to row, so the rows must be in order of time. Quarter seconds
        // are exact in binary, and the small margin guards against one step too many.
        for (; t < row.seconds - 1e-9; t += 0.25) world::updateMapMotions(0.25);
        EXPECT_NEAR(at(2).x(), row.slideX, 1e-4f) << row.seconds;
        const btVector3 x = world::worldObjects[3]->body->getWorldTransform().getBasis().getColumn(0);
        // A turn by a about +y takes the x axis to (cos a, 0, -sin a), hence the minus sign.
        const double turn = -std::atan2(double(x.z()), double(x.x())) * 180 / 3.14159265358979323846;
        // Compared modulo a full turn, because atan2 stays within 180 degrees: -202.5 comes back
        // as 157.5.
        EXPECT_NEAR(std::remainder(turn - row.turnDegrees, 360.0), 0.0, 1e-3) << row.seconds;
        // The path's points are offsets from the object's position, so the start at x = 10 is
        // taken off. The height checked next still includes its 0.1.
        EXPECT_NEAR(at(4).x() - 10, row.pathX, 1e-4f) << row.seconds;
        EXPECT_NEAR(at(4).y(), row.pathY, 1e-4f) << row.seconds;
    }
}

// The belt is a body that stands still and yet drags what lies on it. Its top is at 0.1, so the
// box starts 0.01 above it.
TEST_F(MapLoading, ConveyorCarriesBoxesAndThePlayerRidesIt) {
    useScratchMaps();
    writeMap("belt", R"({"player": {"position": [0, 0.42, 2]}, "objects": [
        {"shape": "box", "size": [2, 0.1, 12], "position": [0, 0.05, 4], "conveyor": {"velocity": [0, 0, 1.5]}},
        {"shape": "box", "size": [0.4, 0.4, 0.4], "position": [0.5, 0.31, 0], "mass": 10}]})");
    console::runConsoleCommand(L"loadmap belt");
    ASSERT_TRUE(world::mapLoaded());
    frames(120);
    // The belt stays where it is; the box is carried at nearly the belt's speed.
    EXPECT_NEAR(at(2).z(), 4.0f, 1e-6f);
    // Two seconds at 1.5 m/s would be 3 m; the lower bound leaves room for the box to slip while
    // friction brings it up to speed.
    EXPECT_GT(at(3).z(), 1.5f);
    EXPECT_NEAR(world::worldObjects[3]->body->getLinearVelocity().z(), 1.5f, 0.1f);
    // The player standing still on it goes with it, as on a moving platform.
    EXPECT_EQ(world::playerCharacter.moveState, world::Grounded);
    EXPECT_NEAR(world::playerCharacter.groundVelocity.z, 1.5f, 1e-5f);
    // From z = 2 the belt can carry the player at most to about 5, well before its end at z = 10.
    EXPECT_GT(at(1).z(), 4.5f);
}

// The plank is dynamic and held up by its hinge alone, at the height of its middle. The second box
// drops onto it 1.7 m from the hinge, giving the weight a long lever.
TEST_F(MapLoading, SeesawTurnsOnItsHingeAndStaysOnIt) {
    useScratchMaps();
    writeMap("seesaw", R"({"objects": [
        {"shape": "box", "size": [0.8, 0.1, 4], "position": [0, 0.5, 0], "mass": 20, "hinge": {"axis": [1, 0, 0]}},
        {"shape": "box", "size": [0.4, 0.4, 0.4], "position": [0, 1.2, 1.7], "mass": 50}]})");
    console::runConsoleCommand(L"loadmap seesaw");
    frames(180);
    // The heavy box tips the +z end to the ground; the plank's middle stays on the hinge.
    EXPECT_NEAR(at(2).x(), 0.0f, 1e-3f);
    EXPECT_NEAR(at(2).y(), 0.5f, 1e-2f);
    EXPECT_NEAR(at(2).z(), 0.0f, 1e-2f);
    const btVector3 along = world::worldObjects[2]->body->getWorldTransform().getBasis().getColumn(2);
    // The end is 2 m from the hinge and the hinge 0.5 m up. With the plank's half thickness of
    // 0.05 it meets the ground at a sine of about 0.23, so -0.2 is passed just before it touches.
    EXPECT_LT(along.y(), -0.2f);  // tilted down toward +z
    // Loading again takes the hinge out with its plank.
    console::runConsoleCommand(L"loadmap seesaw");
    // Two would mean that the old hinge had outlived its plank, none that the second load had made
    // no new one.
    EXPECT_EQ(world::dynamicsWorld->getNumConstraints(), 1);
}

TEST(MapSetting, GameMapKeyIsReadAndMissingMeansNone) {
    // The whole struct is kept, since reading a configuration can change more than the map name.
    const core::Settings kept = core::settings;
    test::TempFile withMap("[game]\nMap=course\n");
    core::loadConfiguration(withMap.wpath());
    EXPECT_EQ(core::settings.map, L"course");
    test::TempFile without("[game]\nDebug=0\n");
    // Read straight after the first file without a reset: a missing key has to clear the course
    // set before, not leave it standing.
    core::loadConfiguration(without.wpath());
    EXPECT_EQ(core::settings.map, L"");
    core::settings = kept;
}

}  // namespace

// Maps: levels as data. A map file (Maps/NAME.json beside the executable) is read and checked
// whole into a MapData; only then does loadMap replace the world's objects with it.
#pragma once

#include "core/math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace world {

// ---------------------------------------------------------------------------------------------
// [SECTION] Map data
// ---------------------------------------------------------------------------------------------

enum class MotionType : uint8_t { None, Slide, Rotate, Path };

// How a kinematic object moves; every motion's clock starts when the map is loaded.
struct MapMotion {
    MotionType type = MotionType::None;
    core::Float3 axis{0, 1, 0};        // slide, rotate: a unit vector
    double amplitude = 0;              // slide: metres either side of the centre
    double period = 0;                 // slide: seconds for one back-and-forth
    double phase = 0;                  // slide: degrees
    core::Float3 centre;               // slide: the middle of the travel (the object's position unless given)
    double degreesPerSecond = 0;       // rotate
    std::vector<core::Float3> points;  // path: offsets from the object's position, in order
    double speed = 0;                  // path: metres per second
    double wait = 0;                   // path: seconds at each end
};

// A dynamic body hinged to the world (a seesaw).
struct MapHinge {
    bool present = false;
    core::Float3 pivot;          // from the object's centre, world axes
    core::Float3 axis{0, 0, 1};  // world axes, a unit vector
    bool limited = false;
    float low = 0, high = 0;  // degrees
};

// One world object as the map describes it (composites are already boxes).
struct MapObject {
    int32_t kind = 0;       // BodyKind
    int32_t shapeType = 0;  // ShapeType
    float mass = 0;
    core::Float3 dimensions;  // as WorldObject keeps them (half extents, radius...)
    core::Float3 position;
    float basis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rotation, row-major, column vectors
    bool coloured = false;
    core::Color colour;
    std::optional<float> friction, restitution;
    MapMotion motion;
    bool conveyor = false;
    core::Float3 beltVelocity;
    MapHinge hinge;
    std::string path;  // where the file describes it ("objects[4]", "objects[7].stairs")
};

struct MapData {
    std::string file;  // as errors name it: "Maps/NAME.json"
    std::optional<core::Float3> playerPosition;
    std::optional<float> playerHeading;  // degrees: 0 faces +x, 90 faces +z
    std::optional<float> cameraHeading, cameraPitch, cameraDistance;
    std::vector<MapObject> objects;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Reading
// ---------------------------------------------------------------------------------------------

// Reads and checks a map from its text; file is the name errors begin with. On any fault returns
// false with error naming the place (file:line:column for bad JSON, the JSON path otherwise,
// "objects[12].size") and what is wrong; out is then unspecified.
bool parseMap(const std::string& text, const std::string& file, MapData& out, std::string& error);
// The same from Maps/NAME.json beside the executable. NAME: letters, digits, '-' and '_'.
bool readMapFile(const std::wstring& name, MapData& out, std::string& error);
// The names of the maps in Maps/ (NAME of every NAME.json but the schema), sorted.
std::vector<std::wstring> listMaps();

// ---------------------------------------------------------------------------------------------
// [SECTION] Loading
// ---------------------------------------------------------------------------------------------

// Replaces every world object after the ground and the player with the map's, moves the player
// (and, with placeCamera, the camera) to the map's start and restarts the motion clocks; the
// selection goes back to the player and the contact maps are refiled. False only when memory ran
// out part way (error says so; what was built stays).
bool loadMap(const MapData& map, bool placeCamera, std::string& error);
// The name of the loaded map; empty with the built-in level.
const std::wstring& loadedMapName();
// Moves the loaded map's kinematic objects by their clocks (called in place of the built-in
// level's platforms while a map is loaded).
void updateMapMotions(double frameSeconds);
// True while a map's objects are in the world.
bool mapLoaded();
// Takes the map's hinges and conveyors out of the world (before its bodies go) and forgets the map.
void releaseMapParts();
// The scene start with the map NAME: the player's model, the camera on the player, the map's
// objects and start. False, with the reason logged, when the map cannot be read: nothing is
// then changed and the built-in level is to start.
bool startWithMap(const std::wstring& name);

}  // namespace world

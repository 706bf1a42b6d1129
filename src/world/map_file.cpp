// The map reader: JSON into MapData, every field checked, composites expanded to boxes. Nothing
// here touches the world, so a refused map changes nothing.
#include "core/paths.h"
#include "platform/platform.h"
#include "world/map.h"
#include "world/world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

namespace world {

namespace {

using Json = nlohmann::json;
using core::Float3;

// Turns a map's name into checked MapData in stages: the name is tested, the file read, its text
// parsed into a JSON tree, and the tree walked from the top level down to single numbers. Each
// object entry goes to the primitive or the composite reader, which append finished MapObjects to
// the same list. Every check returns a bool and a failing one passes false straight up to the
// caller, with the reason in one shared error string. Geometry is worked out in double and
// narrowed to float when it is stored.
constexpr double kPi = 3.14159265358979323846;
// A map file larger than this is refused unread: 2,000 boxes take about 200 kB.
constexpr size_t kMaxMapBytes = 16u << 20;

// The library's document builder, keeping its first syntax error (with line and column) as text
// instead of throwing it.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // The false turns the library's exceptions off, so a syntax error comes back as a false result
    // from the parse. The builder fills the caller's document through a reference, so the document
    // has to outlive it.
    explicit DocumentBuilder(Json& document) : json_sax_dom_parser(document, false) {}
    // This hides the base class's function of the same name rather than overriding a virtual one.
    // It is reached because the parser is given a pointer to DocumentBuilder itself; through a
    // pointer to the base the message would be lost. It is a template because the library reports
    // different exception types here, such as a number too large for a double.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& exception) {
        // what() points into the exception, which is gone once the parser returns, so the text is
        // copied. Returning false stops the parse, so no later error can replace this one.
        message = exception.what();
        return false;
    }
    std::string message;
};

// "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..." as
// "FILE:3:7: syntax error ...".
std::string syntaxError(const std::string& file, const std::string& message) {
    unsigned long line = 0, column = 0;
    const size_t at = message.find("at line ");
    // The search for the colon starts at the position text, so a ": " earlier in the message
    // cannot be taken for the one that ends "column 7: ".
    const size_t colon = message.find(": ", at == std::string::npos ? 0 : at);
    // Messages without a line and column, such as a number overflow or the plain "not a JSON
    // document", are kept whole behind the file name.
    if (at == std::string::npos || colon == std::string::npos ||
        std::sscanf(message.c_str() + at, "at line %lu, column %lu", &line, &column) != 2)
        return file + ": " + message;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message.substr(colon + 2);
}

using Basis = double[3][3];

// Computes a times b, which for column vectors applies b first. The output is written while the
// inputs are still being read, so out must not be the same array as a or b.
void multiply(const Basis a, const Basis b, Basis out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// Right-handed turn by degrees about one axis (0 x, 1 y, 2 z); zero gives the exact identity.
void axisTurn(int axis, double degrees, Basis out) {
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    // The two axes that turn, in cyclic order, which keeps the turn right-handed for each axis.
    // For axis 1 (y), i is 2 (z) and j is 0 (x), so 90 degrees takes +x to -z.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r][k] = r == k ? 1.0 : 0.0;
    out[i][i] = c, out[i][j] = -s;
    out[j][i] = s, out[j][j] = c;
}

// [y, x, z] degrees, turned about y, then x, then z.
void rotationBasis(const double degrees[3], Basis out) {
    // The rightmost factor acts first, so rz * (rx * ry) turns about the world's y, then x, then
    // z. With degrees [90, 90, 0] the vector (1, 0, 0) becomes (0, 0, -1) after the y turn and (0,
    // 1, 0) after the x turn; the other order would give (0, 0, -1).
    Basis ry, rx, rz, xy;
    axisTurn(1, degrees[0], ry);
    axisTurn(0, degrees[1], rx);
    axisTurn(2, degrees[2], rz);
    multiply(rx, ry, xy);
    multiply(rz, xy, out);
}

Float3 apply(const Basis b, double x, double y, double z) {
    return {float(b[0][0] * x + b[0][1] * y + b[0][2] * z), float(b[1][0] * x + b[1][1] * y + b[1][2] * z),
            float(b[2][0] * x + b[2][1] * y + b[2][2] * z)};
}

// Walks the document with the JSON path of where it is; the first fault wins.
struct Checker {
    const std::string& file;
    // Has to be empty when the walk begins: fail keeps a text that is already there, so an old
    // message would hide the new fault. parseMap clears it first.
    std::string& error;

    // Returns false in every case, so a check can report and leave in one statement. A missing
    // size in the third object reads "Maps/NAME.json: objects[2].size: is missing".
    bool fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = file + ": " + (path.empty() ? "top level" : path) + ": " + what;
        return false;
    }

    static const char* typeName(const Json& v) {
        if (v.is_object()) return "an object";
        if (v.is_array()) return "an array";
        if (v.is_string()) return "a string";
        if (v.is_boolean()) return "true or false";
        if (v.is_null()) return "null";
        return "a number";
    }

    // Refuses anything but an object, and any key outside the known list, so a misspelt optional
    // field is reported instead of silently leaving its default in force. Whether required fields
    // are there is left to the caller. Once this has passed, the caller may look fields up by
    // name.
    bool fields(const Json& v, const std::string& path, std::initializer_list<const char*> known) {
        if (!v.is_object()) return fail(path, std::string("must be an object, not ") + typeName(v));
        for (const auto& [key, value] : v.items()) {
            if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) != known.end())
                continue;
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            return fail(join(path, key), "unknown field (known here: " + list + ")");
        }
        return true;
    }

    // Leaves out the dot at the top level, where the path is empty: an unknown key "foo" there is
    // named "foo", not ".foo".
    static std::string join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    // A finite number (as a float too) in [low, high]; lowOpen excludes low itself.
    bool number(const Json& v, const std::string& path, double& out, double low = -HUGE_VAL, double high = HUGE_VAL,
                bool lowOpen = false, const char* unit = "") {
        if (!v.is_number()) return fail(path, std::string("must be a number, not ") + typeName(v));
        out = v.get<double>();
        // A value such as 1e39 is finite as a double but becomes infinite as a float. Refusing it
        // here is what lets the callers narrow to float without checking again.
        if (!std::isfinite(out) || !std::isfinite(static_cast<float>(out)))
            return fail(path, "must be a finite number");
        if (out < low || (lowOpen && out == low) || out > high) {
            std::string range = lowOpen ? "above " + shortNumber(low) : "at least " + shortNumber(low);
            // An infinite bound means no bound and must not appear in the message. At this point
            // out is finite, so a range without a low end can only have been broken at its high
            // end. For the camera's pitch, 95 gives "must be at least -80 and at most 80 degrees,
            // not 95".
            if (low == -HUGE_VAL) range = "at most " + shortNumber(high);
            else if (high != HUGE_VAL) range += " and at most " + shortNumber(high);
            return fail(path, "must be " + range + std::string(unit) + ", not " + shortNumber(out));
        }
        return true;
    }

    static std::string shortNumber(double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return text;
    }

    // An array of n finite numbers; positive: each above 0.
    bool numbers(const Json& v, const std::string& path, size_t n, double* out, bool positive = false) {
        if (!v.is_array() || v.size() != n)
            return fail(path,
                        "must be an array of " + std::to_string(n) + " numbers" +
                            (v.is_array() ? ", not " + std::to_string(v.size()) : std::string(", not ") + typeName(v)));
        for (size_t i = 0; i < n; ++i)
            if (!number(v[i], path + "[" + std::to_string(i) + "]", out[i], positive ? 0.0 : -HUGE_VAL, HUGE_VAL,
                        positive))
                return false;
        return true;
    }

    bool vector(const Json& v, const std::string& path, Float3& out) {
        double d[3];
        if (!numbers(v, path, 3, d)) return false;
        out = {float(d[0]), float(d[1]), float(d[2])};
        return true;
    }

    // A direction, made unit length.
    bool direction(const Json& v, const std::string& path, Float3& out) {
        double d[3];
        if (!numbers(v, path, 3, d)) return false;
        // Components that fit a float cannot overflow when squared as doubles, so the length is
        // finite. [0, 3, 4] has length 5 and becomes (0, 0.6, 0.8). Vectors of length 1e-6 or less
        // are refused, since dividing by so small a length gives no dependable direction.
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(length > 1e-6)) return fail(path, "must be a direction, not a zero vector");
        out = {float(d[0] / length), float(d[1] / length), float(d[2] / length)};
        return true;
    }

    // ---- Map parts ---------------------------------------------------------------------------

    bool player(const Json& v, MapData& map) {
        if (!fields(v, "player", {"position", "heading"})) return false;
        // Both fields are optional, and one that is absent leaves its std::optional empty. That
        // keeps "not given" apart from a heading of 0 or a position at the origin.
        if (v.contains("position")) {
            Float3 p;
            if (!vector(v["position"], "player.position", p)) return false;
            map.playerPosition = p;
        }
        if (v.contains("heading")) {
            double h;
            if (!number(v["heading"], "player.heading", h)) return false;
            map.playerHeading = float(h);
        }
        return true;
    }

    bool camera(const Json& v, MapData& map) {
        if (!fields(v, "camera", {"heading", "pitch", "distance"})) return false;
        double d;
        if (v.contains("heading")) {
            if (!number(v["heading"], "camera.heading", d)) return false;
            map.cameraHeading = float(d);
        }
        if (v.contains("pitch")) {
            if (!number(v["pitch"], "camera.pitch", d, -80, 80, false, " degrees")) return false;
            map.cameraPitch = float(d);
        }
        if (v.contains("distance")) {
            if (!number(v["distance"], "camera.distance", d, 0.1, 100)) return false;
            map.cameraDistance = float(d);
        }
        return true;
    }

    bool motion(const Json& v, const std::string& path, MapObject& o) {
        MapMotion& m = o.motion;
        const char* names[] = {"slide", "rotate", "path"};
        int given = 0;
        // Counts the motions present, a bool adding 0 or 1. With none, no branch below runs, the
        // type stays None and the object is accepted as one that does not move by itself.
        for (const char* name : names) given += v.contains(name);
        if (given > 1) return fail(path, "takes one of slide, rotate and path, not several");
        if (v.contains("slide")) {
            const std::string p = path + ".slide";
            const Json& s = v["slide"];
            if (!fields(s, p, {"axis", "amplitude", "period", "phase", "centre"})) return false;
            for (const char* required : {"axis", "amplitude", "period"})
                if (!s.contains(required)) return fail(join(p, required), "is missing");
            m.type = MotionType::Slide;
            // The default centre is the object's own position, so placement must have filled that
            // in before motion is called. A centre given in the file replaces it as a position of
            // its own, not as an offset.
            m.centre = o.position;
            if (!direction(s["axis"], p + ".axis", m.axis)) return false;
            // An amplitude of 0 is allowed, but the period below must be above 0: a back-and-forth
            // that takes no time has no defined rate.
            if (!number(s["amplitude"], p + ".amplitude", m.amplitude, 0, HUGE_VAL, false, " metres")) return false;
            if (!number(s["period"], p + ".period", m.period, 0, HUGE_VAL, true, " seconds")) return false;
            if (s.contains("phase") && !number(s["phase"], p + ".phase", m.phase)) return false;
            if (s.contains("centre") && !vector(s["centre"], p + ".centre", m.centre)) return false;
        } else if (v.contains("rotate")) {
            const std::string p = path + ".rotate";
            const Json& r = v["rotate"];
            if (!fields(r, p, {"axis", "degreesPerSecond"})) return false;
            if (!r.contains("degreesPerSecond")) return fail(p + ".degreesPerSecond", "is missing");
            m.type = MotionType::Rotate;
            // Without an axis the default of MapMotion stands, which is (0, 1, 0), a turn about
            // the vertical.
            if (r.contains("axis") && !direction(r["axis"], p + ".axis", m.axis)) return false;
            if (!number(r["degreesPerSecond"], p + ".degreesPerSecond", m.degreesPerSecond)) return false;
        } else if (v.contains("path")) {
            const std::string p = path + ".path";
            const Json& w = v["path"];
            if (!fields(w, p, {"points", "speed", "wait"})) return false;
            for (const char* required : {"points", "speed"})
                if (!w.contains(required)) return fail(join(p, required), "is missing");
            m.type = MotionType::Path;
            const Json& points = w["points"];
            if (!points.is_array() || points.size() < 2)
                return fail(p + ".points", "must be an array of at least 2 points [x, y, z]");
            for (size_t i = 0; i < points.size(); ++i) {
                Float3 point;
                if (!vector(points[i], p + ".points[" + std::to_string(i) + "]", point)) return false;
                m.points.push_back(point);
            }
            // The speed must be above 0, since at speed 0 the time between two points would have
            // no end. The wait may be 0 and is 0 when left out.
            if (!number(w["speed"], p + ".speed", m.speed, 0, HUGE_VAL, true, " metres per second")) return false;
            if (w.contains("wait") && !number(w["wait"], p + ".wait", m.wait, 0, HUGE_VAL, false, " seconds"))
                return false;
        }
        return true;
    }

    bool hinge(const Json& v, const std::string& path, MapHinge& h) {
        if (!fields(v, path, {"pivot", "axis", "limits"})) return false;
        h.present = true;
        if (v.contains("pivot") && !vector(v["pivot"], path + ".pivot", h.pivot)) return false;
        if (v.contains("axis") && !direction(v["axis"], path + ".axis", h.axis)) return false;
        // Without limits the hinge stays unlimited and low and high mean nothing. Equal limits are
        // accepted; only low above high is refused.
        if (v.contains("limits")) {
            double limits[2];
            if (!numbers(v["limits"], path + ".limits", 2, limits)) return false;
            if (limits[0] > limits[1]) return fail(path + ".limits", "must be [low, high] degrees with low <= high");
            h.limited = true;
            h.low = float(limits[0]), h.high = float(limits[1]);
        }
        return true;
    }

    // The fields a primitive and a composite share: position, rotation, colour, friction,
    // restitution. basis gets the rotation.
    bool placement(const Json& v, const std::string& path, MapObject& o, Basis basis) {
        if (!v.contains("position")) return fail(path + ".position", "is missing");
        if (!vector(v["position"], path + ".position", o.position)) return false;
        // An absent rotation stays at zero degrees. The basis is therefore written on every
        // successful return, and the callers need no default of their own.
        double degrees[3] = {0, 0, 0};
        if (v.contains("rotation") && !numbers(v["rotation"], path + ".rotation", 3, degrees)) return false;
        rotationBasis(degrees, basis);
        if (v.contains("colour")) {
            const Json& c = v["colour"];
            if (!c.is_array() || (c.size() != 3 && c.size() != 4))
                return fail(path + ".colour", "must be [r, g, b] or [r, g, b, a], each 0 to 1");
            // Alpha starts at 1, so a colour of three numbers is opaque; a fourth number
            // overwrites it.
            double rgba[4] = {0, 0, 0, 1};
            for (size_t i = 0; i < c.size(); ++i)
                if (!number(c[i], path + ".colour[" + std::to_string(i) + "]", rgba[i], 0, 1)) return false;
            o.coloured = true;
            o.colour = {float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3])};
        }
        double d;
        if (v.contains("friction")) {
            if (!number(v["friction"], path + ".friction", d, 0, 100)) return false;
            o.friction = float(d);
        }
        if (v.contains("restitution")) {
            if (!number(v["restitution"], path + ".restitution", d, 0, 1)) return false;
            o.restitution = float(d);
        }
        return true;
    }

    bool kindName(const Json& v, const std::string& path, int32_t& kind) {
        if (!v.is_string()) return fail(path, std::string("must be a string, not ") + typeName(v));
        const std::string name = v.get<std::string>();
        if (name == "static") kind = Static;
        else if (name == "staticCcd") kind = StaticCcd;
        else if (name == "kinematic") kind = Kinematic;
        else if (name == "dynamic") kind = Dynamic;
        else return fail(path, "unknown kind '" + name + "' (known: static, staticCcd, kinematic, dynamic)");
        return true;
    }

    static void setBasis(MapObject& o, const Basis b) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) o.basis[r][c] = float(b[r][c]);
    }

    bool primitive(const Json& v, const std::string& path, MapData& map) {
        if (!fields(v, path,
                    {"shape", "size", "position", "rotation", "mass", "colour", "friction", "restitution", "kind",
                     "slide", "rotate", "path", "conveyor", "hinge"}))
            return false;
        MapObject o;
        o.path = path;
        // Looked up without asking whether it exists, which the library does not allow for a
        // missing key of a constant object. objects() sends an entry here only when it contains
        // shape.
        const Json& shape = v["shape"];
        if (!shape.is_string()) return fail(path + ".shape", std::string("must be a string, not ") + typeName(shape));
        const std::string name = shape.get<std::string>();
        if (name == "box") o.shapeType = Box;
        else if (name == "sphere") o.shapeType = Sphere;
        else if (name == "cylinder") o.shapeType = Cylinder;
        else if (name == "capsule") o.shapeType = Capsule;
        else return fail(path + ".shape", "unknown shape '" + name + "' (known: box, sphere, cylinder, capsule)");
        if (!v.contains("size")) return fail(path + ".size", "is missing");
        double size[3];
        if (!numbers(v["size"], path + ".size", 3, size, true)) return false;
        switch (o.shapeType) {
        // Only x counts for a sphere, as its diameter, yet all three numbers must be present and
        // above 0.
        case Sphere: o.dimensions = {float(size[0] / 2), float(size[0] / 2), float(size[0] / 2)}; break;
        case Capsule:
            if (size[1] < size[0])
                return fail(path + ".size", "a capsule's height (y) must be at least its diameter (x)");
            // The second value is the full length between the centres of the two round ends, not a
            // half extent. Size [1, 1.8, 1] gives radius 0.5 and length 0.8; a height equal to the
            // diameter gives length 0, a sphere. The z size is checked but not used.
            o.dimensions = {float(size[0] / 2), float(size[1] - size[0]), float(size[0] / 2)};
            break;
        default: o.dimensions = {float(size[0] / 2), float(size[1] / 2), float(size[2] / 2)}; break;
        }
        Basis basis;
        if (!placement(v, path, o, basis)) return false;
        setBasis(o, basis);
        double mass = 0;
        if (v.contains("mass") && !number(v["mass"], path + ".mass", mass, 0, HUGE_VAL, false, " kilograms"))
            return false;
        o.mass = float(mass);
        if (!motion(v, path, o)) return false;
        if (v.contains("conveyor")) {
            const std::string p = path + ".conveyor";
            if (!fields(v["conveyor"], p, {"velocity"})) return false;
            if (!v["conveyor"].contains("velocity")) return fail(p + ".velocity", "is missing");
            if (!vector(v["conveyor"]["velocity"], p + ".velocity", o.beltVelocity)) return false;
            // Looks at the motion type, so motion has to have run before the conveyor is read.
            if (o.motion.type != MotionType::None) return fail(p, "a conveyor stands still: no slide, rotate or path");
            o.conveyor = true;
        }
        if (v.contains("hinge") && !hinge(v["hinge"], path + ".hinge", o.hinge)) return false;

        const bool moves = o.motion.type != MotionType::None || o.conveyor;
        // The kind that follows from the other fields: a mass above 0 means dynamic, otherwise a
        // motion or a conveyor means kinematic, otherwise static. A kind in the file replaces this
        // guess, and the checks below hold for both. An object with mass 5 and a slide is taken
        // for dynamic and then refused, because what moves by itself must be kinematic.
        o.kind = o.mass > 0 ? Dynamic : moves ? Kinematic : Static;
        if (v.contains("kind") && !kindName(v["kind"], path + ".kind", o.kind)) return false;
        if (o.kind == Dynamic && !(o.mass > 0)) return fail(path + ".mass", "a dynamic object needs a mass above 0");
        if (o.kind != Dynamic && o.mass != 0)
            return fail(path + ".mass", "only a dynamic object has a mass (static and kinematic ones: 0)");
        if (moves && o.kind != Kinematic) return fail(path + ".kind", "an object that moves by itself is kinematic");
        if (o.hinge.present && o.kind != Dynamic)
            return fail(path + ".hinge", "only a dynamic object turns on a hinge");
        // Appended only after the last check, so a refused primitive never enters the list. The
        // object is moved from here and must not be read afterwards.
        map.objects.push_back(std::move(o));
        return true;
    }

    // Stairs and ramps: boxes in the composite's own frame (x forward, y up), then placed.
    bool composite(const Json& v, const std::string& path, MapData& map) {
        const bool stairs = v.contains("stairs");
        // Only the chosen composite's key is in the list, and size, mass, motions, conveyor and
        // hinge are not, so any of these on stairs or a ramp is an unknown field.
        if (!fields(v, path,
                    {stairs ? "stairs" : "ramp", "position", "rotation", "colour", "friction", "restitution", "kind"}))
            return false;
        // The template for all the boxes of this composite: colour, friction, restitution and kind
        // are read once and copied into each. Its mass stays 0, as a static body needs.
        MapObject base;
        Basis basis;
        if (!placement(v, path, base, basis)) return false;
        base.kind = Static;
        if (v.contains("kind")) {
            if (!kindName(v["kind"], path + ".kind", base.kind)) return false;
            if (base.kind != Static && base.kind != StaticCcd)
                return fail(path + ".kind", "stairs and ramps are static or staticCcd");
        }
        base.shapeType = Box;
        const Float3 origin = base.position;
        // Places one box given its centre, half extents and own turn in the composite's frame. The
        // centre is turned by the composite's rotation and added to its position. With position
        // [10, 0, 0] and rotation [90, 0, 0], a centre of (0.75, 0.3, 0) lands at (10, 0.3,
        // -0.75).
        auto add = [&](const std::string& part, double cx, double cy, double cz, Float3 half, const Basis local) {
            MapObject o = base;
            o.path = part;
            o.dimensions = half;
            const Float3 offset = apply(basis, cx, cy, cz);
            o.position = {origin.x + offset.x, origin.y + offset.y, origin.z + offset.z};
            Basis b;
            // The box's own turn is the right-hand factor and so acts first, then the rotation of
            // the whole composite. Swapped, a ramp turned about y would tilt about the wrong axis.
            multiply(basis, local, b);
            setBasis(o, b);
            map.objects.push_back(std::move(o));
        };
        Basis identity;
        axisTurn(1, 0, identity);
        if (stairs) {
            const std::string p = path + ".stairs";
            const Json& s = v["stairs"];
            if (!fields(s, p, {"steps", "rise", "run", "width"})) return false;
            for (const char* required : {"steps", "rise", "run", "width"})
                if (!s.contains(required)) return fail(join(p, required), "is missing");
            // Tells 10 from 10.5, and refuses 10.0 too, since the library stores that as a
            // floating-point number. The later conversion to int therefore loses nothing.
            if (!s["steps"].is_number_integer()) return fail(p + ".steps", "must be a whole number");
            double steps, rise, run, width;
            if (!number(s["steps"], p + ".steps", steps, 1, 200)) return false;
            if (!number(s["rise"], p + ".rise", rise, 0, HUGE_VAL, true, " metres")) return false;
            if (!number(s["run"], p + ".run", run, 0, HUGE_VAL, true, " metres")) return false;
            if (!number(s["width"], p + ".width", width, 0, HUGE_VAL, true, " metres")) return false;
            // Each step a solid block down to the base: nothing to fall through under a tread.
            for (int i = 0; i < int(steps); ++i) {
                // With rise 0.2, run 0.3 and width 1, the third step (i = 2) is 0.6 high. Its
                // centre is at x 0.75 and y 0.3, its half extents are 0.15, 0.3 and 0.5, and it
                // spans x from 0.6 to 0.9.
                const double height = rise * (i + 1);
                add(p + " step " + std::to_string(i + 1), run * (i + 0.5), height / 2, 0,
                    {float(run / 2), float(height / 2), float(width / 2)}, identity);
            }
        } else {
            const std::string p = path + ".ramp";
            const Json& r = v["ramp"];
            if (!fields(r, p, {"length", "width", "angle", "thickness"})) return false;
            for (const char* required : {"length", "width", "angle"})
                if (!r.contains(required)) return fail(join(p, required), "is missing");
            double length, width, angle, thickness = 0.1;
            if (!number(r["length"], p + ".length", length, 0, HUGE_VAL, true, " metres")) return false;
            if (!number(r["width"], p + ".width", width, 0, HUGE_VAL, true, " metres")) return false;
            if (!number(r["angle"], p + ".angle", angle, 0, 90, true, " degrees")) return false;
            // The range check above includes its upper end, so exactly 90, a vertical slab, needs
            // this check of its own.
            if (angle >= 90) return fail(p + ".angle", "must be below 90 degrees");
            if (r.contains("thickness") &&
                !number(r["thickness"], p + ".thickness", thickness, 0, HUGE_VAL, true, " metres"))
                return false;
            // A slab whose top surface starts at the position and climbs along x.
            const double a = angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
            Basis tilt;
            axisTurn(2, angle, tilt);
            // The middle of the top surface is (c, s) * length / 2; the centre lies half a
            // thickness below it, against the surface normal (-s, c). For length 4, angle 30 and
            // thickness 0.1 that is x = 1.732 + 0.025 = 1.757 and y = 1 - 0.043 = 0.957.
            add(p, c * length / 2 + s * thickness / 2, s * length / 2 - c * thickness / 2, 0,
                {float(length / 2), float(thickness / 2), float(width / 2)}, tilt);
        }
        return true;
    }

    bool objects(const Json& v, MapData& map) {
        if (!v.is_array()) return fail("objects", std::string("must be an array, not ") + typeName(v));
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string path = "objects[" + std::to_string(i) + "]";
            const Json& o = v[i];
            if (!o.is_object()) return fail(path, std::string("must be an object, not ") + typeName(o));
            // Exactly one of the three must be present, because the choice of reader below rests
            // on it: without shape, composite takes anything that is not stairs for a ramp.
            const int kinds = int(o.contains("shape")) + int(o.contains("stairs")) + int(o.contains("ramp"));
            if (kinds != 1) return fail(path, "needs exactly one of shape, stairs and ramp");
            if (!(o.contains("shape") ? primitive(o, path, map) : composite(o, path, map))) return false;
        }
        // The ground and the player are world objects too.
        const size_t room = maxWorldObjects() - 2;
        // Counted after the composites are expanded, as each box takes a place of its own: stairs
        // with 12 steps use 12. This keeps a map that cannot fit from reaching the loader.
        if (map.objects.size() > room)
            return fail("objects", std::to_string(map.objects.size()) +
                                       " objects (stairs and ramps counted as their boxes): the world holds at most " +
                                       std::to_string(room) + " besides the ground and the player");
        return true;
    }

    bool map(const Json& root, MapData& out) {
        // $schema is accepted with any value and ignored, so that a map can name its schema for an
        // editor. The description is checked for its type but not kept.
        if (!fields(root, "", {"$schema", "description", "player", "camera", "objects"})) return false;
        if (root.contains("description") && !root["description"].is_string())
            return fail("description", "must be a string");
        if (root.contains("player") && !player(root["player"], out)) return false;
        if (root.contains("camera") && !camera(root["camera"], out)) return false;
        // The list itself is required, but an empty one passes and gives a map without objects.
        if (!root.contains("objects")) return fail("objects", "is missing");
        return objects(root["objects"], out);
    }
};

bool validName(const std::wstring& name) {
    // One to 64 characters, ASCII letters, digits, '-' and '_' only. With no dot, slash or colon
    // allowed, a name cannot lead out of the Maps folder or choose another extension.
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
               c == L'_';
    });
}

std::filesystem::path utf8Path(const std::string& utf8) {
    // A path built from a plain char string is read in the system's code page on Windows. The
    // char8_t string states that the bytes are UTF-8, so a folder with accented letters in its
    // name is still found.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace

bool parseMap(const std::string& text, const std::string& file, MapData& out, std::string& error) {
    // Starts from an empty map so that nothing of an earlier read remains. After a fault out may
    // hold the objects read up to that point.
    out = MapData{};
    out.file = file;
    error.clear();
    try {
        Json root;
        DocumentBuilder builder(root);
        // The last argument asks for the whole text to be one document, so anything but white
        // space after the closing brace is a syntax error.
        const bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
        if (!parsed || builder.is_errored()) {
            error = syntaxError(file, builder.message.empty() ? "not a JSON document" : builder.message);
            return false;
        }
        Checker check{file, error};
        return check.map(root, out);
    } catch (const std::bad_alloc&) {
        error = file + ": out of memory while reading it";
        return false;
    }
}

bool readMapFile(const std::wstring& name, MapData& out, std::string& error) {
    const std::string file = "Maps/" + platform::toUtf8(name) + ".json";
    // Tested before the name becomes part of a path on disk; the string built above serves
    // messages only. Up to the final parseMap call, out is left as it was.
    if (!validName(name)) {
        error = "'" + platform::toUtf8(name) + "' is no map name (letters, digits, '-' and '_')";
        return false;
    }
    std::string bytes, reason;
    // The bound passed is one byte above the limit, which leaves the size check below room to
    // notice a file that is too large. Exactly 16,777,216 bytes still pass that check.
    const Status status = platform::readWholeFile(platform::toUtf8(core::makeAssetPath(L"/Maps/", name + L".json")),
                                                  bytes, reason, kMaxMapBytes + 1);
    if (status == kStatusFileNotFound || status == kStatusPathNotFound) {
        error = file + ": no such map ('loadmap' alone lists them)";
        return false;
    }
    if (failed(status)) {
        error = file + ": cannot be read: " + reason;
        return false;
    }
    if (bytes.size() > kMaxMapBytes) {
        error = file + ": larger than " + std::to_string(kMaxMapBytes >> 20) + " MiB";
        return false;
    }
    return parseMap(bytes, file, out, error);
}

std::vector<std::wstring> listMaps() {
    std::vector<std::wstring> names;
    std::error_code ec;
    const std::filesystem::path folder = utf8Path(platform::toUtf8(core::makeBasePath(L"Maps")));
    // Both the opening and the stepping report through ec instead of throwing. A missing Maps
    // folder gives an empty list, and an error part way ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (p.extension() != ".json") continue;
        const std::u8string stem = p.stem().u8string();
        const std::wstring name = platform::fromUtf8(std::string(stem.begin(), stem.end()));
        // Names that readMapFile would refuse are left out, so what is listed can also be asked
        // for.
        if (name != L"map.schema" && validName(name)) names.push_back(name);
    }
    // The directory's own order is unspecified. This one goes by character code, so capitals come
    // before small letters: "Zoo" before "arena".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace world

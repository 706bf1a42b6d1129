// The FBX reader: both syntaxes give the same scene, the object graph, errors on bad input.
#include "fbx_writer.h"
#include "model/fbx/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Checks the FBX reader from bytes to finished scene. Fixtures are parsed into a document, which
// the fbxtest writer turns into other binary flavours or back into ASCII; each result is read
// again and compared with the first scene by expectSameScene. Other tests look at the object graph
// and the ASCII syntax in detail. The error tests hand in broken texts or damage a good binary
// file at known offsets, and expect a refusal with a fitting message, not a crash.
std::string fixturePath(const std::string& name) { return std::string(BRIMVALE_FIXTURES) + "/fbx/" + name; }

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators deliver raw bytes, whitespace included. A file that cannot be opened
    // gives an empty vector, which shows up later as a read error.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

bool read(const std::vector<uint8_t>& bytes, fbx::Scene& scene, std::string& error) {
    return fbx::readScene(bytes.data(), bytes.size(), scene, error);
}

// Stops at the document, before a scene is built, so that the writer can put the same content into
// another form. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
fbx::Document parseAsciiFile(const std::string& path) {
    const auto bytes = readBytes(path);
    fbx::Document doc;
    std::string error;
    EXPECT_TRUE(fbx::parseAscii(bytes.data(), bytes.size(), doc, error)) << error;
    return doc;
}

void expectSameMatrix(const fbx::Matrix& a, const fbx::Matrix& b, const std::string& what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-6) << what << " [" << r << "][" << c << "]";
}

// Everything a caller can observe, compared field by field.
void expectSameScene(const fbx::Scene& a, const fbx::Scene& b) {
    EXPECT_EQ(a.version, b.version);
    // Sizes are asserted before the loops, since b is indexed with the positions of a. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const auto& x = a.nodes[i];
        const auto& y = b.nodes[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.parent, y.parent);
        EXPECT_EQ(x.children, y.children);
        EXPECT_EQ(x.attribute, y.attribute);
        EXPECT_EQ(x.mesh, y.mesh);
        // Stack -1 stands for the rest pose without animation. The cast to int matters: compared
        // with an unsigned size, -1 would become a huge number and the loop would never run.
        for (int s = -1; s < static_cast<int>(a.stacks.size()); ++s)
            for (double t : {0.0, 0.4, 1.3}) {
                const int64_t ticks = fbx::ticksFromSeconds(t);
                expectSameMatrix(fbx::evaluateGlobal(a, static_cast<int>(i), s, ticks),
                                 fbx::evaluateGlobal(b, static_cast<int>(i), s, ticks), x.name);
            }
    }
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        const auto& x = a.meshes[i];
        const auto& y = b.meshes[i];
        ASSERT_EQ(x.controlPoints.size(), y.controlPoints.size());
        for (size_t k = 0; k < x.controlPoints.size(); ++k) {
            // Coordinates are compared exactly, without a tolerance. Writing and reading must
            // carry every bit; only the evaluated matrices above may differ slightly.
            EXPECT_EQ(x.controlPoints[k].x, y.controlPoints[k].x);
            EXPECT_EQ(x.controlPoints[k].y, y.controlPoints[k].y);
            EXPECT_EQ(x.controlPoints[k].z, y.controlPoints[k].z);
        }
        EXPECT_EQ(x.polygonVertices, y.polygonVertices);
        EXPECT_EQ(x.polygonStarts, y.polygonStarts);
        EXPECT_EQ(x.normals.direct, y.normals.direct);
        EXPECT_EQ(x.uvs.direct, y.uvs.direct);
        EXPECT_EQ(x.uvs.index, y.uvs.index);
        EXPECT_EQ(x.uvs.mapping, y.uvs.mapping);
    }
    ASSERT_EQ(a.stacks.size(), b.stacks.size());
    for (size_t i = 0; i < a.stacks.size(); ++i) {
        EXPECT_EQ(a.stacks[i].name, b.stacks[i].name);
        EXPECT_EQ(a.stacks[i].local.start, b.stacks[i].local.start);
        EXPECT_EQ(a.stacks[i].local.stop, b.stacks[i].local.stop);
    }
    ASSERT_EQ(a.curves.size(), b.curves.size());
    for (size_t i = 0; i < a.curves.size(); ++i) {
        ASSERT_EQ(a.curves[i].keys.size(), b.curves[i].keys.size());
        for (size_t k = 0; k < a.curves[i].keys.size(); ++k) {
            const auto& p = a.curves[i].keys[k];
            const auto& q = b.curves[i].keys[k];
            // The raw keys are compared besides the evaluated matrices, because sampling at three
            // times could miss a wrong flag or slope elsewhere on a curve.
            EXPECT_EQ(p.time, q.time);
            EXPECT_EQ(p.value, q.value);
            EXPECT_EQ(p.flags, q.flags);
            EXPECT_EQ(p.rightSlope, q.rightSlope);
            EXPECT_EQ(p.rightWeight, q.rightWeight);
        }
    }
    EXPECT_EQ(a.globalSettings.timelineDefault.stop, b.globalSettings.timelineDefault.stop);
}

// ---------------------------------------------------------------------------------------------

TEST(FbxReader, AsciiAndEveryBinaryFlavourGiveTheSameScene) {
    for (const char* name : {"Models/triangle.fbx", "Models/skeleton.fbx"}) {
        SCOPED_TRACE(name);
        fbx::Scene ascii;
        std::string error;
        ASSERT_TRUE(fbx::readSceneFile(fixturePath(name), ascii, error)) << error;
        EXPECT_FALSE(ascii.binary);
        // The document is parsed apart from the scene above, because the writer needs the record
        // tree and a finished scene no longer offers it.
        const fbx::Document doc = parseAsciiFile(fixturePath(name));
        // The three values are version, zlib compression and null records. Version 7500 matters
        // because its record headers use 64-bit offsets where 7400 has 32-bit ones.
        const fbxtest::WriteOptions flavours[] = {
            {7400, false, true}, {7400, true, true}, {7500, false, true}, {7500, true, false}, {7400, false, false}};
        for (const auto& o : flavours) {
            SCOPED_TRACE(std::to_string(o.version) + (o.compress ? " zlib" : " raw") +
                         (o.nullRecords ? "" : " no-null"));
            fbx::Document versioned = doc;
            fbx::Scene binary;
            ASSERT_TRUE(read(fbxtest::toBinary(versioned, o), binary, error)) << error;
            EXPECT_TRUE(binary.binary);
            binary.version = ascii.version;  // the header's version differs on purpose
            expectSameScene(ascii, binary);
        }
    }
}

// Our character and a real Blender file, turned into ASCII text: the same scene again, with
// hundreds of curves whose attribute data goes through the ASCII integer bit patterns.
TEST(FbxReader, RealBinaryFilesReadTheSameAsTheirAsciiText) {
    for (const std::string& path : {std::string(BRIMVALE_FIXTURES) + "/../../assets/Models/chibi_wolf_anim.fbx",
                                    std::string("/usr/share/assimp/models/FBX/huesitos.fbx")}) {
        // The Debian model exists only where its package is installed, so a missing file is passed
        // over and does not fail the test.
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path);
        const auto bytes = readBytes(path);
        fbx::Document doc;
        std::string error;
        ASSERT_TRUE(fbx::parseBinary(bytes.data(), bytes.size(), doc, error)) << error;
        fbx::Scene binary, ascii;
        // Both scenes come from the one document parsed above, so a difference points to the ASCII
        // writer or the ASCII parser and not to the binary parser.
        ASSERT_TRUE(fbx::buildScene(doc, binary, error)) << error;
        ASSERT_TRUE(read(bytesOf(fbxtest::toAscii(doc)), ascii, error)) << error;
        EXPECT_FALSE(ascii.binary);
        expectSameScene(binary, ascii);
    }
}

TEST(FbxReader, ObjectGraphOfTheSkeletonFixture) {
    fbx::Scene s;
    std::string error;
    ASSERT_TRUE(fbx::readSceneFile(fixturePath("Models/skeleton.fbx"), s, error)) << error;
    EXPECT_EQ(s.version, 7400);
    // The look-up result indexes the nodes directly, so a name passed here has to exist in the
    // fixture.
    auto node = [&](const char* name) -> const fbx::Node& { return s.nodes[fbx::findNodeByName(s, name)]; };
    EXPECT_EQ(s.nodes[0].children.size(), 3u);  // Ground, Hips, Tail in connection order
    // Node 0 is the root. Its children keep the order of the connections, so index 1 is the second
    // one connected.
    EXPECT_EQ(s.nodes[s.nodes[0].children[1]].name, "Hips");
    EXPECT_EQ(node("Hips").attribute, fbx::AttributeType::Skeleton);
    EXPECT_EQ(node("Body").attribute, fbx::AttributeType::Mesh);
    EXPECT_FALSE(node("Ground").hasAttribute);  // a Mesh model without geometry
    EXPECT_EQ(s.nodes[node("Spine").parent].name, "Hips");
    EXPECT_EQ(node("Spine").transform.inheritType, 1);  // from the template
    ASSERT_EQ(s.stacks.size(), 3u);
    EXPECT_EQ(s.stacks[1].name, "Still");
    EXPECT_NE(fbx::findTakeInfo(s, "Walk"), nullptr);
    EXPECT_NE(fbx::findTakeInfo(s, "Still"), nullptr);  // from the stack's own span
    EXPECT_EQ(fbx::findTakeInfo(s, "NoSpan"), nullptr);
    // Spine's rotation curve (0 to 90 degrees about x over 2.5 s) at 1.25 s: 45 degrees.
    const int spine = fbx::findNodeByName(s, "Spine");
    // 1.25 s is half of 2.5 s, so the curve stands at half of 90 degrees. For a turn about x,
    // m[1][1] is the cosine of the angle, about 0.7071.
    const fbx::Matrix local = fbx::evaluateLocal(s, spine, 0, fbx::ticksFromSeconds(1.25));
    EXPECT_NEAR(local.m[1][1], std::cos(3.14159265358979 / 4), 1e-6);
    // Matrices keep the translation in the fourth row, so this is the y offset of Spine, which its
    // own rotation leaves alone.
    EXPECT_NEAR(local.m[3][1], 0.5, 1e-9);
    // Other stacks leave it at rest.
    EXPECT_NEAR(fbx::evaluateLocal(s, spine, 1, fbx::ticksFromSeconds(1.25)).m[1][1], 1.0, 1e-12);
}

TEST(FbxReader, AsciiSyntaxDetails) {
    // Packs many spellings into one text: escaped quotes and line feeds in a name, numbers without
    // blanks between them, exponents, a leading plus, an array broken across lines, and a record
    // with neither values nor children.
    const std::string text =
        "; FBX 7.3.0 project file\n"
        "Objects: {\n"
        "  Model: 5, \"Model::A &quot;q&quot;&lf;\", \"Null\" {\n"
        "    Properties70: {\n"
        "      P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1.5e1,-2,+3\n"
        "      P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1.#INF,-1.#IND,nan\n"
        "    }\n"
        "  }\n"
        "  AnimationCurve: 7, \"AnimCurve::\", \"\" {\n"
        "    KeyTime: *1 {\n      a: 0\n    }\n"
        "    KeyValueFloat: *1 {\n      a: 2\n    }\n"
        "    KeyAttrFlags: *1 {\n      a: 1032\n    }\n"
        "    KeyAttrDataFloat: *4 {\n      a: 1077936128,\n        -1069547520,218434821,0\n    }\n"
        "    KeyAttrRefCount: *1 {\n      a: 1\n    }\n"
        "  }\n"
        "}\n"
        "References:\n"  // no values, no children
        "Connections: {\n  C: \"OO\",5,0\n}\n";
    fbx::Scene s;
    std::string error;
    ASSERT_TRUE(read(bytesOf(text), s, error)) << error;
    EXPECT_EQ(s.version, 7300);
    // The root and model 5, which the connection to id 0 hangs below the root.
    ASSERT_EQ(s.nodes.size(), 2u);
    // The "Model::" prefix is cut off, &quot; becomes a quotation mark and &lf; a line feed.
    EXPECT_EQ(s.nodes[1].name, "A \"q\"\n");
    EXPECT_EQ(s.nodes[1].transform.values[fbx::kTranslation].x, 15.0);
    EXPECT_EQ(s.nodes[1].transform.values[fbx::kTranslation].z, 3.0);
    EXPECT_TRUE(std::isinf(s.nodes[1].transform.values[fbx::kScaling].x));  // old writers' spellings
    EXPECT_TRUE(std::isnan(s.nodes[1].transform.values[fbx::kScaling].y));
    EXPECT_TRUE(std::isnan(s.nodes[1].transform.values[fbx::kScaling].z));
    ASSERT_EQ(s.curves.size(), 1u);
    // Integers in KeyAttrDataFloat are float bit patterns: 3.0 and -3.0, weights of 1/3.
    EXPECT_EQ(s.curves[0].keys[0].rightSlope, 3.0f);
    // 1077936128 is 0x40400000, the bits of 3.0f. -1069547520 is the signed reading of 0xC0400000,
    // the bits of -3.0f, so the sign must survive the parsing before the bits are reinterpreted. A
    // plain numeric conversion would give slopes of about a billion.
    EXPECT_EQ(s.curves[0].keys[0].nextLeftSlope, -3.0f);
}

// ---------------------------------------------------------------------------------------------
// Errors: every bad input fails with a text, none crashes.
// ---------------------------------------------------------------------------------------------

std::string minimalObjects(const std::string& objects, const std::string& connections = "") {
    // The version line has to be there: without it the reader already stops with "no FBX version"
    // and never reaches the object under test.
    return "; FBX 7.4.0 project file\nObjects: {\n" + objects + "}\nConnections: {\n" + connections + "}\n";
}

TEST(FbxReader, BadDocumentsFailWithATellingError) {
    // Left open on purpose; the polygon case adds its indices and the closing brace. Three
    // coordinates make one control point, number 0. A negative index ends a polygon and stands for
    // its complement, so -2 means point 1, which does not exist.
    const std::string mesh = "Geometry: 1, \"Geometry::G\", \"Mesh\" {\n Vertices: *3 { a: 0,0,0 }\n";
    // The last member is a fragment that the message must contain, so each case has to fail for
    // its own reason and not through some earlier error. In the attribute case, for example, one
    // attribute claims 5 keys where the curve has 2; in the cycle case, each model is the child of
    // the other.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "empty"},
        {"FBX 6.1", "; FBX 6.1.0 project file\nObjects: {\n}\n", "not supported"},
        {"no version", "Objects: {\n}\n", "no FBX version"},
        {"unclosed brace", "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::A\", \"Null\" {\n",
         "Missing '}'"},
        {"junk", "; FBX 7.4.0 project file\n\x01\x02", "Unexpected character"},
        {"unterminated string", "; FBX 7.4.0 project file\nA: \"abc", "Unterminated string"},
        {"bad array", "; FBX 7.4.0 project file\nA: *2 {\n a: 1,x\n}\n", "Bad number"},
        {"polygon index", minimalObjects(mesh + " PolygonVertexIndex: *3 { a: 0,0,-2 }\n}\n"),
         "refers to control point 1"},
        {"vertex count", minimalObjects("Geometry: 1, \"Geometry::G\", \"Mesh\" {\n Vertices: *2 { a: 0,0 }\n}\n"),
         "not a multiple of 3"},
        {"curve lengths",
         minimalObjects("AnimationCurve: 1, \"AnimCurve::\", \"\" {\n KeyTime: *2 { a: 0,1 }\n"
                        " KeyValueFloat: *1 { a: 0 }\n}\n"),
         "2 key times but 1 values"},
        {"curve order",
         minimalObjects("AnimationCurve: 1, \"AnimCurve::\", \"\" {\n KeyTime: *2 { a: 5,1 }\n"
                        " KeyValueFloat: *2 { a: 0,1 }\n}\n"),
         "decrease"},
        {"attribute cover",
         minimalObjects("AnimationCurve: 1, \"AnimCurve::\", \"\" {\n KeyTime: *2 { a: 0,1 }\n"
                        " KeyValueFloat: *2 { a: 0,1 }\n KeyAttrFlags: *1 { a: 4 }\n"
                        " KeyAttrDataFloat: *4 { a: 0,0,0,0 }\n KeyAttrRefCount: *1 { a: 5 }\n}\n"),
         "bad key attribute count"},
        {"cycle",
         minimalObjects("Model: 1, \"Model::A\", \"Null\" {\n}\nModel: 2, \"Model::B\", \"Null\" {\n}\n",
                        "C: \"OO\",1,2\nC: \"OO\",2,1\n"),
         "cycle"},
    };
    for (const auto& c : cases) {
        fbx::Scene s;
        std::string error;
        EXPECT_FALSE(read(bytesOf(c.text), s, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(FbxReader, DeepNestingAndLongChainsAreRefused) {
    std::string deep = "; FBX 7.4.0 project file\n";
    // None of the braces is closed, yet the expected message is about depth and not about a
    // missing brace. So the limit has to act on the way down, before the end of the text is
    // reached.
    for (int i = 0; i < 5000; ++i) deep += "A: {\n";
    fbx::Scene s;
    std::string error;
    EXPECT_FALSE(read(bytesOf(deep), s, error));
    EXPECT_NE(error.find("too deeply"), std::string::npos) << error;

    // Here the text itself is flat and only the connections are deep: model 1 hangs below the
    // root, and each later model i below i - 1, down to 300. This reaches the depth limit of the
    // scene, not that of the parser.
    std::string models, links = "C: \"OO\",1,0\n";
    for (int i = 1; i <= 300; ++i) {
        models += "Model: " + std::to_string(i) + ", \"Model::N\", \"Null\" {\n}\n";
        if (i > 1) links += "C: \"OO\"," + std::to_string(i) + "," + std::to_string(i - 1) + "\n";
    }
    EXPECT_FALSE(read(bytesOf(minimalObjects(models, links)), s, error));
    EXPECT_NE(error.find("deeper than"), std::string::npos) << error;
}

// A binary document to damage: the triangle fixture as binary 7.4 with zlib arrays.
std::vector<uint8_t> binaryTriangle(int version = 7400, bool compress = true) {
    // The third option keeps the null records. The offsets used by the damage cases below count on
    // the defaults, 32-bit record headers and compressed arrays.
    return fbxtest::toBinary(parseAsciiFile(fixturePath("Models/triangle.fbx")), {version, compress, true});
}

// Gives the offset of the first match. The callers add to it without testing for npos, so the
// needle has to occur in the file.
size_t findBytes(const std::vector<uint8_t>& hay, const std::string& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

TEST(FbxReader, BinaryHeadersAndArraysAreChecked) {
    fbx::Scene s;
    std::string error;
    struct Case {
        const char* what;
        // Changes the bytes in place at fixed offsets. The file header is 27 bytes long with the
        // version in little-endian order from byte 23: 0xD4, 0x17 is 6100 and 0x4C, 0x1D is 7500.
        // Byte 27 starts the first record with its end offset, so 0x40 in byte 30 moves that end
        // beyond a gigabyte.
        std::function<void(std::vector<uint8_t>&)> damage;
        // An empty fragment matches any message, so the 7500 case only demands a failure and
        // leaves open which check notices it.
        const char* error;
    } cases[] = {
        {"FBX 6100", [](auto& b) { b[23] = 0xD4, b[24] = 0x17; }, "not supported"},
        {"7500 header on 32-bit records", [](auto& b) { b[23] = 0x4C, b[24] = 0x1D; }, ""},
        {"NULs turned into spaces", [](auto& b) { b[20] = ' '; }, "Corrupt binary FBX header"},
        {"huge array count",
         [](auto& b) {
             // Past the 8 letters of the name and the type byte stands the element count, four
             // bytes in little-endian order. These set it to 0x7FFFFFFF, which has to be refused
             // before memory is reserved for it.
             const size_t at = findBytes(b, "Vertices") + 8 + 1;
             b[at] = 0xFF, b[at + 1] = 0xFF, b[at + 2] = 0xFF, b[at + 3] = 0x7F;
         },
         "too large"},
        {"compressed count beyond its data",
         [](auto& b) {
             // The count becomes 0x00100000, or 1048576 elements. That is small enough to pass the
             // size limit, so the mismatch has to be found against the compressed data.
             const size_t at = findBytes(b, "Vertices") + 8 + 1;
             b[at] = 0x00, b[at + 1] = 0x00, b[at + 2] = 0x10, b[at + 3] = 0x00;
         },
         "more elements than its data"},
        {"wrong zlib data",
         [](auto& b) {
             // The further 12 bytes are count, encoding and compressed length, four each. The
             // first two bytes of the zlib stream stay as they are, so the damage hits the packed
             // data behind its header.
             const size_t at = findBytes(b, "Vertices") + 8 + 1 + 12;
             b[at + 2] ^= 0xFF, b[at + 3] ^= 0x55;
         },
         "corrupt"},
        {"unknown encoding", [](auto& b) { b[findBytes(b, "Vertices") + 8 + 1 + 4] = 7; }, "Unknown array encoding"},
        {"unknown property type", [](auto& b) { b[findBytes(b, "Vertices") + 8] = 'Q'; }, "Unknown property type 0x51"},
        {"end offset past the file", [](auto& b) { b[27 + 3] = 0x40; }, "out of range"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh file, so damage does not add up.
        auto bytes = binaryTriangle();
        c.damage(bytes);
        EXPECT_FALSE(read(bytes, s, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// Truncation at every sixteenth and single flipped bytes: any outcome but a crash is fine, and a
// failure always says why.
TEST(FbxReader, TruncatedAndFlippedFilesFailCleanly) {
    // Covers three forms: 32-bit records with zlib arrays, 64-bit records with raw arrays, and
    // ASCII text.
    std::vector<std::vector<uint8_t>> files = {binaryTriangle(7400, true), binaryTriangle(7500, false),
                                               readBytes(fixturePath("Models/skeleton.fbx"))};
    for (const auto& original : files) {
        for (int i = 0; i < 16; ++i) {
            // Keeps i sixteenths of the file: with 1600 bytes, i = 3 keeps 300. i = 0 gives an
            // empty input, and the whole file is never reached.
            std::vector<uint8_t> cut(original.begin(), original.begin() + original.size() * i / 16);
            fbx::Scene s;
            std::string error;
            if (!read(cut, s, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
        // Steps of 7 share no factor with 4 or 8, so over a long file the flips fall on every byte
        // position within such fields.
        for (size_t at = 0; at < original.size(); at += 7) {
            auto bytes = original;
            bytes[at] ^= 0xA5;
            fbx::Scene s;
            std::string error;
            // A flip inside a name or a coordinate can still give a readable file, so success is
            // accepted here.
            if (!read(bytes, s, error)) {
                EXPECT_FALSE(error.empty()) << at;
            }
        }
    }
}

}  // namespace

namespace {

// Newer headers may declare the 141 120 000-ticks-per-second unit; times are read in our unit.
TEST(FbxReader, TimeUnitOfTheHeaderIsHonoured) {
    // Both rounds store the same LocalStop of 141120000. With definition 127 the number is already
    // in our unit and is only divided by kTicksPerSecond; with 0 it counts the header's newer
    // ticks, of which it holds exactly one second.
    for (const auto& [tc, expected] : {std::pair{127, 141120000.0 / fbx::kTicksPerSecond}, std::pair{0, 1.0}}) {
        const std::string text =
            "; FBX 7.7.0 project file\nFBXHeaderExtension: {\n FBXHeaderVersion: 1004\n"
            " OtherFlags: {\n  TCDefinition: " +
            std::to_string(tc) +
            "\n }\n}\n"
            "Objects: {\n AnimationStack: 1, \"AnimStack::S\", \"\" {\n  Properties70: {\n"
            "   P: \"LocalStop\", \"KTime\", \"Time\", \"\",141120000\n  }\n }\n}\n";
        fbx::Scene s;
        std::string error;
        ASSERT_TRUE(fbx::readScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), s, error)) << error;
        ASSERT_EQ(s.stacks.size(), 1u);
        // Goes through secondsFromTicks, so the stop time must already have been converted to our
        // unit when the scene was built.
        EXPECT_NEAR(fbx::secondsFromTicks(s.stacks[0].local.stop), expected, 1e-9) << tc;
    }
}

}  // namespace

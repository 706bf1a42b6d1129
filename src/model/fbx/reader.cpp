// Entry points of the reader: whole documents from memory or files, the importer, look-ups.
#include "model/fbx/document.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fbx {

// Turns bytes or a file path into a Scene and answers small queries on the result. Reading goes
// from a path to a byte buffer, then to a parsed Document, then to the built Scene, and the first
// step that fails ends the chain with its error text. The Importer wraps this in two steps:
// initialize fills a pending scene and importScene hands it out once.
double secondsFromTicks(int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond); }

int64_t ticksFromSeconds(double seconds) {
    const double t = seconds * static_cast<double>(kTicksPerSecond);
    // Negated so that NaN ends here too. Both limits lie just inside the int64 range (about
    // 9.22e18), which keeps llround within what it can represent.
    if (!(t > -9.2e18)) return INT64_MIN;
    if (!(t < 9.2e18)) return INT64_MAX;
    return std::llround(t);
}

// Takes decimal digits: 7530 gives 7, then 75 % 10 = 5, then 753 % 10 = 3. The last digit is
// dropped.
void versionParts(int32_t version, int& major, int& minor, int& revision) {
    major = version / 1000;
    minor = version / 100 % 10;
    revision = version / 10 % 10;
}

const char* mappingName(MappingMode mode) {
    switch (mode) {
    case MappingMode::ByControlPoint: return "ByControlPoint";
    case MappingMode::ByPolygonVertex: return "ByPolygonVertex";
    case MappingMode::ByPolygon: return "ByPolygon";
    case MappingMode::ByEdge: return "ByEdge";
    case MappingMode::AllSame: return "AllSame";
    default: return "none";
    }
}

int Mesh::polygonSize(int i) const {
    if (i < 0 || i >= polygonCount()) return 0;
    // With starts {0, 3, 7}, polygon 1 has 7 - 3 = 4 corners; the closing entry makes i + 1 valid
    // for the last polygon.
    return polygonStarts[i + 1] - polygonStarts[i];
}

int Mesh::polygonVertex(int i, int j) const {
    // A bad i has size 0, so every j fails here before polygonStarts is indexed.
    if (j < 0 || j >= polygonSize(i)) return -1;
    return polygonVertices[polygonStarts[i] + j];
}

int Mesh::textureUVIndex(int i, int j) const {
    if (!uvs.present || uvs.mapping != MappingMode::ByPolygonVertex || j < 0 || j >= polygonSize(i)) return -1;
    // With starts {0, 3, 7}, corner 2 of polygon 1 is 3 + 2 = 5. IndexToDirect then looks up
    // index[5]; otherwise 5 itself is the element.
    const size_t corner = static_cast<size_t>(polygonStarts[i] + j);
    size_t k = corner;
    if (uvs.reference == ReferenceMode::IndexToDirect) {
        if (corner >= uvs.index.size() || uvs.index[corner] < 0) return -1;
        k = static_cast<size_t>(uvs.index[corner]);
    }
    return k < uvs.directCount() ? static_cast<int>(k) : -1;
}

bool readScene(const uint8_t* data, size_t size, Scene& scene, std::string& error) {
    Document doc;
    // A parse failure returns before the caller's scene is touched.
    if (!parseDocument(data, size, doc, error)) return false;
    return buildScene(doc, scene, error);
}

namespace {

// The reader sits below the platform layer, so it opens files itself, under the same rules as
// the platform's whole-file read: only a regular file (a FIFO is refused before it is opened, so
// nothing blocks), and the size is what the reads return. The path is UTF-8 on every system.
bool readRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    namespace fs = std::filesystem;
    // char8_t marks the bytes as UTF-8; plain char would be read in the native encoding, which
    // differs on Windows.
    const fs::path name(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::error_code ec;
    const fs::file_status status = fs::status(name, ec);
    // Tested before ec, which may also be set for a missing path and would give the general
    // message instead.
    if (status.type() == fs::file_type::not_found) {
        error = "File not found: " + path;
        return false;
    }
    if (ec) {
        error = "Cannot read " + path + ": " + ec.message();
        return false;
    }
    if (status.type() != fs::file_type::regular) {
        error = "Cannot read " + path +
                (status.type() == fs::file_type::directory ? ": Is a directory" : ": Not a regular file");
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        error = "Cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the fail bit, but gcount still reports its
        // bytes, so the tail is kept.
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    // Reaching the end sets only the eof and fail bits; bad means a real read error.
    if (in.bad()) {
        error = "Cannot read " + path + ": read error";
        return false;
    }
    return true;
}

}  // namespace

bool readSceneFile(const std::string& path, Scene& scene, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readRegularFile(path, bytes, error)) return false;
    return readScene(bytes.data(), bytes.size(), scene, error);
}

int findNodeByName(const Scene& scene, const std::string& name) {
    for (size_t i = 0; i < scene.nodes.size(); ++i)
        if (scene.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// The result points into scene.takes, so it lasts only while that vector is unchanged. The first
// of duplicate names wins.
const TakeInfo* findTakeInfo(const Scene& scene, const std::string& name) {
    for (const auto& t : scene.takes)
        if (t.name == name) return &t;
    return nullptr;
}

bool initialize(Importer& importer, const std::string& path, int /*fileFormat*/, const IOSettings* /*settings*/) {
    importer.initialized = false;
    importer.errorText.clear();
    importer.pending = Scene{};
    if (!readSceneFile(path, importer.pending, importer.errorText)) {
        // Drops whatever a failed build may have left half filled.
        importer.pending = Scene{};
        return false;
    }
    importer.version = importer.pending.version;
    importer.initialized = true;
    return true;
}

// Works once per successful initialize; version stays set, so fileVersion still answers
// afterwards.
bool importScene(Importer& importer, Scene& scene) {
    if (!importer.initialized) return false;
    scene = std::move(importer.pending);
    // A moved-from Scene has unspecified contents, so it is replaced by an empty one.
    importer.pending = Scene{};
    importer.initialized = false;
    return true;
}

void fileVersion(const Importer& importer, int& major, int& minor, int& revision) {
    versionParts(importer.version, major, minor, revision);
}

}  // namespace fbx

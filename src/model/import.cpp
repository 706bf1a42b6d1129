// FBX scene import: the importer objects, loading a model file into the player's model.
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"

#include <algorithm>

namespace model {

namespace {
// The manager and its settings are static objects, so the addresses handed out below stay valid
// until the program ends. The importer is held by pointer instead, because releaseImporter
// destroys it earlier.
fbx::IOSettings ioSettingsInstance;
fbx::Manager managerInstance;
std::unique_ptr<fbx::Importer> importerInstance;
}  // namespace

fbx::Manager* fbxManager = nullptr;
fbx::Importer* fbxImporter = nullptr;

// Must run before the first Model::load. Until then both global pointers are null, and loadScene
// answers with a warning and false.
Status loadStartingFiles() {
    fbxManager = &managerInstance;
    ioSettingsInstance.name = "IOSRoot";
    fbxManager->ioSettings = &ioSettingsInstance;
    importerInstance = std::make_unique<fbx::Importer>();
    fbxImporter = importerInstance.get();
    return kStatusOk;
}

void releaseImporter() {
    // The global is cleared with the object, so a load after shutdown stops at loadScene's null
    // check and does not reach a destroyed importer.
    importerInstance.reset();
    fbxImporter = nullptr;
}

bool loadScene(fbx::Scene& scene, const std::wstring& fileName, fbx::Manager* manager, fbx::Importer* importer) {
    if (fileName.empty()) {
        core::writeLog(core::LogWarning, true, L"Could not open FBX scene from null path!\n");
        return false;
    }
    if (!manager || !importer) {
        core::writeLog(core::LogWarning, true, L"Call to FbxImporter::Initialize() failed! error: no importer\n");
        return false;
    }
    const std::string path = platform::toUtf8(core::makeBasePath(L"Models/" + fileName));
    if (!fbx::initialize(*importer, path, -1, manager->ioSettings)) {
        std::wstring error;
        // The error text is widened byte by byte. Going through unsigned char keeps a byte such as
        // 0xE9 at 233, where a signed char would turn negative first.
        for (unsigned char c : importer->errorText) error += static_cast<wchar_t>(c);
        core::writeLog(core::LogWarning, true, L"Call to FbxImporter::Initialize() failed! error: " + error + L"\n");
        return false;
    }
    if (!fbx::importScene(*importer, scene)) {
        core::writeLog(core::LogWarning, true, L"Could not import FBX scene from file '" + fileName + L"'!\n");
        return false;
    }
    // The last four characters are dropped as the extension without being compared: "wolf.fbx"
    // gives "wolf". A name of four characters or fewer gives an empty one.
    const std::wstring shortName = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::wstring();
    scene.name = platform::toUtf8(shortName);
    int major = 0, minor = 0, revision = 0;
    fbx::fileVersion(*importer, major, minor, revision);
    core::writeLog(core::LogEcho, true,
                   L"Loaded FBX scene from file '" + shortName + L"' (FBX v" + std::to_wstring(major) + L"." +
                       std::to_wstring(minor) + L"." + std::to_wstring(revision) + L")\n");
    return true;
}

// Loads in a fixed order: import, meshes and materials, skeleton and clips, then skins, which need
// both the extracted meshes and the prepared bones. A failed import or a scene without meshes
// returns before the mesh is touched, but scale is already set by then.
void Model::load(Float3 modelScale, const std::wstring& fileName, bool everyMesh) {
    scale = modelScale;
    auto scene = std::make_unique<fbx::Scene>();
    scene->name = platform::toUtf8(fileName);
    if (!loadScene(*scene, fileName, fbxManager, fbxImporter)) return;
    const std::vector<int> meshes = everyMesh ? collectAllMeshes(*scene) : collectMeshes(*scene);
    if (meshes.empty()) {
        core::writeLog(
            core::LogWarning, true,
            L"FBX scene '" + fileName + (everyMesh ? L"' has no mesh!\n" : L"' has no mesh under its root node!\n"));
        return;
    }
    // Without everyMesh only the first mesh is used, even when several lie under the root, so
    // neither loop over the extra meshes runs.
    const size_t meshCount = everyMesh ? meshes.size() : 1;
    // The folder keeps its final slash because texture names are appended to it directly:
    // "chars/wolf.fbx" gives "chars/", and a name without a slash gives Models/ itself.
    const size_t slash = fileName.find_last_of(L"/\\");
    const std::string folder = platform::toUtf8(core::makeBasePath(
        L"Models/" + (slash == std::wstring::npos ? std::wstring() : fileName.substr(0, slash + 1))));
    // One table serves all meshes of this load, so a texture shared by several of them is decoded
    // once.
    MaterialImages images;
    releaseMeshArrays(mesh);
    // The entries of meshes are node indices; the node's mesh field leads to the geometry.
    mesh = extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh], everyMesh);
    mesh.material = loadMeshMaterial(*scene, meshes[0], folder, images);
    meshName = platform::fromUtf8(scene->nodes[meshes[0]].name);
    // Emptied here so that the return for unskinned characters below leaves no skin of an earlier
    // model behind.
    skin = SkinData{};
    // The others are drawn in the first one's space, where their nodes put them at rest.
    extraMeshes.clear();
    const fbx::Matrix firstInverse = fbx::inverseAffine(fbx::restGlobal(*scene, meshes[0]));
    chosen = everyMesh;
    if (everyMesh) {
        fileToCharacter = fileAxesAndUnits(scene->globalSettings);
        // Mesh space goes through the node's rest place into file space, then into the character's
        // axes and metres, so fileToCharacter has to be set first.
        meshToCharacter = core::multiply(toMatrix(fbx::restGlobal(*scene, meshes[0])), fileToCharacter);
    }
    for (size_t i = 1; i < meshCount; ++i) {
        const fbx::Node& node = scene->nodes[meshes[i]];
        ExtraMesh& extra = extraMeshes.emplace_back();
        extra.name = platform::fromUtf8(node.name);
        extra.mesh = extractMesh(scene->meshes[node.mesh], everyMesh);
        extra.mesh.material = loadMeshMaterial(*scene, meshes[i], folder, images);
        // Multiplying this by meshToCharacter cancels the first node's rest transform and leaves
        // the mesh's own. With unrotated, unscaled nodes at x = 2 for the first and x = 5 for this
        // one, the placement moves by 3.
        extra.placement = toMatrix(fbx::multiply(fbx::restGlobal(*scene, meshes[i]), firstInverse));
    }
    // Copied before the move below, after which the local scene pointer is null. From there on the
    // scene is reached through animation.scene.
    const std::vector<std::string> warnings = scene->warnings;
    animation.prepare(std::move(scene));
    if (!core::settings.skinnedCharacter) return;
    for (const std::string& w : warnings) core::writeLog(core::LogWarning, true, platform::fromUtf8(w) + L"\n");
    if (animation.scene) skin = buildSkin(*animation.scene, meshes[0], mesh, animation);
    else skin.unskinnedReason = L"the model has no skeleton";
    if (skin.vertices.empty())
        core::writeLog(core::LogWarning, true, L"The character is drawn unskinned: " + skin.unskinnedReason + L".\n");
    for (size_t i = 1; i < meshCount; ++i) {
        // The first mesh is not in extraMeshes, so the indices differ by one: meshes[3] belongs to
        // extraMeshes[2].
        ExtraMesh& extra = extraMeshes[i - 1];
        if (animation.scene) extra.skin = buildSkin(*animation.scene, meshes[i], extra.mesh, animation);
        else extra.skin.unskinnedReason = L"the model has no skeleton";
        if (extra.skin.vertices.empty())
            core::writeLog(
                core::LogWarning, true,
                L"The mesh '" + extra.name + L"' is drawn unskinned: " + extra.skin.unskinnedReason + L".\n");
    }
}

Model playerModel;

Matrix fileAxesAndUnits(const fbx::GlobalSettings& g) {
    // The unit factor counts centimetres: 1 gives 0.01, 100 gives 1 and 2.54 gives 0.0254. Zero or
    // a negative factor is taken as centimetres.
    const float metres = g.unitScaleFactor > 0 ? static_cast<float>(g.unitScaleFactor / 100.0) : 0.01f;
    const int up = g.upAxis, front = g.frontAxis, coord = g.coordAxis;
    const bool distinct = up >= 0 && up < 3 && front >= 0 && front < 3 && coord >= 0 && coord < 3 && up != front &&
                          up != coord && front != coord;
    // Three axes that are out of range or repeat one another cannot form a turn, so only the units
    // are converted.
    if (!distinct) return core::scaling(metres, metres, metres);
    // Row a holds where the file's axis a goes.
    Matrix m;
    // Clears the diagonal, since the three entries written below may lie off it.
    for (int i = 0; i < 3; ++i) m.m[5 * i] = 0;
    auto sign = [](int32_t s) { return s < 0 ? -1.0f : 1.0f; };
    m.m[4 * coord + 0] = sign(g.coordAxisSign) * metres;
    // For a file in centimetres with up axis 2 and a positive sign, entry 9 becomes 0.01, so a
    // point at z = 180 lands at y = 1.8.
    m.m[4 * up + 1] = sign(g.upAxisSign) * metres;
    m.m[4 * front + 2] = sign(g.frontAxisSign) * metres;
    return m;
}

namespace {

std::vector<std::wstring> fileList(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t start = 0;
    // The comparison includes the end, so the piece after a final comma is visited too. It is
    // blank and is dropped like other blank pieces: " a.fbx, ,b.fbx" gives "a.fbx" and "b.fbx".
    // Spaces inside a name are kept.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring name = text.substr(start, end - start);
        const size_t first = name.find_first_not_of(L" \t"), last = name.find_last_not_of(L" \t");
        if (first != std::wstring::npos) out.push_back(name.substr(first, last - first + 1));
        start = end + 1;
    }
    return out;
}

// The configured character: every mesh placed by its node, in the file's units and axes, scaled
// by ModelScale or to the body's height, standing on its lowest point; the clip files' clips
// joined by bone name.
void loadChosenCharacter(Model& model, float bodyHeight) {
    const core::Settings& s = core::settings;
    model.load({1, 1, 1}, s.model, true);
    if (model.mesh.positions.empty()) return;
    // The limits start the wrong way round so that the first measured vertex replaces both.
    float lowest = 1e30f, highest = -1e30f;
    auto measure = [&](const MeshData& mesh, const Matrix& toCharacter) {
        for (const Float3& p : mesh.positions) {
            const float y = core::transformPoint(p, toCharacter).y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    };
    measure(model.mesh, model.meshToCharacter);
    for (const ExtraMesh& extra : model.extraMeshes)
        measure(extra.mesh, core::multiply(extra.placement, model.meshToCharacter));
    const float height = highest - lowest;
    // A positive ModelScale wins over the body's height. A flat model has no height to divide by
    // and keeps its size.
    const float k = s.modelScale > 0 ? s.modelScale : (height > 0 ? bodyHeight / height : 1.0f);
    // Scales first, then lifts by the scaled lowest point. With y from -0.1 to 1.7 and a body
    // height of 0.6, k is 1/3 and the lift 0.033, so the model stands from 0 to 0.6.
    const Matrix fit = core::multiply(core::scaling(k, k, k), core::translation(0, height >= 0 ? -lowest * k : 0, 0));
    model.meshToCharacter = core::multiply(model.meshToCharacter, fit);
    // Bones take the same fit as the meshes; otherwise skeleton and skin would differ in size and
    // height.
    model.fileToCharacter = core::multiply(model.fileToCharacter, fit);
    model.scale = {k, k, k};

    Animation& animation = model.animation;
    const std::string modelFile = platform::toUtf8(s.model);
    // Done before clip files are added, while the list holds only the model's own clips; later
    // ones must keep their own file's name.
    for (AnimClip& clip : animation.clips) clip.fileName = modelFile;
    animation.inPlace = !s.rootMotion;
    for (const std::wstring& file : fileList(s.animationFiles)) {
        auto scene = std::make_unique<fbx::Scene>();
        // A file that cannot be read has been logged by loadScene and does not stop the files
        // after it.
        if (!loadScene(*scene, file, fbxManager, fbxImporter)) continue;
        if (!animation.ready) {
            core::writeLog(core::LogWarning, true,
                           L"The clips of '" + file + L"' are left out: the model has no skeleton.\n");
            continue;
        }
        int missingInFile = 0, missingInModel = 0;
        animation.addClipFile(std::move(scene), platform::toUtf8(file), missingInFile, missingInModel);
        if (missingInFile > 0 || missingInModel > 0)
            core::writeLog(core::LogWarning, true,
                           L"The clips of '" + file + L"' skip " + std::to_wstring(missingInFile) +
                               L" bones of the model not in the file and " + std::to_wstring(missingInModel) +
                               L" bones of the file not in the model.\n");
    }
}

}  // namespace

void loadPlayerModel(Model& model, float bodyHeight) {
    if (core::settings.model.empty()) model.load(kPlayerModelScale, kPlayerModelFile);
    else loadChosenCharacter(model, bodyHeight);
}

}  // namespace model

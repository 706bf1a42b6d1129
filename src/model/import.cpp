// FBX scene import: the importer objects, loading a model file into the player's model.
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "model/model.h"
#include "platform/platform.h"

#include <algorithm>

namespace model {

namespace {
fbx::IOSettings ioSettingsInstance;
fbx::Manager managerInstance;
std::unique_ptr<fbx::Importer> importerInstance;
}  // namespace

fbx::Manager* fbxManager = nullptr;
fbx::Importer* fbxImporter = nullptr;

Status loadStartingFiles() {
    fbxManager = &managerInstance;
    ioSettingsInstance.name = "IOSRoot";
    fbxManager->ioSettings = &ioSettingsInstance;
    importerInstance = std::make_unique<fbx::Importer>();
    fbxImporter = importerInstance.get();
    return kStatusOk;
}

void releaseImporter() {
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
        for (unsigned char c : importer->errorText) error += static_cast<wchar_t>(c);
        core::writeLog(core::LogWarning, true, L"Call to FbxImporter::Initialize() failed! error: " + error + L"\n");
        return false;
    }
    if (!fbx::importScene(*importer, scene)) {
        core::writeLog(core::LogWarning, true, L"Could not import FBX scene from file '" + fileName + L"'!\n");
        return false;
    }
    const std::wstring shortName = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::wstring();
    scene.name = platform::toUtf8(shortName);
    int major = 0, minor = 0, revision = 0;
    fbx::fileVersion(*importer, major, minor, revision);
    core::writeLog(core::LogEcho, true,
                   L"Loaded FBX scene from file '" + shortName + L"' (FBX v" + std::to_wstring(major) + L"." +
                       std::to_wstring(minor) + L"." + std::to_wstring(revision) + L")\n");
    return true;
}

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
    const size_t meshCount = everyMesh ? meshes.size() : 1;
    releaseMeshArrays(mesh);
    mesh = extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh]);
    meshName = platform::fromUtf8(scene->nodes[meshes[0]].name);
    skin = SkinData{};
    // The others are drawn in the first one's space, where their nodes put them at rest.
    extraMeshes.clear();
    const fbx::Matrix firstInverse = fbx::inverseAffine(fbx::restGlobal(*scene, meshes[0]));
    for (size_t i = 1; i < meshCount; ++i) {
        const fbx::Node& node = scene->nodes[meshes[i]];
        ExtraMesh& extra = extraMeshes.emplace_back();
        extra.name = platform::fromUtf8(node.name);
        extra.mesh = extractMesh(scene->meshes[node.mesh]);
        extra.placement = toMatrix(fbx::multiply(fbx::restGlobal(*scene, meshes[i]), firstInverse));
    }
    const std::vector<std::string> warnings = scene->warnings;
    animation.prepare(std::move(scene));
    if (!core::settings.skinnedCharacter) return;
    for (const std::string& w : warnings) core::writeLog(core::LogWarning, true, platform::fromUtf8(w) + L"\n");
    if (animation.scene) skin = buildSkin(*animation.scene, meshes[0], mesh, animation);
    else skin.unskinnedReason = L"the model has no skeleton";
    if (skin.vertices.empty())
        core::writeLog(core::LogWarning, true, L"The character is drawn unskinned: " + skin.unskinnedReason + L".\n");
    for (size_t i = 1; i < meshCount; ++i) {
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

void loadPlayerModel(Model& model) { model.load(kPlayerModelScale, kPlayerModelFile); }

}  // namespace model

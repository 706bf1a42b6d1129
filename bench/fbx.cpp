// FBX: parse and import time of ours against assimp's ReadFile (no post-processing) on our
// character and the largest assimp test model; the skinned test humanoid with its clip files,
// per MB beside our character (target: at most 2x); two crafted files with many stacks and bones
// (target: each under 100 ms); Animation::update per frame with its heap allocations (target:
// none).
#include "fbx_writer.h"
#include "model/fbx/document.h"
#include "model/model.h"

#include <benchmark/benchmark.h>
#include <assimp/Importer.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {
std::atomic<uint64_t> allocations{0};
}

// Counting replacements of the global allocation functions; GCC cannot see that the pair below
// matches and warns about free() on memory from new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* kFiles[] = {BRIMVALE_BUILD_DIR "/Models/chibi_wolf_anim.fbx",
                        "/usr/share/assimp/models/FBX/animation_with_skeleton.fbx"};

// Milliseconds of CPU time per MB (10^6 bytes) of the files read in each iteration.
benchmark::Counter perMegabyte(const std::vector<std::string>& files) {
    std::error_code error;
    double megabytes = 0;
    for (const std::string& f : files) megabytes += static_cast<double>(std::filesystem::file_size(f, error)) / 1e6;
    // Inverted rate: seconds per (value x iterations), so a thousandth of the megabytes gives milliseconds.
    return benchmark::Counter(megabytes / 1000.0,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What Model::load does after the file is read: first root mesh, skeleton, clips.
void BM_OursParseAndImport(benchmark::State& state) {
    const char* path = kFiles[state.range(0)];
    state.SetLabel(path);
    for (auto _ : state) {
        auto scene = std::make_unique<fbx::Scene>();
        std::string error;
        if (!fbx::readSceneFile(path, *scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        model::Model m;
        const std::vector<int> meshes = model::collectMeshes(*scene);
        if (!meshes.empty()) m.mesh = model::extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh]);
        m.animation.prepare(std::move(scene));
        benchmark::DoNotOptimize(m.mesh.positions.data());
    }
    state.counters["msPerMB"] = perMegabyte({path});
}
BENCHMARK(BM_OursParseAndImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A character of one's own as the skinned game imports it: every mesh of the model file with its
// skin, the skeleton, then each clip file joined by bone name (each file's own clip). scripts/bench
// sets its time per MB beside the wolf's.
#define BRIMVALE_CHARACTERS BRIMVALE_SOURCE_DIR "/tests/fixtures/characters/Models/"
const std::vector<std::string> kHumanoidFiles = {BRIMVALE_CHARACTERS "hero.fbx", BRIMVALE_CHARACTERS "anim_idle.fbx",
                                                 BRIMVALE_CHARACTERS "anim_walk.fbx",
                                                 BRIMVALE_CHARACTERS "anim_run.fbx"};
void BM_HumanoidImport(benchmark::State& state) {
    state.SetLabel("hero.fbx + anim_idle.fbx + anim_walk.fbx + anim_run.fbx");
    for (auto _ : state) {
        auto scene = std::make_unique<fbx::Scene>();
        std::string error;
        if (!fbx::readSceneFile(kHumanoidFiles[0], *scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        model::Model m;
        const std::vector<int> meshes = model::collectAllMeshes(*scene);
        if (meshes.size() < 2) {
            state.SkipWithError("the humanoid has fewer than two meshes");
            return;
        }
        // Split at UV seams, as a chosen character is.
        m.mesh = model::extractMesh(scene->meshes[scene->nodes[meshes[0]].mesh], true);
        for (size_t i = 1; i < meshes.size(); ++i)
            m.extraMeshes.emplace_back().mesh = model::extractMesh(scene->meshes[scene->nodes[meshes[i]].mesh], true);
        m.animation.prepare(std::move(scene));
        m.skin = model::buildSkin(*m.animation.scene, meshes[0], m.mesh, m.animation);
        for (size_t i = 1; i < meshes.size(); ++i)
            m.extraMeshes[i - 1].skin =
                model::buildSkin(*m.animation.scene, meshes[i], m.extraMeshes[i - 1].mesh, m.animation);
        for (size_t f = 1; f < kHumanoidFiles.size(); ++f) {
            auto clips = std::make_unique<fbx::Scene>();
            if (!fbx::readSceneFile(kHumanoidFiles[f], *clips, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            int missingInFile = 0, missingInModel = 0;
            m.animation.addClipFile(std::move(clips), kHumanoidFiles[f], missingInFile, missingInModel);
        }
        if (m.skin.vertices.empty() || m.animation.clips.size() != kHumanoidFiles.size() - 1) {
            state.SkipWithError("the humanoid came in unskinned or without its clips");
            return;
        }
        benchmark::DoNotOptimize(m.skin.vertices.data());
    }
    state.counters["msPerMB"] = perMegabyte(kHumanoidFiles);
}
BENCHMARK(BM_HumanoidImport)->Unit(benchmark::kMillisecond);

// A binary file of `bones` flat skeleton nodes and `stacks` animation stacks that each state
// their own span: many look-ups by name, none of them with anything to find twice. Written as
// ASCII text first, then converted.
std::vector<uint8_t> craftedFile(int stacks, int bones) {
    std::string text = "; FBX 7.4.0 project file\nObjects:  {\n";
    for (int i = 0; i < bones; ++i)
        text += "\tModel: " + std::to_string(1000000 + i) + ", \"Model::Bone" + std::to_string(i) +
                "\", \"LimbNode\" {\n\t}\n";
    for (int i = 0; i < stacks; ++i)
        text += "\tAnimationStack: " + std::to_string(2000000 + i) + ", \"AnimStack::Take" + std::to_string(i) +
                "\", \"\" {\n\t\tProperties70:  {\n\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," +
                std::to_string(46186158000LL * (1 + i % 7)) + "\n\t\t}\n\t}\n";
    text += "}\n";
    fbx::Document doc;
    std::string error;
    if (!fbx::parseDocument(reinterpret_cast<const uint8_t*>(text.data()), text.size(), doc, error)) return {};
    return fbxtest::toBinary(doc);
}

void BM_OursCrafted(benchmark::State& state) {
    const std::vector<uint8_t> file = craftedFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(std::to_string(state.range(0)) + " stacks, " + std::to_string(state.range(1)) + " bones, " +
                   std::to_string(file.size() / 1024) + " KB");
    for (auto _ : state) {
        auto scene = std::make_unique<fbx::Scene>();
        std::string error;
        if (!fbx::readScene(file.data(), file.size(), *scene, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        model::Model m;
        m.animation.prepare(std::move(scene));
        benchmark::DoNotOptimize(m.animation.clips.data());
    }
}
BENCHMARK(BM_OursCrafted)->Args({2000, 2000})->Args({60000, 1})->Unit(benchmark::kMillisecond);

void BM_AssimpReadFile(benchmark::State& state) {
    const char* path = kFiles[state.range(0)];
    state.SetLabel(path);
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnimationUpdate(benchmark::State& state) {
    auto scene = std::make_unique<fbx::Scene>();
    std::string error;
    if (!fbx::readSceneFile(kFiles[0], *scene, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    model::Animation animation;
    animation.prepare(std::move(scene));
    animation.currentClip = static_cast<unsigned>(state.range(0));
    const uint64_t before = allocations.load();
    uint64_t frames = 0;
    for (auto _ : state) {
        animation.update(1.0 / 60.0);
        ++frames;
    }
    // Read before the counters below: each new counter allocates.
    const uint64_t allocated = allocations.load() - before;
    state.counters["bones"] = static_cast<double>(animation.bones.size());
    state.counters["allocs/frame"] = static_cast<double>(allocated) / static_cast<double>(frames);
    if (allocated != 0) state.SkipWithError("the animation step allocated");
}
BENCHMARK(BM_AnimationUpdate)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// The skinned character's animation step (updateBlended) on the 20-bone wolf's walk and the
// 160-bone test chain's clip (target: the chain at most 3x the wolf: each bone's node evaluated
// once, below its parent), with its heap allocations (target: none).
const char* kPoseFiles[] = {BRIMVALE_BUILD_DIR "/Models/chibi_wolf_anim.fbx",
                            BRIMVALE_SOURCE_DIR "/tests/fixtures/characters/Models/chain.fbx"};
void BM_AnimationStep(benchmark::State& state) {
    const char* path = kPoseFiles[state.range(0)];
    auto scene = std::make_unique<fbx::Scene>();
    std::string error;
    if (!fbx::readSceneFile(path, *scene, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.SetLabel(path);
    model::Animation animation;
    animation.prepare(std::move(scene));
    animation.currentClip = state.range(0) == 0 ? 1 : 0;
    animation.updateBlended(1.0 / 60.0, 1.0, true);
    const uint64_t before = allocations.load();
    uint64_t frames = 0;
    for (auto _ : state) {
        animation.updateBlended(1.0 / 60.0, 1.0, true);
        ++frames;
    }
    // Read before the counters below: each new counter allocates.
    const uint64_t allocated = allocations.load() - before;
    state.counters["bones"] = static_cast<double>(animation.bones.size());
    state.counters["allocs/frame"] = static_cast<double>(allocated) / static_cast<double>(frames);
    if (allocated != 0) state.SkipWithError("the animation step allocated");
}
BENCHMARK(BM_AnimationStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

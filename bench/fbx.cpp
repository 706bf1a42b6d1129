// FBX: parse and import time of ours against assimp's ReadFile (no post-processing) on our
// character and the largest assimp test model; Animation::update per frame with its heap
// allocations (target: none).
#include "model/model.h"

#include <assimp/Importer.hpp>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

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
}
BENCHMARK(BM_OursParseAndImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
    state.counters["bones"] = static_cast<double>(animation.bones.size());
    state.counters["allocs/frame"] = static_cast<double>(allocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_AnimationUpdate)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

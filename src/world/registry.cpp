// The registry of spawnable kinds and the built-in spawn function.
#include "core/console_output.h"
#include "core/log.h"
#include "world/world_internal.h"

namespace world {

std::vector<ObjectKindEntry> objectKinds;

void registerObjectKind(std::wstring id, SpawnFunction spawn) { objectKinds.push_back({std::move(id), spawn}); }

bool spawnBuiltinObject(std::wstring id, float x, float y, float z) {
    if (id == L"cube") return appendWorldObject(Dynamic, Box, 10.0f, {0.3f, 0.3f, 0.3f}, btVector3(x, y, z), nullptr);
    if (id == L"test") {
        core::consolePrint(1, L"callback test\n");
        return true;
    }
    return false;
}

bool spawnObjectsById(const std::wstring& id, uint32_t count, float x, float y, float z) {
    for (const ObjectKindEntry& kind : objectKinds) {
        if (kind.id != id) continue;
        // The room is counted before the first call, so that kinds that make no object stop too.
        const size_t room = worldObjects.size() < kMaxWorldObjects ? kMaxWorldObjects - worldObjects.size() : 0;
        uint32_t calls = 0;
        bool result = false;
        for (; calls < count && calls < room && worldObjects.size() < kMaxWorldObjects; ++calls) {
            const size_t before = worldObjects.size();
            result = kind.spawn(id, x, y, z);
            // What the call made is of this kind ("remove KIND" finds it, a save names it).
            for (size_t i = before; i < worldObjects.size(); ++i) worldObjects[i]->spawnedAs = id;
        }
        if (calls == count) return result;
        core::consolePrint(core::LogWarning, L"Object limit reached: spawned " + std::to_wstring(calls) + L" of " +
                                                 std::to_wstring(count) + L" '" + id + L"' (the world holds at most " +
                                                 std::to_wstring(kMaxWorldObjects) + L" objects)\n");
        return false;
    }
    core::consolePrint(core::LogWarning, L"Unrecognized object id: '" + id + L"'\n");
    return false;
}

}  // namespace world

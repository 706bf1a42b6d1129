// The registry of spawnable kinds and the built-in spawn function.
#include "core/console_output.h"
#include "core/log.h"
#include "world/world_internal.h"

#include <algorithm>

namespace world {

// Maps ids to spawn functions and runs them on request, up to the object limit. Kinds are searched
// in order of registration and the first match ends the search, so a second entry with the same id
// is never reached.
std::vector<ObjectKindEntry> objectKinds;

void registerObjectKind(std::wstring id, SpawnFunction spawn) { objectKinds.push_back({std::move(id), spawn}); }

bool spawnBuiltinObject(std::wstring id, float x, float y, float z) {
    if (id == L"cube") return appendWorldObject(Dynamic, Box, 10.0f, {0.3f, 0.3f, 0.3f}, btVector3(x, y, z), nullptr);
    // Makes no object, yet counts as a success.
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
        const size_t limit = maxWorldObjects();
        const size_t worldRoom = worldObjects.size() < limit ? limit - worldObjects.size() : 0;
        const size_t room = std::min(worldRoom, kMaxSpawnAtOnePoint);
        uint32_t calls = 0;
        bool result = false;
        for (; calls < count && calls < room && worldObjects.size() < limit; ++calls) {
            const size_t before = worldObjects.size();
            result = kind.spawn(id, x, y, z);
            // What the call made is of this kind ("remove KIND" finds it, a save names it).
            for (size_t i = before; i < worldObjects.size(); ++i) worldObjects[i]->spawnedAs = id;
        }
        if (calls == count) return result;
        const std::wstring made = std::to_wstring(calls) + L" of " + std::to_wstring(count) + L" '" + id + L"'";
        if (worldRoom <= kMaxSpawnAtOnePoint)
            core::consolePrint(core::LogWarning, L"Object limit reached: spawned " + made +
                                                     L" (the world holds at most " + std::to_wstring(limit) +
                                                     L" objects)\n");
        else
            core::consolePrint(core::LogWarning, L"Spawned " + made + L": at most " +
                                                     std::to_wstring(kMaxSpawnAtOnePoint) +
                                                     L" start at one point (spawn the rest elsewhere)\n");
        return false;
    }
    core::consolePrint(core::LogWarning, L"Unrecognized object id: '" + id + L"'\n");
    return false;
}

}  // namespace world

// The registry of spawnable kinds and the built-in spawn function.
#include "core/console_output.h"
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
        bool result = false;
        for (uint32_t i = 0; i < count; ++i) result = kind.spawn(id, x, y, z);
        return result;
    }
    core::consolePrint(3, L"Unrecognized object id: '" + id + L"'\n");
    return false;
}

}  // namespace world

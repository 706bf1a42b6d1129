// The console's "spawn" command: objects of a registered kind at the player or at given
// coordinates.
#include "console/console.h"
#include "core/log.h"
#include "world/world_internal.h"

namespace world {

bool spawnCommand(const console::CommandWords& words) {
    console::SpawnArguments request;
    if (!console::parseSpawnArguments(words, request)) return false;
    float x = request.x, y = request.y, z = request.z;
    if (!request.positionGiven && playerObject) {
        const core::Matrix at = getWorldMatrix(*playerObject);
        x = at.m[12], y = at.m[13], z = at.m[14];
    }
    const std::wstring& id = words[1];
    if (!spawnObjectsById(id, static_cast<uint32_t>(request.quantity), x, y, z)) return false;
    core::consolePrint(core::LogSuccess, L"Spawned " + std::to_wstring(request.quantity) + L" '" + id +
                                             L"' at coordinates " + console::formatPosition(x, y, z) + L"\n");
    return true;
}

}  // namespace world

// The console's "remove" command: spawned objects taken out of the world (the selected one, one
// by index, every one of a kind, or all); the level's own objects stay.
#include "console/console.h"
#include "core/game_state.h"
#include "core/log.h"
#include "world/world_internal.h"

#include <algorithm>
#include <cwchar>

namespace world {

namespace {

void reply(uint8_t colour, const std::wstring& text) { core::consolePrint(colour, text + L"\n"); }

std::wstring levelReply(size_t index) {
    return L"Object " + std::to_wstring(index) +
           L" belongs to the level: the ground, the player and the level's "
           L"objects are never removed";
}

// A whole word of decimal digits.
bool readIndex(const std::wstring& word, size_t& out) {
    // Nine digits give at most 999,999,999, so the sum below cannot overflow. A longer run of
    // digits is not an index and is looked up as a kind name.
    if (word.empty() || word.size() > 9) return false;
    size_t value = 0;
    for (wchar_t c : word) {
        if (c < L'0' || c > L'9') return false;
        // "42" goes 0, then 4, then 4 * 10 + 2 = 42.
        value = value * 10 + static_cast<size_t>(c - L'0');
    }
    out = value;
    return true;
}

bool knownKind(const std::wstring& id) {
    return std::any_of(objectKinds.begin(), objectKinds.end(), [&](const ObjectKindEntry& k) { return k.id == id; });
}

// The caller has already checked that the index is in range and not one of the level's; nothing is
// checked again here.
void removeOne(size_t index) {
    // Copied before the removal, because afterwards this index may name another object or none.
    const std::wstring what = worldObjects[index]->spawnedAs;
    std::vector<bool> gone(worldObjects.size());
    gone[index] = true;
    removeWorldObjects(gone);
    reply(core::LogSuccess, L"Removed object " + std::to_wstring(index) + (what.empty() ? L"" : L" ('" + what + L"')"));
}

}  // namespace

void kindWords(std::vector<std::wstring>& out) {
    for (const ObjectKindEntry& kind : objectKinds) out.push_back(kind.id);
}

void removeWords(std::vector<std::wstring>& out) {
    kindWords(out);
    out.push_back(L"all");
}

bool removeCommand(const console::CommandWords& words) {
    const size_t count = worldObjects.size();
    if (words.size() < 2) {
        const int32_t selected = core::debugToggles.selectedObjectIndex;
        // The sign is tested before the cast, since -1 as size_t would be a huge number. The
        // second test catches a selection beyond the end of the list.
        if (selected < 0 || static_cast<size_t>(selected) >= count) {
            reply(core::LogWarning, L"No object is selected (comma and period select one in the physics view)");
            return false;
        }
        if (static_cast<size_t>(selected) < levelObjectCount) {
            reply(core::LogWarning, levelReply(static_cast<size_t>(selected)));
            return false;
        }
        removeOne(static_cast<size_t>(selected));
        return false;
    }
    const std::wstring& word = words[1];
    size_t index = 0;
    // Digits are tried first, so a kind whose id is all digits could not be removed by name.
    if (readIndex(word, index)) {
        if (index >= count) {
            reply(core::LogWarning, L"No object has index " + word + L" (there are " + std::to_wstring(count) + L")");
            return false;
        }
        if (index < levelObjectCount) {
            reply(core::LogWarning, levelReply(index));
            return false;
        }
        removeOne(index);
        return false;
    }
    // The word "all" wins over a kind that might carry that id.
    const bool all = word == L"all";
    if (!all && !knownKind(word)) {
        reply(core::LogWarning, L"Unrecognized object id: '" + word + L"'");
        return false;
    }
    std::vector<bool> gone(count);
    // Starting at levelObjectCount leaves the level's flags false. With 5 level objects and 8 in
    // all, only entries 5 to 7 can become true.
    for (size_t i = levelObjectCount; i < count; ++i) gone[i] = all || worldObjects[i]->spawnedAs == word;
    const size_t removed = removeWorldObjects(gone);
    const std::wstring what = all ? L"spawned objects" : L"'" + word + L"'";
    if (removed == 0) reply(core::LogWarning, L"No " + what + L" to remove");
    else reply(core::LogSuccess, L"Removed " + std::to_wstring(removed) + L" " + what);
    return false;
}

}  // namespace world

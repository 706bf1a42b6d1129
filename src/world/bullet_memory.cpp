// Bullet's memory. Its default aligned allocation takes the block from calloc and then clears it
// once more; for the collision configuration's pools (megabytes) that second clearing is most of
// the physics world's start. Here the block is cleared once, by calloc, which gets fresh pages
// from the system already zero. The layout is Bullet's own (the block's start just before the
// aligned pointer), so a block from either allocator is freed right by the other.
#include "world/world_internal.h"

#include <cstdint>
#include <cstdlib>

namespace world {

namespace {

void* zeroedAlignedAlloc(size_t size, int alignment) {
    const size_t align = alignment > 0 ? size_t(alignment) : 1;
    char* block = static_cast<char*>(std::calloc(1, size + sizeof(void*) + (align - 1)));
    if (!block) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(block + sizeof(void*));
    void** aligned = reinterpret_cast<void**>((first + (align - 1)) & ~uintptr_t(align - 1));
    aligned[-1] = block;
    return aligned;
}

void zeroedAlignedFree(void* memory) {
    if (memory) std::free(static_cast<void**>(memory)[-1]);
}

}  // namespace

void useZeroedBulletMemory() { btAlignedAllocSetCustomAligned(zeroedAlignedAlloc, zeroedAlignedFree); }

}  // namespace world

// Bullet's memory as the world gives it out.
#include "world_fixture.h"

#include <algorithm>
#include <cstdint>

namespace {

using world_test::FreshWorld;

// Bullet reads some of its blocks before writing them (its pools, its arrays' spare room): with the
// world's allocator they still come aligned and cleared, a block reused after being written too.
TEST_F(FreshWorld, BulletBlocksComeAlignedAndCleared) {
    struct Case {
        size_t size;
        int alignment;
    };
    for (const Case c : {Case{1, 16}, Case{24, 16}, Case{1000, 64}, Case{4u << 20, 16}, Case{40, 1}}) {
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<unsigned char*>(btAlignedAlloc(c.size, c.alignment));
            ASSERT_NE(block, nullptr) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % uintptr_t(c.alignment), 0u) << c.size;
            size_t nonZero = 0;
            for (size_t i = 0; i < c.size; ++i) nonZero += block[i] != 0;
            EXPECT_EQ(nonZero, 0u) << c.size << " bytes, round " << round;
            std::fill(block, block + c.size, 0xA5);
            btAlignedFree(block);
        }
    }
}

}  // namespace

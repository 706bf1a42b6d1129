// The console's "remove": which objects go, what is refused, and that the order, the selection,
// the contact maps and the memory stay sound.
#include "console/console.h"
#include "console_test_support.h"
#include "world_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

class Remove : public world_test::FreshWorld {
protected:
    static Lines run(const std::wstring& line) {
        const size_t before = core::consoleOutput.outputLines.size();
        console::runConsoleCommand(line);
        return consoletest::shownLines(before);
    }
    // The x of every object's origin, in list order: the cubes are spawned at distinct x.
    static std::vector<float> xs() {
        std::vector<float> out;
        for (const world::WorldObject* o : world::worldObjects) out.push_back(positionOf(*o).x());
        return out;
    }
    void SetUp() override {
        FreshWorld::SetUp();
        // Objects 2..5 are cubes at x = 2, 3, 4, 5.
        for (int i = 2; i < 6; ++i) run(L"spawn cube 1 " + std::to_wstring(i) + L" 0.3 5");
        core::consoleOutput = core::ConsoleOutput{};
    }
};

TEST_F(Remove, RepliesAndWhatIsLeft) {
    struct Row {
        const wchar_t* line;
        Lines reply;
        std::vector<float> xsAfter;  // ground at 0, player at 1
    } rows[] = {
        {L"remove 1",
         {L"[3]Object 1 belongs to the level: the ground, the player and the level's objects are never removed"},
         {0, 1, 2, 3, 4, 5}},
        {L"remove 0",
         {L"[3]Object 0 belongs to the level: the ground, the player and the level's objects are never removed"},
         {0, 1, 2, 3, 4, 5}},
        {L"remove 6", {L"[3]No object has index 6 (there are 6)"}, {0, 1, 2, 3, 4, 5}},
        {L"remove sword", {L"[3]Unrecognized object id: 'sword'"}, {0, 1, 2, 3, 4, 5}},
        {L"remove test", {L"[3]No 'test' to remove"}, {0, 1, 2, 3, 4, 5}},
        {L"remove 3", {L"[1]Removed object 3 ('cube')"}, {0, 1, 2, 4, 5}},
        {L"remove cube", {L"[1]Removed 4 'cube'"}, {0, 1}},
        {L"remove all", {L"[1]Removed 4 spawned objects"}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::toUtf8(row.line));
        SetUp();  // a fresh world per row
        EXPECT_EQ(run(row.line), row.reply);
        std::vector<float> after = xs();
        after[0] = 0, after[1] = 1;  // the ground's origin is 0 and the player's 1 anyway
        EXPECT_EQ(after, row.xsAfter);
    }
}

TEST_F(Remove, SelectionStaysOnItsObjectOrMovesToANeighbour) {
    struct Row {
        int32_t selected;
        const wchar_t* line;
        int32_t after;
    } rows[] = {
        {4, L"remove 2", 3},                       // the same object, one place down
        {3, L"remove 3", 3},                       // the next one takes the place
        {5, L"remove 5", 4},                       // the last: the one before it
        {5, L"remove all", 1},                     // the player
        {1, L"remove all", 1}, {3, L"remove", 3},  // the selected one itself
        {1, L"remove", 1},                         // refused
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::toUtf8(row.line) + " with " + std::to_string(row.selected) + " selected");
        SetUp();
        core::debugToggles.selectedObjectIndex = row.selected;
        run(row.line);
        EXPECT_EQ(core::debugToggles.selectedObjectIndex, row.after);
    }
}

TEST_F(Remove, BodiesLeaveTheWorldTheirMemoryIsFreedAndContactsStayValid) {
    runFrames(30);  // the cubes and the player rest on the ground
    const btCollisionObject* ground = world::worldObjects[0]->body;
    ASSERT_EQ(world::contactManifoldsByObject.find(ground)->size(), 5u);
    const int64_t withCubes = world::liveAllocations;
    run(L"remove 4");
    // Refiled at once: the ground's list holds the player and the three cubes left.
    ASSERT_NE(world::contactManifoldsByObject.find(ground), nullptr);
    EXPECT_EQ(world::contactManifoldsByObject.find(ground)->size(), 4u);
    for (const btPersistentManifold* m : *world::contactManifoldsByObject.find(ground)) {
        const btCollisionObject* other = m->getBody0() == ground ? m->getBody1() : m->getBody0();
        EXPECT_TRUE(std::any_of(world::worldObjects.begin(), world::worldObjects.end(),
                                [other](const world::WorldObject* o) { return o->body == other; }));
    }
    run(L"remove all");
    EXPECT_EQ(world::dynamicsWorld->getNumCollisionObjects(), 2);
    EXPECT_EQ(world::worldObjects.size(), 2u);
    EXPECT_LT(world::liveAllocations, withCubes);
    EXPECT_EQ(world::contactManifoldsByObject.find(ground)->size(), 1u);
    EXPECT_EQ(world::contactManifoldsByObject.size(), 2u);  // the ground and the player
    // Spawning again reuses nothing stale.
    run(L"spawn cube 1 3 0.3 3");
    runFrames(30);
    EXPECT_EQ(world::contactManifoldsByObject.find(ground)->size(), 2u);
}

TEST_F(Remove, SpawnAndRemoveAllRoundsLeaveNoAllocationBehind) {
    run(L"remove all");
    const int64_t start = world::liveAllocations;
    for (int round = 0; round < 3; ++round) {
        run(L"spawn cube 50 0 2 0");
        runFrames(3);
        run(L"remove all");
        EXPECT_EQ(world::liveAllocations, start) << "round " << round;
    }
}

}  // namespace

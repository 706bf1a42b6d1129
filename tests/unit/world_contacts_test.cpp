// Contact maps: compared after every step with a straightforward std::map built from the dispatcher.
#include "core/math.h"
#include "world_fixture.h"

#include <map>

namespace {

using world_test::FreshWorld;

struct Reference {
    std::map<const btCollisionObject*, std::vector<btPersistentManifold*>> manifolds;
    std::map<const btCollisionObject*, std::vector<btManifoldPoint*>> points;
};

Reference referenceMaps() {
    Reference r;
    btDispatcher* dispatcher = world::dynamicsWorld->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        r.manifolds[m->getBody0()].push_back(m);
        r.manifolds[m->getBody1()].push_back(m);
        auto& p0 = r.points[m->getBody0()];
        auto& p1 = r.points[m->getBody1()];
        for (int j = 0; j < m->getNumContacts(); ++j) {
            p0.push_back(&m->getContactPoint(j));
            p1.push_back(&m->getContactPoint(j));
        }
    }
    return r;
}

template <typename Map, typename T>
void expectSameAs(const Map& actual, const std::map<const btCollisionObject*, std::vector<T*>>& expected) {
    std::vector<const btCollisionObject*> keys;
    for (const auto& [key, list] : expected) {
        keys.push_back(key);
        const auto* found = actual.find(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, list);
    }
    EXPECT_EQ(actual.keys(), keys);
    EXPECT_EQ(actual.size(), keys.size());
}

void expectMatchesDispatcher() {
    const Reference r = referenceMaps();
    expectSameAs(world::contactManifoldsByObject, r.manifolds);
    expectSameAs(world::contactPointsByObject, r.points);
}

TEST_F(FreshWorld, RestingCubesAreFiledUnderBothBodiesInOrder) {
    // One cube on the ground, one balanced on the player (top at y = 0.6).
    world::WorldObject& onGround = spawnCube(-2, 0.3f, 2);
    world::WorldObject& onPlayer = spawnCube(1, 0.9f, -1);
    for (int frame = 0; frame < 30; ++frame) {
        world::stepPhysics(1.0 / 60.0);
        expectMatchesDispatcher();
    }
    const btCollisionObject* ground = world::worldObjects[0]->body;
    const btCollisionObject* player = world::playerObject->body;

    const auto* playerManifolds = world::contactManifoldsByObject.find(player);
    ASSERT_NE(playerManifolds, nullptr);
    ASSERT_EQ(playerManifolds->size(), 2u);
    // The player comes first in each of its manifolds, against the plane added before it and the
    // cube added after it.
    bool sawGround = false, sawCube = false;
    for (const btPersistentManifold* m : *playerManifolds) {
        EXPECT_EQ(m->getBody0(), player);
        sawGround |= m->getBody1() == ground;
        sawCube |= m->getBody1() == onPlayer.body;
        EXPECT_GT(m->getNumContacts(), 0);
    }
    EXPECT_TRUE(sawGround && sawCube);

    // The player's points carry normals of the other party, pointing up at it.
    const auto* playerPoints = world::contactPointsByObject.find(player);
    ASSERT_NE(playerPoints, nullptr);
    for (const btManifoldPoint* p : *playerPoints) EXPECT_NEAR(std::abs(p->m_normalWorldOnB.y()), 1.0f, 1e-3f);

    const auto* cubeManifolds = world::contactManifoldsByObject.find(onGround.body);
    ASSERT_NE(cubeManifolds, nullptr);
    ASSERT_EQ(cubeManifolds->size(), 1u);
    EXPECT_EQ((*cubeManifolds)[0]->getBody1(), ground);
    EXPECT_EQ(world::contactPointsByObject.find(onGround.body)->size(), 4u);
}

TEST_F(FreshWorld, ContactsThatEndLeaveTheLists) {
    world::WorldObject& cube = spawnCube(1, 0.9f, -1);
    const btCollisionObject* player = world::playerObject->body;
    runFrames(10);
    ASSERT_EQ(world::contactManifoldsByObject.find(player)->size(), 2u);
    // Lift it away: its pair with the player goes; the ground plane's bounds are infinite, so
    // its manifold with the plane stays, without points.
    core::Matrix high = world::getWorldMatrix(cube);
    high.m[12] = -3.0f;
    high.m[13] = 3.0f;
    world::setWorldMatrix(cube, high);
    runFrames(2);
    expectMatchesDispatcher();
    ASSERT_EQ(world::contactManifoldsByObject.find(player)->size(), 1u);
    EXPECT_EQ((*world::contactManifoldsByObject.find(player))[0]->getBody1(), world::worldObjects[0]->body);
    ASSERT_EQ(world::contactManifoldsByObject.find(cube.body)->size(), 1u);
    ASSERT_NE(world::contactPointsByObject.find(cube.body), nullptr);
    EXPECT_TRUE(world::contactPointsByObject.find(cube.body)->empty());
    // And points again once it has landed on the ground.
    runFrames(240);
    expectMatchesDispatcher();
    EXPECT_FALSE(world::contactPointsByObject.find(cube.body)->empty());
}

TEST_F(FreshWorld, ReadersGetEmptyListsThatTheNextStepDrops) {
    // Before any contact exists, as the debug view reads the player's points.
    btCollisionObject* player = world::playerObject->body;
    const size_t before = world::contactPointsByObject.size();
    EXPECT_TRUE(world::contactPointsByObject[player].empty());
    EXPECT_EQ(world::contactPointsByObject.size(), before + 1);
    EXPECT_EQ(world::contactManifoldsByObject.count(player), 0u);  // the other map is untouched

    btCollisionObject stranger;
    world::contactManifoldsByObject[&stranger];
    EXPECT_EQ(world::contactManifoldsByObject.count(&stranger), 1u);
    world::stepPhysics(1.0 / 240.0);
    EXPECT_EQ(world::contactManifoldsByObject.count(&stranger), 0u);
    expectMatchesDispatcher();
    // Also when the step changes nothing: a world at rest.
    runFrames(120);
    world::contactManifoldsByObject[&stranger];
    world::contactPointsByObject[&stranger];
    world::stepPhysics(1.0 / 240.0);
    EXPECT_EQ(world::contactPointsByObject.count(&stranger), 0u);
    expectMatchesDispatcher();
}

TEST_F(FreshWorld, ManyBodiesKeepTheirSlotsAcrossRebuilds) {
    // Enough bodies to grow the slot table several times while contacts come and go.
    for (int i = 0; i < 150; ++i) spawnCube(static_cast<float>(i % 10) * 0.7f - 3, 0.4f + (i / 10) * 0.7f, 3);
    for (int frame = 0; frame < 120; ++frame) {
        world::stepPhysics(1.0 / 60.0);
        if (frame % 20 == 0) expectMatchesDispatcher();
    }
    expectMatchesDispatcher();
    const size_t slots = world::contactStore.slots.size();
    runFrames(60);
    expectMatchesDispatcher();
    EXPECT_EQ(world::contactStore.slots.size(), slots);
}

}  // namespace

// The step of SteppedWorld: Bullet's btDiscreteDynamicsWorld step, phase by phase, over the awake
// bodies alone while no awake body can reach a sleeping one.
//
// What Bullet's step does to a sleeping body that nothing awake touches: its hit fraction, island
// tag and companion id are set to what they already are (1, its island, -1), its velocities and
// forces to zero (which they are once a step of Bullet's own has run since anything else changed
// it: bodiesChanged), its bounds stay (forceUpdateAllAabbs is off), its pairs reach no narrowphase
// (needsCollision), and its island stays asleep. The awake islands' ids are union-find roots
// among the non-static objects' indices, independent of the sleeping ones when the unions of the
// awake pairs come in the same order; the solver gets the same manifolds in the same order, in
// the same batches. Only the order of bodies inside a solver call differs (Bullet's comes from an
// unstable sort of all of them), and the solver works on each body alone there.
#include "world/world_internal.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <cassert>

namespace world {

namespace {

// Bullet's island of a manifold and its sort (both file-local in Bullet).
int manifoldIsland(const btPersistentManifold* m) {
    const btCollisionObject* body0 = m->getBody0();
    // A static or kinematic body carries tag -1, so the other body names the island: a box of
    // island 3 resting on the ground gives 3 whichever of the two is body0.
    return body0->getIslandTag() >= 0 ? body0->getIslandTag() : m->getBody1()->getIslandTag();
}

// Brings the manifolds of one island together in ascending id, the order in which solveConstraints
// walks islands_. quickSort is not stable, so the order within an island depends on the order
// going in; that is why the manifolds are put in dispatcher order first.
struct ByIsland {
    bool operator()(const btPersistentManifold* lhs, const btPersistentManifold* rhs) const {
        return manifoldIsland(lhs) < manifoldIsland(rhs);
    }
};

// m_index1a is a manifold's position in the dispatcher's own array, so no two live manifolds
// compare equal and the result does not depend on the order in which they were collected.
struct ByDispatcherIndex {
    bool operator()(const btPersistentManifold* lhs, const btPersistentManifold* rhs) const {
        return lhs->m_index1a < rhs->m_index1a;
    }
};

inline size_t hashProxy(const btBroadphaseProxy* proxy, size_t mask) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(proxy);
    // The low bits of a pointer barely vary because of alignment, so the slot is taken from the
    // high bits of the product. The shift leaves 24 bits, enough for a table of up to 2^24 slots
    // before the mask runs out of bits to choose from.
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

const btCollisionObject* objectOf(const btBroadphaseProxy* proxy) {
    return static_cast<const btCollisionObject*>(proxy->m_clientObject);
}

}  // namespace

SteppedWorld::~SteppedWorld() {
    // Bullet's destructor removes the objects' pairs after this object's members are gone.
    if (pairWatch_.world) getPairCache()->setInternalGhostPairCallback(nullptr);
}

// Tells whether the settings allow the shortened step at all; stepSimulation asks on each call,
// since they can change between calls. Each condition names a Bullet feature that the phases below
// do not reproduce, or that would touch sleeping bodies.
bool SteppedWorld::fastPossible() const {
    if (!skipSleepingBodies || predictSleepingBodies) return false;
    // The solver calls below pass no joints and always work island by island, and the pair loop
    // follows the cache's order without Bullet's deterministic sort, so any of these settings
    // sends the step to Bullet.
    if (m_constraints.size() > 0 || m_synchronizeAllMotionStates || m_applySpeculativeContactRestitution ||
        m_forceUpdateAllAabbs || !m_islandManager->getSplitIslands() ||
        getDispatchInfo().m_deterministicOverlappingPairs)
        return false;
    // Without deactivation Bullet's step wakes every sleeping body.
    const bool noDeactivation =
        m_debugDrawer ? (m_debugDrawer->getDebugMode() & btIDebugDraw::DBG_NoDeactivation) != 0 : gDisableDeactivation;
    if (noDeactivation || gDeactivationTime == btScalar(0)) return false;
    // The world's dispatcher is Bullet's own (physicsParts).
    return static_cast<const btCollisionDispatcher*>(m_dispatcher1)->getNearCallback() ==
           btCollisionDispatcher::defaultNearCallback;
}

// Rebuilds from scratch all that the shortened step relies on: the awake objects, the awake rigid
// bodies, the proxy table and the watched pairs. It has to run after a step of Bullet's own, when
// sleeping bodies are settled. It returns false, with awakeKnown_ left false, when an object is
// out of the simulation.
bool SteppedWorld::findAwake() {
    awake_.clear();
    awakeBodies_.clear();
    awakeKnown_ = false;
    int islands = 0;
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* object = m_collisionObjects[i];
        const int state = object->getActivationState();
        // The lists stay half filled here, which does no harm: while awakeKnown_ is false,
        // stepSimulation does not use them and PairWatch adds nothing to them.
        if (state == DISABLE_SIMULATION) return false;
        // Sleeping objects use up a number too, so that an awake one gets the index Bullet would
        // give it. With static ground, a sleeping box and an awake box, the numbers are -1, 0 and
        // 1, and only the first or last can enter awake_.
        const int island = object->isStaticOrKinematicObject() ? -1 : islands++;
        if (state != ISLAND_SLEEPING) awake_.push_back({object, island});
    }
    // A second list, because awake_ holds every kind of collision object, static ones included,
    // while the motion phases need rigid bodies. Kinematic bodies are in this one, hence the
    // checks for them in those phases.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        if (m_nonStaticRigidBodies[i]->getActivationState() != ISLAND_SLEEPING)
            awakeBodies_.push_back(m_nonStaticRigidBodies[i]);
    // Sized by all non-static objects, as the numbers in awake_ run over the sleeping ones too.
    // The arrays only grow; calculateSimulationIslands resets the entries it uses in each step.
    if (unionFind_.size() < size_t(islands)) {
        unionFind_.resize(size_t(islands));
        unionSize_.resize(size_t(islands));
    }
    indexAwakeProxies();
    // The callback is installed once and stays, so pairWatch_.world also serves as the mark that
    // there is something for the destructor to undo.
    if (!pairWatch_.world) {
        pairWatch_.world = this;
        getPairCache()->setInternalGhostPairCallback(&pairWatch_);
    }
    // This is the one pass over the whole pair cache; from here on PairWatch and dropSleeping keep
    // the list current. It needs the proxy table built above, because isAwake reads it.
    watchedPairs_.clear();
    const btBroadphasePairArray& pairs = getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
        if (isAwake(pairs[i].m_pProxy0) || isAwake(pairs[i].m_pProxy1))
            watchedPairs_.push_back({pairs[i].m_pProxy0, pairs[i].m_pProxy1});
    awakeKnown_ = true;
    return true;
}

// The cache calls this as it adds a pair. One awake end is enough for the pair to be watched. The
// null result is fine, as the cache keeps its own pair and ignores what the callback returns.
btBroadphasePair* SteppedWorld::PairWatch::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
    if (world->awakeKnown_ && (world->isAwake(proxy0) || world->isAwake(proxy1)))
        world->watchedPairs_.push_back({proxy0, proxy1});
    return nullptr;
}

void* SteppedWorld::PairWatch::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                                     btDispatcher*) {
    // Runs even while awakeKnown_ is false and does nothing for a pair that is not watched. Both
    // orders are compared because the two proxies may arrive swapped relative to the stored pair.
    auto& watched = world->watchedPairs_;
    for (size_t i = 0; i < watched.size(); ++i) {
        if ((watched[i].first == proxy0 && watched[i].second == proxy1) ||
            (watched[i].first == proxy1 && watched[i].second == proxy0)) {
            // Filling the gap with the last entry changes the order of the list, which does not
            // matter: performDiscreteCollisionDetection sorts the pairs by their place in the
            // cache.
            watched[i] = watched.back();
            watched.pop_back();
            break;
        }
    }
    return nullptr;
}

// Shrinks the lists after a shortened step instead of rebuilding them. The island numbers in
// awake_ stay right, since falling asleep does not move an object within the world's array. A pair
// goes only when neither end is awake any more.
void SteppedWorld::dropSleeping() {
    const size_t before = awake_.size();
    awake_.erase(std::remove_if(awake_.begin(), awake_.end(),
                                [](const Awake& a) { return a.object->getActivationState() == ISLAND_SLEEPING; }),
                 awake_.end());
    awakeBodies_.erase(std::remove_if(awakeBodies_.begin(), awakeBodies_.end(),
                                      [](const btRigidBody* b) { return b->getActivationState() == ISLAND_SLEEPING; }),
                       awakeBodies_.end());
    if (awake_.size() == before) return;
    indexAwakeProxies();
    watchedPairs_.erase(
        std::remove_if(watchedPairs_.begin(), watchedPairs_.end(),
                       [this](const auto& pair) { return !isAwake(pair.first) && !isAwake(pair.second); }),
        watchedPairs_.end());
}

void SteppedWorld::indexAwakeProxies() {
    // An open-addressing table whose size is a power of two, so that the mask can replace a
    // division. It stays at most a quarter full: 10 awake objects ask for 44 slots and get 64.
    // Null marks a free slot.
    size_t size = 16;
    while (size < 4 * (awake_.size() + 1)) size *= 2;
    proxyTable_.assign(size, nullptr);
    const size_t mask = size - 1;
    for (const Awake& a : awake_) {
        const btBroadphaseProxy* proxy = a.object->getBroadphaseHandle();
        size_t h = hashProxy(proxy, mask);
        while (proxyTable_[h]) h = (h + 1) & mask;
        proxyTable_[h] = proxy;
    }
}

// Needs a table built by indexAwakeProxies. The probe follows the same path as the insertion, and
// the free slots that are always left there end the search for a proxy that is absent.
bool SteppedWorld::isAwake(const btBroadphaseProxy* proxy) const {
    const size_t mask = proxyTable_.size() - 1;
    for (size_t h = hashProxy(proxy, mask);; h = (h + 1) & mask) {
        if (proxyTable_[h] == proxy) return true;
        if (!proxyTable_[h]) return false;
    }
}

// Bullet's btUnionFind with path compression, on the awake elements only.
int SteppedWorld::findRoot(int x) {
    while (x != unionFind_[size_t(x)]) {
        // Each visited element is pointed at its grandparent, which shortens the path for later
        // searches. With 5 -> 3 -> 1, a search from 5 links 5 straight to 1 and goes on from
        // there.
        unionFind_[size_t(x)] = unionFind_[size_t(unionFind_[size_t(x)])];
        x = unionFind_[size_t(x)];
    }
    return x;
}

void SteppedWorld::uniteIslands(int p, int q) {
    const int i = findRoot(p), j = findRoot(q);
    if (i == j) return;
    // The root of p always goes under the root of q, whatever their sizes, because the surviving
    // root becomes the island's id and so decides the solving order. Uniting (2, 5) and then (5,
    // 7) gives id 7. Swapping the arguments or balancing by size would give other ids.
    unionFind_[size_t(i)] = j;
    unionSize_[size_t(j)] += unionSize_[size_t(i)];
}

// Chooses the path for the whole call. The first call after a change finds awakeKnown_ false and
// runs Bullet's step, after which findAwake fills the lists; the next call can then be the
// shortened one. With steps at 0 no internal step ran, so nothing was settled and the lists are
// not built.
int SteppedWorld::stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep) {
    const bool possible = fastPossible();
    // While the settings forbid the shortened step, Bullet may wake or put to sleep any body, so
    // the lists count as stale until findAwake runs again.
    if (!possible) awakeKnown_ = false;
    stepFast_ = possible && awakeKnown_;
    if (stepFast_) forcedBodies_ = awakeBodies_;
    const int steps = btDiscreteDynamicsWorld::stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
    // Bullet's own step has just settled every sleeping body.
    if (possible && !stepFast_ && steps > 0) findAwake();
    // Cleared so that calls to the overridden methods from outside a step, such as clearForces,
    // take Bullet's full version.
    stepFast_ = phaseFast_ = isolated_ = false;
    return steps;
}

// Bullet calls this, applyGravity, synchronizeMotionStates and clearForces from stepSimulation,
// outside the internal steps, so they test stepFast_. The phases inside an internal step test
// phaseFast_ and isolated_, which are decided anew each time.
void SteppedWorld::saveKinematicState(btScalar timeStep) {
    if (!stepFast_) return btDiscreteDynamicsWorld::saveKinematicState(timeStep);
    for (btRigidBody* body : awakeBodies_)
        if (body->isKinematicObject()) body->saveKinematicState(timeStep);
}

void SteppedWorld::applyGravity() {
    if (!stepFast_) return btDiscreteDynamicsWorld::applyGravity();
    for (btRigidBody* body : awakeBodies_)
        if (body->isActive()) body->applyGravity();
}

void SteppedWorld::predictUnconstraintMotion(btScalar timeStep) {
    // This is the first phase of an internal step, so the flags of that step are set here.
    // isolated_ stays false until the pair loop has shown that no awake body reaches a sleeping
    // one, and lastStepFast_ until updateActivationState has finished the shortened step.
    phaseFast_ = stepFast_;
    isolated_ = lastStepFast_ = false;
    if (phaseFast_) {
        for (btRigidBody* body : awakeBodies_) {
            if (body->isStaticOrKinematicObject()) continue;
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
        return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;
        // This loop stands in for Bullet's on the full path so that sleeping bodies can be left
        // out. predictSleepingBodies brings them back, and fastPossible then refuses the shortened
        // step.
        if (!predictSleepingBodies && body->getActivationState() == ISLAND_SLEEPING) continue;
        // Velocities are integrated in the solver, not here.
        body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
}

void SteppedWorld::createPredictiveContacts(btScalar timeStep) {
    if (!phaseFast_) return btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    // Has to happen even with no awake body: manifolds left from the step before would otherwise
    // be read by calculateSimulationIslands and solveConstraints.
    releasePredictiveContacts();
    if (!awakeBodies_.empty())
        createPredictiveContactsInternal(awakeBodies_.data(), int(awakeBodies_.size()), timeStep);
}

void SteppedWorld::updateAabbs() {
    if (!phaseFast_) return btDiscreteDynamicsWorld::updateAabbs();
    for (const Awake& a : awake_)
        if (a.object->isActive()) updateSingleAabb(a.object);
    // Bounds too large take a body out of the simulation: Bullet's own from here on.
    for (const Awake& a : awake_)
        if (a.object->getActivationState() == DISABLE_SIMULATION) phaseFast_ = false;
}

void SteppedWorld::performDiscreteCollisionDetection() {
    if (!phaseFast_) return btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    updateAabbs();
    // The broadphase adds and removes pairs here, and PairWatch passes that on to watchedPairs_,
    // so the list may be read only after this call.
    computeOverlappingPairs();
    btOverlappingPairCache* cache = m_broadphasePairCache->getOverlappingPairCache();
    auto* dispatcher = static_cast<btCollisionDispatcher*>(m_dispatcher1);
    // updateAabbs may just have cleared phaseFast_. The whole dispatch then runs, and the later
    // phases of this step go to Bullet as well.
    if (!phaseFast_) return dispatcher->dispatchAllCollisionPairs(cache, getDispatchInfo(), m_dispatcher1);

    // Bullet's pair loop without the pairs of two sleeping or static objects, which it skips too
    // (needsCollision); the near callback never removes a pair.
    const btNearCallback nearCallback = dispatcher->getNearCallback();
    const btDispatcherInfo& info = getDispatchInfo();
    btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
    awakePairs_.clear();
    for (const auto& [proxy0, proxy1] : watchedPairs_) {
        const btBroadphasePair* pair =
            cache->findPair(const_cast<btBroadphaseProxy*>(proxy0), const_cast<btBroadphaseProxy*>(proxy1));
        assert(pair && "the watch sees every pair added and removed");
        // The near callback has to work on the cache's own entry, where it stores the collision
        // algorithm, so the index of that entry is kept. It stays valid for the later phases
        // because nothing removes a pair in between.
        awakePairs_.push_back(int(pair - &pairs[0]));
    }
    // Restores the order in which Bullet visits the pairs; new manifolds and island unions depend
    // on it. Watched pairs found at 7, 2 and 5 are handled as 2, 5, 7.
    std::sort(awakePairs_.begin(), awakePairs_.end());
    isolated_ = true;
    for (const int i : awakePairs_) {
        btBroadphasePair& pair = pairs[i];
        const bool awake0 = isAwake(pair.m_pProxy0), awake1 = isAwake(pair.m_pProxy1);
        if (awake0 != awake1) {
            // A sleeping dynamic body in reach of an awake one with a response: Bullet would join
            // their islands or wake it.
            const btCollisionObject* awake = objectOf(awake0 ? pair.m_pProxy0 : pair.m_pProxy1);
            const btCollisionObject* asleep = objectOf(awake0 ? pair.m_pProxy1 : pair.m_pProxy0);
            // Overlapping bounds are enough to clear the flag, even without a contact. A sleeping
            // static object does not clear it, nor does an awake object without contact response,
            // such as a trigger. The loop still goes on, because Bullet's later phases need the
            // contacts of the remaining pairs.
            if (!asleep->isStaticOrKinematicObject() && awake->hasContactResponse()) isolated_ = false;
        }
        nearCallback(pair, *dispatcher, info);
    }
}

void SteppedWorld::calculateSimulationIslands() {
    // Predictive contacts can reach a sleeping body whose bounds do not overlap, so they are
    // checked as well. This comes before any tag is written, so that Bullet's version can still
    // take over from here with all contacts in place.
    if (phaseFast_ && isolated_)
        for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
            const btCollisionObject* body0 = m_predictiveManifolds[i]->getBody0();
            const btCollisionObject* body1 = m_predictiveManifolds[i]->getBody1();
            if (!body0->isStaticOrKinematicObject() && !body1->isStaticOrKinematicObject() &&
                (!body0->isActive() || !body1->isActive()))
                isolated_ = false;
        }
    if (!phaseFast_ || !isolated_) return btDiscreteDynamicsWorld::calculateSimulationIslands();

    // btSimulationIslandManager::updateActivationState and findUnions.
    for (const Awake& a : awake_) {
        // Each awake element starts as its own root, with its tag equal to its index, which is why
        // the unions below can pass island tags. Entries of sleeping objects may hold old values;
        // isolated_ guarantees that no union reaches them.
        if (a.island >= 0) {
            a.object->setIslandTag(a.island);
            unionFind_[size_t(a.island)] = a.island;
            unionSize_[size_t(a.island)] = 1;
        }
        a.object->setCompanionId(-1);
        a.object->setHitFraction(btScalar(1));
    }
    const btBroadphasePair* pairs = getPairCache()->getOverlappingPairArrayPtr();
    for (const int i : awakePairs_) {
        const btCollisionObject* body0 = objectOf(pairs[i].m_pProxy0);
        const btCollisionObject* body1 = objectOf(pairs[i].m_pProxy1);
        // Static, kinematic and response-free objects do not merge, otherwise all the boxes
        // standing on one floor would form a single island. Overlapping bounds are enough for a
        // union, as in Bullet.
        if (body0->mergesSimulationIslands() && body1->mergesSimulationIslands())
            uniteIslands(body0->getIslandTag(), body1->getIslandTag());
    }
    // Predictive contacts join islands too (btDiscreteDynamicsWorld::calculateSimulationIslands).
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
        const btCollisionObject* body0 = m_predictiveManifolds[i]->getBody0();
        const btCollisionObject* body1 = m_predictiveManifolds[i]->getBody1();
        if (!body0->isStaticOrKinematicObject() && !body1->isStaticOrKinematicObject())
            uniteIslands(body0->getIslandTag(), body1->getIslandTag());
    }
    // storeIslandActivationState.
    for (const Awake& a : awake_) {
        if (a.island >= 0) {
            a.object->setIslandTag(findRoot(a.island));
            a.object->setCompanionId(-1);
        } else {
            a.object->setIslandTag(-1);
            a.object->setCompanionId(-2);
        }
    }
}

// The order matters: islands are put to sleep first, then the manifolds are collected and may wake
// bodies again, and only then is it decided which islands to solve. collected_ is kept afterwards
// for changedManifolds.
void SteppedWorld::solveConstraints(btContactSolverInfo& solverInfo) {
    if (!phaseFast_ || !isolated_) return btDiscreteDynamicsWorld::solveConstraints(solverInfo);

    // btSimulationIslandManager::buildIslands: the islands in the order of their ids, each put to
    // sleep when none of its bodies wants to stay awake.
    islands_.clear();
    for (size_t k = 0; k < awake_.size(); ++k)
        if (awake_[k].island >= 0) islands_.push_back({awake_[k].object->getIslandTag(), int(k)});
    // The entries are (island id, position in awake_), so sorting groups the islands and keeps the
    // order of awake_ within each. Ids 4, 2, 4 become (2, 1), (4, 0), (4, 2).
    std::sort(islands_.begin(), islands_.end());
    for (size_t start = 0, end = 0; start < islands_.size(); start = end) {
        const int id = islands_[start].first;
        for (end = start + 1; end < islands_.size() && islands_[end].first == id; ++end) {
        }
        bool allSleeping = true;
        for (size_t i = start; i < end; ++i) {
            const int state = awake_[size_t(islands_[i].second)].object->getActivationState();
            // One body that is active or may not be deactivated keeps the whole island awake. If
            // all of them are at WANTS_DEACTIVATION, they fall asleep together.
            if (state == ACTIVE_TAG || state == DISABLE_DEACTIVATION) allSleeping = false;
        }
        for (size_t i = start; i < end; ++i) {
            btCollisionObject* object = awake_[size_t(islands_[i].second)].object;
            if (allSleeping) {
                object->setActivationState(ISLAND_SLEEPING);
            } else if (object->getActivationState() == ISLAND_SLEEPING) {
                object->setActivationState(WANTS_DEACTIVATION);
                object->setDeactivationTime(0);
            }
        }
    }
    // The manifolds with a body not asleep, in the dispatcher's order: those of the awake pairs
    // and the predictive ones.
    collected_.resize(0);
    btBroadphasePair* pairs = getPairCache()->getOverlappingPairArrayPtr();
    for (const int i : awakePairs_) {
        // A pair has no algorithm when the near callback found nothing to collide, for instance
        // because of filtering, and then it has no manifolds either.
        if (!pairs[i].m_algorithm) continue;
        pairManifolds_.resize(0);
        pairs[i].m_algorithm->getAllContactManifolds(pairManifolds_);
        for (int j = 0; j < pairManifolds_.size(); ++j) collected_.push_back(pairManifolds_[j]);
    }
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) collected_.push_back(m_predictiveManifolds[i]);
    collected_.quickSort(ByDispatcherIndex());
    islandManifolds_.resize(0);
    for (int i = 0; i < collected_.size(); ++i) {
        btPersistentManifold* manifold = collected_[i];
        const btCollisionObject* body0 = manifold->getBody0();
        const btCollisionObject* body1 = manifold->getBody1();
        if (body0->getActivationState() == ISLAND_SLEEPING && body1->getActivationState() == ISLAND_SLEEPING) continue;
        // An awake kinematic body wakes what it touches, even if its island was put to sleep just
        // above. This has to come before the solving loop, which asks isActive of each body to
        // decide whether to skip the island.
        if (body0->isKinematicObject() && body0->getActivationState() != ISLAND_SLEEPING && body0->hasContactResponse())
            body1->activate();
        if (body1->isKinematicObject() && body1->getActivationState() != ISLAND_SLEEPING && body1->hasContactResponse())
            body0->activate();
        // needsResponse rejects manifolds between two static or kinematic bodies, so each one kept
        // has a body with an island id for ByIsland to sort by.
        if (m_dispatcher1->needsResponse(body0, body1)) islandManifolds_.push_back(manifold);
    }
    islandManifolds_.quickSort(ByIsland());

    // solveConstraints with processIslands and InplaceSolverIslandCallback, without joints.
    solverInfo_ = &solverInfo;
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), m_dispatcher1->getNumManifolds());
    const int numManifolds = islandManifolds_.size();
    int startManifold = 0, endManifold = 1;
    for (size_t start = 0, end = 0; start < islands_.size(); start = end) {
        const int id = islands_[start].first;
        islandBodies_.resize(0);
        bool sleeping = true;
        for (end = start; end < islands_.size() && islands_[end].first == id; ++end) {
            btCollisionObject* object = awake_[size_t(islands_[end].second)].object;
            islandBodies_.push_back(object);
            if (object->isActive()) sleeping = false;
        }
        int count = 0;
        btPersistentManifold** first = nullptr;
        // Islands and manifolds are both in ascending id, so one pass over each is enough. With
        // islands 2, 4, 7 and manifolds of 4, 4, 7, island 2 gets none, island 4 the first two and
        // island 7 the last.
        if (startManifold < numManifolds && manifoldIsland(islandManifolds_[startManifold]) == id) {
            first = &islandManifolds_[startManifold];
            for (endManifold = startManifold + 1;
                 endManifold < numManifolds && manifoldIsland(islandManifolds_[endManifold]) == id; ++endManifold) {
            }
            count = endManifold - startManifold;
        }
        if (!sleeping) solveIsland(&islandBodies_[0], islandBodies_.size(), first, count);
        // A sleeping island is not solved, but its manifolds must still be passed over, or the
        // islands after it would find none of theirs.
        if (count) startManifold = endManifold;
    }
    // Solves what is left below the batch threshold; without it those islands would go unsolved in
    // this step.
    solveBatch();
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

// Solves an island at once or gathers small ones into a batch. With a minimum of 128, islands of
// 100 and 40 manifolds are solved together, since 140 exceeds it. Bodies of an island without
// manifolds are added too, because the solver also integrates their velocities.
void SteppedWorld::solveIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                               int numManifolds) {
    if (solverInfo_->m_minimumSolverBatchSize <= 1) {
        m_constraintSolver->solveGroup(bodies, numBodies, manifolds, numManifolds, nullptr, 0, *solverInfo_,
                                       getDebugDrawer(), m_dispatcher1);
        return;
    }
    for (int i = 0; i < numBodies; ++i) batchBodies_.push_back(bodies[i]);
    for (int i = 0; i < numManifolds; ++i) batchManifolds_.push_back(manifolds[i]);
    if (batchManifolds_.size() > solverInfo_->m_minimumSolverBatchSize) solveBatch();
}

void SteppedWorld::solveBatch() {
    // An empty array has no element 0 to take the address of, so null is passed with a count of 0.
    btCollisionObject** bodies = batchBodies_.size() ? &batchBodies_[0] : nullptr;
    btPersistentManifold** manifolds = batchManifolds_.size() ? &batchManifolds_[0] : nullptr;
    m_constraintSolver->solveGroup(bodies, batchBodies_.size(), manifolds, batchManifolds_.size(), nullptr, 0,
                                   *solverInfo_, getDebugDrawer(), m_dispatcher1);
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
}

void SteppedWorld::integrateTransforms(btScalar timeStep) {
    if (!phaseFast_ || !isolated_) return btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    if (!awakeBodies_.empty()) integrateTransformsInternal(awakeBodies_.data(), int(awakeBodies_.size()), timeStep);
}

void SteppedWorld::updateActivationState(btScalar timeStep) {
    if (!phaseFast_ || !isolated_) {
        btDiscreteDynamicsWorld::updateActivationState(timeStep);
        // Bullet's islands may have woken or put to sleep any body.
        if (stepFast_ && !findAwake()) stepFast_ = false;
        return;
    }
    for (btRigidBody* body : awakeBodies_) {
        body->updateDeactivation(timeStep);
        if (body->wantsSleeping()) {
            if (body->isStaticOrKinematicObject()) {
                // A static or kinematic body belongs to no island, so it can sleep at once. The
                // others are only marked here, and solveConstraints of a later step puts their
                // island to sleep as a whole.
                body->setActivationState(ISLAND_SLEEPING);
            } else {
                if (body->getActivationState() == ACTIVE_TAG) body->setActivationState(WANTS_DEACTIVATION);
                // Such a body was put to sleep by solveConstraints in this very step. Its
                // velocities are zeroed now, because later shortened steps no longer visit it and
                // count on them being zero.
                if (body->getActivationState() == ISLAND_SLEEPING) {
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setLinearVelocity(btVector3(0, 0, 0));
                }
            }
        } else if (body->getActivationState() != DISABLE_DEACTIVATION) {
            body->setActivationState(ACTIVE_TAG);
        }
    }
    // Only after the loop, since it erases from the list that the loop runs over.
    dropSleeping();
    ++stepsSkippingSleepingBodies;
    lastStepFast_ = true;
}

// Gives the dispatcher indices of manifolds that were created, released or handled in the latest
// step; an index can appear more than once. False means the changes are not known, and the caller
// has to treat every manifold as changed. The record is cleared either way, so the next query
// starts afresh.
bool SteppedWorld::changedManifolds(std::vector<int>& indices) {
    indices.clear();
    auto* tracked = dynamic_cast<TrackedDispatcher*>(m_dispatcher1);
    if (!tracked) return false;
    const bool known = lastStepFast_ && !tracked->overflowed;
    if (known) {
        // The near callback reaches only the awake pairs' manifolds (collected by the solve).
        indices = tracked->changedIndices;
        for (int i = 0; i < collected_.size(); ++i) indices.push_back(collected_[i]->m_index1a);
    }
    tracked->clearChanges();
    return known;
}

void SteppedWorld::synchronizeMotionStates() {
    if (!stepFast_) return btDiscreteDynamicsWorld::synchronizeMotionStates();
    for (btRigidBody* body : awakeBodies_)
        if (body->isActive()) synchronizeSingleMotionState(body);
}

void SteppedWorld::clearForces() {
    if (!stepFast_) return btDiscreteDynamicsWorld::clearForces();
    // Sleeping bodies' forces are zero; those that fell asleep in this step were in the list.
    for (btRigidBody* body : forcedBodies_) body->clearForces();
}

void SteppedWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    awakeKnown_ = false;
}

// Removal moves the last object into the freed place, which shifts island numbers, and awake_
// holds plain pointers that may soon dangle. Clearing awakeKnown_ makes the next step Bullet's
// own, after which findAwake rebuilds the lists.
void SteppedWorld::removeCollisionObject(btCollisionObject* object) {
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    awakeKnown_ = false;
}

void SteppedWorld::addRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::addRigidBody(body);
    awakeKnown_ = false;
}

void SteppedWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    awakeKnown_ = false;
}

void SteppedWorld::removeRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    awakeKnown_ = false;
}

}  // namespace world

namespace world {

TrackedDispatcher::TrackedDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
    // The reserved capacity is also the limit: note() does not let the list grow past it.
    changedIndices.reserve(1024);
}

void TrackedDispatcher::note(int index) {
    // A full list drops the index and sets overflowed instead of allocating. changedManifolds then
    // returns false, so a lost index is not mistaken for an unchanged manifold.
    if (changedIndices.size() == changedIndices.capacity()) overflowed = true;
    else changedIndices.push_back(index);
}

btPersistentManifold* TrackedDispatcher::getNewManifold(const btCollisionObject* body0,
                                                        const btCollisionObject* body1) {
    btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(body0, body1);
    note(manifold->m_index1a);
    return manifold;
}

void TrackedDispatcher::releaseManifold(btPersistentManifold* manifold) {
    // Read before the release, which takes the manifold out of the array and moves the last one
    // into its slot. Releasing index 3 of 10 puts the manifold from 9 at 3, so 3 is the slot whose
    // content changed.
    note(manifold->m_index1a);
    btCollisionDispatcher::releaseManifold(manifold);
}

}  // namespace world

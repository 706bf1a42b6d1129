// Contact collection: after every internal step each manifold and each of its points is filed
// under both of its bodies, in the dispatcher's order.
//
// A world at rest keeps most of its manifolds from step to step, and sleeping bodies keep theirs
// untouched. So the collector remembers what it saw at each index of the dispatcher's manifold
// array (manifold, bodies, number of points) and rebuilds only the lists of the bodies whose
// entries changed; every other list already holds exactly what a full rebuild would put there.
#include "world/world_internal.h"

#include <algorithm>

namespace world {

ContactStore contactStore;
ContactMap<btPersistentManifold> contactManifoldsByObject(contactStore);
ContactMap<btManifoldPoint> contactPointsByObject(contactStore);

namespace {

inline size_t hashObject(const btCollisionObject* object, size_t mask) {
    // Fibonacci hashing of the address; the product's high bits are the well mixed ones.
    const uint64_t bits = reinterpret_cast<uintptr_t>(object);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

void insertEntry(ContactStore& store, ContactSlot& slot) {
    const size_t mask = store.table.size() - 1;
    size_t h = hashObject(slot.object, mask);
    while (store.table[h].object) h = (h + 1) & mask;
    store.table[h] = {slot.object, &slot};
}

ContactSlot* lookUp(const ContactStore& store, const btCollisionObject* object) {
    if (store.table.empty()) return nullptr;
    const size_t mask = store.table.size() - 1;
    for (size_t h = hashObject(object, mask);; h = (h + 1) & mask) {
        const ContactStore::Entry& e = store.table[h];
        if (e.object == object) return e.slot;
        if (!e.object) return nullptr;
    }
}

ContactSlot& slotFor(ContactStore& store, const btCollisionObject* object) {
    if (ContactSlot* slot = lookUp(store, object)) return *slot;
    if ((store.slots.size() + 1) * 2 > store.table.size()) {
        store.table.assign(std::max<size_t>(64, store.table.size() * 2), ContactStore::Entry{});
        for (ContactSlot& slot : store.slots) insertEntry(store, slot);
    }
    ContactSlot& slot = store.slots.emplace_back();
    slot.object = object;
    // Room for a box among a few others: bodies riding moving platforms keep changing their
    // contacts, and lists that grow one new maximum at a time would allocate in a steady game.
    slot.manifolds.reserve(8);
    slot.points.reserve(32);
    insertEntry(store, slot);
    return slot;
}

void setPresence(ContactStore& store, ContactSlot& slot, bool manifolds, bool points) {
    store.manifoldKeys += manifolds - slot.manifoldsPresent;
    store.pointKeys += points - slot.pointsPresent;
    slot.manifoldsPresent = manifolds;
    slot.pointsPresent = points;
}

void markAffected(ContactStore& store, ContactSlot* slot) {
    if (slot->affected) return;
    slot->affected = true;
    store.affected.push_back(slot);
}

// Appends one manifold and its points to a slot being rebuilt.
void file(ContactStore& store, ContactSlot& slot, btPersistentManifold* manifold, int contacts) {
    if (!slot.filed) {
        slot.filed = true;
        setPresence(store, slot, true, true);
    }
    slot.manifolds.push_back(manifold);
    if (contacts == 0) return;
    const size_t start = slot.points.size();
    slot.points.resize(start + static_cast<size_t>(contacts));
    btManifoldPoint** out = slot.points.data() + start;
    for (int j = 0; j < contacts; ++j) out[j] = &manifold->getContactPoint(j);
}

}  // namespace

template <typename T>
const typename ContactMap<T>::List& ContactMap<T>::operator[](const btCollisionObject* object) {
    constexpr bool points = std::is_same_v<T, btManifoldPoint>;
    ContactSlot& slot = slotFor(store_, object);
    const bool present = points ? slot.pointsPresent : slot.manifoldsPresent;
    if (!present) {
        // Not filed by the last step, so its lists are empty; it lasts until the next step.
        setPresence(store_, slot, slot.manifoldsPresent || !points, slot.pointsPresent || points);
        store_.readerOpened.push_back(&slot);
    }
    if constexpr (points) return slot.points;
    else return slot.manifolds;
}

template <typename T>
const typename ContactMap<T>::List* ContactMap<T>::find(const btCollisionObject* object) const {
    const ContactSlot* slot = lookUp(store_, object);
    if (!slot) return nullptr;
    if constexpr (std::is_same_v<T, btManifoldPoint>) return slot->pointsPresent ? &slot->points : nullptr;
    else return slot->manifoldsPresent ? &slot->manifolds : nullptr;
}

template <typename T>
size_t ContactMap<T>::size() const {
    return std::is_same_v<T, btManifoldPoint> ? store_.pointKeys : store_.manifoldKeys;
}

template <typename T>
std::vector<const btCollisionObject*> ContactMap<T>::keys() const {
    std::vector<const btCollisionObject*> result;
    for (const ContactSlot& slot : store_.slots)
        if (std::is_same_v<T, btManifoldPoint> ? slot.pointsPresent : slot.manifoldsPresent)
            result.push_back(slot.object);
    std::sort(result.begin(), result.end(), std::less<const btCollisionObject*>());
    return result;
}

template class ContactMap<btPersistentManifold>;
template class ContactMap<btManifoldPoint>;

namespace {
void refile(btDynamicsWorld* world);
}  // namespace

void collectContacts(btDynamicsWorld* world, btScalar) {
    ++internalStepCount;
    refile(world);
}

void refileContacts(btDynamicsWorld* world) {
    // Slots of bodies that are gone would stay keyed by their freed addresses.
    contactStore = ContactStore{};
    if (world) refile(world);
}

namespace {

void refile(btDynamicsWorld* world) {
    ContactStore& store = contactStore;
    // What readers filed is dropped, as a rebuild from scratch would.
    for (ContactSlot* slot : store.readerOpened)
        if (!slot->filed) setPresence(store, *slot, false, false);
    store.readerOpened.clear();

    btDispatcher* dispatcher = world->getDispatcher();
    const size_t count = static_cast<size_t>(dispatcher->getNumManifolds());
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    const size_t before = store.seen.size();
    if (count > before) store.seen.resize(count);

    // Which bodies' lists differ from the last step: those of every index whose manifold, bodies
    // or number of points changed, before and after (a freed manifold's address can come back).
    // When the step says which indices it may have changed, only those and the new ones.
    auto compare = [&](size_t i) {
        btPersistentManifold* m = manifolds[i];
        ContactStore::Seen& seen = store.seen[i];
        const btCollisionObject* body0 = m->getBody0();
        const btCollisionObject* body1 = m->getBody1();
        const int contacts = m->getNumContacts();
        if (i < before && seen.manifold == m && seen.body0 == body0 && seen.body1 == body1 && seen.contacts == contacts)
            return;
        if (i < before) {
            markAffected(store, seen.slot0);
            markAffected(store, seen.slot1);
        }
        seen = {m, body0, body1, contacts, &slotFor(store, body0), &slotFor(store, body1)};
        markAffected(store, seen.slot0);
        markAffected(store, seen.slot1);
    };
    auto* stepped = dynamic_cast<SteppedWorld*>(world);
    if (stepped && stepped->changedManifolds(store.changed)) {
        const size_t kept = std::min(before, count);
        for (const int i : store.changed)
            if (size_t(i) < kept) compare(size_t(i));
        for (size_t i = kept; i < count; ++i) compare(i);
    } else {
        for (size_t i = 0; i < count; ++i) compare(i);
    }
    for (size_t i = count; i < before; ++i) {
        markAffected(store, store.seen[i].slot0);
        markAffected(store, store.seen[i].slot1);
    }
    store.seen.resize(count);
    if (store.affected.empty()) return;

    for (ContactSlot* slot : store.affected) {
        slot->manifolds.clear();
        slot->points.clear();
        slot->filed = false;
        setPresence(store, *slot, false, false);
    }
    for (size_t i = 0; i < count; ++i) {
        const ContactStore::Seen& seen = store.seen[i];
        if (seen.slot0->affected) file(store, *seen.slot0, manifolds[i], seen.contacts);
        if (seen.slot1->affected) file(store, *seen.slot1, manifolds[i], seen.contacts);
    }
    for (ContactSlot* slot : store.affected) slot->affected = false;
    store.affected.clear();
}

}  // namespace

}  // namespace world

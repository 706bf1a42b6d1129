// Contact collection: after every internal step each manifold and each of its points is filed
// under both of its bodies. The two maps share one store whose slots and lists survive the
// rebuild, so a world at rest refiles its contacts without allocating.
#include "world/world_internal.h"

#include <algorithm>

namespace world {

ContactStore contactStore;
ContactMap<btPersistentManifold> contactManifoldsByObject(contactStore, &ContactSlot::manifolds,
                                                          &ContactSlot::manifoldStamp, &ContactStore::manifoldKeys);
ContactMap<btManifoldPoint> contactPointsByObject(contactStore, &ContactSlot::points, &ContactSlot::pointStamp,
                                                  &ContactStore::pointKeys);

namespace {

inline size_t hashObject(const btCollisionObject* object, size_t mask) {
    // Fibonacci hashing of the address; its top bits are the best mixed.
    const uint64_t bits = reinterpret_cast<uintptr_t>(object);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

void insertEntry(ContactStore& store, ContactSlot& slot) {
    const size_t mask = store.table.size() - 1;
    size_t h = hashObject(slot.object, mask);
    while (store.table[h].object) h = (h + 1) & mask;
    store.table[h] = {slot.object, &slot};
}

inline ContactSlot* lookUp(const ContactStore& store, const btCollisionObject* object) {
    if (store.table.empty()) return nullptr;
    const size_t mask = store.table.size() - 1;
    for (size_t h = hashObject(object, mask);; h = (h + 1) & mask) {
        const ContactStore::Entry& e = store.table[h];
        if (e.object == object) return e.slot;
        if (!e.object) return nullptr;
    }
}

ContactSlot& addSlot(ContactStore& store, const btCollisionObject* object) {
    // Keep the table at most half full.
    if ((store.slots.size() + 1) * 2 > store.table.size()) {
        store.table.assign(std::max<size_t>(64, store.table.size() * 2), ContactStore::Entry{});
        for (ContactSlot& slot : store.slots) insertEntry(store, slot);
    }
    ContactSlot& slot = store.slots.emplace_back();
    slot.object = object;
    insertEntry(store, slot);
    return slot;
}

inline ContactSlot& slotFor(ContactStore& store, const btCollisionObject* object) {
    ContactSlot* slot = lookUp(store, object);
    return slot ? *slot : addSlot(store, object);
}

// A new generation empties both maps without touching their lists.
void startGeneration(ContactStore& store) {
    if (++store.generation == 0) {
        // After 2^32 rebuilds stamps could match again by accident: clear them once.
        for (ContactSlot& slot : store.slots) slot.manifoldStamp = slot.pointStamp = 0;
        store.generation = 1;
    }
    store.manifoldKeys = 0;
    store.pointKeys = 0;
}

// Makes a slot's list present in this generation, empty.
inline void open(ContactStore& store, ContactSlot& slot, std::vector<btPersistentManifold*>&) {
    if (slot.manifoldStamp != store.generation) {
        slot.manifoldStamp = store.generation;
        slot.manifolds.clear();
        ++store.manifoldKeys;
    }
}

inline void open(ContactStore& store, ContactSlot& slot, std::vector<btManifoldPoint*>&) {
    if (slot.pointStamp != store.generation) {
        slot.pointStamp = store.generation;
        slot.points.clear();
        ++store.pointKeys;
    }
}

inline void appendPoints(std::vector<btManifoldPoint*>& list, btPersistentManifold* manifold, int count) {
    const size_t start = list.size();
    list.resize(start + static_cast<size_t>(count));
    btManifoldPoint** out = list.data() + start;
    for (int j = 0; j < count; ++j) out[j] = &manifold->getContactPoint(j);
}

}  // namespace

const ContactSlot* findContactSlot(const ContactStore& store, const btCollisionObject* object) {
    return lookUp(store, object);
}

ContactSlot& contactSlotFor(ContactStore& store, const btCollisionObject* object) { return slotFor(store, object); }

template <typename T>
typename ContactMap<T>::List& ContactMap<T>::operator[](const btCollisionObject* object) {
    ContactSlot& slot = contactSlotFor(store_, object);
    open(store_, slot, slot.*list_);
    return slot.*list_;
}

template <typename T>
const typename ContactMap<T>::List* ContactMap<T>::find(const btCollisionObject* object) const {
    const ContactSlot* slot = findContactSlot(store_, object);
    return slot && slot->*stamp_ == store_.generation ? &(slot->*list_) : nullptr;
}

template <typename T>
std::vector<const btCollisionObject*> ContactMap<T>::keys() const {
    std::vector<const btCollisionObject*> result;
    for (const ContactSlot& slot : store_.slots)
        if (slot.*stamp_ == store_.generation) result.push_back(slot.object);
    std::sort(result.begin(), result.end(), std::less<const btCollisionObject*>());
    return result;
}

template class ContactMap<btPersistentManifold>;
template class ContactMap<btManifoldPoint>;

void collectContacts(btDynamicsWorld* world, btScalar) {
    ++internalStepCount;
    ContactStore& store = contactStore;
    startGeneration(store);
    btDispatcher* dispatcher = world->getDispatcher();
    const int count = dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* manifold = manifolds[i];
        ContactSlot& a = slotFor(store, manifold->getBody0());
        ContactSlot& b = slotFor(store, manifold->getBody1());
        open(store, a, a.manifolds);
        open(store, b, b.manifolds);
        a.manifolds.push_back(manifold);
        b.manifolds.push_back(manifold);
        // A manifold without points still leaves both point lists present.
        open(store, a, a.points);
        open(store, b, b.points);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        appendPoints(a.points, manifold, points);
        appendPoints(b.points, manifold, points);
    }
}

}  // namespace world

// A fixed ring of the newest values: the frame-time and CPU histories.
#pragma once

#include <cassert>
#include <cstddef>

namespace core {

// A fixed ring of the newest values, oldest first; appending and dropping never allocate.
template <typename T, size_t Capacity>
struct History {
    T items[Capacity] = {};
    size_t start = 0;
    size_t count = 0;

    size_t size() const { return count; }
    const T& operator[](size_t i) const {
        assert(i < count && "History index past the newest value");
        return items[(start + i) % Capacity];
    }
    const T& back() const {
        assert(count > 0 && "History::back on an empty ring");
        return (*this)[count - 1];
    }
    void clear() { start = count = 0; }
    void popFront() {
        if (count == 0) return;
        start = (start + 1) % Capacity;
        --count;
    }
    // Appends; when the ring is full the oldest value makes room.
    void pushBack(T value) {
        if (count == Capacity) popFront();
        items[(start + count) % Capacity] = value;
        ++count;
    }
    static History filled(size_t n, T value) {
        History h;
        for (size_t i = 0; i < n; ++i) h.pushBack(value);
        return h;
    }
};

}  // namespace core

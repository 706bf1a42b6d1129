// Timestamp queries: a ring of sets, each a disjoint query around its timestamps, written in one
// frame and read once its results are in (GetData without flushing, so nothing waits).
#include "d3d11_internal.h"

namespace gpu {
namespace {

struct TimestampSet {
    uint64_t frame = 0;
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* queries[kTimestampMarks] = {};
    uint32_t written = 0;  // mask of the marks written
    bool closed = false;   // ended, not yet read
};

struct Timestamps {
    bool made = false;
    bool failed = false;  // the device refused the queries: none are asked for again
    TimestampSet sets[kTimestampSets];
    uint32_t next = 0;
    TimestampSet* open = nullptr;
};
Timestamps timestamps;

bool makeQueries() {
    D3D11_QUERY_DESC disjoint{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    D3D11_QUERY_DESC stamp{D3D11_QUERY_TIMESTAMP, 0};
    for (TimestampSet& set : timestamps.sets) {
        if (FAILED(state.device->CreateQuery(&disjoint, &set.disjoint))) return false;
        for (ID3D11Query*& q : set.queries)
            if (FAILED(state.device->CreateQuery(&stamp, &q))) return false;
    }
    return true;
}

}  // namespace

void releaseTimestamps() {
    for (TimestampSet& set : timestamps.sets) {
        releaseCom(set.disjoint);
        for (ID3D11Query*& q : set.queries) releaseCom(q);
    }
    timestamps = Timestamps{};
}

bool beginTimestamps(uint64_t frame) {
    Timestamps& t = timestamps;
    if (!state.device || !state.context || t.failed) return false;
    if (!t.made) {
        t.made = true;
        if (!makeQueries()) {
            releaseTimestamps();
            timestamps.failed = true;
            return false;
        }
    }
    TimestampSet& set = t.sets[t.next];
    t.next = (t.next + 1) % kTimestampSets;
    set.frame = frame;
    set.written = 0;
    set.closed = false;
    state.context->Begin(set.disjoint);
    t.open = &set;
    return true;
}

void writeTimestamp(uint32_t mark) {
    TimestampSet* set = timestamps.open;
    if (!set || mark >= kTimestampMarks) return;
    issueDeferredDraws();
    state.context->End(set->queries[mark]);
    set->written |= 1u << mark;
}

void endTimestamps() {
    TimestampSet* set = timestamps.open;
    if (!set) return;
    state.context->End(set->disjoint);
    set->closed = true;
    timestamps.open = nullptr;
}

bool readTimestamps(uint64_t& frame, double (&msSinceFirst)[kTimestampMarks]) {
    Timestamps& t = timestamps;
    TimestampSet* oldest = nullptr;
    for (TimestampSet& set : t.sets)
        if (set.closed && (!oldest || set.frame < oldest->frame)) oldest = &set;
    if (!oldest) return false;
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock{};
    if (state.context->GetData(oldest->disjoint, &clock, sizeof clock, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
        return false;
    UINT64 at[kTimestampMarks] = {};
    for (uint32_t i = 0; i < kTimestampMarks; ++i)
        if ((oldest->written & (1u << i)) &&
            state.context->GetData(oldest->queries[i], &at[i], sizeof at[i], D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            return false;
    oldest->closed = false;
    if (clock.Disjoint || clock.Frequency == 0 || !(oldest->written & 1u)) return false;
    for (uint32_t i = 0; i < kTimestampMarks; ++i)
        msSinceFirst[i] = !(oldest->written & (1u << i)) ? -1.0
                          : at[i] >= at[0]               ? double(at[i] - at[0]) * 1000.0 / double(clock.Frequency)
                                                         : 0.0;
    frame = oldest->frame;
    return true;
}

}  // namespace gpu

// Timestamp queries: a ring of sets, each written in one frame and read once its results are in.
#include "opengl_internal.h"

namespace gpu {
namespace {

struct TimestampSet {
    uint64_t frame = 0;
    GLuint queries[kTimestampMarks] = {};
    uint32_t written = 0;  // mask of the marks written
    bool closed = false;   // ended, not yet read
};

struct Timestamps {
    bool made = false;
    TimestampSet sets[kTimestampSets];
    uint32_t next = 0;  // the set the next frame opens
    TimestampSet* open = nullptr;
};
Timestamps timestamps;

}  // namespace

void releaseTimestamps() {
    if (timestamps.made)
        for (TimestampSet& set : timestamps.sets) glDeleteQueries(GLsizei(kTimestampMarks), set.queries);
    timestamps = Timestamps{};
}

bool beginTimestamps(uint64_t frame) {
    Timestamps& t = timestamps;
    if (!context.created) return false;
    if (!t.made) {
        for (TimestampSet& set : t.sets) glGenQueries(GLsizei(kTimestampMarks), set.queries);
        t.made = true;
    }
    TimestampSet& set = t.sets[t.next];
    t.next = (t.next + 1) % kTimestampSets;
    set.frame = frame;
    set.written = 0;
    set.closed = false;
    t.open = &set;
    return true;
}

void writeTimestamp(uint32_t mark) {
    TimestampSet* set = timestamps.open;
    if (!set || mark >= kTimestampMarks) return;
    issueDeferredDraws();
    glQueryCounter(set->queries[mark], GL_TIMESTAMP);
    set->written |= 1u << mark;
}

void endTimestamps() {
    if (!timestamps.open) return;
    timestamps.open->closed = true;
    timestamps.open = nullptr;
}

// The set's last mark has its result: the marks before it are done then too. Asking costs (the
// driver may flush for it), so one query a set.
bool ready(const TimestampSet& set) {
    uint32_t last = 0;
    for (uint32_t i = 0; i < kTimestampMarks; ++i)
        if (set.written & (1u << i)) last = i;
    GLint available = 0;
    glGetQueryObjectiv(set.queries[last], GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}

// Results need not come in frame order (llvmpipe signals a newer frame's first at times): the
// oldest set that is ready is read.
bool readTimestamps(uint64_t& frame, double (&msSinceFirst)[kTimestampMarks]) {
    TimestampSet* found = nullptr;
    for (TimestampSet& set : timestamps.sets) {
        if (!set.closed) continue;
        if (!(set.written & 1u)) {
            set.closed = false;  // nothing to measure from
            continue;
        }
        if ((!found || set.frame < found->frame) && ready(set)) found = &set;
    }
    if (!found) return false;
    GLuint64 first = 0;
    glGetQueryObjectui64v(found->queries[0], GL_QUERY_RESULT, &first);
    for (uint32_t i = 0; i < kTimestampMarks; ++i) {
        msSinceFirst[i] = -1.0;
        if (!(found->written & (1u << i))) continue;
        GLuint64 at = 0;
        glGetQueryObjectui64v(found->queries[i], GL_QUERY_RESULT, &at);
        msSinceFirst[i] = at >= first ? double(at - first) / 1e6 : 0.0;
    }
    found->closed = false;
    frame = found->frame;
    return true;
}

}  // namespace gpu

// Boxes in one instanced draw: the unit box's corners and indices live in static buffers made at
// start, and each queued box is one instance (its world matrix, rotation, half extents and
// colour), so a world of thousands of boxes costs a draw per few thousand instead of one each.
#include "core/status.h"
#include "graphics/graphics.h"

#include <algorithm>
#include <cstring>

namespace graphics {

namespace {

constexpr float kCorner = 0.57735026f;  // 1 / sqrt(3): corner normals shade the box as a smooth blob

}  // namespace

const MeshVertex unitBoxVertices[kBoxVertexCount] = {
    {{-1, -1, -1}, {-kCorner, -kCorner, -kCorner}, 0, 0}, {{1, -1, -1}, {kCorner, -kCorner, -kCorner}, 0, 0},
    {{1, 1, -1}, {kCorner, kCorner, -kCorner}, 0, 0},     {{-1, 1, -1}, {-kCorner, kCorner, -kCorner}, 0, 0},
    {{-1, -1, 1}, {-kCorner, -kCorner, kCorner}, 0, 0},   {{1, -1, 1}, {kCorner, -kCorner, kCorner}, 0, 0},
    {{1, 1, 1}, {kCorner, kCorner, kCorner}, 0, 0},       {{-1, 1, 1}, {-kCorner, kCorner, kCorner}, 0, 0},
};
const uint32_t boxIndices[kBoxIndexCount] = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4,
                                             6, 2, 3, 6, 3, 7, 6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7};

namespace {

// Boxes per instanced draw: a world of 10,000 takes three.
constexpr uint32_t kQueueCapacity = 4096;

gpu::Buffer boxIndexBuffer;

// Each box draw of a frame fills the next of these queues and draws from that queue's own buffer.
// A queue keeps what it last sent, and a box is written only where it differs from the box in
// its place the frame before: a world at rest writes nothing and uploads nothing.
struct BoxQueue {
    BoxInstance boxes[kQueueCapacity];
    gpu::Buffer buffer;
    uint32_t uploaded = 0;   // the buffer holds boxes[0, uploaded); 0: nothing known
    bool rewritten = false;  // a box was written since the last upload
};
// Three draws of a full queue: MaxObjects' default of 10,000 boxes at rest.
constexpr uint32_t kQueues = 3;
BoxQueue queues[kQueues];
BoxQueue* openQueue = &queues[0];
uint32_t queued = 0;
// Which draw of the frame the open queue serves: the count restarts at each present.
uint32_t drawOfFrame = 0;
uint64_t frameOfDraws = 0;
// The one instance of a mesh drawn through setMeshInstance.
gpu::Buffer meshInstanceBuffer;

}  // namespace

Status loadBoxProgram() {
    static_assert(sizeof(boxIndices) == kBoxIndexCount * 4);
    const ProgramSource source{"VShaderBoxes", "PShaderBoxes", unitBoxVertices};
    if (!loadShaderProgram(boxProgram, boxVertexElements, 11, sizeof(MeshVertex), kBoxVertexCount, L"plain_3D",
                           kPlainRegisters, source))
        return core::lastStatus;
    gpu::BufferDesc indices;
    indices.byteWidth = sizeof(boxIndices);
    indices.bind = gpu::BindFlag::IndexBuffer;
    indices.dynamic = false;
    core::lastStatus = gpu::createBuffer(indices, boxIndices, boxIndexBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create index buffer.\nError code: %s (0x%X)", core::lastStatus);
    gpu::BufferDesc instances;
    instances.byteWidth = sizeof(BoxQueue::boxes);
    instances.bind = gpu::BindFlag::VertexBuffer;
    for (BoxQueue& q : queues) {
        q.uploaded = 0;
        q.rewritten = false;
        core::lastStatus = gpu::createBuffer(instances, nullptr, q.buffer);
        if (failed(core::lastStatus)) break;
    }
    instances.byteWidth = sizeof(BoxInstance);
    if (succeeded(core::lastStatus)) core::lastStatus = gpu::createBuffer(instances, nullptr, meshInstanceBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create shader's vertex buffer.\nError code: %s (0x%X)",
                                   core::lastStatus);
    return kStatusOk;
}

BoxInstance boxInstance(const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour,
                        const Color& tint) {
    BoxInstance box;
    std::memcpy(box.world, world.m, sizeof(box.world));
    const Matrix rotation = normalMatrixOf(world);
    std::memcpy(box.rotation, rotation.m, sizeof(box.rotation));
    box.halfExtents[0] = halfX, box.halfExtents[1] = halfY, box.halfExtents[2] = halfZ, box.halfExtents[3] = 0;
    box.colour = {colour.r * tint.r, colour.g * tint.g, colour.b * tint.b, colour.a * tint.a};
    return box;
}

namespace {

// Puts box in the next place of the open queue, the queue drawn first when it is full.
void enqueue(const BoxInstance& box) {
    if (queued == kQueueCapacity) drawQueuedBoxes();
    if (queued == 0) {
        // What was batched before goes first; what reaches the GPU layer next draws the queue.
        issuePendingDraws();
        gpu::deferDraws(drawQueuedBoxes);
        if (frameOfDraws != gpu::counters.presents) {
            frameOfDraws = gpu::counters.presents;
            drawOfFrame = 0;
        }
        openQueue = &queues[std::min(drawOfFrame++, kQueues - 1)];
    }
    BoxInstance& place = openQueue->boxes[queued++];
    if (std::memcmp(&place, &box, sizeof box) != 0) {
        place = box;
        openQueue->rewritten = true;
    }
}

}  // namespace

void queueBox(const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour, const Color& tint) {
    if (!boxProgram.loaded) {
        const Matrix scene = core::sceneWorld;
        core::sceneWorld = world;
        drawBox(halfX, halfY, halfZ, colour, tint);
        core::sceneWorld = scene;
        return;
    }
    enqueue(boxInstance(world, halfX, halfY, halfZ, colour, tint));
}

void queueBoxInstance(const BoxInstance& box) {
    if (!boxProgram.loaded) {
        // x 1 leaves the colour as it is: the pixels of queueBox's drawBox.
        Matrix world;
        std::memcpy(world.m, box.world, sizeof(box.world));
        queueBox(world, box.halfExtents[0], box.halfExtents[1], box.halfExtents[2], box.colour, Color{1, 1, 1, 1});
        return;
    }
    enqueue(box);
}

bool setMeshInstance(const Matrix& world, const Color& tint) {
    // The queued boxes go first, in the order drawn.
    drawQueuedBoxes();
    const BoxInstance mesh = boxInstance(world, 1, 1, 1, tint, Color{1, 1, 1, 1});
    bool ok = succeeded(fillBuffer(immediateContext, meshInstanceBuffer, &mesh, uint32_t(sizeof(mesh))));
    ok = succeeded(setDrawConstants(core::identityWorld, core::viewMatrix, core::projectionMatrix, immediateContext,
                                    drawConstantBuffer, Color{1, 1, 1, 1})) &&
         ok;
    if (ok) gpu::setVertexBuffer(&meshInstanceBuffer, sizeof(BoxInstance), 0, 1);
    return ok;
}

void drawQueuedBoxes() {
    if (queued == 0) return;
    // Emptied first: the layer's calls below come back here through the deferred draw.
    const uint32_t count = queued;
    queued = 0;
    ShaderProgram* bound = currentShaderProgram;
    if (!bindShaderProgram(boxProgram)) return;
    BoxQueue& q = *openQueue;
    // Both fills are tried, as in the other draws: each failing buffer is reported.
    bool ok = true;
    if (q.rewritten || count > q.uploaded) {
        ok = succeeded(fillBuffer(immediateContext, q.buffer, q.boxes, count * uint32_t(sizeof(BoxInstance))));
        q.uploaded = ok ? count : 0;
        q.rewritten = false;
    }
    ok = succeeded(setDrawConstants(core::identityWorld, core::viewMatrix, core::projectionMatrix, immediateContext,
                                    drawConstantBuffer, Color{1, 1, 1, 1})) &&
         ok;
    if (ok) {
        gpu::setVertexBuffer(&q.buffer, sizeof(BoxInstance), 0, 1);
        gpu::setIndexBuffer(&boxIndexBuffer, gpu::Format::R32Uint, 0);
        gpu::setTopology(gpu::Topology::TriangleList);
        gpu::drawIndexedInstanced(kBoxIndexCount, count, 0, 0);
        gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
    }
    if (bound) bindShaderProgram(*bound);
}

}  // namespace graphics

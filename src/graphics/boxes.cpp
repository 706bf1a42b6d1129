// Boxes in one instanced draw: the unit box's corners and indices live in static buffers made at
// start, and each queued box is one instance (its position, rotation, half extents and colour), so a world of thousands
// of boxes costs a draw per few thousand instead of one each.
#include "core/status.h"
#include "graphics/graphics.h"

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

// Slot 1 of boxProgram, as its input layout reads it: the vertex stage builds the world and normal
// transforms from the rotation, so that the driver fetches and copies 56 bytes a box, not a matrix.
struct BoxInstance {
    float position[3];
    float rotation[4];  // unit quaternion x, y, z, w
    float halfExtents[3];
    Color colour;
};
static_assert(sizeof(BoxInstance) == 56);

// Boxes per instanced draw: a world of 10,000 takes three.
constexpr uint32_t kQueueCapacity = 4096;
BoxInstance queue[kQueueCapacity];
uint32_t queued = 0;

gpu::Buffer boxIndexBuffer;
gpu::Buffer instanceBuffer;

// The world matrices of the boxes are the bodies' rigid transforms: a rotation and a translation.
void fillInstance(BoxInstance& box, const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour,
                  const Color& tint) {
    std::memcpy(box.position, world.m + 12, sizeof(box.position));
    const Vector4 q = core::quaternionFromMatrix(world);
    box.rotation[0] = q.x, box.rotation[1] = q.y, box.rotation[2] = q.z, box.rotation[3] = q.w;
    box.halfExtents[0] = halfX, box.halfExtents[1] = halfY, box.halfExtents[2] = halfZ;
    box.colour = {colour.r * tint.r, colour.g * tint.g, colour.b * tint.b, colour.a * tint.a};
}

}  // namespace

Status loadBoxProgram() {
    static_assert(sizeof(boxIndices) == kBoxIndexCount * 4);
    const ProgramSource source{"VShaderBoxes", "PShaderBoxes", unitBoxVertices};
    if (!loadShaderProgram(boxProgram, boxVertexElements, kBoxVertexElementCount, sizeof(MeshVertex), kBoxVertexCount,
                           L"plain_3D", kPlainRegisters, source))
        return core::lastStatus;
    gpu::BufferDesc indices;
    indices.byteWidth = sizeof(boxIndices);
    indices.bind = gpu::BindFlag::IndexBuffer;
    indices.dynamic = false;
    core::lastStatus = gpu::createBuffer(indices, boxIndices, boxIndexBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create index buffer.\nError code: %s (0x%X)", core::lastStatus);
    gpu::BufferDesc instances;
    instances.byteWidth = sizeof(queue);
    instances.bind = gpu::BindFlag::VertexBuffer;
    core::lastStatus = gpu::createBuffer(instances, nullptr, instanceBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create shader's vertex buffer.\nError code: %s (0x%X)",
                                   core::lastStatus);
    return kStatusOk;
}

void queueBox(const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour, const Color& tint) {
    if (!boxProgram.loaded) {
        const Matrix scene = core::sceneWorld;
        core::sceneWorld = world;
        drawBox(halfX, halfY, halfZ, colour, tint);
        core::sceneWorld = scene;
        return;
    }
    if (queued == kQueueCapacity) drawQueuedBoxes();
    if (queued == 0) {
        // What was batched before goes first; what reaches the GPU layer next draws the queue.
        issuePendingDraws();
        gpu::deferDraws(drawQueuedBoxes);
    }
    fillInstance(queue[queued++], world, halfX, halfY, halfZ, colour, tint);
}

bool setMeshInstance(const Matrix& world, const Color& tint) {
    // The instance buffer is about to take other contents.
    drawQueuedBoxes();
    // It neither scales nor turns nor moves the mesh: its world, whatever it is, goes in the constants.
    const BoxInstance mesh{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, tint};
    bool ok = succeeded(fillBuffer(immediateContext, instanceBuffer, &mesh, uint32_t(sizeof(mesh))));
    ok = succeeded(setDrawConstants(world, core::viewMatrix, core::projectionMatrix, immediateContext,
                                    drawConstantBuffer, Color{1, 1, 1, 1})) &&
         ok;
    if (ok) gpu::setVertexBuffer(&instanceBuffer, sizeof(BoxInstance), 0, 1);
    return ok;
}

void drawQueuedBoxes() {
    if (queued == 0) return;
    // Emptied first: the layer's calls below come back here through the deferred draw.
    const uint32_t count = queued;
    queued = 0;
    ShaderProgram* bound = currentShaderProgram;
    if (!bindShaderProgram(boxProgram)) return;
    // Both fills are tried, as in the other draws: each failing buffer is reported.
    bool ok = succeeded(fillBuffer(immediateContext, instanceBuffer, queue, count * uint32_t(sizeof(BoxInstance))));
    ok = succeeded(setDrawConstants(core::identityWorld, core::viewMatrix, core::projectionMatrix, immediateContext,
                                    drawConstantBuffer, Color{1, 1, 1, 1})) &&
         ok;
    if (ok) {
        gpu::setVertexBuffer(&instanceBuffer, sizeof(BoxInstance), 0, 1);
        gpu::setIndexBuffer(&boxIndexBuffer, gpu::Format::R32Uint, 0);
        gpu::setTopology(gpu::Topology::TriangleList);
        gpu::drawIndexedInstanced(kBoxIndexCount, count, 0, 0);
        gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
    }
    if (bound) bindShaderProgram(*bound);
}

}  // namespace graphics

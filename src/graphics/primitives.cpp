// The shared buffers, buffer fills, the per-draw constants and the eight draw primitives. Lines
// and screen-space shapes are collected, already moved by their world matrix, into one batch
// while program, topology, buffers, matrices and tint stay the same; the batch is uploaded and
// drawn once, before anything else reaches the GPU layer (deferDraws), so the order of what lands
// on screen is the order of the calls. The box, the ground and meshes are drawn at once.
#include "core/log.h"
#include "core/settings.h"
#include "core/status.h"
#include "graphics/graphics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

namespace graphics {

// Bound once to slot 0 of both shader stages by loadStartingGraphics and refilled for each draw.
gpu::Buffer drawConstantBuffer;
// Holds up to 1,048,576 indices of four bytes; each user overwrites it from the start.
gpu::Buffer sharedIndexBuffer;
// Must move together with core::viewMatrix. setDrawConstants reads it when the constants are
// filled, which for batched draws is when the batch is issued, not when the shape was added.
Float3 cameraEyePosition{0, 0, -1};

namespace {

// Buffers whose fill has failed once: the failure is shown once, not at every draw.
struct ReportedFailure {
    uint32_t buffer = 0;
    Status status = 0;
};
// Entries are never removed, so a buffer and status pair stays silent for the rest of the run,
// while a different status on the same buffer is still shown.
std::vector<ReportedFailure> reportedFailures;

// The last small fills, each with its buffer: a fill of the very bytes a buffer holds uploads
// nothing. The batch draws of the skeleton overlay, a pair per bone, repeat the same constants
// and the same six indices every time.
constexpr uint32_t kRememberedBytes = sizeof(DrawConstants);
constexpr uint32_t kRememberedFills = 8;
struct RememberedFill {
    uint64_t serial = 0;  // the buffer's; 0: none
    uint32_t bytes = 0;
    alignas(16) unsigned char data[kRememberedBytes];
    bool holds(const void* source, uint32_t byteCount) const {
        return bytes == byteCount && std::memcmp(data, source, byteCount) == 0;
    }
};
RememberedFill rememberedFills[kRememberedFills];
uint32_t nextRememberedFill = 0;

RememberedFill* rememberedFillOf(const gpu::Buffer& buffer) {
    if (buffer.serial == 0) return nullptr;
    for (RememberedFill& r : rememberedFills)
        if (r.serial == buffer.serial) return &r;
    return nullptr;
}

void reportFillFailure(const gpu::Buffer& buffer, const wchar_t* message, Status status) {
    for (const ReportedFailure& r : reportedFailures)
        if (r.buffer == buffer.handle && r.status == status) return;
    reportedFailures.push_back({buffer.handle, status});
    core::reportFailure(message, status);
}

// Everything one batch draw shares, and what it holds. The world matrix is applied on the way in,
// so the draw's own is the identity.
constexpr uint32_t kBatchVertices = 2048;  // at least the largest colour program's capacity
// Three indices a vertex are enough for the fixed shapes: a rectangle has 6 for 4 vertices and a
// disc 120 for 42, so they run out of vertices first.
constexpr uint32_t kBatchIndices = kBatchVertices * 3;
// The program and buffers are only pointed to and must outlive the batch. A vertexCount of 0 means
// that no batch is open, whatever the other fields hold.
struct DrawBatch {
    ShaderProgram* program = nullptr;
    gpu::Buffer* indexBuffer = nullptr;
    gpu::Buffer* constantBuffer = nullptr;
    gpu::Topology topology = gpu::Topology::Undefined;
    // Copies, so the camera may move after a line was added without shifting it; reserve sees the
    // difference at the next call and starts a new batch.
    Matrix view, projection;
    uint32_t vertexCount = 0, indexCount = 0;
    ColorVertex vertices[kBatchVertices];
    uint32_t indices[kBatchIndices];
};
// One batch for the whole process, because issueBatch is handed to the GPU layer as a function
// without arguments.
DrawBatch batch;

// Uploads and draws the open batch, then leaves it empty. Calling it with nothing collected does
// nothing, so reserve, the GPU layer and issuePendingDraws can all call it without checking.
void issueBatch() {
    if (batch.vertexCount == 0) return;
    const uint32_t vertexCount = batch.vertexCount, indexCount = batch.indexCount;
    // Cleared before the first fill, because the fills call the GPU layer, which issues deferred
    // draws first: a nested call then finds 0 vertices and returns. It also means a batch whose
    // upload fails is dropped, not tried again.
    batch.vertexCount = batch.indexCount = 0;
    // Every fill is tried even after one failed, so that each failing buffer is reported (once,
    // by reportFillFailure), not only the first; the draw goes only when all of them took.
    bool ok = succeeded(fillBuffer(immediateContext, batch.program->vertexBuffer, batch.vertices,
                                   vertexCount * uint32_t(sizeof(ColorVertex))));
    // The fill stands before && ok so that it runs, and reports its own failure, even when the
    // vertex fill has already failed.
    if (indexCount > 0)
        ok = succeeded(fillBuffer(immediateContext, *batch.indexBuffer, batch.indices, indexCount * 4)) && ok;
    // Identity and white, because position and tint were already applied to each vertex on the way
    // in; anything else would apply them twice.
    ok = succeeded(setDrawConstants(core::identityWorld, batch.view, batch.projection, immediateContext,
                                    *batch.constantBuffer, Color{1, 1, 1, 1})) &&
         ok;
    // One failed fill skips the whole draw, which would otherwise mix new data with a buffer's
    // earlier contents.
    if (!ok) return;
    gpu::setTopology(batch.topology);
    // Lines are stored without indices, so a count of 0 selects the plain draw.
    if (indexCount > 0) gpu::drawIndexed(indexCount, 0, 0);
    else gpu::draw(vertexCount, 0);
}

// Room for vertexCount vertices and indexCount indices in a batch of this state: the open one when
// it matches and has room, else a new one (the open one is issued first). Returns the index of the
// first vertex; the caller writes batch.vertices and batch.indices from there.
uint32_t reserve(ShaderProgram* program, gpu::Buffer& indexBuffer, gpu::Buffer& constantBuffer, gpu::Topology topology,
                 const Matrix& view, const Matrix& projection, uint32_t vertexCount, uint32_t indexCount) {
    drawQueuedBoxes();  // queued before, so drawn before
    const uint32_t capacity = std::min(program->vertexCapacity, kBatchVertices);
    const bool same = batch.vertexCount > 0 && batch.program == program && batch.indexBuffer == &indexBuffer &&
                      batch.constantBuffer == &constantBuffer && batch.topology == topology &&
                      batch.vertexCount + vertexCount <= capacity && batch.indexCount + indexCount <= kBatchIndices &&
                      std::memcmp(&batch.view, &view, sizeof(Matrix)) == 0 &&
                      std::memcmp(&batch.projection, &projection, sizeof(Matrix)) == 0;
    if (!same) {
        issueBatch();
        batch.program = program;
        batch.indexBuffer = &indexBuffer;
        batch.constantBuffer = &constantBuffer;
        batch.topology = topology;
        batch.view = view;
        batch.projection = projection;
    }
    const uint32_t first = batch.vertexCount;
    batch.vertexCount += vertexCount;
    batch.indexCount += indexCount;
    gpu::deferDraws(issueBatch);
    return first;
}

// The shader's colour x tint, done here so that draws of any tint share a batch.
Color tinted(const Color& c, const Color& tint) { return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; }

// A point moved by a world matrix, in the order the vertex shader multiplies.
Float3 applyWorld(const Matrix& m, Float3 p) {
    // Row vector times matrix, with the translation in elements 12 to 14 and no division by w, so
    // it suits affine matrices only. Under translation(10, -5, 0) the point (2, 3, 0) becomes (12,
    // -2, 0).
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Screen-space shapes: into the batch of the given program, with the screen matrices.
void drawScreenTriangles(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                         gpu::Buffer& constantBuffer, const ColorVertex* vertices, uint32_t vertexCount,
                         const uint32_t* indices, uint32_t indexCount, const Matrix& world, const Color& tint) {
    // No program has been bound yet or there is no device, so the shape is skipped.
    if (!program || !context) return;
    const uint32_t first = reserve(program, indexBuffer, constantBuffer, gpu::Topology::TriangleList,
                                   core::screenViewMatrix, core::screenProjectionMatrix, vertexCount, indexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        batch.vertices[first + i] = {applyWorld(world, vertices[i].position), tinted(vertices[i].color, tint)};
    // reserve has already counted these indices, so their start lies indexCount before the end:
    // for a second rectangle 12 - 6 = 6.
    uint32_t* out = batch.indices + batch.indexCount - indexCount;
    // Shape indices count from 0 and are shifted to the shape's place in the batch: for a second
    // rectangle, whose first vertex is 4, the triangle 0, 2, 1 becomes 4, 6, 5.
    for (uint32_t i = 0; i < indexCount; ++i) out[i] = first + indices[i];
}

}  // namespace

// Needs the device and the settings' resolution. It creates and binds the shared buffers, then
// sets the starting matrices; a failed buffer ends it before anything is bound.
Status loadStartingGraphics() {
    core::writeLog(core::LogPlain, true, L"Loading starting graphics...");

    gpu::BufferDesc constants;
    constants.byteWidth = sizeof(DrawConstants);
    constants.bind = gpu::BindFlag::ConstantBuffer;
    core::lastStatus = gpu::createBuffer(constants, nullptr, drawConstantBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create constant buffer.\nError code: %s (0x%X)", core::lastStatus);

    gpu::BufferDesc indices;
    indices.byteWidth = kSharedIndexBufferBytes;
    indices.bind = gpu::BindFlag::IndexBuffer;
    core::lastStatus = gpu::createBuffer(indices, nullptr, sharedIndexBuffer);
    if (failed(core::lastStatus))
        return core::reportFailure(L"Unable to create index buffer.\nError code: %s (0x%X)", core::lastStatus);

    // The draw functions here do not bind the index buffer or slot 0 again, so code that takes
    // either has to restore it. R32Uint matches the uint32_t indices and the 4 bytes each that the
    // fills count.
    gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
    gpu::setConstantBuffer(gpu::ShaderStage::Vertex, 0, &drawConstantBuffer);
    gpu::setConstantBuffer(gpu::ShaderStage::Pixel, 0, &drawConstantBuffer);

    const float w = float(core::settings.resolutionX), h = float(core::settings.resolutionY);
    core::identityWorld = Matrix{};
    core::sceneWorld = Matrix{};
    core::viewMatrix = core::lookAt({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
    // A separate copy, so moving the camera later leaves screen-space shapes in place. Those
    // shapes lie at z = 0, one unit in front of this eye and so inside the near and far planes.
    core::screenViewMatrix = core::viewMatrix;
    core::projectionMatrix = core::perspective(core::kPi / 4, core::settings.aspectRatio, 0.001f, 10000.0f);
    // Spans the resolution, which makes one screen unit one pixel.
    core::screenProjectionMatrix = core::orthographic(w, h, 0.001f, 10000.0f);
    cameraEyePosition = {0, 0, -1};

    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

Status fillBuffer(gpu::Context*, gpu::Buffer& buffer, const void* source, uint32_t byteCount) {
    assert((source || byteCount == 0) && "fillBuffer without data");
    RememberedFill* remembered = rememberedFillOf(buffer);
    if (remembered && remembered->holds(source, byteCount)) {
        // The draws held back may fill this buffer before the draw that asks for these bytes.
        gpu::issueHeldDraws();
        remembered = rememberedFillOf(buffer);
        if (remembered && remembered->holds(source, byteCount)) return kStatusOk;
    }
    if (remembered) remembered->serial = 0;
    void* data = nullptr;
    Status status = gpu::mapDiscard(buffer, data);
    if (failed(status)) {
        reportFillFailure(buffer, L"Unable to map buffer data.\nError code: %s (0x%X)", status);
        return status;
    }
    if (byteCount > buffer.desc.byteWidth) {
        gpu::unmap(buffer, 0);
        status = kStatusDispBufferTooSmall;
        reportFillFailure(buffer, L"Unable to fill buffer with data.\nError code: %s (0x%X)", status);
        return status;
    }
    if (byteCount > 0) std::memcpy(data, source, byteCount);
    gpu::unmap(buffer, byteCount);
    if (byteCount > 0 && byteCount <= kRememberedBytes && buffer.serial != 0) {
        RememberedFill& r = rememberedFills[nextRememberedFill];
        nextRememberedFill = (nextRememberedFill + 1) % kRememberedFills;
        r.serial = buffer.serial;
        r.bytes = byteCount;
        std::memcpy(r.data, source, byteCount);
    }
    return kStatusOk;
}

// Gives the matrix that turns normals, free of scale and translation. Two shortcuts handle worlds
// without scale; the rest are decomposed and rebuilt from their rotation alone.
Matrix normalMatrixOf(const Matrix& world) {
    const float* m = world.m;
    // Most draws have no scale: identity or rotation rows of unit length with a positive
    // determinant are their own rotation part, and the decomposition below would only rebuild them.
    const float identityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Compares only the first three rows, so a world that merely translates also returns the
    // identity.
    if (std::memcmp(m, identityRows, sizeof identityRows) == 0) return Matrix{};
    // Tests the squared length, which needs no square root: a row scaled by 2 gives 4 - 1 = 3 and
    // fails.
    auto unit = [](const float* row) {
        return std::fabs(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] - 1.0f) < 1e-6f;
    };
    // Positive for a rotation, negative for a mirroring: scaling by (-1, 1, 1) has unit rows but
    // gives -1, so it must not take the shortcut.
    const float determinant =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
    // Despite its name this is the dot product of the first two rows, 0 when they are at right
    // angles. The other two pairs are tested below, which rules out shear.
    const float cross = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
    if (unit(m) && unit(m + 4) && unit(m + 8) && determinant > 0 && std::fabs(cross) < 1e-6f &&
        std::fabs(m[0] * m[8] + m[1] * m[9] + m[2] * m[10]) < 1e-6f &&
        std::fabs(m[4] * m[8] + m[5] * m[9] + m[6] * m[10]) < 1e-6f) {
        // Starts as the identity and receives only the 3 x 3 part, so the translation is left out.
        Matrix rotation;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) rotation.m[row * 4 + column] = m[row * 4 + column];
        return rotation;
    }
    Float3 scale, translationPart;
    Vector4 rotation;
    // A world matrix that is no scale-rotation-translation has no rotation part to speak of.
    if (!decompose(world, scale, rotation, translationPart)) return Matrix{};
    return rotationQuaternion(rotation);
}

// Writes the whole block each time, because a fill discards the buffer's earlier contents and no
// field could be carried over from the last draw.
Status setDrawConstants(const Matrix& world, const Matrix& view, const Matrix& projection, gpu::Context* context,
                        gpu::Buffer& constantBuffer, const Color& tint) {
    DrawConstants constants;
    constants.world = transpose(world);
    constants.view = transpose(view);
    constants.projection = transpose(projection);
    // Batches pass the identity world, which normalMatrixOf answers at its first test.
    constants.normalMatrix = transpose(normalMatrixOf(world));
    constants.colour = tint;
    constants.eyePosition = cameraEyePosition;
    constants.padding = 0;
    return fillBuffer(context, constantBuffer, &constants, sizeof(constants));
}

// ---- Screen space ---------------------------------------------------------------------------

void drawScreenRect(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float width, float height, float x, float y, const Color& colour,
                    const Color& tint, float z) {
    const ColorVertex vertices[4] = {
        {{0, 0, 0}, colour}, {{width, 0, 0}, colour}, {{width, height, 0}, colour}, {{0, height, 0}, colour}};
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    drawScreenTriangles(context, program, indexBuffer, constantBuffer, vertices, 4, indices, 6,
                        core::translation(x, -y, z), tint);
}

void drawScreenLine(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float thickness, float x1, float y1, float x2, float y2,
                    const Color& startColour, const Color& endColour, const Color& tint) {
    // y is flipped here, from downward pixels to the upward axis of the vertices. From (0, 0) to
    // (30, 40) this gives dx 30, dy -40 and a length of 50.
    const float dx = x2 - x1, dy = -y2 + y1;
    const float lengthPx = std::sqrt(dx * dx + dy * dy);
    const float t = thickness * 0.5f;
    // The line is built flat along +x with its thickness split evenly about the axis, then turned
    // into place. Equal end points give triangles without area.
    const ColorVertex vertices[4] = {{{0, -t, 0}, startColour},
                                     {{0, t, 0}, startColour},
                                     {{lengthPx, -t, 0}, endColour},
                                     {{lengthPx, t, 0}, endColour}};
    const uint32_t indices[6] = {0, 3, 2, 0, 1, 3};
    // Rotation first, then translation: the other order would swing the line around the screen
    // centre instead of its start point.
    const Matrix world = core::multiply(core::rotationZ(std::atan2(dy, dx)), core::translation(x1, -y1, 0));
    drawScreenTriangles(context, program, indexBuffer, constantBuffer, vertices, 4, indices, 6, world, tint);
}

void drawScreenRectOutline(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                           gpu::Buffer& constantBuffer, float w, float h, float x, float y, float t,
                           const Color& colour, const Color& tint) {
    // As in drawScreenRect, (x, y) is the bottom-left corner. The edges are centred on the border
    // and extended by half a thickness to fill the corners: with w 100 and t 4 the bottom one runs
    // from x - 2 to x + 102. Each corner square is covered by both edges that meet there.
    const float half = t * 0.5f;
    drawScreenLine(context, program, indexBuffer, constantBuffer, t, x - half, y, x + w + half, y, colour, colour,
                   tint);
    drawScreenLine(context, program, indexBuffer, constantBuffer, t, x + w, y + half, x + w, y - h - half, colour,
                   colour, tint);
    drawScreenLine(context, program, indexBuffer, constantBuffer, t, x + w + half, y - h, x - half, y - h, colour,
                   colour, tint);
    drawScreenLine(context, program, indexBuffer, constantBuffer, t, x, y - h - half, x, y + half, colour, colour,
                   tint);
}

void drawScreenDisc(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float radiusX, float radiusY, float x, float y, const Color& colour,
                    const Color& tint) {
    // The centre, then 41 rim points at steps of 9 degrees from angle 0 to 360: the last lies on
    // the first and no triangle uses it, as the rim closes on vertex 1. It is kept: without it a
    // full batch would split elsewhere, and the draw and upload counts would change.
    ColorVertex vertices[42];
    vertices[0] = {{0, 0, 0}, colour};
    for (int k = 0; k <= 40; ++k) {
        float s, c;
        core::sinCos(float(k) * core::kPi / 20.0f, s, c);
        vertices[k + 1] = {{c, s, 0}, colour};
    }
    // A fan of 40 triangles (rim i, rim i + 1, centre); the last one closes on the first rim point.
    uint32_t indices[120];
    // A fan of 39 triangles around vertex 0, each joining a rim point to the next.
    for (uint32_t i = 1; i <= 39; ++i) {
        indices[(i - 1) * 3 + 0] = i;
        indices[(i - 1) * 3 + 1] = i + 1;
        indices[(i - 1) * 3 + 2] = 0;
    }
    // The fortieth triangle goes back to vertex 1 itself, so the rim closes on exactly the point
    // it started from.
    indices[117] = 40;
    indices[118] = 1;
    indices[119] = 0;
    // The mirrored x turns the rim so the triangles wind clockwise on screen.
    const Matrix world = core::multiply(core::scaling(-radiusX, radiusY, 1), core::translation(x, -y, 0));
    drawScreenTriangles(context, program, indexBuffer, constantBuffer, vertices, 42, indices, 120, world, tint);
}

// currentShaderProgram is read at the call and must take ColorVertex data, a "plain" program.
// Before the first bind it is null and nothing is drawn.
void drawScreenShape(const ColorVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                     const Matrix& world, const Color& tint) {
    drawScreenTriangles(immediateContext, currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, vertices,
                        vertexCount, indices, indexCount, world, tint);
}

void drawScreenRect(float width, float height, float x, float y, const Color& colour, const Color& tint, float z) {
    drawScreenRect(immediateContext, currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, width, height, x, y,
                   colour, tint, z);
}

void drawScreenLine(float thickness, float x1, float y1, float x2, float y2, const Color& startColour,
                    const Color& endColour, const Color& tint) {
    drawScreenLine(immediateContext, currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, thickness, x1, y1, x2,
                   y2, startColour, endColour, tint);
}

void drawScreenRectOutline(float width, float height, float x, float y, float thickness, const Color& colour,
                           const Color& tint) {
    drawScreenRectOutline(immediateContext, currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, width, height,
                          x, y, thickness, colour, tint);
}

void drawScreenDisc(float radiusX, float radiusY, float x, float y, const Color& colour, const Color& tint) {
    drawScreenDisc(immediateContext, currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, radiusX, radiusY, x,
                   y, colour, tint);
}

// ---- 3D -------------------------------------------------------------------------------------

void drawLine(const Matrix& world, const Matrix& view, const Matrix& projection, Float3 a, Float3 b,
              const Color& colourA, const Color& colourB, const Color& tint) {
    if (!currentShaderProgram) return;
    // No indices are reserved, so issueBatch draws the vertices directly. The line topology keeps
    // lines and shapes in separate batches, so alternating between them issues a batch at every
    // switch.
    const uint32_t first = reserve(currentShaderProgram, sharedIndexBuffer, drawConstantBuffer, gpu::Topology::LineList,
                                   view, projection, 2, 0);
    // Saves the multiplication for the identity, which would leave the points as they are.
    const bool moved = std::memcmp(&world, &core::identityWorld, sizeof(Matrix)) != 0;
    batch.vertices[first] = {moved ? applyWorld(world, a) : a, tinted(colourA, tint)};
    batch.vertices[first + 1] = {moved ? applyWorld(world, b) : b, tinted(colourB, tint)};
}

void issuePendingDraws() { issueBatch(); }

void drawLine3D(const Matrix& world, Float3 a, Float3 b, const Color& colourA, const Color& colourB,
                const Color& tint) {
    drawLine(world, core::viewMatrix, core::projectionMatrix, a, b, colourA, colourB, tint);
}

// For a clip-space point (1, 1, 2) on 800 x 600, x is 1 * 400 / 2 = 200 and y is (1 - 1.5) * 600 /
// 2 = -150, above the centre. A point with negative depth still gets coordinates, mirrored ones,
// so callers must check depth before drawing there.
ScreenPoint projectToScreen(Float3 point, const Matrix& viewProjection, float width, float height) {
    const Float3 c = core::transformPoint(point, viewProjection);
    ScreenPoint s;
    s.depth = c.z;
    // The clip-space z stands in for w: with the game's near plane of a millimetre it is the view
    // depth to within near / depth, so x / z and y / z are the normalised device coordinates.
    // Half the size turns them into pixels from the centre; 1 - (y + 2) / 2 is -y / 2, y turned
    // to grow downward as the screen-space shapes take it.
    if (c.z != 0) {
        s.x = c.x * width * 0.5f / c.z;
        s.y = (1 - (c.y + 2) * 0.5f) * height / c.z;
    }
    return s;
}

namespace {

// A program with its world per instance draws one instance.
void drawIndexedInto(const ShaderProgram& program, uint32_t indexCount) {
    if (program.worldPerInstance) gpu::drawIndexedInstanced(indexCount, 1, 0, 0);
    else gpu::drawIndexed(indexCount, 0, 0);
}

void drawMeshData(const MeshVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                  const Matrix& world, const Color& tint) {
    if (!currentShaderProgram) return;
    // Every fill is tried, as in issueBatch: each failing buffer is reported.
    bool ok = succeeded(fillBuffer(immediateContext, currentShaderProgram->vertexBuffer, vertices,
                                   vertexCount * uint32_t(sizeof(MeshVertex))));
    ok = succeeded(fillBuffer(immediateContext, sharedIndexBuffer, indices, indexCount * 4)) && ok;
    ok = (currentShaderProgram->worldPerInstance
              ? setMeshInstance(world, tint)
              : succeeded(setDrawConstants(world, core::viewMatrix, core::projectionMatrix, immediateContext,
                                           drawConstantBuffer, tint))) &&
         ok;
    if (!ok) return;
    gpu::setTopology(gpu::Topology::TriangleList);
    drawIndexedInto(*currentShaderProgram, indexCount);
}

}  // namespace

void drawGroundQuad(float width, float depth, const Color& tint) {
    const float w = width * 0.5f, d = depth * 0.5f;
    // Centred on the origin in the plane y = 0, so a width of 10 runs from -5 to 5. u grows along
    // z and v along x.
    const MeshVertex vertices[4] = {{{-w, 0, -d}, {0, 1, 0}, 0, 0},
                                    {{w, 0, -d}, {0, 1, 0}, 0, 1},
                                    {{w, 0, d}, {0, 1, 0}, 1, 1},
                                    {{-w, 0, d}, {0, 1, 0}, 1, 0}};
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    drawMeshData(vertices, 4, indices, 6, core::sceneWorld, tint);
}

void drawBox(float hx, float hy, float hz, const Color& colour, const Color& tint) {
    MeshVertex vertices[kBoxVertexCount];
    for (uint32_t i = 0; i < kBoxVertexCount; ++i) {
        const MeshVertex& corner = unitBoxVertices[i];
        vertices[i] = {{corner.position.x * hx, corner.position.y * hy, corner.position.z * hz}, corner.normal, 0, 0};
    }
    const Color constant{colour.r * tint.r, colour.g * tint.g, colour.b * tint.b, colour.a * tint.a};
    drawMeshData(vertices, kBoxVertexCount, boxIndices, kBoxIndexCount, core::sceneWorld, constant);
}

gpu::Texture2D paletteTexture;

void drawSkinnedMesh(const SkinnedVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                     const Matrix* palette, uint32_t paletteCount, const Matrix& world, const Color& tint) {
    if (!vertices || !indices || currentShaderProgram != &skinnedProgram || paletteCount > kMaxPaletteBones) return;
    bool ok = paletteCount == 0 ||
              succeeded(gpu::updateTexture(paletteTexture, 0, 0, 4, paletteCount,
                                           reinterpret_cast<const uint8_t*>(palette), uint32_t(sizeof(Matrix))));
    ok = succeeded(fillBuffer(immediateContext, skinnedProgram.vertexBuffer, vertices,
                              vertexCount * uint32_t(sizeof(SkinnedVertex)))) &&
         ok;
    ok = succeeded(fillBuffer(immediateContext, sharedIndexBuffer, indices, indexCount * 4)) && ok;
    ok = succeeded(setDrawConstants(world, core::viewMatrix, core::projectionMatrix, immediateContext,
                                    drawConstantBuffer, tint)) &&
         ok;
    if (!ok) return;
    gpu::setTexture(gpu::ShaderStage::Vertex, kBonePaletteRegister, &paletteTexture);
    gpu::setTopology(gpu::Topology::TriangleList);
    gpu::drawIndexed(indexCount, 0, 0);
}

Status createStaticMesh(const void* vertices, uint32_t vertexCount, uint32_t vertexStride, const uint32_t* indices,
                        uint32_t indexCount, StaticMesh& out) {
    releaseStaticMesh(out);
    if (!vertices || !indices || vertexCount == 0 || indexCount == 0 || vertexStride == 0 ||
        vertexCount > kMaxStaticMeshVertices || indexCount > 0xFFFFFFFFu / 4)
        return kStatusInvalidArgument;
    StaticMesh mesh;
    gpu::BufferDesc desc;
    desc.dynamic = false;
    desc.bind = gpu::BindFlag::VertexBuffer;
    desc.byteWidth = vertexCount * vertexStride;
    Status status = gpu::createBuffer(desc, vertices, mesh.vertexBuffer);
    desc.bind = gpu::BindFlag::IndexBuffer;
    desc.byteWidth = indexCount * 4;
    if (succeeded(status)) status = gpu::createBuffer(desc, indices, mesh.indexBuffer);
    if (failed(status)) {
        releaseStaticMesh(mesh);
        return status;
    }
    mesh.vertexStride = vertexStride;
    mesh.vertexCount = vertexCount;
    mesh.indexCount = indexCount;
    mesh.created = true;
    out = std::move(mesh);
    return kStatusOk;
}

void releaseStaticMesh(StaticMesh& mesh) {
    gpu::releaseBuffer(mesh.vertexBuffer);
    gpu::releaseBuffer(mesh.indexBuffer);
    mesh = StaticMesh{};
}

void destroyStaticMesh(StaticMesh* mesh) {
    if (!mesh) return;
    releaseStaticMesh(*mesh);
    delete mesh;
}

namespace {

void drawStatic(const StaticMesh& mesh, const Matrix& world, const Color& tint) {
    ShaderProgram& program = *currentShaderProgram;
    if (!(program.worldPerInstance ? setMeshInstance(world, tint)
                                   : succeeded(setDrawConstants(world, core::viewMatrix, core::projectionMatrix,
                                                                immediateContext, drawConstantBuffer, tint))))
        return;
    gpu::setVertexBuffer(&mesh.vertexBuffer, mesh.vertexStride, 0);
    gpu::setIndexBuffer(&mesh.indexBuffer, gpu::Format::R32Uint, 0);
    gpu::setTopology(gpu::Topology::TriangleList);
    drawIndexedInto(program, mesh.indexCount);
    gpu::setVertexBuffer(&program.vertexBuffer, program.vertexStride, program.vertexOffset);
    gpu::setIndexBuffer(&sharedIndexBuffer, gpu::Format::R32Uint, 0);
}

}  // namespace

void drawStaticMesh(const StaticMesh& mesh, const Matrix& world, const Color& tint) {
    if (!mesh.created || !currentShaderProgram || mesh.vertexStride != currentShaderProgram->vertexStride) return;
    drawStatic(mesh, world, tint);
}

void drawStaticSkinnedMesh(const StaticMesh& mesh, const Matrix* palette, uint32_t paletteCount, const Matrix& world,
                           const Color& tint) {
    if (!mesh.created || currentShaderProgram != &skinnedProgram || mesh.vertexStride != sizeof(SkinnedVertex) ||
        paletteCount > kMaxPaletteBones)
        return;
    if (paletteCount > 0 &&
        failed(gpu::updateTexture(paletteTexture, 0, 0, 4, paletteCount, reinterpret_cast<const uint8_t*>(palette),
                                  uint32_t(sizeof(Matrix)))))
        return;
    gpu::setTexture(gpu::ShaderStage::Vertex, kBonePaletteRegister, &paletteTexture);
    drawStatic(mesh, world, tint);
}

// Draws at once with the caller's world matrix, and leaves the caller's arrays free for reuse on
// return, since they are copied into the buffers during the call.
void drawMesh(const MeshVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
              const Matrix& world, const Color& tint) {
    if (!vertices || !indices) return;
    drawMeshData(vertices, vertexCount, indices, indexCount, world, tint);
}

}  // namespace graphics

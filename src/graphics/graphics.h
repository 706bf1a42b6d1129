// The renderer: hardware enumeration, the device and its fixed states, shader programs, buffers
// and primitives, text, presenting and frame capture.
//
// The names are Direct3D's and mean the same on both back ends of the GPU layer:
//   enumerateHardware   the adapter's name and video memory, the desktop's display modes, the
//                       physical memory
//   initDirect3D        creates the device on the main window (gpu::createDeviceAndSwapChain), the
//                       depth buffer, the back buffer's view and the fixed depth, rasterizer and
//                       blend states
//   d3dDevice, immediateContext, swapChain   that device, the state bound on it, and the window
//                       surface it presents to
//   ShaderProgram       an HLSL file's two entry points compiled for the device, with its input
//                       layout and vertex buffer (OpenGL: compiled to SPIR-V, written out as GLSL
//                       and linked into one program)
//   fillBuffer          Map(WRITE_DISCARD): the buffer gets new contents and no draw in flight
//                       waits for them (OpenGL: written into a CPU copy, then uploaded as the
//                       buffer's new storage)
//   Font, createFont    the font wrapper: the family is resolved, layouts shaped and the glyphs
//                       rendered into an atlas texture (Linux: fontconfig, HarfBuzz and FreeType,
//                       "Arial" and "Consolas" resolving to metric-compatible fonts; Windows:
//                       DirectWrite)
//   presentFrame        presents the swap chain
#pragma once

#include "core/math.h"
#include "graphics/gpu/font/font_wrapper.h"
#include "graphics/gpu/gpu.h"
#include "platform/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace graphics {

// The math vocabulary the renderer shares with the world and the model.
using core::Color;
using core::Float3;
using core::Matrix;
using core::Vector4;

// ---------------------------------------------------------------------------------------------
// [SECTION] Start-up and shutdown
// ---------------------------------------------------------------------------------------------

// Start-up steps; each returns its status (negative: failed and already reported).
Status enumerateHardware();
Status initDirect3D();
Status loadShaders();
Status loadFonts();
Status loadStartingGraphics();

// Presents the back buffer: waits for the vertical blank when vsync is on, never waits when off.
void presentFrame();

// Shutdown: "Cleaning D3D11..." once the device exists; releases the device objects.
void releaseGraphics();
// Releases the font factory (part of releasing files at shutdown).
void releaseFonts();

// A frame drawn straight into the window is gone once presented: asked for before the Present
// of a frame, readPresentedFrame then gives that frame.
void keepNextPresentedFrame();
// The image the last Present showed, as 8-bit RGBA rows from the top. False when there is none.
bool readPresentedFrame(std::vector<uint8_t>& rgba, int& width, int& height);
// Draw calls issued since the frame began.
uint32_t drawCallsThisFrame();
// Buffer uploads (vertices, indices, constants) of the frame in progress, counted the same way.
uint32_t uploadsThisFrame();

// ---------------------------------------------------------------------------------------------
// [SECTION] Hardware
// ---------------------------------------------------------------------------------------------

struct HardwareInfo {
    uint32_t refreshNumerator = 0;
    uint32_t refreshDenominator = 0;
    uint32_t videoMemoryMB = 0;
    wchar_t gpuDescription[128] = {};
};

extern HardwareInfo hardwareInfo;
// Total physical memory in bytes.
extern uint64_t totalPhysicalMemory;

// ---------------------------------------------------------------------------------------------
// [SECTION] Device objects (null / empty until initDirect3D)
// ---------------------------------------------------------------------------------------------

extern gpu::Device* d3dDevice;
extern gpu::Context* immediateContext;
extern gpu::SwapChain* swapChain;
extern gpu::RenderTargetView renderTargetView;
extern gpu::DepthStencilView depthStencilView;
extern gpu::DepthStencilState depthOnState;
extern gpu::DepthStencilState depthOffState;
extern gpu::RasterizerState solidRasterizerState;
extern gpu::RasterizerState wireframeRasterizerState;
extern gpu::BlendState alphaBlendState;

// ---------------------------------------------------------------------------------------------
// [SECTION] Shader programs
// ---------------------------------------------------------------------------------------------

// 28 bytes: position, colour.
struct ColorVertex {
    Float3 position;
    Color color;
};
// 32 bytes: position, normal, texture coordinate.
struct MeshVertex {
    Float3 position;
    Float3 normal;
    float u = 0, v = 0;
};
static_assert(sizeof(ColorVertex) == 28 && sizeof(MeshVertex) == 32);
// 64 bytes: a mesh vertex with four palette slots (as floats) and their weights.
struct SkinnedVertex {
    MeshVertex mesh;
    float bones[4] = {0, 0, 0, 0};
    float weights[4] = {1, 0, 0, 0};
};
static_assert(sizeof(SkinnedVertex) == 64);

extern const gpu::InputElementDesc colorVertexElements[2];
extern const gpu::InputElementDesc meshVertexElements[3];
extern const gpu::InputElementDesc skinnedVertexElements[5];
extern const gpu::InputElementDesc boxVertexElements[11];

// One HLSL source compiled into a vertex and a pixel shader, their input layout and the dynamic
// vertex buffer every draw of the program refills. Starts empty (not loaded).
struct ShaderProgram {
    bool loaded = false;
    gpu::VertexShader vertexShader;
    gpu::PixelShader pixelShader;
    gpu::InputLayout inputLayout;
    gpu::Buffer vertexBuffer;
    uint32_t vertexStride = 0;
    uint32_t vertexCapacity = 0;
    uint32_t vertexOffset = 0;
    const gpu::InputElementDesc* elementDescs = nullptr;
    // World matrix, rotation and tint come per instance (slot 1), as boxProgram's do, not from
    // the draw constants: the draws into it give each mesh an instance of its own.
    bool worldPerInstance = false;
};

extern ShaderProgram colorProgram;       // "plain", 512 vertices
extern ShaderProgram meshProgramLarge;   // "plain_3D" instanced, 2018 vertices
extern ShaderProgram meshProgram;        // "plain_3D" instanced, 512 vertices, never bound
extern ShaderProgram colorProgramLarge;  // "plain", 2018 vertices
extern ShaderProgram skinnedProgram;     // "skinned_3D", 2018 vertices; loaded only for the skinned character
extern ShaderProgram texturedProgram;    // "textured_3D", 2018 vertices; loaded only for a chosen character
// "plain_3D"'s instanced entry points, as the two above (so one program for the driver to compile);
// its vertex buffer is the unit box, static (see queueBox).
extern ShaderProgram boxProgram;
// The program bound last; null until the first bind.
extern ShaderProgram* currentShaderProgram;

// Where a program's code and vertices come from beyond its file: the entry points, and vertices
// for a static vertex buffer (vertexCapacity of them) instead of a dynamic one.
struct ProgramSource {
    const char* vertexEntry = "VShader";
    const char* pixelEntry = "PShader";
    const void* staticVertices = nullptr;
};
// The registers the draws bind, as bits (bit n: register n) for loadShaderProgram.
struct ShaderRegisters {
    uint32_t constants = 0;       // b<n>, both stages
    uint32_t vertexTextures = 0;  // t<n> of the vertex stage
    uint32_t pixelTextures = 0;   // t<n> of the pixel stage
};
constexpr uint32_t kDrawConstantsRegister = 0;   // b0: the draw constants, both stages
constexpr uint32_t kBonePaletteRegister = 0;     // t0 of the vertex stage: the skinned program's bone palette
constexpr uint32_t kDiffuseTextureRegister = 0;  // t0 and s0 of the pixel stage: a mesh's texture and its sampler
constexpr ShaderRegisters kPlainRegisters{1u << kDrawConstantsRegister, 0, 0};
constexpr ShaderRegisters kSkinnedRegisters{1u << kDrawConstantsRegister, 1u << kBonePaletteRegister,
                                            1u << kDiffuseTextureRegister};
constexpr ShaderRegisters kTexturedRegisters{1u << kDrawConstantsRegister, 0, 1u << kDiffuseTextureRegister};

// Compiles Shaders/<name>.hlsl into the program; false (reported, lastStatus set) on failure. A
// constant buffer or texture of either stage in a register outside `registers` is a failure
// (kStatusInvalidArgument): the draws would leave it empty.
bool loadShaderProgram(ShaderProgram& program, const gpu::InputElementDesc* elements, uint32_t elementCount,
                       uint32_t vertexStride, uint32_t vertexCapacity, const wchar_t* name,
                       const ShaderRegisters& registers, const ProgramSource& source = {});
// Binds the program's vertex buffer, shaders and layout unless it is the one bound last. False
// (nothing changed) when the program is not loaded.
bool bindShaderProgram(ShaderProgram& program);
// Start-up step for the skinned character: "skinned_3D", its bone palette texture and the mesh
// texture defaults (below).
Status loadSkinnedShader();
// Start-up step for a character of one's own: "textured_3D" and the mesh texture defaults.
Status loadTexturedShader();
// Makes the next bindShaderProgram bind again (after other code changed the pipeline).
void forgetBoundShaderProgram();

// ---------------------------------------------------------------------------------------------
// [SECTION] Buffers and draw primitives
// ---------------------------------------------------------------------------------------------

// The per-draw constants as the shaders read them (register b0), 288 bytes.
struct DrawConstants {
    Matrix world;         // transposed
    Matrix view;          // transposed
    Matrix projection;    // transposed
    Matrix normalMatrix;  // rotation part of world, transposed
    Color colour;
    Float3 eyePosition;
    float padding = 0;
};
static_assert(sizeof(DrawConstants) == 288);

extern gpu::Buffer drawConstantBuffer;
extern gpu::Buffer sharedIndexBuffer;
constexpr uint32_t kSharedIndexBufferBytes = 4 * 1024 * 1024;
// The camera's eye position in world units, written into every draw's constants.
extern Float3 cameraEyePosition;

// Uploads byteCount bytes into the buffer (discarding its contents). A fill larger than the
// buffer uploads nothing and returns kStatusDispBufferTooSmall. Failures are logged and shown
// once per buffer, not at every draw.
Status fillBuffer(gpu::Context* context, gpu::Buffer& buffer, const void* source, uint32_t byteCount);
// Fills the constant buffer for the next draw; the status of the fill.
Status setDrawConstants(const Matrix& world, const Matrix& view, const Matrix& projection, gpu::Context* context,
                        gpu::Buffer& constantBuffer, const Color& tint);
// The rotation part of a world matrix (identity when it has none).
Matrix normalMatrixOf(const Matrix& world);

// Screen space: pixels from the back-buffer centre, y downward. A draw whose data did not fit
// its buffer is skipped. A rect's z is its depth in front of the screen's own 0 (negative is
// nearer: it hides what is drawn at 0 over it later, under the depth test).
void drawScreenRect(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float width, float height, float x, float y, const Color& colour,
                    const Color& tint, float z = 0);
void drawScreenLine(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float thickness, float x1, float y1, float x2, float y2,
                    const Color& startColour, const Color& endColour, const Color& tint);
void drawScreenRectOutline(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                           gpu::Buffer& constantBuffer, float width, float height, float x, float y, float thickness,
                           const Color& colour, const Color& tint);
void drawScreenDisc(gpu::Context* context, ShaderProgram* program, gpu::Buffer& indexBuffer,
                    gpu::Buffer& constantBuffer, float radiusX, float radiusY, float x, float y, const Color& colour,
                    const Color& tint);
// The same with immediateContext, currentShaderProgram, sharedIndexBuffer and drawConstantBuffer.
void drawScreenRect(float width, float height, float x, float y, const Color& colour, const Color& tint, float z = 0);
void drawScreenLine(float thickness, float x1, float y1, float x2, float y2, const Color& startColour,
                    const Color& endColour, const Color& tint);
void drawScreenRectOutline(float width, float height, float x, float y, float thickness, const Color& colour,
                           const Color& tint);
void drawScreenDisc(float radiusX, float radiusY, float x, float y, const Color& colour, const Color& tint);
// Any indexed triangle list in screen units (y up, as the vertices of the shapes above), moved by
// world: what the fixed shapes are made of.
void drawScreenShape(const ColorVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                     const Matrix& world, const Color& tint);

// A two-vertex line through the given matrices into currentShaderProgram (a "plain" one):
// drawLine3D with the camera's, screen-space lines with the screen matrices. Lines and the
// screen-space shapes join one batch draw while their state stays the same; the batch is drawn
// before the next call of the GPU layer, or by issuePendingDraws.
void issuePendingDraws();
void drawLine(const Matrix& world, const Matrix& view, const Matrix& projection, Float3 a, Float3 b,
              const Color& colourA, const Color& colourB, const Color& tint);

// 3D, with viewMatrix and projectionMatrix, into currentShaderProgram. The line wants a "plain"
// program bound; the ground quad, box and mesh a "plain_3D" one.
void drawLine3D(const Matrix& world, Float3 a, Float3 b, const Color& colourA, const Color& colourB, const Color& tint);
// Uses sceneWorld.
void drawGroundQuad(float width, float depth, const Color& tint);
// Uses sceneWorld; the constant colour is colour x tint.
void drawBox(float halfX, float halfY, float halfZ, const Color& colour, const Color& tint);
// The same box as drawBox, with world in place of sceneWorld, queued for one instanced draw of
// boxProgram: drawQueuedBoxes draws the queue in the order queued (so the pixels are drawBox's),
// as does a queueBox that finds the queue full. Nothing else may draw in between. Without
// boxProgram each box is drawn at once by drawBox into the bound program.
void queueBox(const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour, const Color& tint);
void drawQueuedBoxes();
// One box of boxProgram's instanced draw, as its input layout reads it.
struct BoxInstance {
    float world[16];       // rows
    float rotation[12];    // the rows of the world matrix's rotation part
    float halfExtents[4];  // x, y, z, unused
    Color colour;          // colour x tint
};
static_assert(sizeof(BoxInstance) == 144);
// What queueBox queues for these arguments: a caller whose boxes stay the same from frame to
// frame makes each once and queues it with queueBoxInstance, with the same pixels.
BoxInstance boxInstance(const Matrix& world, float halfX, float halfY, float halfZ, const Color& colour,
                        const Color& tint);
void queueBoxInstance(const BoxInstance& box);
// The box's corners at -1 and 1 with their normals, and its triangles: drawBox scales the corners
// by the half extents, boxProgram's shader does the same per instance.
constexpr uint32_t kBoxVertexCount = 8, kBoxIndexCount = 36;
extern const MeshVertex unitBoxVertices[kBoxVertexCount];
extern const uint32_t boxIndices[kBoxIndexCount];
// Part of loadShaders: boxProgram with its static box buffers and its instance buffer.
Status loadBoxProgram();
// For a draw into a worldPerInstance program: the queued boxes drawn first, then one instance of
// world and tint into slot 1 and the constants with the view and projection. False (nothing
// bound) when a fill failed.
bool setMeshInstance(const Matrix& world, const Color& tint);
void drawMesh(const MeshVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
              const Matrix& world, const Color& tint);
// The bone palette (the vertex stage's texture t0): row b of the 4 x kMaxPaletteBones float
// texture holds matrix b, a row per texel.
constexpr uint32_t kMaxPaletteBones = 1024;
extern gpu::Texture2D paletteTexture;
// Into skinnedProgram, which must be bound: the palette (paletteCount <= kMaxPaletteBones
// matrices) goes up with the draw. Skipped when a buffer does not take its data.
void drawSkinnedMesh(const SkinnedVertex* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount,
                     const Matrix* palette, uint32_t paletteCount, const Matrix& world, const Color& tint);

// ---------------------------------------------------------------------------------------------
// [SECTION] Mesh textures
// ---------------------------------------------------------------------------------------------

// What the texture-reading programs sample when a mesh has no texture: one white texel, so the
// draw's colour alone shows. Bound with meshSampler at kDiffuseTextureRegister by the start-up
// steps above, and bound again by bindMeshTexture(nullptr).
extern gpu::Texture2D whiteTexture;
extern gpu::SamplerState meshSampler;

// The game's texture settings as a sampler: TexFiltering 0 linear, 1 point, 2 to 16 anisotropic
// with that many samples (above 16: 16); TexMipMap 0 reads level 0 alone, otherwise mipmaps.
gpu::SamplerDesc meshSamplerDesc(uint8_t texFiltering, uint8_t texMipMap);

// An image on the GPU with its mip chain (each level the box-filtered half of the one above).
struct MeshTexture {
    gpu::Texture2D texture;
    uint32_t levels = 0;
};
// Levels of a full chain down to 1 x 1.
uint32_t mipLevelCount(uint32_t width, uint32_t height);
// The next level of an 8-bit RGBA image: each texel the mean of the (up to) 2 x 2 above it.
void halveImage(const uint8_t* rgba, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
// Uploads width x height 8-bit RGBA texels (rows from the top) with their mip chain when mipmaps
// is set. kStatusInvalidArgument for an empty image; else the device's status.
Status createMeshTexture(const uint8_t* rgba, uint32_t width, uint32_t height, bool mipmaps, MeshTexture& out);
// Releases and deletes a MeshTexture made with new: the deleter of an owner outside this layer.
void destroyMeshTexture(MeshTexture* texture);
// The texture the next mesh draws sample; null: whiteTexture.
void bindMeshTexture(const MeshTexture* texture);

// A mesh kept on the GPU: vertex and index buffers made once and drawn as they are, so the mesh's
// size is bounded by the device alone, not by the programs' dynamic buffers.
struct StaticMesh {
    gpu::Buffer vertexBuffer, indexBuffer;
    uint32_t vertexStride = 0, vertexCount = 0, indexCount = 0;
    bool created = false;
};
// The largest mesh made into one: beyond it the caller names the mesh and its count in the log.
constexpr uint32_t kMaxStaticMeshVertices = 1u << 22;
// Uploads vertexCount vertices of vertexStride bytes and the indices; kStatusInvalidArgument for
// an empty mesh or one above kMaxStaticMeshVertices, else the device's status.
Status createStaticMesh(const void* vertices, uint32_t vertexCount, uint32_t vertexStride, const uint32_t* indices,
                        uint32_t indexCount, StaticMesh& out);
void releaseStaticMesh(StaticMesh& mesh);
// Releases and deletes a StaticMesh made with new: the deleter of an owner outside this layer.
void destroyStaticMesh(StaticMesh* mesh);
// Draws a mesh of MeshVertex into currentShaderProgram (a "plain_3D" one), or of SkinnedVertex
// into skinnedProgram with the palette (as drawSkinnedMesh), uploading only the constants (and
// the palette). The program's own vertex buffer and the shared index buffer are bound again after.
void drawStaticMesh(const StaticMesh& mesh, const Matrix& world, const Color& tint);
void drawStaticSkinnedMesh(const StaticMesh& mesh, const Matrix* palette, uint32_t paletteCount, const Matrix& world,
                           const Color& tint);

// Where a world point lands for the screen-space primitives on a width x height screen: pixels
// from the centre, y downward, divided by the clip-space z (0, 0 when that is 0). depth is the
// clip-space z: above 0 in front of the camera.
struct ScreenPoint {
    float x = 0, y = 0, depth = 0;
};
ScreenPoint projectToScreen(Float3 point, const Matrix& viewProjection, float width, float height);

// ---------------------------------------------------------------------------------------------
// [SECTION] Text
// ---------------------------------------------------------------------------------------------

// One text position in a font's frame order, with the layout built for the text drawn there.
struct TextLayoutEntry {
    int32_t lastUse = 0;  // process clock, ms: when created, replaced or last reused
    std::wstring text;
    std::wstring family;
    gpu::TextLayout layout;
    gpu::FontWrapper* fontWrapper = nullptr;  // the wrapper at creation
    float x = 0, y = 0;                       // of the last rebuild
    float size = 0;
    uint32_t colour = 0;
};

// A family's wrapper and the cache of layouts by draw order. Starts empty and not loaded; a font
// that is not loaded ignores every drawing call.
struct Font {
    bool loaded = false;
    gpu::FontWrapper* fontWrapper = nullptr;  // owned; released by releaseFonts
    const wchar_t* familyName = L"";
    gpu::FontFactory* layoutFactory = nullptr;
    gpu::TextFormat textFormat;  // the family at size 16
    gpu::TextGeometry textGeometry;
    std::vector<TextLayoutEntry> layoutCache;
    uint32_t drawCount = 0;  // drawText calls since the last flushText: the next cache slot
};

extern Font arialFont;     // the pause screen
extern Font consolasFont;  // the developer console, debug pages and statistics overlay
extern gpu::FontFactory* fontFactory;

// drawText flags: bit 0 centres the text on (x, y); otherwise (x, y) is its top-left corner.
constexpr uint32_t kTextCentred = 0x1;
// A cache entry not used for longer than this is dropped at the next flush.
constexpr int32_t kTextLayoutLifetimeMs = 120000;

// Creates the font's wrapper, format and geometry with fontFactory; the first failing status
// (kStatusNoFont when nothing installed answers to the family). Loaded only on success.
Status createFont(Font& font, const wchar_t* family);
// Starts the font's frame: nothing collected yet.
void beginTextFrame(Font& font);
// Adds one string in one colour to the font's frame, reusing the layout of the same text at the
// same size and centring drawn at the same position of the frame's order.
// Size in pixels, (x, y) in pixels from the top-left corner, colour 0xAABBGGRR.
void drawText(Font& font, std::wstring_view text, float size, float x, float y, uint32_t colour, uint32_t flags);
// Draws what the font collected (one draw), restarts the order and drops expired entries.
void flushText(Font& font);
// The advance of the text at the size in the font, in pixels: runs drawn one after another at
// these widths abut exactly. 0 when the font is not loaded.
float measureText(const Font& font, std::wstring_view text, float size);

}  // namespace graphics

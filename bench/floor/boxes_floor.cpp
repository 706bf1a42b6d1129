// The floor under the game's world pass: SDL2 and an OpenGL 3.3 core context on a 1280 x 720
// window drawing the boxes of a replay's state dump, lit as the game lights them, seen from the
// dump's camera: the unit box in static buffers, the instances (position, rotation, half extents,
// colour) uploaded every frame as a game must, one instanced draw, the ground as one more
// instance, and each frame finished before the next. No game code is linked, so what the game
// spends above this is its own.
//
//   brimvale-boxes-floor DUMP.json FRAMES [--overlapped]
// --overlapped: frames overlap as with a swap chain instead, each present waiting for the fence of
// the present two before it (as the game bounds its frames in flight), not for its own frame.
// Prints {"boxes":N,"frames":F,"frameMsMedian":M,"covered":C} (C: the share of the middle row
// that is not the clear colour, to show the boxes are on screen).
#include <SDL.h>
#include <epoxy/gl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* kVertexShader = R"(#version 330
layout(location = 0) in vec3 corner;
layout(location = 1) in vec3 cornerNormal;
layout(location = 2) in vec3 position;
layout(location = 3) in vec4 rotation;
layout(location = 4) in vec3 halfExtents;
layout(location = 5) in vec4 colour;
uniform mat4 view;
uniform mat4 projection;
out vec3 normal;
out vec3 worldPosition;
flat out vec4 tint;
vec3 turn(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }
void main() {
    worldPosition = position + turn(rotation, corner * halfExtents);
    normal = turn(rotation, cornerNormal);
    tint = colour;
    gl_Position = projection * (view * vec4(worldPosition, 1.0));
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

// The game's lighting (Shaders/plain_3D.hlsl).
const char* kPixelShader = R"(#version 330
uniform vec3 eye;
in vec3 normal;
in vec3 worldPosition;
flat in vec4 tint;
layout(location = 0) out vec4 target;
void main() {
    vec3 n = normalize(normal);
    vec3 toEye = eye - worldPosition;
    float eyeDistance = length(toEye);
    vec3 v = eyeDistance > 0.0001 ? toEye / eyeDistance : vec3(0.0, 1.0, 0.0);
    vec3 keyDirection = normalize(vec3(-0.4, 0.8, -0.45));
    float key = clamp(dot(n, keyDirection), 0.0, 1.0);
    vec3 ambient = mix(vec3(0.2, 0.18, 0.16), vec3(0.35, 0.4, 0.5), n.y * 0.5 + 0.5);
    float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * 0.25;
    float specular = pow(clamp(dot(n, normalize(keyDirection + v)), 0.0, 1.0), 32.0) * 0.15 * key;
    target = vec4(tint.rgb * (ambient + vec3(1.0, 0.95, 0.85) * key * 0.75) + rim + specular, tint.a);
}
)";

struct Instance {
    float position[3];
    float rotation[4];  // quaternion x, y, z, w
    float halfExtents[3];
    float colour[4];
};

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "boxes-floor: compilation failed: %s\n", log);
        return 0;
    }
    return shader;
}

using Vec3 = std::array<float, 3>;
Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 normalised(Vec3 a) {
    const float l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The game's left-handed view and projection in its row-vector convention; uploaded as they are,
// OpenGL reads their transposes, so matrix * vector gives the game's vector * matrix.
void lookAt(Vec3 eye, Vec3 focus, float out[16]) {
    const Vec3 z = normalised(sub(focus, eye)), x = normalised(cross({0, 1, 0}, z)), y = cross(z, x);
    const float m[16] = {x[0], y[0], z[0], 0, x[1],         y[1],         z[1],         0,
                         x[2], y[2], z[2], 0, -dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
    std::copy(m, m + 16, out);
}
void perspective(float fovY, float aspect, float nearZ, float farZ, float out[16]) {
    const float h = 1.0f / std::tan(fovY / 2), w = h / aspect, range = farZ / (farZ - nearZ);
    const float m[16] = {w, 0, 0, 0, 0, h, 0, 0, 0, 0, range, 1, 0, 0, -range * nearZ, 0};
    std::copy(m, m + 16, out);
}

}  // namespace

int main(int argc, char** argv) {
    const bool overlapped = argc == 4 && std::string(argv[3]) == "--overlapped";
    if (argc != 3 && !overlapped) {
        std::fprintf(stderr, "usage: brimvale-boxes-floor DUMP.json FRAMES [--overlapped]\n");
        return 2;
    }
    const int frames = std::max(1, std::atoi(argv[2]));
    nlohmann::json dump;
    try {
        std::ifstream file(argv[1]);
        dump = nlohmann::json::parse(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boxes-floor: %s: %s\n", argv[1], e.what());
        return 1;
    }
    std::vector<Instance> instances;
    for (const auto& o : dump["objects"]) {
        // The ground plane and the player are not boxes.
        if (o["shape"].get<int>() == 0 || o["kind"].get<int>() == 20) continue;
        Instance box{};
        for (int i = 0; i < 3; ++i) box.position[i] = o["position"][i].get<float>();
        for (int i = 0; i < 4; ++i) box.rotation[i] = o["rotation"][i].get<float>();
        for (int i = 0; i < 3; ++i) box.halfExtents[i] = o["dimensions"][i].get<float>();
        const float grey = o["activation"].get<int>() == 2 ? 0.4f : 0.6f;
        box.colour[0] = box.colour[1] = box.colour[2] = grey, box.colour[3] = 1;
        instances.push_back(box);
    }
    const size_t boxes = instances.size();
    instances.push_back({{0, -0.01f, 0}, {0, 0, 0, 1}, {25, 0.0001f, 25}, {0.3f, 0.3f, 0.3f, 1}});  // the ground
    Vec3 eye{}, focus{};
    for (int i = 0; i < 3; ++i) {
        eye[i] = dump["camera"]["eye"][i].get<float>();
        focus[i] = dump["camera"]["lookAt"][i].get<float>();
    }

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "boxes-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "boxes-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    const GLuint vertexShader = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint pixelShader = compile(GL_FRAGMENT_SHADER, kPixelShader);
    if (!vertexShader || !pixelShader) return 1;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glLinkProgram(program);
    glUseProgram(program);
    float view[16], projection[16];
    lookAt(eye, focus, view);
    perspective(3.14159265f / 4, 1280.0f / 720.0f, 0.001f, 10000.0f, projection);
    glUniformMatrix4fv(glGetUniformLocation(program, "view"), 1, GL_FALSE, view);
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection);
    glUniform3f(glGetUniformLocation(program, "eye"), eye[0], eye[1], eye[2]);

    // The game's box: corners at -1 and 1 with smooth corner normals, its triangle order.
    const float n = 0.57735026f;
    std::vector<float> corners;
    for (int i : {0, 1, 3, 2, 4, 5, 7, 6}) {  // (-,-,-), (+,-,-), (+,+,-), (-,+,-), then z +
        const float x = (i & 1) ? 1.f : -1.f, y = (i & 2) ? 1.f : -1.f, z = (i & 4) ? 1.f : -1.f;
        for (float v : {x, y, z, x * n, y * n, z * n}) corners.push_back(v);
    }
    const unsigned indices[36] = {0, 3, 2, 0, 2, 1, 0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4,
                                  6, 2, 3, 6, 3, 7, 6, 5, 1, 6, 1, 2, 6, 4, 5, 4, 6, 7};
    GLuint vertexArray = 0, buffers[3] = {};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    const GLsizeiptr instanceBytes = GLsizeiptr(instances.size() * sizeof(Instance));
    const struct {
        GLuint location;
        GLint components;
        size_t offset;
    } fields[] = {{2, 3, offsetof(Instance, position)},
                  {3, 4, offsetof(Instance, rotation)},
                  {4, 3, offsetof(Instance, halfExtents)},
                  {5, 4, offsetof(Instance, colour)}};
    for (const auto& f : fields) {
        glVertexAttribPointer(f.location, f.components, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(f.offset));
        glVertexAttribDivisor(f.location, 1);
        glEnableVertexAttribArray(f.location);
    }

    glViewport(0, 0, 1280, 720);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the game's triangles wind clockwise on screen
    glClearColor(0.0f, 0.2f, 0.4f, 0.0f);
    std::vector<double> frameMs;
    std::vector<unsigned char> row(1280 * 4);
    GLsync presentFences[2] = {};
    for (int frame = 0; frame < frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBufferData(GL_ARRAY_BUFFER, instanceBytes, instances.data(), GL_STREAM_DRAW);
        glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr, GLsizei(instances.size()));
        if (frame == frames - 1) glReadPixels(0, 360, 1280, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        SDL_GL_SwapWindow(window);
        if (overlapped) {
            GLsync& oldest = presentFences[frame % 2];
            if (oldest) {
                glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
                glDeleteSync(oldest);
            }
            oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        } else {
            glFinish();
        }
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    int covered = 0;
    for (size_t x = 0; x < 1280; ++x) covered += !(row[4 * x] == 0 && row[4 * x + 1] == 51 && row[4 * x + 2] == 102);
    std::sort(frameMs.begin(), frameMs.end());
    const GLenum error = glGetError();
    std::printf("{\"boxes\":%zu,\"frames\":%d,\"frameMsMedian\":%.6f,\"covered\":%.3f,\"glError\":%u}\n", boxes, frames,
                frameMs[frameMs.size() / 2], covered / 1280.0, unsigned(error));
    // The context, window and SDL stay to the exit: unloading the driver first would leave what
    // it never frees unattributable to it, which the sanitizer's suppressions need.
    (void)context;
    return error == GL_NO_ERROR ? 0 : 1;
}

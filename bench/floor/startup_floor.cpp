// The floor under the game's start-up: SDL2 and an OpenGL 3.3 core context on a 1280 x 720
// window, then each of the game's start-up programs compiled from its GLSL, linked and drawn once,
// and one present. Nothing else: no game code is linked, so what the game spends above this is its
// own. The draws cover the window once between them, as the game's first frame covers it: with no
// pixels to shade, the floor would leave out the rasteriser's share of a first frame.
//
//   brimvale-startup-floor DIR   (DIR/<n>.vert and DIR/<n>.frag for n = 0, 1, ... as
//                                 brimvale-floor-programs writes them)
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool readText(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    out = text.str();
    return true;
}

GLuint compile(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "startup-floor: compilation failed: %s\n", log);
        return 0;
    }
    return shader;
}

// Instanced programs read their world matrix and sizes from vertex inputs the strips do not
// have: a row input (a name ending in its row's digit) gets that identity row, any other float
// vector ones, so positions pass through as they do through the identity constants.
void passPositionsThrough(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        const GLint location = glGetAttribLocation(program, name);
        if (location <= 0 || type != GL_FLOAT_VEC4) continue;
        const std::string text = name;
        const char last = text.empty() ? ' ' : text.back();
        float row[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (last >= '0' && last <= '3')
            for (int k = 0; k < 4; ++k) row[k] = k == last - '0' ? 1.0f : 0.0f;
        glVertexAttrib4fv(GLuint(location), row);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale-startup-floor DIR\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> sources;
    for (;;) {
        std::string vertexSource, pixelSource;
        const std::string stem = std::string(argv[1]).append("/").append(std::to_string(sources.size()));
        if (!readText(stem + ".vert", vertexSource) || !readText(stem + ".frag", pixelSource)) break;
        sources.emplace_back(std::move(vertexSource), std::move(pixelSource));
    }
    if (sources.empty()) {
        std::fprintf(stderr, "startup-floor: no programs in %s\n", argv[1]);
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "startup-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("floor", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "startup-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);

    // Program i shades strip i of the window, so the frame covers every pixel once. Every matrix
    // in the constant blocks starts on 64 bytes: identities end to end pass positions through.
    const size_t n = sources.size();
    std::vector<float> strips;
    for (size_t i = 0; i < n; ++i) {
        const float left = -1.0f + 2.0f * float(i) / float(n), right = -1.0f + 2.0f * float(i + 1) / float(n);
        for (float v : {left, -1.0f, right, -1.0f, right, 1.0f, left, -1.0f, right, 1.0f, left, 1.0f})
            strips.push_back(v);
    }
    GLuint vertexArray = 0, vertices = 0, constants = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(strips.size() * sizeof(float)), strips.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    std::vector<float> identities(4096);
    for (size_t i = 0; i < identities.size(); ++i) identities[i] = i % 16 % 5 == 0 ? 1.0f : 0.0f;
    glGenBuffers(1, &constants);
    glBindBuffer(GL_UNIFORM_BUFFER, constants);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(identities.size() * sizeof(float)), identities.data(), GL_STATIC_DRAW);
    for (GLuint slot = 0; slot < 4; ++slot) glBindBufferBase(GL_UNIFORM_BUFFER, slot, constants);

    glViewport(0, 0, 1280, 720);
    glClearColor(0.0f, 0.2f, 0.4f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (size_t i = 0; i < n; ++i) {
        const GLuint vertexShader = compile(GL_VERTEX_SHADER, sources[i].first);
        const GLuint pixelShader = compile(GL_FRAGMENT_SHADER, sources[i].second);
        if (!vertexShader || !pixelShader) return 1;
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertexShader);
        glAttachShader(program, pixelShader);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            std::fprintf(stderr, "startup-floor: program %zu does not link\n", i);
            return 1;
        }
        glUseProgram(program);
        passPositionsThrough(program);
        glDrawArrays(GL_TRIANGLES, GLint(6 * i), 6);
    }
    SDL_GL_SwapWindow(window);
    // Pixels left at the clear colour on the middle row: 0 when the strips covered the window.
    std::vector<unsigned char> row(1280 * 4);
    glReadPixels(0, 360, 1280, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    int uncovered = 0;
    for (size_t x = 0; x < 1280; ++x) uncovered += row[4 * x] == 0 && row[4 * x + 1] == 51 && row[4 * x + 2] == 102;
    const GLenum error = glGetError();
    std::printf("{\"programs\":%zu,\"uncovered\":%d,\"glError\":%u}\n", n, uncovered, unsigned(error));
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return uncovered == 0 && error == GL_NO_ERROR ? 0 : 1;
}

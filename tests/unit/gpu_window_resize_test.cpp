// The presented image in a real X window whose size changes under the game, as a window manager
// or a user changes it: what the X server shows must be the whole back buffer stretched over the
// window. Runs under Xvfb (the gpu_window_resize_through_x11 test); skipped on other drivers.
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "gpu_test_device.h"
#include "graphics/graphics.h"
#include "platform/linux/window_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <utility>

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Quadrants in four colours: a crop or a shift of the image moves at least one quadrant's centre
// or one corner of the window onto another colour.
struct Quadrant {
    const char* name;
    float x, y;  // lower-left corner, y down from the centre, as drawScreenRect takes it
    graphics::Color colour;
    Rgb expected;
    float column, row;  // where in the window it shows, as fractions of its size
};
const float kHalfWidth = gputest::kWidth / 2.0f, kHalfHeight = gputest::kHeight / 2.0f;
const Quadrant kQuadrants[] = {
    {"top left", -kHalfWidth, 0, {1, 0, 0, 1}, {255, 0, 0}, 0.0f, 0.0f},
    {"top right", 0, 0, {0, 1, 0, 1}, {0, 255, 0}, 0.5f, 0.0f},
    {"bottom left", -kHalfWidth, kHalfHeight, {0, 0, 1, 1}, {0, 0, 255}, 0.0f, 0.5f},
    {"bottom right", 0, kHalfHeight, {1, 1, 1, 1}, {255, 255, 255}, 0.5f, 0.5f},
};

void drawAndPresentQuadrants() {
    gputest::beginTestFrame();
    for (const Quadrant& q : kQuadrants)
        graphics::drawScreenRect(kHalfWidth, kHalfHeight, q.x, q.y, q.colour, {1, 1, 1, 1});
    gpu::present(0);
}

struct X11Window {
    Display* display = nullptr;
    ::Window id = 0;
};

bool x11Window(platform::Window* window, X11Window& out) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    out = {info.info.x11.display, info.info.x11.window};
    return true;
}

// Resizes the window behind SDL's back and pumps until the game's side has seen the new size.
bool resizeAndWait(const X11Window& x, platform::Window* window, int width, int height) {
    XResizeWindow(x.display, x.id, unsigned(width), unsigned(height));
    XSync(x.display, False);
    for (int attempt = 0; attempt < 500; ++attempt) {
        platform::Message message;
        while (platform::peekMessage(message)) {
        }
        const platform::Size size = platform::clientSize(window);
        if (size.width == width && size.height == height) return true;
        SDL_Delay(10);
    }
    return false;
}

int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / top);
}

// What the X server shows at a point of the window.
struct Screenshot {
    XImage* image = nullptr;
    ~Screenshot() {
        if (image) XDestroyImage(image);
    }
    Rgb at(int column, int row) const {
        const unsigned long p = XGetPixel(image, column, row);
        return {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
    }
};

bool sameColour(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

}  // namespace

TEST(WindowResize, TheImageFillsTheWindowAtEverySize) {
    ASSERT_TRUE(gputest::ensureDevice()) << "no OpenGL 3.3 core context";
    X11Window x;
    if (!x11Window(core::mainWindow, x)) GTEST_SKIP() << "needs a real X window (SDL_VIDEODRIVER=x11)";
    platform::showWindow(core::mainWindow, 1);
    ASSERT_TRUE(gpu::swapChain.drawsIntoWindow) << "a window of the back buffer's size is drawn into directly";

    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"smaller", 200, 150},
        {"larger", 480, 360},
        {"narrower, as tall", 240, gputest::kHeight},
        {"the back buffer's size again", gputest::kWidth, gputest::kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resizeAndWait(x, core::mainWindow, c.width, c.height)) << "the window never took its new size";
        // The present that first sees the new size chooses the back buffer for the frames after it.
        drawAndPresentQuadrants();
        drawAndPresentQuadrants();
        EXPECT_EQ(gpu::swapChain.drawsIntoWindow, c.width == gputest::kWidth && c.height == gputest::kHeight);

        XSync(x.display, False);
        Screenshot shot;
        shot.image = XGetImage(x.display, x.id, 0, 0, unsigned(c.width), unsigned(c.height), AllPlanes, ZPixmap);
        ASSERT_NE(shot.image, nullptr) << "the X server gave no image of the window";
        for (const Quadrant& q : kQuadrants) {
            SCOPED_TRACE(q.name);
            const int left = int(q.column * float(c.width)), top = int(q.row * float(c.height));
            const int right = left + c.width / 2 - 1, bottom = top + c.height / 2 - 1;
            // Its centre and its corner at the window's edge; a pixel in from it, away from the seams.
            const int outerColumn = q.column == 0 ? left + 1 : right - 1;
            const int outerRow = q.row == 0 ? top + 1 : bottom - 1;
            for (auto [column, row] : {std::pair{(left + right) / 2, (top + bottom) / 2}, {outerColumn, outerRow}}) {
                const Rgb seen = shot.at(column, row);
                EXPECT_TRUE(sameColour(seen, q.expected))
                    << "window pixel (" << column << ", " << row << ") is " << seen.r << "," << seen.g << "," << seen.b
                    << ", not " << q.expected.r << "," << q.expected.g << "," << q.expected.b;
            }
        }
    }
}

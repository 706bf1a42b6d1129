// Hardware enumeration: the refresh rate of the desktop-sized modes.
#include <gtest/gtest.h>

#include "console/console.h"
#include "core/console_output.h"
#include "gpu_test_device.h"
#include "graphics/graphics_internal.h"

using namespace graphics;

TEST(HardwareEnumeration, LastDesktopSizedModeWinsAndEachLogsItsWholeHertz) {
    console::devConsole = console::DevConsole{};
    core::consoleOutput = core::ConsoleOutput{};
    // What start-up enumerated stays for the tests of the device that run after this one.
    const HardwareInfo enumerated = hardwareInfo;
    hardwareInfo = HardwareInfo{};
    const std::vector<platform::DisplayMode> modes = {
        {1920, 1080, 60, 1},
        {1280, 720, 75, 1},  // another size: ignored
        {1920, 1080, 60000, 1001},
        {1920, 1200, 144, 1},
    };
    logDesktopRefreshRates(modes, {1920, 1080});
    EXPECT_EQ(hardwareInfo.refreshNumerator, 60000u);
    EXPECT_EQ(hardwareInfo.refreshDenominator, 1001u);
    ASSERT_GE(core::consoleOutput.outputLines.size(), 2u);
    const auto& lines = core::consoleOutput.outputLines;
    // 60000 / 1001 is logged in whole hertz; the swap chain gets the fraction.
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(L"60Hz")) << platform::toUtf8(lines[lines.size() - 2]);
    EXPECT_TRUE(lines.back().ends_with(L"59Hz")) << platform::toUtf8(lines.back());

    hardwareInfo = HardwareInfo{};
    logDesktopRefreshRates(modes, {800, 600});
    EXPECT_EQ(hardwareInfo.refreshNumerator, 0u) << "no mode of the desktop size leaves 0/0";
    EXPECT_EQ(hardwareInfo.refreshDenominator, 0u);
    hardwareInfo = enumerated;
}

// A software renderer has no video memory of its own; what some drivers state for it is the
// system memory. Run through GLX as well (the X11 pass of the GPU tests), where that happened.
TEST(Adapter, SoftwareRenderersStateNoDedicatedVideoMemory) {
    gpu::AdapterInfo adapter;
    if (failed(gpu::queryAdapter(adapter))) GTEST_SKIP() << "no OpenGL 3.3 context";
    const std::string renderer = platform::toUtf8(adapter.description);
    EXPECT_FALSE(renderer.empty());
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "lavapipe"}) {
        if (renderer.find(software) != std::string::npos) {
            EXPECT_EQ(adapter.dedicatedVideoMemory, 0u) << renderer;
        }
    }
}

// The adapter is read from the context the device then draws with: a second context would cost
// a driver start-up of its own.
TEST(Adapter, StartUpMakesOneContext) {
    if (!gputest::ensureDevice()) GTEST_SKIP() << "no OpenGL 3.3 device";
    EXPECT_NE(graphics::hardwareInfo.gpuDescription[0], L'\0');
#ifndef _WIN32  // Direct3D reads the adapter through DXGI, without a context
    EXPECT_EQ(gputest::contextsMadeByStartUp, 1u);
#endif
}

// Hardware enumeration: the GPU's name and video memory, the refresh rate of the desktop-sized
// display mode, and the physical memory, logged in that order before the device exists.
#include "core/game_state.h"
#include "core/log.h"
#include "core/status.h"
#include "graphics/graphics.h"
#include "graphics/graphics_internal.h"

#include <cwchar>
#include <string>

namespace graphics {

HardwareInfo hardwareInfo;
uint64_t totalPhysicalMemory = 0;

void logDesktopRefreshRates(const std::vector<platform::DisplayMode>& modes, platform::Size desktop) {
    // Every mode of the desktop size logs its rate; the last one wins.
    for (const platform::DisplayMode& mode : modes) {
        if (mode.width != desktop.width || mode.height != desktop.height) continue;
        hardwareInfo.refreshNumerator = mode.refreshNumerator;
        hardwareInfo.refreshDenominator = mode.refreshDenominator;
        const uint32_t hz = mode.refreshDenominator ? mode.refreshNumerator / mode.refreshDenominator : 0;
        core::writeLog(core::LogHardware, false, std::to_wstring(hz) + L"Hz\n");
    }
}

Status enumerateHardware() {
    core::writeLog(core::LogPlain, true, L"Enumerating hardware...\n");

    gpu::AdapterInfo adapter;
    if (Status status = gpu::queryAdapter(adapter, core::mainWindow); failed(status))
        return core::reportFailure(L"Unable to enumerate graphic adapter.\nError code: %s (0x%X)", status);
    std::vector<platform::DisplayMode> modes;
    gpu::queryOutputModes(modes);
    const platform::Size desktop = platform::desktopSize();

    std::wcsncpy(hardwareInfo.gpuDescription, adapter.description.c_str(), 127);
    hardwareInfo.gpuDescription[127] = L'\0';
    core::writeLog(core::LogHardware, true, L"> " + std::wstring(hardwareInfo.gpuDescription) + L"\n");

    hardwareInfo.videoMemoryMB = static_cast<uint32_t>(adapter.dedicatedVideoMemory >> 20);
    core::writeLog(core::LogHardware, true, L"> " + std::to_wstring(hardwareInfo.videoMemoryMB) + L"MB / ");

    logDesktopRefreshRates(modes, desktop);

    platform::MemoryStatus memory;
    if (!platform::memoryStatus(memory))
        return core::reportFailure(L"Unable to get memory info.\nError code: %s (0x%X)", kStatusFail);
    totalPhysicalMemory = memory.totalPhysical;

    core::writeLog(core::LogSuccess, true, L"done!\n");
    return kStatusOk;
}

}  // namespace graphics

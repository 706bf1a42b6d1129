// The adapter's name, dedicated video memory and display modes, from DXGI: the device's own
// adapter once it exists, else the first one the system lists.
#include "graphics/gpu/d3d11/d3d11_internal.h"

#include "platform/platform.h"

#include <algorithm>

namespace gpu {

namespace {

Status describe(IDXGIAdapter* adapter, AdapterInfo& out) {
    DXGI_ADAPTER_DESC desc{};
    if (FAILED(adapter->GetDesc(&desc))) return kStatusNotFound;
    out.description = desc.Description;
    out.dedicatedVideoMemory = desc.DedicatedVideoMemory;
    return kStatusOk;
}

// The device's adapter, or the first one; null when there is none. The caller releases it.
IDXGIAdapter* currentAdapter() {
    IDXGIAdapter* adapter = nullptr;
    if (device.created) {
        IDXGIDevice* dxgiDevice = nullptr;
        if (SUCCEEDED(state.device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)))) {
            dxgiDevice->GetAdapter(&adapter);
            dxgiDevice->Release();
        }
    } else {
        IDXGIFactory1* factory = nullptr;
        if (SUCCEEDED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
            IDXGIAdapter1* first = nullptr;
            if (SUCCEEDED(factory->EnumAdapters1(0, &first))) adapter = first;
            factory->Release();
        }
    }
    return adapter;
}

// The modes of the adapter's first output, one entry per size and rate (DXGI lists a mode again
// for each scaling it offers).
std::vector<platform::DisplayMode> firstOutputModes(IDXGIAdapter* adapter) {
    std::vector<platform::DisplayMode> modes;
    IDXGIOutput* output = nullptr;
    if (FAILED(adapter->EnumOutputs(0, &output))) return modes;
    UINT count = 0;
    std::vector<DXGI_MODE_DESC> listed;
    if (SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)) && count > 0) {
        listed.resize(count);
        if (FAILED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, listed.data()))) count = 0;
        listed.resize(count);
    }
    output->Release();
    for (const DXGI_MODE_DESC& mode : listed) {
        const platform::DisplayMode entry{int(mode.Width), int(mode.Height), mode.RefreshRate.Numerator,
                                          mode.RefreshRate.Denominator};
        const bool repeated = std::any_of(modes.begin(), modes.end(), [&](const platform::DisplayMode& m) {
            return m.width == entry.width && m.height == entry.height && m.refreshNumerator == entry.refreshNumerator &&
                   m.refreshDenominator == entry.refreshDenominator;
        });
        if (!repeated) modes.push_back(entry);
    }
    return modes;
}

}  // namespace

Status queryAdapter(AdapterInfo& out, platform::Window*) {
    IDXGIAdapter* adapter = currentAdapter();
    if (!adapter) return kStatusNotFound;
    const Status status = describe(adapter, out);
    adapter->Release();
    return status;
}

// An adapter without outputs of its own (the discrete GPU of a hybrid laptop, a remote session)
// still runs on a desktop: the window system's list of its display's modes then.
Status queryOutputModes(std::vector<platform::DisplayMode>& out) {
    IDXGIAdapter* adapter = currentAdapter();
    if (!adapter) return kStatusNotFound;
    out = firstOutputModes(adapter);
    adapter->Release();
    if (out.empty()) out = platform::displayModes();
    return kStatusOk;
}

}  // namespace gpu

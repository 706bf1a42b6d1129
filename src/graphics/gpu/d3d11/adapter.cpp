// The adapter's name and dedicated video memory, from DXGI: the device's own adapter once it
// exists, else the first one the system lists.
#include "graphics/gpu/d3d11/d3d11_internal.h"

namespace gpu {

namespace {

Status describe(IDXGIAdapter* adapter, AdapterInfo& out) {
    DXGI_ADAPTER_DESC desc{};
    if (FAILED(adapter->GetDesc(&desc))) return kStatusNotFound;
    out.description = desc.Description;
    out.dedicatedVideoMemory = desc.DedicatedVideoMemory;
    return kStatusOk;
}

}  // namespace

Status queryAdapter(AdapterInfo& out, platform::Window*) {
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
    if (!adapter) return kStatusNotFound;
    const Status status = describe(adapter, out);
    adapter->Release();
    return status;
}

}  // namespace gpu

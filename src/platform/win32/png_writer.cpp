// PNG files through the Windows Imaging Component: the system's own encoder, no library to ship.
#include "platform/png_writer.h"

#include "platform/platform.h"

#include <wincodec.h>
#include <windows.h>

#include <cstdio>

namespace platform {
namespace {

// Releases a COM interface when the scope ends.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

bool failedCall(HRESULT result, const char* call, std::string& error) {
    if (SUCCEEDED(result)) return false;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    error = std::string(call) + " failed: " + code;
    return true;
}

bool encode(const std::wstring& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error) {
    ComRef<IWICImagingFactory> factory;
    if (failedCall(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory.p)),
                   "creating the imaging factory", error))
        return false;
    ComRef<IWICStream> stream;
    if (failedCall(factory->CreateStream(&stream.p), "CreateStream", error)) return false;
    if (FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) {
        error = "cannot open " + platform::toUtf8(path);
        return false;
    }
    ComRef<IWICBitmapEncoder> encoder;
    if (failedCall(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p), "CreateEncoder", error) ||
        failedCall(encoder->Initialize(stream.p, WICBitmapEncoderNoCache), "encoder Initialize", error))
        return false;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> properties;
    if (failedCall(encoder->CreateNewFrame(&frame.p, &properties.p), "CreateNewFrame", error) ||
        failedCall(frame->Initialize(properties.p), "frame Initialize", error) ||
        failedCall(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "SetSize", error))
        return false;
    // A window shows the back buffer opaque whatever its alpha holds, so the file is RGB, as on
    // Linux; 24-bit BGR is the encoder's own RGB format, so it must not pick another.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (failedCall(frame->SetPixelFormat(&format), "SetPixelFormat", error)) return false;
    if (format != GUID_WICPixelFormat24bppBGR) {
        error = "the PNG encoder has no 24-bit format";
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> bgr(stride * static_cast<size_t>(height));
    for (size_t i = 0, pixels = static_cast<size_t>(width) * static_cast<size_t>(height); i < pixels; ++i) {
        bgr[i * 3 + 0] = rgba[i * 4 + 2];
        bgr[i * 3 + 1] = rgba[i * 4 + 1];
        bgr[i * 3 + 2] = rgba[i * 4 + 0];
    }
    if (failedCall(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride),
                                      static_cast<UINT>(bgr.size()), bgr.data()),
                   "WritePixels", error) ||
        failedCall(frame->Commit(), "frame Commit", error) || failedCall(encoder->Commit(), "encoder Commit", error)) {
        error = "write failed: " + platform::toUtf8(path) + " (" + error + ")";
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "no image";
        return false;
    }
    // S_FALSE: this thread already had COM; RPC_E_CHANGED_MODE: it has another apartment, which
    // serves the in-process factory as well. Only a call that started COM ends it.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool ok = encode(platform::fromUtf8(path), rgba, width, height, error);
    if (SUCCEEDED(started)) CoUninitialize();
    return ok;
}

}  // namespace platform

// Buffers: dynamic ones are mapped with WRITE_DISCARD, so the driver renames their storage and no
// draw in flight is waited for.
#include "graphics/gpu/d3d11/d3d11_internal.h"

namespace gpu {

Status createBuffer(const BufferDesc& desc, const void* initialData, Buffer& out) {
    if (!device.created) return kStatusInvalidCall;
    if (desc.byteWidth == 0) return kStatusInvalidArgument;
    // Constant buffers come in whole 16-byte registers.
    if (desc.bind == BindFlag::ConstantBuffer && desc.byteWidth % 16 != 0) return kStatusInvalidArgument;
    if (!desc.dynamic && !initialData) return kStatusInvalidArgument;

    D3D11_BUFFER_DESC d{};
    d.ByteWidth = desc.byteWidth;
    d.Usage = desc.dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
    d.CPUAccessFlags = desc.dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    d.BindFlags = desc.bind == BindFlag::VertexBuffer  ? D3D11_BIND_VERTEX_BUFFER
                  : desc.bind == BindFlag::IndexBuffer ? D3D11_BIND_INDEX_BUFFER
                                                       : D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA data{initialData, 0, 0};
    ID3D11Buffer* made = nullptr;
    if (HRESULT result = state.device->CreateBuffer(&d, initialData ? &data : nullptr, &made); FAILED(result))
        return result == E_OUTOFMEMORY ? kStatusOutOfMemory : Status(result);
    releaseBuffer(out);
    out = Buffer{};
    out.desc = desc;
    out.handle = state.buffers.add(made);
    return kStatusOk;
}

void releaseBuffer(Buffer& buffer) {
    if (buffer.handle && device.created) {
        if (buffer.mapped) state.context->Unmap(state.buffers.get(buffer.handle), 0);
        state.buffers.release(buffer.handle);
    }
    buffer = Buffer{};
}

Status mapDiscard(Buffer& buffer, void*& data) {
    issueDeferredDraws();
    data = nullptr;
    ID3D11Buffer* resource = device.created ? state.buffers.get(buffer.handle) : nullptr;
    if (!resource || !buffer.desc.dynamic || buffer.mapped) return kStatusInvalidCall;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (HRESULT result = state.context->Map(resource, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped); FAILED(result))
        return result == DXGI_ERROR_DEVICE_REMOVED ? kStatusDeviceRemoved : Status(result);
    buffer.mapped = true;
    data = mapped.pData;
    return kStatusOk;
}

void unmap(Buffer& buffer, uint32_t writtenBytes) {
    if (!buffer.mapped) return;
    buffer.mapped = false;
    if (ID3D11Buffer* resource = state.buffers.get(buffer.handle)) state.context->Unmap(resource, 0);
    if (writtenBytes > buffer.desc.byteWidth) writtenBytes = buffer.desc.byteWidth;
    if (writtenBytes == 0) return;
    ++counters.uploads;
    counters.uploadedBytes += writtenBytes;
}

}  // namespace gpu

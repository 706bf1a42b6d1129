// Buffers: a map never waits for a draw in flight. Constant buffers are mapped with WRITE_DISCARD
// (the driver renames their storage); dynamic vertex and index buffers write the next window of
// their ring with NO_OVERWRITE and discard only when it is full.
#include "graphics/gpu/d3d11/d3d11_internal.h"

#include <cstring>

namespace gpu {

namespace {

BufferRing* ringOf(uint32_t handle) {
    return handle && handle <= state.rings.size() ? &state.rings[handle - 1] : nullptr;
}

}  // namespace

uint32_t bufferBase(uint32_t handle) {
    const BufferRing* ring = ringOf(handle);
    return ring ? ring->base : 0;
}

Status createBuffer(const BufferDesc& desc, const void* initialData, Buffer& out) {
    if (!device.created) return kStatusInvalidCall;
    if (desc.byteWidth == 0) return kStatusInvalidArgument;
    // Constant buffers come in whole 16-byte registers.
    if (desc.bind == BindFlag::ConstantBuffer && desc.byteWidth % 16 != 0) return kStatusInvalidArgument;
    if (!desc.dynamic && !initialData) return kStatusInvalidArgument;

    const bool ringed = desc.dynamic && desc.bind != BindFlag::ConstantBuffer;
    if (ringed && desc.byteWidth > (UINT32_MAX - kRingAlignment) / kRingWindows) return kStatusInvalidArgument;
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = ringed ? desc.byteWidth * kRingWindows : desc.byteWidth;
    d.Usage = desc.dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
    d.CPUAccessFlags = desc.dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    d.BindFlags = desc.bind == BindFlag::VertexBuffer  ? D3D11_BIND_VERTEX_BUFFER
                  : desc.bind == BindFlag::IndexBuffer ? D3D11_BIND_INDEX_BUFFER
                                                       : D3D11_BIND_CONSTANT_BUFFER;
    // A ring's initial data fills its first window only: it is written after creation.
    D3D11_SUBRESOURCE_DATA data{initialData, 0, 0};
    ID3D11Buffer* made = nullptr;
    if (HRESULT result = state.device->CreateBuffer(&d, initialData && !ringed ? &data : nullptr, &made);
        FAILED(result))
        return result == E_OUTOFMEMORY ? kStatusOutOfMemory : Status(result);
    if (ringed && initialData) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (HRESULT result = state.context->Map(made, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped); FAILED(result)) {
            made->Release();
            return Status(result);
        }
        std::memcpy(mapped.pData, initialData, desc.byteWidth);
        state.context->Unmap(made, 0);
    }
    releaseBuffer(out);
    out = Buffer{};
    out.desc = desc;
    out.serial = nextBufferSerial();
    out.handle = state.buffers.add(made);
    if (state.rings.size() < out.handle) state.rings.resize(out.handle);
    state.rings[out.handle - 1] = BufferRing{ringed ? d.ByteWidth : 0, 0, 0};
    return kStatusOk;
}

void releaseBuffer(Buffer& buffer) {
    if (buffer.handle && device.created) {
        if (buffer.mapped) state.context->Unmap(state.buffers.get(buffer.handle), 0);
        state.buffers.release(buffer.handle);
        if (BufferRing* ring = ringOf(buffer.handle)) *ring = BufferRing{};
    }
    buffer = Buffer{};
}

Status mapDiscard(Buffer& buffer, void*& data) {
    issueDeferredDraws();
    data = nullptr;
    ID3D11Buffer* resource = device.created ? state.buffers.get(buffer.handle) : nullptr;
    if (!resource || !buffer.desc.dynamic || buffer.mapped) return kStatusInvalidCall;
    BufferRing* ring = ringOf(buffer.handle);
    uint32_t base = 0;
    D3D11_MAP mode = D3D11_MAP_WRITE_DISCARD;
    if (ring && ring->capacity) {
        // The whole byte width must fit after the last window; otherwise start the ring afresh.
        if (ring->next <= ring->capacity - buffer.desc.byteWidth) {
            base = ring->next;
            if (base > 0) mode = D3D11_MAP_WRITE_NO_OVERWRITE;
        }
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (HRESULT result = state.context->Map(resource, 0, mode, 0, &mapped); FAILED(result))
        return result == DXGI_ERROR_DEVICE_REMOVED ? kStatusDeviceRemoved : Status(result);
    buffer.mapped = true;
    data = static_cast<uint8_t*>(mapped.pData) + base;
    if (ring && ring->capacity) {
        const bool moved = ring->base != base;
        ring->base = base;
        ring->next = base;  // until unmap says how much was written
        if (moved) rebindMovedBuffer(buffer.handle);
    }
    return kStatusOk;
}

void unmap(Buffer& buffer, uint32_t writtenBytes) {
    if (!buffer.mapped) return;
    buffer.mapped = false;
    if (ID3D11Buffer* resource = state.buffers.get(buffer.handle)) state.context->Unmap(resource, 0);
    if (writtenBytes > buffer.desc.byteWidth) writtenBytes = buffer.desc.byteWidth;
    // The next window starts after what was written: the draws of this one may still be in flight.
    if (BufferRing* ring = ringOf(buffer.handle); ring && ring->capacity)
        ring->next = ring->base + (writtenBytes + kRingAlignment - 1) / kRingAlignment * kRingAlignment;
    if (writtenBytes == 0) return;
    ++counters.uploads;
    counters.uploadedBytes += writtenBytes;
}

}  // namespace gpu

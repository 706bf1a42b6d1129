// Buffers with write-discard mapping. The mapping hands out CPU staging memory of the whole byte
// width; unmap gives the buffer fresh storage holding only the bytes written, so no draw in
// flight is waited for and a 36-index draw never copies the 4 MiB index buffer.
#include "graphics/gpu/opengl/opengl_internal.h"

#include <cstring>

namespace gpu {

Status createBuffer(const BufferDesc& desc, const void* initialData, Buffer& out) {
    if (!device.created) return kStatusInvalidCall;
    if (desc.byteWidth == 0) return kStatusInvalidArgument;
    // Constant buffers come in whole 16-byte registers.
    if (desc.bind == BindFlag::ConstantBuffer && desc.byteWidth % 16 != 0) return kStatusInvalidArgument;
    if (!desc.dynamic && !initialData) return kStatusInvalidArgument;

    Buffer buffer;
    buffer.desc = desc;
    buffer.serial = nextBufferSerial();
    try {
        if (desc.dynamic) buffer.staging.resize(desc.byteWidth);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    glGenBuffers(1, &buffer.handle);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.handle);
    // A dynamic buffer gets its storage from its first upload, as unmap gives it fresh storage each
    // time: storage made here would only be cleared by the driver (4 MiB for the shared index
    // buffer at every start). Its contents are undefined until written, as in Direct3D.
    if (!desc.dynamic) glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(desc.byteWidth), initialData, GL_STATIC_DRAW);
    if (Status status = takeGlError(); failed(status)) {
        glDeleteBuffers(1, &buffer.handle);
        return status;
    }
    releaseBuffer(out);
    out = std::move(buffer);
    return kStatusOk;
}

void releaseBuffer(Buffer& buffer) {
    if (buffer.handle && device.created) glDeleteBuffers(1, &buffer.handle);
    buffer = Buffer{};
}

Status mapDiscard(Buffer& buffer, void*& data) {
    issueDeferredDraws();
    data = nullptr;
    if (!device.created || buffer.handle == 0 || !buffer.desc.dynamic || buffer.mapped) return kStatusInvalidCall;
    buffer.mapped = true;
    data = buffer.staging.data();
    return kStatusOk;
}

void unmap(Buffer& buffer, uint32_t writtenBytes) {
    if (!buffer.mapped) return;
    buffer.mapped = false;
    if (writtenBytes > buffer.desc.byteWidth) writtenBytes = buffer.desc.byteWidth;
    if (writtenBytes == 0) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.handle);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(writtenBytes), buffer.staging.data(), GL_STREAM_DRAW);
    ++counters.uploads;
    counters.uploadedBytes += writtenBytes;
}

}  // namespace gpu

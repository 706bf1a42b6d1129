// What the DirectWrite back end's files share.
#pragma once

#include "graphics/gpu/font/font_internal.h"

#include <dwrite.h>

namespace gpu {

template <typename T>
void releaseDWrite(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace gpu

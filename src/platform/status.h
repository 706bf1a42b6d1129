// Status codes: 32-bit HRESULT-style values, negative on failure.
// Shared by every layer; the numeric values are the ones callers and logs rely on.
#pragma once

#include <cstdint>

using Status = int32_t;

constexpr Status statusFromUnsigned(uint32_t code) { return static_cast<Status>(code); }

constexpr Status kStatusOk = 0;
constexpr Status kStatusFalse = 1;
constexpr Status kStatusNotImplemented = statusFromUnsigned(0x80004001u);
constexpr Status kStatusFail = statusFromUnsigned(0x80004005u);
constexpr Status kStatusFileNotFound = statusFromUnsigned(0x80070002u);
constexpr Status kStatusPathNotFound = statusFromUnsigned(0x80070003u);
constexpr Status kStatusAccessDenied = statusFromUnsigned(0x80070005u);
constexpr Status kStatusOutOfMemory = statusFromUnsigned(0x8007000Eu);
constexpr Status kStatusInvalidArgument = statusFromUnsigned(0x80070057u);
constexpr Status kStatusBufferTooSmall = statusFromUnsigned(0x8007007Au);
// DISP_E_BUFFERTOOSMALL: what an over-sized buffer fill reports.
constexpr Status kStatusDispBufferTooSmall = statusFromUnsigned(0x80020013u);

constexpr bool failed(Status s) { return s < 0; }
constexpr bool succeeded(Status s) { return s >= 0; }

// HRESULT_FROM_WIN32: failure severity, facility Win32 (7), the code in the low 16 bits.
// Zero and negative values pass through unchanged.
constexpr Status statusFromSystemError(int32_t code) {
    return code <= 0 ? code : statusFromUnsigned((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

// Status codes and their texts, the last start-up status, failure reports and bounded formatting.
#pragma once

#include "platform/status.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace core {

// The status of the last start-up step or device call.
extern Status lastStatus;

// Appends "ERROR: 0x%X\n" to the current log line (LogError).
void logError(Status status);
// The system text for a status, or "IDispatch error #%d" / "Unknown error 0x%0lX".
std::wstring statusText(Status status);
// logError, then an "Error" box with format filled by statusText ("%s") and the code ("%X").
// Returns status.
Status reportFailure(const wchar_t* format, Status status);
// Bounded wide formatted print: never writes past capacity; -1 (and an empty buffer) on failure.
int formatText(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
int formatTextV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

}  // namespace core

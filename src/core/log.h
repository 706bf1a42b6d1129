// The log: log.txt, the developer console's output and, in Debug mode, the terminal.
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <string>

namespace core {

enum LogColour : uint8_t { LogPlain = 0, LogSuccess = 1, LogError = 2, LogWarning = 3, LogHardware = 4, LogEcho = 5 };

// One log piece to standard output (Debug mode), log.txt, the developer console and the debug
// console. newLine starts a new log line (time stamp in the file); false continues it.
// Returns the debug console write's status; callers may ignore it.
Status writeLog(uint8_t colour, bool newLine, std::wstring message);
// A console command line (command) or one line of its reply, to log.txt only, as
// "[HH:MM:SS] console >> LINE" or "[HH:MM:SS] console << LINE", so that a run reads back.
void logConsoleLine(bool command, const std::wstring& text);
// Writes to the debug console (the terminal) in Debug mode only; 0 when nothing was written.
Status writeDebugConsole(std::wstring message);
// Attaches the terminal as the debug console. Always 0.
Status createDebugConsole();
// Opens log.txt for writing, truncating it. A failure leaves writes silently dropped.
void openLogFile(const std::wstring& path);
void closeLogFile();
// "[HH:MM:SS] " of the local time.
std::string logTimeStamp();
// "YYYYMMDD-HHMMSS-mmm" of the local time, for the names of files the user makes.
std::string fileTimeStamp();

}  // namespace core

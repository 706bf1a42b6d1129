// The interactive developer console: its record and switches; key-downs reach it through the
// handler it registers with the input layer.
#pragma once

namespace console {

struct DevConsole {
    bool consoleEnabled = false;  // may be opened (Debug mode)
    bool consoleOpen = false;
};

extern DevConsole devConsole;

}  // namespace console

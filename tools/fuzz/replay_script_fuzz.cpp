// Fuzz target: any text is a replay script or an error naming its line; a script's events come
// in frame order, never name a file outside the output folder, and read back the same once
// written out again (as the recorder and the random player write them).
#include "script.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay::Script script;
    std::string error;
    if (!replay::parseScript(std::string(reinterpret_cast<const char*>(data), size), script, error)) {
        if (error.empty()) std::abort();  // a failure must say why
        return 0;
    }
    for (size_t i = 0; i < script.events.size(); ++i) {
        const replay::Event& e = script.events[i];
        if (i > 0 && e.frame < script.events[i - 1].frame) std::abort();
        if (e.file.find('/') != std::string::npos || e.file == "." || e.file == "..") std::abort();
        replay::Script again;
        if (!replay::parseScript(replay::formatEvent(e), again, error) || again.events.size() != 1) std::abort();
        again.events[0].line = e.line;
        if (!(again.events[0] == e)) std::abort();
    }
    return 0;
}

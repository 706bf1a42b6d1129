// Models and animation: FBX import of the character, its skeleton and clips, playback.
#pragma once

#include "platform/status.h"

namespace model {

// Start-up step: the FBX manager, its "IOSRoot" settings and the importer. Always succeeds.
Status loadStartingFiles();
// Shutdown: destroys the importer.
void releaseImporter();

}  // namespace model

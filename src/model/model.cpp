// Model loading before the FBX reader exists.
#include "model/model.h"

namespace model {

Status loadStartingFiles() { return kStatusOk; }
void releaseImporter() {}

}  // namespace model

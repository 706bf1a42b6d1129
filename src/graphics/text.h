// Text internals for tests: the font start-up step with chosen families.
#pragma once

#include "graphics/graphics.h"

namespace graphics {

// The fonts step for the two families: creates fontFactory (releasing fonts loaded before), then
// arialFont with the first family and consolasFont with the second. Logs "Loading fonts..." and
// " done!"; a failure is reported, stored in lastStatus and returned.
Status loadFontFamilies(const wchar_t* arialFamily, const wchar_t* consolasFamily);

}  // namespace graphics

// The configuration record, apart from its loading so that readers of a setting do not pull in
// the configuration file's dependencies (the display, for the desktop size).
#include "core/settings.h"

namespace core {

Settings settings;

}  // namespace core

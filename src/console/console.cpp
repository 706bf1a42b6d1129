// The developer console's record.
#include "console/console.h"

namespace console {

DevConsole devConsole;

}  // namespace console

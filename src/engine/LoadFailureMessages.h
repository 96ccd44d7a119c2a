// What the person reads when a load fails, and which errors are no failure at
// all. Asked by the page session's failure handlers, by the HTTPS attempt and
// the person's load guard (to pass over cancelled loads), and by the Quick
// Search results view for its own error line.
#pragma once

#include "engine/LoadError.h"
#include "engine/TabLoadFailure.h"

namespace tavro {

// A cancelled load, or one the engine interrupted because a policy decision
// replaced it (it became a download, or went to another application). Nothing
// is shown for these.
bool isIgnorableLoadError(const LoadError&);

} // namespace tavro

// The counter through which every view of one site's icon learns that the
// icon arrived or was forgotten. The favicon store makes one per site on
// first use, never removes it, and raises it on every change; views redraw
// when `value` changes.
#pragma once

#include "platform/ObservedField.h"

namespace tavro {

class FaviconStore;

struct FaviconRevision {
    ObservedField<int, FaviconStore> value { 0 };
};

} // namespace tavro

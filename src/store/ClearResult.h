// How a clearing of history and website data ended: all of it cleared; the
// store's part cleared but some of the engine's website data left; or
// nothing removed, because the store refused or its save failed and was
// rolled back.
#pragma once

namespace tavro {

enum class ClearResult { cleared, websiteDataLeft, nothingRemoved };

} // namespace tavro

// The keys a Library list acts on, and one press of such a key: the panel
// numbers presses with a serial that only grows, so that the same key
// pressed twice is still a change.
#pragma once

#include <cstdint>

namespace tavro {

enum class LibraryKey { up, down, open, openInBackground, remove, rename, escape };

struct LibraryKeyPress {
    LibraryKey key = LibraryKey::escape;
    int64_t serial = 0;

    bool operator==(const LibraryKeyPress&) const = default;
};

} // namespace tavro

// The sections of the Library panel. A window keeps the one it shows and the
// one it opens at next; the Library's views read them.
#pragma once

namespace tavro {

enum class LibrarySection { history, bookmarks, downloads, archived };

} // namespace tavro

// What the bookmark command does for a page: bookmark it or remove its
// bookmark.
#pragma once

namespace tavro {

enum class BookmarkCommand { add, remove };

} // namespace tavro

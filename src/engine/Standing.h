// Whose a move or a page is: the person's (it follows their own input, or a
// load they asked for) or the page's own. The page-move rules judge by it and
// a page keeps the standing of the move that brought it.
#pragma once

namespace tavro {

enum class Standing {
    persons,
    pages,
};

} // namespace tavro

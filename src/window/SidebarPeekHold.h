// A reason that keeps a peeking sidebar open whatever the pointer does.
#pragma once

namespace tavro {

enum class SidebarPeekHold {
    resize, // a resize drag began while the sidebar peeked
};

} // namespace tavro

// What a sidebar drag carries: a tab entry, a folder or a space, each named by
// its id. The drop rules of the store and the window's drop operations read it.
#pragma once

#include "platform/Uuid.h"

#include <cstddef>
#include <functional>

namespace tavro {

struct SidebarDragged {
    // The order is part of the hash: entry 0, folder 1, space 2.
    enum class Kind { entry, folder, space };

    static SidebarDragged entry(Uuid entryID) { return { Kind::entry, entryID }; }
    static SidebarDragged folder(Uuid folderID) { return { Kind::folder, folderID }; }
    static SidebarDragged space(Uuid spaceID) { return { Kind::space, spaceID }; }

    Kind kind = Kind::entry;
    Uuid id;

    bool operator==(const SidebarDragged&) const = default;
};

} // namespace tavro

template <>
struct std::hash<tavro::SidebarDragged> {
    size_t operator()(const tavro::SidebarDragged& dragged) const noexcept
    {
        size_t seed = std::hash<int>()(int(dragged.kind));
        return seed ^ (std::hash<tavro::Uuid>()(dragged.id) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};

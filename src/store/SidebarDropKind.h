// What a sidebar drop area is offered: one of the sidebar's own items, or a
// link (any drag that does not carry the sidebar's type).
#pragma once

namespace tavro {

enum class SidebarDropKind { entry, folder, space, link };

} // namespace tavro

// The one move of a page that waits for the person's Go or Stay. Its own id
// lets the page pane tell a new held move from an old one to the same address.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

namespace tavro {

struct HeldMove {
    Uuid id;
    Url url; // where the page wants to move

    bool operator==(const HeldMove&) const = default;
};

} // namespace tavro

// One attempt of a page to open a window or to move elsewhere without the
// person's input, which the navigation rules blocked. The page's notes keep
// the newest ones so that the site menu can offer to open them anyway.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

namespace tavro {

struct BlockedItem {
    enum class Kind {
        window, // a window or pop-up the page tried to open
        move, // the page tried to send itself, or the person, to another address
    };

    Uuid id; // made fresh when the item is noted
    Kind kind;
    Url url; // where the page wanted to go

    bool operator==(const BlockedItem&) const = default;
};

} // namespace tavro

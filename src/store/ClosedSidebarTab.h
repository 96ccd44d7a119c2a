// A closed tab as Reopen Closed Tab brings it back. Lives only for the run.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/Tab.h"

#include <optional>
#include <string>

namespace tavro {

struct ClosedSidebarTab {
    Url url;
    std::string title;
    std::optional<Bytes> interactionState;
    Uuid spaceID;
};

} // namespace tavro

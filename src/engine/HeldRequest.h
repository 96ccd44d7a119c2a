// The request of the page's held move, as the page asked for it, and who
// asked: following the move loads it, and a download it turns into is asked
// about with the right asker.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/URLRequest.h"

#include <optional>

namespace tavro {

struct HeldRequest {
    URLRequest request;
    std::optional<DownloadAsker> asker;
};

} // namespace tavro

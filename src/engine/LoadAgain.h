// A load whose response went missing, kept to be issued once more when the
// cancelled navigation reports its failure.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/Navigation.h"
#include "engine/Standing.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

struct LoadAgain {
    NavigationRef navigation; // whose response went missing, when known
    Url url;
    std::optional<DownloadAsker> asker; // of the first attempt
    Standing standing = Standing::pages; // under the page-move rules
    std::optional<Standing> withoutInput; // once the person's input is spent
    bool showsItsAddress = false; // it was the session's named address
    bool isThePersonsOwn = false;
    // The mark of the person's load it belongs to; none when it is not theirs.
    std::optional<int> personsLoadMark;
};

} // namespace tavro

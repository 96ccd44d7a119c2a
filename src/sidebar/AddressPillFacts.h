// The selected page's facts the address pill reads; all empty without a live
// page.
#pragma once

#include "engine/InsecureLoadWarning.h"
#include "engine/TabLoadFailure.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

class PageSession;

struct AddressPillFacts {
    bool hasSession = false;
    std::optional<Url> url;
    std::optional<Url> committedPage;
    std::optional<TabLoadFailure> failure;
    std::optional<InsecureLoadWarning> insecureWarning;

    static AddressPillFacts of(const PageSession*);
};

} // namespace tavro

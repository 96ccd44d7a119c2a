// Which page has site settings: the one rule the site button, the site menu
// and the window's Site Settings… command agree on.
#pragma once

#include "engine/InsecureLoadWarning.h"
#include "engine/TabLoadFailure.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

// The page whose site the site button and the site menu stand for: the
// address itself when it has a site host, while neither a load failure nor
// an insecure-site warning stands in for the page; else none.
std::optional<Url> siteSettingsPage(const std::optional<Url>& address, const std::optional<TabLoadFailure>&,
    const std::optional<InsecureLoadWarning>&);

} // namespace tavro

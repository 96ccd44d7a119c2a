// The host a page counts as being on: its own host lower-cased, or for a blob
// address the host of the address inside it. Kept as the last page host at
// commit and read by the page-move rules.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

std::optional<std::string> effectiveHost(const std::optional<Url>&);

} // namespace tavro

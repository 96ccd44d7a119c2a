// The answer of one completion lookup: the text as the person typed it and
// the rest of a known site or page offered after it. The command bar's top
// row and its field, and the Quick Search field, show it.
#pragma once

#include "commandbar/CompletingFieldText.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct InlineCompletion {
    std::string typed;
    std::string suffix; // may be empty: the whole offer was typed
    Url url;            // what opens when the offer is taken
    std::string address;
    std::optional<std::string> title;

    // The typed text followed by the suffix, the suffix selected so that
    // typing on replaces it.
    CompletingFieldText fieldText() const;

    bool operator==(const InlineCompletion&) const = default;
};

} // namespace tavro

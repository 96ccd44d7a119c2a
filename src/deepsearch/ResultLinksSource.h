// What Deep Search reads of the results page on show in Quick Search: the
// result links the page last reported, with the page they came from, and the
// results address being loaded or shown. It may also ask for a results page
// to be loaded. The Quick Search results web view is the one implementation.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <vector>

namespace tavro {

struct ResultLinks {
    Url page; // the page that reported them, so a reader can tell whose they are
    std::vector<Url> links; // best first, at most 10
    bool operator==(const ResultLinks&) const = default;
};

class ResultLinksSource {
public:
    virtual ~ResultLinksSource() = default;
    virtual const std::optional<ResultLinks>& resultLinks() const = 0;
    virtual const std::optional<Url>& loadingURL() const = 0;
    // Loads a results address in place of what is shown.
    virtual void load(const Url&) = 0;
};

} // namespace tavro

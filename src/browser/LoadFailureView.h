// The notice in place of a page that could not be loaded: what went wrong,
// the host it was loading from, and Try Again (pressed by Return).
#pragma once

#include "engine/TabLoadFailure.h"
#include "design/PageNotice.h"

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class LoadFailureView : public PageNotice {
public:
    LoadFailureView(const TabLoadFailure&, std::function<void()> retry);

    const TabLoadFailure& failure() const { return failure_; }
    // The host line: the failing address's host in its encoded form; none
    // when the address is missing or has no host.
    static std::optional<std::string> hostLine(const TabLoadFailure&);

private:
    TabLoadFailure failure_;
};

} // namespace tavro

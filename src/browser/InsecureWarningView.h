// The warning in place of a plain-HTTP page that the session opens only
// after the person agrees: Go Back (pressed by Return) or Continue Anyway.
#pragma once

#include "engine/InsecureLoadWarning.h"
#include "design/PageNotice.h"

#include <functional>
#include <string>

namespace tavro {

class InsecureWarningView : public PageNotice {
public:
    InsecureWarningView(const InsecureLoadWarning&, std::function<void()> goBack, std::function<void()> continueAnyway);

    const InsecureLoadWarning& warning() const { return warning_; }
    static std::string message(const InsecureLoadWarning&);

private:
    InsecureLoadWarning warning_;
};

} // namespace tavro

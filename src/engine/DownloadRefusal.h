// A session's refusal of downloads for the visit on screen. A tab a page
// opened keeps its opener's refusal through its first load, and clearing the
// refusal there clears the opener's too, as long as the opener is still on
// the visit that refused.
#pragma once

#include <memory>
#include <optional>

namespace tavro {

class DownloadRefusal {
public:
    bool isRefusing() const { return refusesThisVisit_; }
    void refuse() { refusesThisVisit_ = true; }
    // Takes over the opener's refusal, if it refuses; the opener is held
    // weakly and is normally a member of the opener's session.
    void inherit(const std::weak_ptr<DownloadRefusal>& opener);
    // A new visit: the refusal ends, unless it was inherited for this load.
    void visitStarted();
    // The web view was replaced: the visit that refused is over for tabs
    // that inherited it.
    void webViewReplaced() { ++epoch_; }
    // The person allowed downloads again.
    void clear();

private:
    bool refusesThisVisit_ = false;
    bool outlastsNextLoad_ = false;
    int epoch_ = 0;
    std::weak_ptr<DownloadRefusal> opener_;
    std::optional<int> openerEpoch_;
};

} // namespace tavro

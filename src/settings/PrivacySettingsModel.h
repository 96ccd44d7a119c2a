// What the Privacy pane shows and does: the blocking setting as shown, the
// filter lists' last update and an update on demand, and how the last
// clearing of history and website data ended (written by the settings
// window). The pane observes `changed`.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "store/ClearRange.h"
#include "store/ClearResult.h"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

namespace tavro {

class ContentBlocking;
class FilterListUpdating;

class PrivacySettingsModel : public std::enable_shared_from_this<PrivacySettingsModel> {
public:
    // How the clearing of a range ended.
    struct ClearOutcome {
        ClearRange range;
        ClearResult result = ClearResult::cleared;
        bool operator==(const ClearOutcome&) const = default;
    };

    // Either may be missing (the test host keeps no blocker, and no updater
    // runs there): blocking then reads off and Update Now does nothing.
    // The updater is not owned: it lives as long as the program.
    static std::shared_ptr<PrivacySettingsModel> make(std::shared_ptr<ContentBlocking>, FilterListUpdating*);

    bool isBlocking() const { return isBlocking_; }
    std::optional<Date> lastUpdated() const { return lastUpdated_; }
    bool isUpdating() const { return isUpdating_; }
    bool updateFailed() const { return updateFailed_; }
    const std::optional<ClearOutcome>& lastClear() const { return lastClear_; }
    void setLastClear(std::optional<ClearOutcome>);

    // Reads the stored blocking setting and the last update again: another
    // window (its setup, say) may have changed them while the pane was away.
    void refresh();
    // Writes and prepares the rule lists again only when the stored setting
    // differs; the shown state becomes `value` either way.
    Task<void> setBlocking(bool value);
    // Update Now: a forced update while blocking is on and none runs here.
    Task<void> updateFilterLists();

    std::string filterListStatus(Date now) const;
    std::string clearNote(bool canClear) const;
    static std::string filterListStatusText(std::optional<Date> lastUpdate, Date now);
    static const std::string& clearUnavailableText();

    sigc::signal<void()> changed;

private:
    PrivacySettingsModel(std::shared_ptr<ContentBlocking>, FilterListUpdating*);
    template <typename T>
    void assign(T& field, T value);

    std::shared_ptr<ContentBlocking> blocker_;
    FilterListUpdating* updater_; // not owned
    bool isBlocking_ = false;
    std::optional<Date> lastUpdated_;
    bool isUpdating_ = false;
    bool updateFailed_ = false;
    std::optional<ClearOutcome> lastClear_;
};

} // namespace tavro

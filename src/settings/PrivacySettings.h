// The Privacy pane: the blocking switch, the filter lists' status with
// Update Now, and the row that asks for clearing history and website data.
// Each time the pane appears it reads the blocking setting again, so a
// change made in another window shows.
#pragma once

#include "platform/Connection.h"
#include "platform/Scheduler.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>

namespace Gtk {
class Button;
}

namespace tavro {

class PrivacySettingsModel;
class SettingsRow;
class TavroSwitch;

class PrivacySettings : public Gtk::Box {
public:
    PrivacySettings(std::shared_ptr<PrivacySettingsModel>, bool canClear, std::function<void()> askToClear,
        DateSupplier now);

    TavroSwitch& blockingSwitch() { return *blocking_; }
    Gtk::Button& updateButton() { return *update_; }
    Gtk::Button& clearButton() { return *clear_; }
    const SettingsRow& clearRow() const { return *clearRow_; }
    const SettingsRow& filterListRow() const { return *filterLists_; }

private:
    void show();

    std::shared_ptr<PrivacySettingsModel> model_;
    bool canClear_;
    std::function<void()> askToClear_;
    DateSupplier now_;
    TavroSwitch* blocking_ = nullptr;
    Gtk::Button* update_ = nullptr;
    Gtk::Button* clear_ = nullptr;
    SettingsRow* filterLists_ = nullptr;
    SettingsRow* clearRow_ = nullptr;
    Connection modelConnection_;
};

} // namespace tavro

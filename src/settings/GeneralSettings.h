// The General pane: the search engine, how soon unused tabs are archived,
// whether a copy that updates itself looks for new versions, opening at
// login, the guide and the acknowledgements. It writes "searchEngine" and
// "archiveAfterHours" only when the person picks; opening the pane shows
// what is stored (or the nearest choice) and writes nothing. The login
// item's switch shows the real state each time the pane appears and each
// time the program becomes active again.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>

namespace Gtk {
class DropDown;
class Window;
}

namespace tavro {

class LoginItemSetting;
class SettingsRow;
class TavroSwitch;
class UpdateModel;
class UserDefaults;
struct Acknowledgement;

class GeneralSettings : public Gtk::Box {
public:
    struct Collaborators {
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<LoginItemSetting> loginItem;
        // The credits the sheet lists.
        std::function<std::vector<Acknowledgement>()> acknowledgements;
        // The extra row of the Quick Search group (its shortcut, once Quick
        // Search exists); none: the row is left out.
        std::function<Gtk::Widget*()> quickSearchShortcutRow;
        // The program's update model; the update group shows only for a
        // copy that updates itself (the direct channel).
        std::shared_ptr<UpdateModel> updates;
        // Opens the guide window; none: no guide row.
        std::function<void()> openGuide;
    };

    explicit GeneralSettings(Collaborators);
    ~GeneralSettings() override;

    Gtk::DropDown& enginePicker() { return *enginePicker_; }
    Gtk::DropDown& archivePicker() { return *archivePicker_; }
    TavroSwitch& loginSwitch() { return *loginSwitch_; }
    // Null without the update group.
    TavroSwitch* updateSwitch() { return updateSwitch_; }
    SettingsRow* updateRow() { return updateRow_; }
    // Presents the acknowledgements over the pane's window.
    void showAcknowledgements();

private:
    void showLoginItem();
    void showUpdates();

    Collaborators collaborators_;
    Gtk::DropDown* enginePicker_ = nullptr;
    Gtk::DropDown* archivePicker_ = nullptr;
    TavroSwitch* loginSwitch_ = nullptr;
    SettingsRow* loginRow_ = nullptr;
    TavroSwitch* updateSwitch_ = nullptr;
    SettingsRow* updateRow_ = nullptr;
    Connection updatesConnection_;
    Connection loginConnection_;
    Connection activeConnection_;
};

} // namespace tavro

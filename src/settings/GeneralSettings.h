// The General pane: the search engine, how soon unused tabs are archived,
// opening at login, and the acknowledgements. It writes "searchEngine" and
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
class UserDefaults;
struct Acknowledgement;

class GeneralSettings : public Gtk::Box {
public:
    struct Collaborators {
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<LoginItemSetting> loginItem;
        // The credits the sheet lists.
        std::function<std::vector<Acknowledgement>()> acknowledgements;
        // Extra rows of the Quick Search group (its shortcut, once Quick
        // Search exists) and the update group (on the direct channel); none:
        // the row or group is left out.
        std::function<Gtk::Widget*()> quickSearchShortcutRow;
        std::function<Gtk::Widget*()> updateGroup;
        // Opens the guide window; none: no guide row.
        std::function<void()> openGuide;
    };

    explicit GeneralSettings(Collaborators);
    ~GeneralSettings() override;

    Gtk::DropDown& enginePicker() { return *enginePicker_; }
    Gtk::DropDown& archivePicker() { return *archivePicker_; }
    TavroSwitch& loginSwitch() { return *loginSwitch_; }
    // Presents the acknowledgements over the pane's window.
    void showAcknowledgements();

private:
    void showLoginItem();

    Collaborators collaborators_;
    Gtk::DropDown* enginePicker_ = nullptr;
    Gtk::DropDown* archivePicker_ = nullptr;
    TavroSwitch* loginSwitch_ = nullptr;
    SettingsRow* loginRow_ = nullptr;
    Connection loginConnection_;
    Connection activeConnection_;
};

} // namespace tavro

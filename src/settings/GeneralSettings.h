// The General pane: the search engine, the Quick Search shortcut and tray
// item, the address of the model that writes Deep Search's answers, how soon
// unused tabs are archived, whether a copy that updates itself looks for new
// versions, opening at login, the guide and the acknowledgements. It writes
// a setting only when the person changes it; opening the pane shows what is
// stored (or the nearest choice) and writes nothing. A model address that
// could reach another machine is refused with a message and not stored. The login
// item's switch shows the real state each time the pane appears and each
// time the program becomes active again.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>

namespace Gtk {
class DropDown;
class Entry;
class Window;
}

namespace tavro {

class LoginItemSetting;
class QuickSearchRegistration;
class ShortcutRecorder;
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
        // The Quick Search controller; none: no shortcut and tray rows.
        std::shared_ptr<QuickSearchRegistration> quickSearch;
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
    // Null without Quick Search.
    ShortcutRecorder* shortcutRecorder() { return shortcutRecorder_; }
    SettingsRow* shortcutRow() { return shortcutRow_; }
    TavroSwitch* traySwitch() { return traySwitch_; }
    Gtk::Entry& modelAddressEntry() { return *modelAddress_; }
    SettingsRow& modelAddressRow() { return *modelAddressRow_; }
    // Why the model address row refuses an address.
    static constexpr const char* refusedModelAddress
        = "Only a server on this computer can be used, so that page text never leaves it: an address such as "
          "http://127.0.0.1:8080, http://[::1]:8080, http://localhost:8080 or unix:/path/to/socket.";
    static constexpr const char* modelAddressDetail
        = "The address of a language model server on this computer, which writes Deep Search’s answers.";
    // Null without the update group.
    TavroSwitch* updateSwitch() { return updateSwitch_; }
    SettingsRow* updateRow() { return updateRow_; }
    // Presents the acknowledgements over the pane's window.
    void showAcknowledgements();

private:
    void showLoginItem();
    void showUpdates();
    void showShortcutStatus();
    void showTray();
    void commitModelAddress();

    Collaborators collaborators_;
    Gtk::DropDown* enginePicker_ = nullptr;
    Gtk::DropDown* archivePicker_ = nullptr;
    TavroSwitch* loginSwitch_ = nullptr;
    SettingsRow* loginRow_ = nullptr;
    TavroSwitch* updateSwitch_ = nullptr;
    SettingsRow* updateRow_ = nullptr;
    ShortcutRecorder* shortcutRecorder_ = nullptr;
    SettingsRow* shortcutRow_ = nullptr;
    TavroSwitch* traySwitch_ = nullptr;
    Gtk::Entry* modelAddress_ = nullptr;
    SettingsRow* modelAddressRow_ = nullptr;
    Connection registrationConnection_;
    Connection trayConnection_;
    Connection updatesConnection_;
    Connection loginConnection_;
    Connection activeConnection_;
};

} // namespace tavro

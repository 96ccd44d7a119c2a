/*
 * Builds a column of settings rows from the stored values and the collaborators, then connects the
 * controls so that changes are written back. For the login, update and tray switches the state is
 * read back from its model after a toggle, so a change that did not take effect is undone on
 * screen. Collaborators other than the defaults may be absent: their rows are left out or, for the
 * login item, read as off. The defaults are dereferenced unchecked and must be set. The model
 * address differs from the pickers in that it is checked and stored on Return, on loss of focus or
 * on unmapping, not while it is typed.
 */
#include "settings/GeneralSettings.h"

#include "deepsearch/LocalModelServer.h"
#include "design/TavroSwitch.h"
#include "platform/LoginItemSetting.h"
#include "updates/UpdateModel.h"
#include "platform/UserDefaults.h"
#include "settings/AcknowledgementsSheet.h"
#include "settings/ArchiveChoice.h"
#include "settings/DesktopWords.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsRow.h"
#include "settings/ShortcutRecorder.h"
#include "store/Acknowledgement.h"
#include "store/QuickSearchPreferences.h"
#include "store/SearchEngine.h"
#include "window/QuickSearchRegistration.h"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

namespace tavro {

namespace {

// Makes a drop-down with its selection already set, before a handler can be connected to it.
// `selected` is an index into `titles`. The widget is managed, so the container it is added to
// takes it over.
Gtk::DropDown* picker(const std::vector<Glib::ustring>& titles, guint selected, const char* name)
{
    auto* dropDown = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
    dropDown->set_selected(selected);
    dropDown->set_name(name);
    return dropDown;
}

Gtk::Button* textButton(const char* title)
{
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    return button;
}

} // namespace

GeneralSettings::GeneralSettings(Collaborators collaborators)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , collaborators_(std::move(collaborators))
{
    auto& defaults = *collaborators_.defaults;
    auto* pane = Gtk::make_managed<SettingsPane>();
    append(*pane);

    // Search: the picker shows the stored engine (Google for none or an
    // unknown one) and writes only when the person picks.
    std::vector<Glib::ustring> engines;
    auto engine = SearchEngine::fromStoredValue(defaults.stringForKey("searchEngine"));
    // Stays 0 when no case equals the stored engine. A match takes the number of titles added so
    // far, which is the position its own title is about to get: with two titles in the list, the
    // index is 2.
    guint engineIndex = 0;
    for (auto& each : SearchEngine::allCases()) {
        if (each == engine)
            engineIndex = guint(engines.size());
        engines.emplace_back(std::string(each.displayName()));
    }
    enginePicker_ = picker(engines, engineIndex, "search-engine");
    auto* search = Gtk::make_managed<SettingsGroup>();
    search->append(*Gtk::make_managed<SettingsRow>(
        "Search engine", "Words typed in the command bar are searched with it.", *enginePicker_));
    pane->add(*search);

    // Quick Search's shortcut and tray item, and opening at login.
    auto* quickSearch = Gtk::make_managed<SettingsGroup>();
    // Without Quick Search the recorder, its row and the tray switch stay null.
    // showShortcutStatus() and showTray() test those pointers and then use the controller
    // unchecked, so the widgets must be made only when it exists.
    if (collaborators_.quickSearch) {
        QuickSearchSettings settings { collaborators_.quickSearch };
        shortcutRecorder_ = Gtk::make_managed<ShortcutRecorder>(settings);
        shortcutRow_ = Gtk::make_managed<SettingsRow>("Quick Search shortcut", "", *shortcutRecorder_);
        quickSearch->append(*shortcutRow_);
        traySwitch_ = Gtk::make_managed<TavroSwitch>(DesktopWords::showInTray);
        quickSearch->append(*Gtk::make_managed<SettingsRow>(DesktopWords::showInTray, "", *traySwitch_));
    }
    // This row is made even without a login item; showLoginItem() then leaves the switch off.
    loginSwitch_ = Gtk::make_managed<TavroSwitch>("Open Tavro at login");
    loginRow_ = Gtk::make_managed<SettingsRow>("Open Tavro at login", "", *loginSwitch_);
    quickSearch->append(*loginRow_);
    pane->add(*quickSearch);

    // The model is reached only on this computer: the entry shows what is
    // stored and takes a new address when the person confirms it or leaves
    // the field.
    modelAddress_ = Gtk::make_managed<Gtk::Entry>();
    modelAddress_->set_name("model-address");
    modelAddress_->set_width_chars(24);
    modelAddress_->set_placeholder_text("http://127.0.0.1:8080");
    // The stored address is checked on opening too. One that loopbackEndpoint() does not accept
    // appears with the refusal beside it, but is neither changed nor removed here.
    auto storedAddress = defaults.stringForKey(LocalModelServer::addressKey).value_or("");
    modelAddress_->set_text(storedAddress);
    modelAddressRow_ = Gtk::make_managed<SettingsRow>("Deep Search model", "", *modelAddress_);
    modelAddressRow_->setDetail(storedAddress.empty() || LocalModelServer::loopbackEndpoint(storedAddress)
            ? modelAddressDetail
            : refusedModelAddress);
    auto* deepSearch = Gtk::make_managed<SettingsGroup>();
    deepSearch->append(*modelAddressRow_);
    pane->add(*deepSearch);

    std::vector<Glib::ustring> choices;
    // The result is one of the listed choices, so the loop below finds it: a stored 30 is 6 from
    // 24 and 18 from 12, which selects 24 hours at index 2.
    auto stored = storedArchiveChoice(defaults);
    guint archiveIndex = 0;
    for (auto choice : allArchiveChoices) {
        if (choice == stored)
            archiveIndex = guint(choices.size());
        choices.emplace_back(std::string(title(choice)));
    }
    archivePicker_ = picker(choices, archiveIndex, "archive-after");
    auto* archive = Gtk::make_managed<SettingsGroup>();
    archive->append(*Gtk::make_managed<SettingsRow>("Archive unused tabs after",
        "Pinned sites and tabs in folders are never archived. Archived tabs are in the Library.", *archivePicker_));
    pane->add(*archive);

    auto& updates = collaborators_.updates;
    // updateSwitch_ and updateRow_ are made only in here, so a non-null switch also tells later
    // code that the row and the update model exist.
    if (updates && updates->channel() == UpdateChannel::direct) {
        updateSwitch_ = Gtk::make_managed<TavroSwitch>("Keep Tavro up to date");
        updateRow_ = Gtk::make_managed<SettingsRow>("Keep Tavro up to date", "", *updateSwitch_);
        auto* group = Gtk::make_managed<SettingsGroup>();
        group->append(*updateRow_);
        pane->add(*group);
    }

    auto* help = Gtk::make_managed<SettingsGroup>();
    if (collaborators_.openGuide) {
        auto* guide = textButton("Open Guide…");
        guide->signal_clicked().connect([this] { collaborators_.openGuide(); });
        help->append(*Gtk::make_managed<SettingsRow>("Tavro Guide", "How Tavro works, and every keyboard shortcut.", *guide));
    }
    auto* credits = textButton("Show…");
    credits->set_name("show-acknowledgements");
    credits->signal_clicked().connect([this] { showAcknowledgements(); });
    help->append(*Gtk::make_managed<SettingsRow>(
        "Acknowledgements", "The work by others that Tavro uses, and its licences.", *credits));
    pane->add(*help);

    // The rows above were made with empty details; these calls fill them in and set the switches
    // from their models.
    showLoginItem();
    showUpdates();
    showShortcutStatus();
    showTray();
    // Connected after the initial values are in place: only the person's
    // picks reach the defaults.
    enginePicker_->property_selected().signal_changed().connect([this] {
        auto index = enginePicker_->get_selected();
        auto all = SearchEngine::allCases();
        // With nothing selected GTK reports the largest guint as the position, and this bound
        // keeps that out as well.
        if (index < all.size())
            collaborators_.defaults->set("searchEngine", std::string(all[index].rawValue()));
    });
    archivePicker_->property_selected().signal_changed().connect([this] {
        auto index = archivePicker_->get_selected();
        // What is stored is the choice's own value in hours, not its index: picking the fourth
        // entry writes 168.
        if (index < allArchiveChoices.size())
            collaborators_.defaults->set(archiveAfterHoursKey, static_cast<int64_t>(allArchiveChoices[index]));
    });
    loginSwitch_->toggled.connect([this](bool on) {
        if (collaborators_.loginItem)
            collaborators_.loginItem->turn(on);
        // Reading the model again makes the switch show what came of the request, not what was
        // pressed.
        showLoginItem();
    });
    if (updateSwitch_) {
        // Without a running updater the change has no effect: the switch
        // reads the model again and stays off.
        updateSwitch_->toggled.connect([this](bool on) {
            collaborators_.updates->setAutomaticallyChecksForUpdates(on);
            showUpdates();
        });
        updatesConnection_ = collaborators_.updates->automaticallyChecksChanged.connect([this] { showUpdates(); });
    }
    if (collaborators_.quickSearch) {
        registrationConnection_
            = collaborators_.quickSearch->registrationChanged.connect([this] { showShortcutStatus(); });
        auto& preferences = collaborators_.quickSearch->preferences();
        trayConnection_ = preferences.showsMenuBarIconChanged.connect([this] { showTray(); });
        traySwitch_->toggled.connect([this](bool on) {
            // The preference is written through a short-lived wrapper around the shared
            // controller, and showTray() then reads it back from the controller.
            QuickSearchSettings { collaborators_.quickSearch }.setShowsMenuBarIcon(on);
            showTray();
        });
    }
    // Return, leaving the field, or the pane going (its window closed, or
    // another pane chosen) keeps what was typed: a window closed while it is
    // not the active one moves no focus out of the field.
    modelAddress_->signal_activate().connect([this] { commitModelAddress(); });
    auto leaving = Gtk::EventControllerFocus::create();
    leaving->signal_leave().connect([this] { commitModelAddress(); });
    modelAddress_->add_controller(leaving);
    if (collaborators_.loginItem)
        loginConnection_ = collaborators_.loginItem->changed.connect([this] { showLoginItem(); });

    // A change made in the desktop's settings shows when the pane appears
    // and when the program becomes active again.
    signal_map().connect([this] {
        if (collaborators_.loginItem)
            collaborators_.loginItem->refresh();
        // The pane has no window while it is being constructed, so the window is looked up when
        // the pane is mapped.
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        if (!window)
            return;
        // The handler holds the window as a raw pointer. Unmapping disconnects it, so a pane that
        // is hidden or moved elsewhere does not go on listening to its former window.
        activeConnection_ = window->property_is_active().signal_changed().connect([this, window] {
            if (window->is_active() && collaborators_.loginItem)
                collaborators_.loginItem->refresh();
        });
    });
    signal_unmap().connect([this] {
        activeConnection_.disconnect();
        commitModelAddress();
    });
}

GeneralSettings::~GeneralSettings() = default;

void GeneralSettings::showLoginItem()
{
    auto& login = collaborators_.loginItem;
    loginSwitch_->setOn(login && login->isOn());
    // Approval is asked about separately from the on state, so the note can stand beside a switch
    // that is on or off. An empty detail clears an earlier note.
    loginRow_->setDetail(login && login->needsApproval() ? std::string(DesktopWords::loginItemsApproval) : "");
}

void GeneralSettings::showUpdates()
{
    if (!updateSwitch_)
        return;
    // Both the switch and the sentence below it follow this one answer, so they cannot disagree
    // after a toggle the model did not accept.
    bool on = collaborators_.updates->automaticallyChecksForUpdates();
    updateSwitch_->setOn(on);
    updateRow_->setDetail(on ? "Tavro looks for a new version every hour, downloads it quietly, and installs it when you "
                               "press Update Now or quit."
                             : "Tavro looks for a new version only when you choose Check for Updates.");
}

void GeneralSettings::showShortcutStatus()
{
    if (!shortcutRow_)
        return;
    using Result = GlobalHotKey::RegistrationResult;
    auto registration = collaborators_.quickSearch->registration();
    // A result other than taken or failed leaves this empty, and the row then shows the command
    // alone. Otherwise the command follows the status after a space, unless the status already
    // names the command's option, which would tell the person the same thing twice.
    std::string status;
    if (registration.kind == Result::taken)
        status = "Another app is using this shortcut. Choose a different one.";
    else if (registration.kind == Result::failed)
        status = registration.reason.empty() ? "The shortcut could not be set up." : registration.reason;
    // The command is the way on desktops where no shortcut can be grabbed,
    // so the row says so whatever became of the registration.
    if (!status.empty() && status.find("--toggle-quick-search") != std::string::npos)
        shortcutRow_->setDetail(status);
    else
        shortcutRow_->setDetail(status.empty() ? DesktopWords::quickSearchCommand
                                               : status + " " + DesktopWords::quickSearchCommand);
}

void GeneralSettings::showTray()
{
    if (traySwitch_)
        traySwitch_->setOn(collaborators_.quickSearch->preferences().showsMenuBarIcon());
}

void GeneralSettings::commitModelAddress()
{
    auto& defaults = *collaborators_.defaults;
    // Text of blanks alone has no first character to find, so it comes back empty before the
    // subtraction is reached. In " unix:/a " the first is at 1 and the last at 7, which keeps 7
    // characters.
    auto trimmed = [](std::string text) {
        auto first = text.find_first_not_of(" \t\n\r");
        auto last = text.find_last_not_of(" \t\n\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    auto text = trimmed(modelAddress_->get_text());
    // The stored value is trimmed like the typed one, so an address that differs only in blanks
    // around it is not written again.
    auto stored = trimmed(defaults.stringForKey(LocalModelServer::addressKey).value_or(""));
    if (!text.empty() && !LocalModelServer::loopbackEndpoint(text)) {
        // Refused: what is stored stays, and the entry keeps the person's
        // text so they can mend it.
        modelAddress_->add_css_class("error");
        modelAddressRow_->setDetail(refusedModelAddress);
        return;
    }
    // Cleared before the comparison below, so that typing the stored address again, or emptying
    // the field, also takes back an earlier refusal.
    modelAddress_->remove_css_class("error");
    modelAddressRow_->setDetail(modelAddressDetail);
    // Return, loss of focus and unmapping can follow one another with the same text; the later
    // calls stop here without writing.
    if (text == stored)
        return;
    // An emptied field removes the key, so that nothing stored and an emptied field are the same
    // state.
    if (text.empty())
        defaults.remove(LocalModelServer::addressKey);
    else
        defaults.set(LocalModelServer::addressKey, text);
}

void GeneralSettings::showAcknowledgements()
{
    // Without a source of credits the built-in list is shown. The parent passed below is null when
    // the pane is not inside a window.
    auto list = collaborators_.acknowledgements ? collaborators_.acknowledgements() : Acknowledgement::builtIn();
    AcknowledgementsSheet::open(dynamic_cast<Gtk::Window*>(get_root()), std::move(list));
}

} // namespace tavro

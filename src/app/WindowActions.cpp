/*
 * Turns the commands of a browser window into GTK actions and keeps the table that gives them
 * keys. A key or menu item activates an action, which passes through one shared callback to a
 * handler that works on the window's state. In the other direction, signals from the window, its
 * store and its live pages lead to one refresh, which works out enabling and state anew and then
 * tells the menu. Installing ties the actions and the menu to the toplevel's lifetime, while the
 * keys are set apart from that, on the application, and meet the actions only by name.
 */
#include "app/WindowActions.h"

#include "app/HeldMoveCommands.h"
#include "app/MainMenu.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "browser/TitleBarArea.h"
#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "sidebar/SelectedPage.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/FrontSession.h"
#include "window/WindowState.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace tavro {

namespace {

// The name under which the toplevel keeps its actions and menu. Storing a second value under it
// makes GObject free the first.
constexpr const char* actionsKey = "tavro-window-actions";

using Handler = std::function<void(WindowState&)>;

// What one action's signal connection carries. The connection owns it and frees it together with
// its closure.
struct ActionTarget {
    // Weak, so that an action somebody still holds does not keep the window's state alive; such an
    // action then does nothing.
    std::weak_ptr<WindowState> window;
    Handler handler;
};

// The one callback behind the window's actions. The parameter is ignored, since they are created
// without a parameter type. Handlers may count on an open window, because a missing or closed one
// is turned away here.
void runAction(GSimpleAction*, GVariant*, gpointer data)
{
    auto* target = static_cast<ActionTarget*>(data);
    // The locked pointer keeps the state alive until the handler returns, also when the handler
    // closes the window.
    auto window = target->window.lock();
    if (window && !window->isClosed())
        target->handler(*window);
}

// The page in front for the page commands: none while the Library covers it.
std::shared_ptr<PageSession> commandedPage(const WindowState& window)
{
    return frontSession(window, false);
}

// Who carries out a key: GTK through the application's accelerators, the
// browser window's key monitor, which sees Ctrl+S before anything else so
// that it works also while a page or a text field has the focus, or the
// Quick Search field.
enum class KeyHandler { application, keyMonitor, quickSearchField };

// One key of one action. An action with two keys has two entries, and their order in the table
// decides which one is shown.
struct Accelerator {
    std::string action; // detailed: "win.…" or "app.…"
    std::string key;
    // Entries left at this default are handed to GTK. The others are listed so that their keys can
    // be looked up like the rest.
    KeyHandler handler = KeyHandler::application;
};

// The program's keys. Where an action has two, the menu shows the first.
std::vector<Accelerator> accelerators()
{
    auto win = [](const std::string& name) { return WindowActions::detailed(name); };
    std::vector<Accelerator> keys {
        { win(WindowActions::newTab), "<Control>t" },
        { WindowActions::newWindow, "<Control>n" },
        { WindowActions::settings, "<Control>comma" },
        { win(WindowActions::openLocation), "<Control>l" },
        { win(WindowActions::newFolder), "<Control><Alt>n" },
        { win(WindowActions::close), "<Control>w" },
        { win(WindowActions::closeWindow), "<Control><Shift>w" },
        { win(WindowActions::reopenClosedTab), "<Control><Shift>t" },
        { win(WindowActions::toggleSidebar), "<Control>s", KeyHandler::keyMonitor },
        { WindowActions::tabStepForward, "<Control><Alt>Down", KeyHandler::keyMonitor },
        { WindowActions::tabStepBackward, "<Control><Alt>Up", KeyHandler::keyMonitor },
        { win(WindowActions::bookmark), "<Control><Shift>d" },
        { win(WindowActions::pin), "<Control>d" },
        { win(WindowActions::nextTab), "<Control>Tab" },
        { win(WindowActions::previousTab), "<Control><Shift>Tab" },
        { win(WindowActions::nextSpace), "<Control><Alt>Right" },
        { win(WindowActions::previousSpace), "<Control><Alt>Left" },
        { win(WindowActions::showHistory), "<Control>y" },
        { win(WindowActions::showBookmarks), "<Control><Alt>b" },
        { win(WindowActions::showDownloads), "<Control><Alt>l" },
        // GNOME's programs open their main menu with F10.
        { win(WindowActions::mainMenu), "F10" },
        { WindowActions::quit, "<Control>q" },
        // GNOME's programs show their keyboard help with Ctrl+?.
        { WindowActions::guide, "<Control>question" },
        { WindowActions::deepSearch, "<Control>Return", KeyHandler::quickSearchField },
    };
    // Space numbers count from one, as the keys do: "win.space-3" gets "<Control>3".
    for (int number = 1; number <= 9; ++number)
        keys.push_back({ win(WindowActions::spaceAction(number)), "<Control>" + std::to_string(number) });
    // The first key of a page command comes from the gate. These entries must stay ahead of the
    // second keys below, since a lookup takes the first match.
    for (auto command : PageCommandGate::allCases)
        keys.push_back({ win(WindowActions::actionName(command)), std::string(PageCommandGate::accelerator(command)) });
    // The keys every Linux browser and GNOME's own programs use for the same
    // page commands work as second keys; the menu shows the first.
    using Command = PageCommandGate::Command;
    keys.push_back({ win(WindowActions::actionName(Command::back)), "<Alt>Left" });
    keys.push_back({ win(WindowActions::actionName(Command::forward)), "<Alt>Right" });
    keys.push_back({ win(WindowActions::actionName(Command::reload)), "F5" });
    return keys;
}

// What the window's main menu and keys need kept with the toplevel.
struct Installed {
    // Declared before the menu, so it is destroyed after it: the menu is built on these actions
    // and must go first.
    std::unique_ptr<WindowActions> actions;
    std::unique_ptr<MainMenu> menu;
};

} // namespace

// Takes the number a person sees, from one. The list of spaces counts from zero, so the callers
// subtract one when they index it.
std::string WindowActions::spaceAction(int number)
{
    return "space-" + std::to_string(number);
}

std::string WindowActions::detailed(const std::string& name)
{
    return "win." + name;
}

// Searches the table from the top and stops at the first match, whoever carries out the key:
// "win.toggle-sidebar" gives "<Control>s" although GTK never receives that entry. The name needs
// its prefix; plain "toggle-sidebar" finds nothing.
std::optional<std::string> WindowActions::shownAccelerator(const std::string& detailedAction)
{
    for (const auto& accelerator : accelerators()) {
        if (accelerator.action == detailedAction)
            return accelerator.key;
    }
    return std::nullopt;
}

// Goes through the whole table instead of stopping at the first match, so "win.reload" gives the
// gate's key and then "F5".
std::vector<std::string> WindowActions::acceleratorsOf(const std::string& action)
{
    std::vector<std::string> keys;
    for (const auto& accelerator : accelerators()) {
        if (accelerator.action == action)
            keys.push_back(accelerator.key);
    }
    return keys;
}

// Looks each name up in the result before adding it. That keeps the table's order, which a sorted
// set would lose, and lists "win.reload" once despite its two keys.
std::vector<std::string> WindowActions::actionsWithKeys()
{
    std::vector<std::string> actions;
    for (const auto& accelerator : accelerators()) {
        if (std::find(actions.begin(), actions.end(), accelerator.action) == actions.end())
            actions.push_back(accelerator.action);
    }
    return actions;
}

// Gives the name without "win.", as the action map wants it; the key table adds the prefix. The
// return after the switch is reached only by a value outside the enumeration.
const char* WindowActions::actionName(PageCommandGate::Command command)
{
    switch (command) {
    case PageCommandGate::Command::reload:
        return "reload";
    case PageCommandGate::Command::stop:
        return "stop";
    case PageCommandGate::Command::back:
        return "back";
    case PageCommandGate::Command::forward:
        return "forward";
    }
    return "reload";
}

// Call once the toplevel exists. The actions come first because the menu is built from them, and
// both are then handed to the toplevel as object data, which deletes them when it is finalized.
void WindowActions::install(GtkWindow* toplevel, std::shared_ptr<WindowState> window)
{
    auto* installed = new Installed;
    // The toplevel is captured as a bare pointer: a counted reference would be held by data the
    // toplevel itself owns, and it would never be freed. gtk_window_close asks for the close, so
    // handlers of the close request still run.
    installed->actions = std::make_unique<WindowActions>(G_ACTION_MAP(toplevel), window, [toplevel] {
        gtk_window_close(toplevel);
    });
    installed->menu = std::make_unique<MainMenu>(window, *installed->actions);
    // A toplevel without a browser window root still gets its actions and its menu object, but the
    // menu is attached to no title bar.
    if (auto* root = BrowserWindowRoot::of(toplevel))
        installed->menu->attach(root->view().titleBar(), *installed->actions);
    g_object_set_data_full(G_OBJECT(toplevel), actionsKey, installed,
        [](gpointer data) { delete static_cast<Installed*>(data); });
}

void WindowActions::setAccelerators(GtkApplication* application)
{
    // Each action's keys in the table's order: setting them replaces any
    // set before, so an action with two keys is set once with both.
    std::vector<std::pair<std::string, std::vector<const char*>>> byAction;
    // Held in a local until the end, because the lists below store pointers into its strings. A
    // table made only for the first loop would be gone when GTK reads them.
    const auto table = accelerators();
    for (const auto& accelerator : table) {
        // GTK must not get these keys: it would answer them beside the handler that already does,
        // and the "keys." names belong to no action.
        if (accelerator.handler != KeyHandler::application)
            continue;
        // Gathers the entries by action, also when they lie apart: reload's two entries become one
        // list with the gate's key and "F5".
        auto found = std::find_if(byAction.begin(), byAction.end(),
            [&](const auto& entry) { return entry.first == accelerator.action; });
        if (found == byAction.end())
            found = byAction.insert(byAction.end(), { accelerator.action, {} });
        found->second.push_back(accelerator.key.c_str());
    }
    for (auto& [action, keys] : byAction) {
        // GTK reads the keys up to a null pointer, so each list must end with one.
        keys.push_back(nullptr);
        gtk_application_set_accels_for_action(application, action.c_str(), keys.data());
    }
}

// Creates an action, connects its handler and keeps it under its name for later updates. A
// stateful action starts off, and activating it does not flip its state, since a connected handler
// replaces GLib's default toggling; refresh() sets it. New actions are enabled until told
// otherwise.
void WindowActions::add(GActionMap* map, const std::string& name, Handler handler, bool stateful)
{
    GSimpleAction* action = stateful ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(false))
                                     : g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(runAction),
        new ActionTarget { window_, std::move(handler) },
        [](gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); }, GConnectFlags(0));
    g_action_map_add_action(map, G_ACTION(action));
    // The map holds one reference, this object the other.
    actions_.emplace_back(name, action);
}

// Finds the action by its plain name, without "win.". A name that was never added changes nothing
// and gives no sign, so a misspelt one goes unnoticed.
void WindowActions::setEnabled(const std::string& name, bool enabled)
{
    for (auto& [actionName, action] : actions_) {
        if (actionName == name) {
            g_simple_action_set_enabled(action, enabled);
            return;
        }
    }
}

// The actions are added first, because refresh() finds them by name. The signals are connected
// next, and the first refresh comes last.
WindowActions::WindowActions(GActionMap* map, std::shared_ptr<WindowState> window, std::function<void()> closeToplevel)
    : window_(std::move(window))
    , closeToplevel_(std::move(closeToplevel))
{
    // The handlers capture this by value, because they run long after the constructor has
    // returned.
    const auto quick = SharedAnimations::quickSpring;
    add(map, newTab, [](WindowState& window) { window.openCommandBar(CommandBarMode::newTab); });
    add(map, openLocation, [](WindowState& window) { window.openLocation(); });
    add(map, close, [this](WindowState& window) { closeFrontmost(window); });
    add(map, closeWindow, [this](WindowState&) {
        if (closeToplevel_)
            closeToplevel_();
    });
    add(map, reopenClosedTab, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            window.validCurrentSpaceID();
            if (auto entry = window.store()->reopenClosedTab())
                window.select(entry);
        });
    });
    add(map, newFolder, [quick](WindowState& window) { window.withAnimation(quick, [&] { window.newFolder(); }); });
    add(map, newSpace, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            window.revealSidebar();
            window.setIsCreatingSpace(true);
        });
    });
    // The sidebar is revealed only once the space is found, so without one a hidden sidebar stays
    // hidden.
    add(map, editSpace, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            if (auto space = window.store()->space(window.validCurrentSpaceID())) {
                window.revealSidebar();
                window.editSpace(space);
            }
        });
    });
    // An empty bookmark command means that the entry cannot be bookmarked now. refresh() uses the
    // same test to enable the action.
    add(map, bookmark, [](WindowState& window) {
        auto entry = window.selectedEntry();
        if (entry && window.bookmarkCommand(*entry))
            window.toggleBookmark(*entry);
    });
    add(map, pin, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            window.validCurrentSpaceID();
            if (auto entry = window.selectedEntry())
                window.togglePin(entry);
        });
    });
    add(map, siteSettings, [quick](WindowState& window) { window.withAnimation(quick, [&] { window.toggleSiteMenu(); }); });
    const std::pair<const char*, LibrarySection> librarySections[] = {
        { showHistory, LibrarySection::history },
        { showBookmarks, LibrarySection::bookmarks },
        { showDownloads, LibrarySection::downloads },
        { showArchived, LibrarySection::archived },
    };
    for (auto [name, section] : librarySections)
        add(map, name, [section](WindowState& window) { window.toggleLibrary(section); });
    // One pass adds the two forward actions, the other the two backward ones. Tabs step by 1 or
    // -1, spaces by the flag itself.
    for (bool forward : { true, false }) {
        add(map, forward ? nextTab : previousTab,
            [quick, forward](WindowState& window) { window.withAnimation(quick, [&] { window.stepTab(forward ? 1 : -1); }); });
        add(map, forward ? nextSpace : previousSpace, [quick, forward](WindowState& window) {
            if (window.store()->spaces().size() >= 2)
                window.withAnimation(quick, [&] { window.stepSpace(forward); });
        });
    }
    for (int number = 1; number <= 9; ++number) {
        // With three spaces, number 3 switches to index 2 and number 4 does nothing. The
        // comparison must come before the switch, which is given the index unchecked.
        add(map, spaceAction(number), [quick, number](WindowState& window) {
            if (std::size_t(number) <= window.store()->spaces().size())
                window.withAnimation(quick, [&] { window.switchToSpaceNumber(number - 1); });
        }, true);
    }
    add(map, toggleSidebar, [quick](WindowState& window) { window.withAnimation(quick, [&] { window.toggleSidebar(); }); });
    // The last space cannot be deleted: fewer than two end the handler, as does a current space
    // the store no longer has. The conditions match those in refresh().
    add(map, deleteSpace, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            auto current = window.currentSpace();
            if (window.store()->spaces().size() < 2 || !current || !window.store()->hasSpace(*current))
                return;
            if (auto space = window.store()->space(window.validCurrentSpaceID()))
                window.requestDeleteCurrentSpace(space);
        });
    });
    add(map, movePopupToNewTab, [quick](WindowState& window) {
        window.withAnimation(quick, [&] {
            if (auto entry = window.entryWithPopup())
                window.movePopupToNewTab(*entry);
        });
    });
    add(map, stayOnPage, [](WindowState& window) { HeldMoveCommands::stay(window); });
    add(map, followRedirect, [](WindowState& window) { HeldMoveCommands::follow(window); });
    // The callback is read when the key is pressed, not here, since it can be set only after
    // construction.
    add(map, mainMenu, [this](WindowState&) {
        if (onOpenMainMenu)
            onOpenMainMenu();
    });

    // The page is looked up and the gate asked again at each activation, because the page in front
    // may have changed since the last refresh.
    for (auto command : PageCommandGate::allCases) {
        add(map, actionName(command), [command](WindowState& window) {
            auto session = commandedPage(window);
            if (session && PageCommandGate::isEnabled(command, *session))
                PageCommandGate::perform(command, *session);
        });
    }

    // Everything the enabling rules and the menu's titles read.
    auto refreshing = [this] { refresh(); };
    front_ = std::make_unique<SelectedPage>(window_, SelectedPage::Which::front);
    // The notes of the new front page are followed before the refresh, so that a later change in
    // them is not missed.
    connections_.emplace_back(front_->changed.connect([this] {
        watchFrontPage();
        refresh();
    }));
    connections_.emplace_back(window_->library.changed.connect(refreshing));
    connections_.emplace_back(window_->commandBar.changed.connect(refreshing));
    connections_.emplace_back(window_->siteMenu.changed.connect(refreshing));
    connections_.emplace_back(window_->isSidebarHidden.changed.connect(refreshing));
    connections_.emplace_back(window_->currentSpaceID.changed.connect(refreshing));
    connections_.emplace_back(window_->selectedEntryID.changed.connect(refreshing));
    auto& store = *window_->store();
    connections_.emplace_back(store.spacesChanged.connect(refreshing));
    connections_.emplace_back(store.entriesChanged.connect(refreshing));
    connections_.emplace_back(store.recentlyClosedChanged.connect(refreshing));
    connections_.emplace_back(store.bookmarkedAddressesChanged.connect(refreshing));
    connections_.emplace_back(store.isHibernatingChanged.connect(refreshing));
    connections_.emplace_back(window_->livePages()->popupsChanged.connect(refreshing));
    // The selected tab's page may be made after it was selected.
    connections_.emplace_back(window_->livePages()->sessionsChanged.connect([this] { front_->refresh(); }));
    // No signal has come yet, so both steps are done once by hand. Until then the new actions are
    // all enabled.
    watchFrontPage();
    refresh();
}

// The connections go first, so that no signal calls refresh() on an object being destroyed. Then
// the references taken at creation are given back; where the map has dropped its own, this frees
// the action and its handler.
WindowActions::~WindowActions()
{
    connections_.clear();
    pageNotesConnection_ = {};
    for (auto& [name, action] : actions_)
        g_object_unref(action);
}

void WindowActions::watchFrontPage()
{
    // A held redirect is noted in the page's notes, which the selected page
    // does not follow.
    auto session = front_->session();
    // Assigning replaces the connection to the former page. Without a page in front an empty one
    // takes its place.
    pageNotesConnection_ = session ? Connection(session->pageNotes.changed.connect([this] { refresh(); })) : Connection();
}

// One call closes one thing and then stops. The next call asks for the target again, so a pop-up
// goes at the first press and whatever is then in front at the second.
void WindowActions::closeFrontmost(WindowState& window)
{
    switch (window.closeTarget()) {
    case WindowState::CloseTarget::commandBar:
        window.withAnimation(SharedAnimations::settleSpring, [&] { window.dismissCommandBar(); });
        return;
    case WindowState::CloseTarget::library:
        window.withAnimation(SharedAnimations::settleSpring, [&] { window.closeLibrary(); });
        return;
    case WindowState::CloseTarget::popup:
        // If the pop-up is already gone nothing closes; the command does not fall through to the
        // tab.
        if (auto entry = window.entryWithPopup())
            window.withAnimation(SharedAnimations::settleSpring, [&] { window.closePopup(*entry); });
        return;
    case WindowState::CloseTarget::tab:
        window.withAnimation(SharedAnimations::quickSpring, [&] { window.closeSelectedEntry(true); });
        return;
    case WindowState::CloseTarget::window:
        if (closeToplevel_)
            closeToplevel_();
        return;
    }
}

// Works everything out from the current state, so it may be called at any time and in any number.
// Actions it does not name, such as New Tab and Close, stay enabled and rely on the check in
// runAction.
void WindowActions::refresh()
{
    auto& window = *window_;
    // On a closed window the entry, the space and the page below are all null, which disables
    // every action whose enabling is set here.
    bool open = !window.isClosed();
    auto& store = *window.store();
    auto entry = open ? window.selectedEntry() : nullptr;
    auto& spaces = store.spaces();
    auto current = open ? window.currentSpace() : nullptr;

    setEnabled(reopenClosedTab, open && !store.recentlyClosed().empty());
    // A failed launch read leaves a sidebar that must stay in sight: it says so.
    setEnabled(toggleSidebar, open && (window.isSidebarHidden.get() || !store.launchReadFailed()));
    // Also enabled while the site menu is open, so that the same command can close it when the
    // page no longer offers settings.
    setEnabled(siteSettings, open && (window.selectedSiteSettingsPage() || window.siteMenu.get()));
    setEnabled(bookmark, entry && window.bookmarkCommand(*entry).has_value());
    setEnabled(pin, entry != nullptr);
    setEnabled(deleteSpace, open && spaces.size() > 1 && current && store.hasSpace(*current));
    setEnabled(nextSpace, open && spaces.size() >= 2);
    setEnabled(previousSpace, open && spaces.size() >= 2);
    bool held = open && HeldMoveCommands::arePresent(window);
    setEnabled(stayOnPage, held);
    setEnabled(followRedirect, held);
    // Follows what Close would take: while the command bar or the Library is that target, this
    // stays off even if a pop-up exists.
    setEnabled(movePopupToNewTab, open && window.closeTarget() == WindowState::CloseTarget::popup);
    for (int number = 1; number <= 9; ++number) {
        // The count is compared before the list is indexed. With three spaces and the second
        // current, "space-2" is on, 1 and 3 are off, and 4 to 9 are off without touching the list.
        bool isCurrent = std::size_t(number) <= spaces.size()
            && spaces[std::size_t(number - 1)]->id() == window.currentSpaceID.get();
        for (auto& [name, action] : actions_) {
            if (name == spaceAction(number))
                g_simple_action_set_state(action, g_variant_new_boolean(isCurrent));
        }
    }

    auto session = open ? commandedPage(window) : nullptr;
    for (auto command : PageCommandGate::allCases)
        setEnabled(actionName(command), session && PageCommandGate::isEnabled(command, *session));
    // Sent last, so that listeners read finished values, and sent even if nothing changed. A
    // listener must not call refresh() from it, or the two would call each other without end.
    changed.emit();
}

} // namespace tavro

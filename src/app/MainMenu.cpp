/*
 * Builds the wanted menu as a plain tree of entries from the window's present state, then brings
 * the live GMenu into line with it. The actions' signal and the update model's phase both lead to
 * refresh, which passes the result of sections to sync. There the tree is compared with nodes_,
 * the record of what was last built, so menu_ and nodes_ must change together. Separately, attach
 * and menuShown watch the popover to give the keyboard focus back after it closes.
 */
#include "app/MainMenu.h"

#include "app/HeldMoveCommands.h"
#include "app/PageCommandGate.h"
#include "app/WindowActions.h"
#include "browser/TitleBarArea.h"
#include "updates/UpdateControlContent.h"
#include "updates/UpdateModel.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tavro {

namespace {

using Entry = MainMenu::Entry;

Entry item(std::string label, std::string action)
{
    return Entry { Entry::Kind::item, std::move(label), std::move(action), {} };
}

// Takes the bare action name and lets WindowActions::detailed complete it; item expects a name
// that is already complete, such as app.guide.
Entry windowItem(std::string label, const std::string& name)
{
    return item(std::move(label), WindowActions::detailed(name));
}

Entry section(std::vector<Entry> children)
{
    return Entry { Entry::Kind::section, {}, {}, std::move(children) };
}

Entry submenu(std::string label, std::vector<Entry> children)
{
    return Entry { Entry::Kind::submenu, std::move(label), {}, std::move(children) };
}

// Title and action come from the same command, so the two cannot drift apart.
Entry pageItem(PageCommandGate::Command command)
{
    return windowItem(std::string(PageCommandGate::title(command)), WindowActions::actionName(command));
}

const char* closeTitle(WindowState::CloseTarget target)
{
    switch (target) {
    case WindowState::CloseTarget::commandBar:
        return "Close Command Bar";
    case WindowState::CloseTarget::library:
        return "Close Library";
    case WindowState::CloseTarget::popup:
        return "Close Pop-up";
    case WindowState::CloseTarget::tab:
        return "Close Tab";
    case WindowState::CloseTarget::window:
        break;
    }
    return "Close Window";
}

// "Show History" or "Hide History": hide while the Library shows that section.
Entry libraryItem(const WindowState& window, LibrarySection section, const char* action)
{
    const char* title = "History";
    switch (section) {
    case LibrarySection::history:
        break;
    case LibrarySection::bookmarks:
        title = "Bookmarks";
        break;
    case LibrarySection::downloads:
        title = "Downloads";
        break;
    case LibrarySection::archived:
        title = "Archived Tabs";
        break;
    }
    // Just the matching section reads Hide: while the Library shows downloads, the items are Hide
    // Downloads, Show History, Show Bookmarks and Show Archived Tabs.
    bool shows = window.library.get() == section;
    return windowItem(std::string(shows ? "Hide " : "Show ") + title, action);
}

// Menu labels read an underscore as the mark of a mnemonic; a space's name
// is shown as written.
std::string literalLabel(const std::string& text)
{
    // Doubling the mark makes it literal: my_tabs becomes my__tabs, which the menu shows as
    // my_tabs. Going byte by byte is sound for UTF-8, where an underscore byte never occurs inside
    // a longer character.
    std::string label;
    for (char c : text) {
        if (c == '_')
            label += '_';
        label += c;
    }
    return label;
}

// Appends menu items; sections and submenus are built by MainMenu::sync.
void fill(GMenu* menu, const std::vector<Entry>& items)
{
    for (const auto& entry : items) {
        auto menuItem = GRef<GMenuItem>::adopt(g_menu_item_new(entry.label.c_str(), entry.action.c_str()));
        if (auto key = WindowActions::shownAccelerator(entry.action))
            g_menu_item_set_attribute(menuItem.get(), "accel", "s", key->c_str());
        // GMenu copies the item's attributes, so the local item can be released after each turn of
        // the loop.
        g_menu_append_item(menu, menuItem.get());
    }
}

} // namespace

bool MainMenu::Entry::operator==(const Entry& other) const
{
    // sync relies on this to decide whether a list is refilled, so one label going from Show to
    // Hide is enough to make two lists differ.
    return kind == other.kind && label == other.label && action == other.action && children == other.children;
}

MainMenu::MainMenu(std::shared_ptr<WindowState> window, WindowActions& actions)
    : window_(std::move(window))
    , menu_(GRef<GMenu>::adopt(g_menu_new()))
{
    // GLib tracks a weak reference by its address. It must be initialised in place before
    // menuShown sets it, and must not move afterwards, which the deleted copy operations ensure.
    g_weak_ref_init(&focusBefore_, nullptr);
    actionsConnection_ = actions.changed.connect([this] { refresh(); });
    auto registry = window_->registry();
    // Without a registry or an update model there is no phase to follow, and sections leaves the
    // update item out by the same test.
    if (auto updates = registry ? registry->updates() : nullptr)
        updatesConnection_ = updates->phase.changed.connect([this] { refresh(); });
    refresh();
}

GMenuModel* MainMenu::model() const
{
    // The same menu object serves for the whole life of this one; refresh alters it in place, so
    // the title strip needs to be given it only once.
    return G_MENU_MODEL(menu_.get());
}

void MainMenu::attach(TitleBarArea& titleBar, WindowActions& actions)
{
    titleBar.setMenuModel(model());
    // The title strip lives as long as the toplevel, which holds the actions.
    actions.onOpenMainMenu = [&titleBar] { titleBar.popupMenu(); };
    auto follow = [this](Gtk::Popover& popover) {
        shownConnection_ = popover.signal_show().connect([this, &popover] { menuShown(popover); });
    };
    // The popover may be made later or exist already: the signal covers the first case, the direct
    // call below the second.
    madeConnection_ = titleBar.menuMade.connect(follow);
    if (auto* popover = titleBar.menuButton().get_popover())
        follow(*popover);
}

void MainMenu::menuShown(Gtk::Widget& popover)
{
    auto* root = gtk_widget_get_root(popover.gobj());
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    // A focus already inside the popover is recorded as none, since giving it back would send the
    // keys into the closed menu again.
    g_weak_ref_set(&focusBefore_, focus && !gtk_widget_is_ancestor(focus, popover.gobj()) ? focus : nullptr);
    // The handler is connected once and reads focusBefore_ when it runs, so a later showing only
    // has to renew that reference.
    if (root && !focusConnection_.connected()) {
        // Closed on a submenu's page, the menu turns back to its first page
        // after it has gone and takes the keyboard focus with it, where the
        // window's keys (F10 among them) reach nothing. The focus goes back
        // where it was before the menu opened.
        auto* window = Glib::wrap(GTK_WINDOW(root));
        focusConnection_ = window->property_focus_widget().signal_changed().connect([this, &popover, root] {
            auto* focus = gtk_root_get_focus(root);
            // Restoring the focus below changes this property again; the nested call ends here,
            // because the focus is then none or outside the popover.
            if (!focus || popover.get_visible() || !gtk_widget_is_ancestor(focus, popover.gobj()))
                return;
            // This returns a strong reference, or null if the widget is gone. It keeps the widget
            // alive through the grab and has to be dropped at the end.
            auto* before = static_cast<GtkWidget*>(g_weak_ref_get(&focusBefore_));
            // The old widget may have been destroyed, moved to another toplevel or become unable
            // to take focus. Clearing the focus then at least takes it out of the hidden menu.
            if (!before || gtk_widget_get_root(before) != root || !gtk_widget_grab_focus(before))
                gtk_root_set_focus(root, nullptr);
            if (before)
                g_object_unref(before);
        });
    }
}

MainMenu::~MainMenu()
{
    // Unregisters the reference, so that GLib does not write to this address when the widget is
    // finalised later.
    g_weak_ref_clear(&focusBefore_);
}

std::vector<Entry> MainMenu::sections() const
{
    const auto& window = *window_;
    using Command = PageCommandGate::Command;
    auto target = window.closeTarget();
    // A closed window counts as having no selected entry, so the labels below fall back to Add
    // Bookmark and Pin Tab.
    auto entry = window.isClosed() ? nullptr : window.selectedEntry();

    std::vector<Entry> close { windowItem(closeTitle(target), WindowActions::close) };
    if (target == WindowState::CloseTarget::popup)
        close.push_back(windowItem("Move Pop-up to New Tab", WindowActions::movePopupToNewTab));
    // Left out when the first item already reads Close Window, so it never appears twice. With a
    // pop-up in front the group is Close Pop-up, Move Pop-up to New Tab, Close Window, Reopen
    // Closed Tab.
    if (target != WindowState::CloseTarget::window)
        close.push_back(windowItem("Close Window", WindowActions::closeWindow));
    close.push_back(windowItem("Reopen Closed Tab", WindowActions::reopenClosedTab));
    // A menu's groups are sections of their own, with a divider between them.
    auto fileNew = section({
        windowItem("New Tab", WindowActions::newTab),
        item("New Window", WindowActions::newWindow),
        windowItem("Open Location…", WindowActions::openLocation),
    });
    auto fileSpace = section({
        windowItem("New Space…", WindowActions::newSpace),
        windowItem("New Folder", WindowActions::newFolder),
        windowItem("Edit Space…", WindowActions::editSpace),
        windowItem("Delete Space…", WindowActions::deleteSpace),
    });
    auto fileClose = section(std::move(close));

    std::vector<Entry> page { pageItem(Command::reload), pageItem(Command::stop) };
    if (!window.isClosed() && HeldMoveCommands::arePresent(window)) {
        page.push_back(windowItem("Stay on This Page", WindowActions::stayOnPage));
        page.push_back(windowItem("Follow Redirect", WindowActions::followRedirect));
    }
    auto viewSidebar = section({
        windowItem(window.isSidebarHidden.get() ? "Show Sidebar" : "Hide Sidebar", WindowActions::toggleSidebar),
        libraryItem(window, LibrarySection::downloads, WindowActions::showDownloads),
        libraryItem(window, LibrarySection::archived, WindowActions::showArchived),
        windowItem("Site Settings…", WindowActions::siteSettings),
    });
    auto viewPage = section(std::move(page));

    auto history = section({ pageItem(Command::back), pageItem(Command::forward) });
    auto historyLibrary = section({ libraryItem(window, LibrarySection::history, WindowActions::showHistory) });
    auto historyClear = section({ item("Clear History…", WindowActions::clearHistory) });

    // The entry is tested first because bookmarkCommand needs one to look at.
    bool removes = entry && window.bookmarkCommand(*entry) == BookmarkCommand::remove;
    auto bookmarks = section({
        windowItem(removes ? "Remove Bookmark" : "Add Bookmark", WindowActions::bookmark),
        libraryItem(window, LibrarySection::bookmarks, WindowActions::showBookmarks),
    });

    // The first nine spaces have an item and a key; the rest are reached by
    // stepping or from the sidebar.
    std::vector<Entry> spaceItems;
    const auto& spaces = window.store()->spaces();
    // Positions count from zero and actions from one: the first space gets spaceAction(1) and the
    // ninth spaceAction(9). With twelve spaces, the last three get no item.
    for (std::size_t index = 0; index < spaces.size() && index < 9; ++index)
        spaceItems.push_back(windowItem(literalLabel(spaces[index]->name()), WindowActions::spaceAction(int(index) + 1)));
    auto spacesStep = section({
        windowItem("Next Space", WindowActions::nextSpace),
        windowItem("Previous Space", WindowActions::previousSpace),
    });

    bool pinned = entry && entry->isPinned();
    auto tab = section({
        windowItem("Next Tab", WindowActions::nextTab),
        windowItem("Previous Tab", WindowActions::previousTab),
        windowItem(pinned ? "Unpin Tab" : "Pin Tab", WindowActions::pin),
    });

    std::vector<Entry> applicationItems;
    auto registry = window.registry();
    if (auto updates = registry ? registry->updates() : nullptr) {
        // Title and presence both depend on the phase, which is why the constructor refreshes the
        // menu when it changes.
        auto command = UpdateCommand::of(updates->channel(), updates->phase.get());
        if (command.isPresent)
            applicationItems.push_back(item(command.title, WindowActions::checkForUpdates));
    }
    applicationItems.push_back(item("Settings…", WindowActions::settings));
    applicationItems.push_back(item("Quit", WindowActions::quit));
    auto help = section({ item("Tavro Guide", "app.guide"), item("Tavro Support Page", WindowActions::supportPage) });
    auto application = section(std::move(applicationItems));
    // Each menu is a submenu of its own, its groups sections in it: as one
    // column the menus are taller than a small screen.
    auto menus = section({
        submenu("File", { fileNew, fileSpace, fileClose }),
        submenu("View", { viewSidebar, viewPage }),
        submenu("History", { history, historyLibrary, historyClear }),
        submenu("Bookmarks", { bookmarks }),
        submenu("Spaces", { section(std::move(spaceItems)), spacesStep }),
        submenu("Tab", { tab }),
    });
    // The order, kinds and labels down to the groups are the same at each call. After the first
    // build sync therefore finds every upper level unchanged, and only lists of items are
    // refilled.
    return { menus, help, application };
}

void MainMenu::refresh()
{
    // A closed window's menu is never opened again: following the selection
    // it lets go would rebuild the menu's items in the turn that closes it.
    if (window_->isClosed())
        return;
    sync(menu_.get(), nodes_, sections());
}

// An open menu keeps its place, also inside a submenu: a level whose
// sections and submenus stay the same keeps their menus, and only a list of
// items that reads differently is filled again.
void MainMenu::sync(GMenu* menu, std::vector<Node>& nodes, const std::vector<Entry>& wanted)
{
    auto isItem = [](const Entry& entry) { return entry.kind == Entry::Kind::item; };
    if (std::all_of(wanted.begin(), wanted.end(), isItem)) {
        // A level of items alone is recorded as one node holding the whole list. An empty list
        // also counts as one, so a group without items settles after its first pass.
        if (nodes.size() == 1 && nodes[0].items == wanted)
            return;
        g_menu_remove_all(menu);
        fill(menu, wanted);
        nodes.assign(1, Node { .items = wanted });
        return;
    }
    auto builtAs = [&](const Node& node, const Entry& entry) {
        return isItem(entry) ? node.items == std::vector<Entry> { entry }
                             : node.kind == entry.kind && node.label == entry.label;
    };
    // With both ends given, the comparison also fails when the lengths differ. One mismatch
    // rebuilds the whole level, since nodes and menu positions must correspond.
    if (!std::equal(nodes.begin(), nodes.end(), wanted.begin(), wanted.end(), builtAs)) {
        g_menu_remove_all(menu);
        nodes.clear();
        for (const auto& entry : wanted) {
            if (isItem(entry)) {
                fill(menu, { entry });
                nodes.push_back(Node { .kind = entry.kind, .items = { entry } });
                continue;
            }
            // The parent menu holds a reference to the inner one, and the node keeps another,
            // through which later passes can change it in place.
            auto inner = GRef<GMenu>::adopt(g_menu_new());
            if (entry.kind == Entry::Kind::section)
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(inner.get()));
            else
                g_menu_append_submenu(menu, entry.label.c_str(), G_MENU_MODEL(inner.get()));
            nodes.push_back(Node { .menu = std::move(inner), .kind = entry.kind, .label = entry.label });
        }
    }
    // Both lists now have the same length and order, so one index serves both. Newly made inner
    // menus are still empty and get their contents here. When the sidebar is hidden, the walk goes
    // through View to its first section and refills those four items, leaving the other lists
    // alone if they read the same.
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        if (!isItem(wanted[index]))
            sync(nodes[index].menu.get(), nodes[index].children, wanted[index].children);
    }
}

} // namespace tavro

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

namespace tavro {

namespace {

using Entry = MainMenu::Entry;

Entry item(std::string label, std::string action)
{
    return Entry { Entry::Kind::item, std::move(label), std::move(action), {} };
}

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
    bool shows = window.library.get() == section;
    return windowItem(std::string(shows ? "Hide " : "Show ") + title, action);
}

// Menu labels read an underscore as the mark of a mnemonic; a space's name
// is shown as written.
std::string literalLabel(const std::string& text)
{
    std::string label;
    for (char c : text) {
        if (c == '_')
            label += '_';
        label += c;
    }
    return label;
}

void fill(GMenu* menu, const std::vector<Entry>& entries)
{
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::item: {
            auto menuItem = GRef<GMenuItem>::adopt(g_menu_item_new(entry.label.c_str(), entry.action.c_str()));
            if (auto key = WindowActions::shownAccelerator(entry.action))
                g_menu_item_set_attribute(menuItem.get(), "accel", "s", key->c_str());
            g_menu_append_item(menu, menuItem.get());
            break;
        }
        case Entry::Kind::section:
        case Entry::Kind::submenu: {
            auto inner = GRef<GMenu>::adopt(g_menu_new());
            fill(inner.get(), entry.children);
            if (entry.kind == Entry::Kind::section)
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(inner.get()));
            else
                g_menu_append_submenu(menu, entry.label.c_str(), G_MENU_MODEL(inner.get()));
            break;
        }
        }
    }
}

} // namespace

bool MainMenu::Entry::operator==(const Entry& other) const
{
    return kind == other.kind && label == other.label && action == other.action && children == other.children;
}

MainMenu::MainMenu(std::shared_ptr<WindowState> window, WindowActions& actions)
    : window_(std::move(window))
    , menu_(GRef<GMenu>::adopt(g_menu_new()))
{
    actionsConnection_ = actions.changed.connect([this] { refresh(); });
    auto registry = window_->registry();
    if (auto updates = registry ? registry->updates() : nullptr)
        updatesConnection_ = updates->phase.changed.connect([this] { refresh(); });
    refresh();
}

GMenuModel* MainMenu::model() const
{
    return G_MENU_MODEL(menu_.get());
}

void MainMenu::attach(TitleBarArea& titleBar, WindowActions& actions)
{
    titleBar.setMenuModel(model());
    // The title strip lives as long as the toplevel, which holds the actions.
    actions.onOpenMainMenu = [&titleBar] { titleBar.popupMenu(); };
}

std::vector<Entry> MainMenu::sections() const
{
    const auto& window = *window_;
    using Command = PageCommandGate::Command;
    auto target = window.closeTarget();
    auto entry = window.isClosed() ? nullptr : window.selectedEntry();

    std::vector<Entry> close { windowItem(closeTitle(target), WindowActions::close) };
    if (target == WindowState::CloseTarget::popup)
        close.push_back(windowItem("Move Pop-up to New Tab", WindowActions::movePopupToNewTab));
    if (target != WindowState::CloseTarget::window)
        close.push_back(windowItem("Close Window", WindowActions::closeWindow));
    close.push_back(windowItem("Reopen Closed Tab", WindowActions::reopenClosedTab));
    // A menu's groups are sections of their own: the popover draws a divider
    // between top-level sections only.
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

    bool removes = entry && window.bookmarkCommand(*entry) == BookmarkCommand::remove;
    auto bookmarks = section({
        windowItem(removes ? "Remove Bookmark" : "Add Bookmark", WindowActions::bookmark),
        libraryItem(window, LibrarySection::bookmarks, WindowActions::showBookmarks),
    });

    // The first nine spaces have an item and a key; the rest are reached by
    // stepping or from the sidebar.
    std::vector<Entry> spaceItems;
    const auto& spaces = window.store()->spaces();
    for (std::size_t index = 0; index < spaces.size() && index < 9; ++index)
        spaceItems.push_back(windowItem(literalLabel(spaces[index]->name()), WindowActions::spaceAction(int(index) + 1)));
    auto spacesMenu = section({ submenu("Spaces", {
        section(std::move(spaceItems)),
        section({
            windowItem("Next Space", WindowActions::nextSpace),
            windowItem("Previous Space", WindowActions::previousSpace),
        }),
    }) });

    bool pinned = entry && entry->isPinned();
    auto tab = section({
        windowItem("Next Tab", WindowActions::nextTab),
        windowItem("Previous Tab", WindowActions::previousTab),
        windowItem(pinned ? "Unpin Tab" : "Pin Tab", WindowActions::pin),
    });

    std::vector<Entry> applicationItems;
    auto registry = window.registry();
    if (auto updates = registry ? registry->updates() : nullptr) {
        auto command = UpdateCommand::of(updates->channel(), updates->phase.get());
        if (command.isPresent)
            applicationItems.push_back(item(command.title, WindowActions::checkForUpdates));
    }
    applicationItems.push_back(item("Settings…", WindowActions::settings));
    applicationItems.push_back(item("Quit", WindowActions::quit));
    auto help = section({ item("Tavro Guide", "app.guide"), item("Tavro Support Page", WindowActions::supportPage) });
    auto application = section(std::move(applicationItems));
    return { fileNew, fileSpace, fileClose, viewSidebar, viewPage, history, historyLibrary, historyClear, bookmarks, spacesMenu, tab,
        help, application };
}

void MainMenu::refresh()
{
    auto wanted = sections();
    if (sectionMenus_.size() != wanted.size()) {
        g_menu_remove_all(menu_.get());
        sectionMenus_.clear();
        shown_.clear();
        for (std::size_t index = 0; index < wanted.size(); ++index) {
            sectionMenus_.push_back(GRef<GMenu>::adopt(g_menu_new()));
            g_menu_append_section(menu_.get(), nullptr, G_MENU_MODEL(sectionMenus_.back().get()));
            shown_.push_back(Entry {});
        }
    }
    // An open menu keeps its place: only a section that reads differently
    // is filled again.
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        if (shown_[index] == wanted[index])
            continue;
        g_menu_remove_all(sectionMenus_[index].get());
        fill(sectionMenus_[index].get(), wanted[index].children);
        shown_[index] = wanted[index];
    }
}

} // namespace tavro

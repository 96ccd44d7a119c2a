#include "app/WindowActions.h"

#include "engine/PageSession.h"
#include "sidebar/SelectedPage.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "window/FrontSession.h"
#include "window/WindowState.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace tavro {

namespace {

constexpr const char* actionsKey = "tavro-window-actions";

using Handler = std::function<void(WindowState&)>;

struct ActionTarget {
    std::weak_ptr<WindowState> window;
    Handler handler;
};

void runAction(GSimpleAction*, GVariant*, gpointer data)
{
    auto* target = static_cast<ActionTarget*>(data);
    auto window = target->window.lock();
    if (window && !window->isClosed())
        target->handler(*window);
}

// The page in front for the page commands: none while the Library covers it.
std::shared_ptr<PageSession> commandedPage(const WindowState& window)
{
    return frontSession(window, false);
}

struct Accelerator {
    std::string action;
    std::string key;
};

std::vector<Accelerator> accelerators()
{
    std::vector<Accelerator> keys {
        { WindowActions::newTab, "<Control>t" },
        { WindowActions::openLocation, "<Control>l" },
        { WindowActions::close, "<Control>w" },
        { WindowActions::closeWindow, "<Control><Shift>w" },
        { WindowActions::reopenClosedTab, "<Control><Shift>t" },
        { WindowActions::newFolder, "<Control><Alt>n" },
        { WindowActions::bookmark, "<Control><Shift>d" },
        { WindowActions::pin, "<Control>d" },
        { WindowActions::nextTab, "<Control>Tab" },
        { WindowActions::previousTab, "<Control><Shift>Tab" },
        { WindowActions::nextSpace, "<Control><Alt>Right" },
        { WindowActions::previousSpace, "<Control><Alt>Left" },
        { WindowActions::showHistory, "<Control>y" },
        { WindowActions::showBookmarks, "<Control><Alt>b" },
        { WindowActions::showDownloads, "<Control><Alt>l" },
    };
    for (int number = 1; number <= 9; ++number)
        keys.push_back({ WindowActions::spaceAction(number), "<Control>" + std::to_string(number) });
    for (auto command : PageCommandGate::allCases)
        keys.push_back({ WindowActions::actionName(command), std::string(PageCommandGate::accelerator(command)) });
    // The keys every Linux browser and GNOME's own programs use for the same
    // page commands work as second keys; the menu shows the first.
    using Command = PageCommandGate::Command;
    keys.push_back({ WindowActions::actionName(Command::back), "<Alt>Left" });
    keys.push_back({ WindowActions::actionName(Command::forward), "<Alt>Right" });
    keys.push_back({ WindowActions::actionName(Command::reload), "F5" });
    return keys;
}

} // namespace

std::string WindowActions::spaceAction(int number)
{
    return "space-" + std::to_string(number);
}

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

void WindowActions::install(GtkWindow* toplevel, std::shared_ptr<WindowState> window)
{
    auto* actions = new WindowActions(G_ACTION_MAP(toplevel), std::move(window), [toplevel] {
        gtk_window_close(toplevel);
    });
    g_object_set_data_full(G_OBJECT(toplevel), actionsKey, actions,
        [](gpointer data) { delete static_cast<WindowActions*>(data); });
}

void WindowActions::setAccelerators(GtkApplication* application)
{
    // Each action's keys in the table's order: setting them replaces any
    // set before, so an action with two keys is set once with both.
    std::vector<std::pair<std::string, std::vector<const char*>>> byAction;
    const auto table = accelerators();
    for (const auto& accelerator : table) {
        auto found = std::find_if(byAction.begin(), byAction.end(),
            [&](const auto& entry) { return entry.first == accelerator.action; });
        if (found == byAction.end())
            found = byAction.insert(byAction.end(), { accelerator.action, {} });
        found->second.push_back(accelerator.key.c_str());
    }
    for (auto& [action, keys] : byAction) {
        keys.push_back(nullptr);
        gtk_application_set_accels_for_action(application, ("win." + action).c_str(), keys.data());
    }
}

void WindowActions::add(GActionMap* map, const std::string& name, Handler handler)
{
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(runAction),
        new ActionTarget { window_, std::move(handler) },
        [](gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); }, GConnectFlags(0));
    g_action_map_add_action(map, G_ACTION(action));
    g_object_unref(action);
}

WindowActions::WindowActions(GActionMap* map, std::shared_ptr<WindowState> window, std::function<void()> closeToplevel)
    : window_(std::move(window))
    , closeToplevel_(std::move(closeToplevel))
{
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
    for (bool forward : { true, false }) {
        add(map, forward ? nextTab : previousTab,
            [quick, forward](WindowState& window) { window.withAnimation(quick, [&] { window.stepTab(forward ? 1 : -1); }); });
        add(map, forward ? nextSpace : previousSpace, [quick, forward](WindowState& window) {
            if (window.store()->spaces().size() >= 2)
                window.withAnimation(quick, [&] { window.stepSpace(forward); });
        });
    }
    for (int number = 1; number <= 9; ++number) {
        add(map, spaceAction(number), [quick, number](WindowState& window) {
            if (std::size_t(number) <= window.store()->spaces().size())
                window.withAnimation(quick, [&] { window.switchToSpaceNumber(number - 1); });
        });
    }

    for (auto command : PageCommandGate::allCases) {
        add(map, actionName(command), [command](WindowState& window) {
            auto session = commandedPage(window);
            if (session && PageCommandGate::isEnabled(command, *session))
                PageCommandGate::perform(command, *session);
        });
        auto* action = G_SIMPLE_ACTION(g_action_map_lookup_action(map, actionName(command)));
        pageActions_.push_back(G_SIMPLE_ACTION(g_object_ref(action)));
    }

    front_ = std::make_unique<SelectedPage>(window_, SelectedPage::Which::front);
    front_->changed.connect([this] { refresh(); });
    libraryConnection_ = window_->library.changed.connect([this] { refresh(); });
    refresh();
}

WindowActions::~WindowActions()
{
    for (auto* action : pageActions_)
        g_object_unref(action);
}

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

void WindowActions::refresh()
{
    auto session = window_->isClosed() ? nullptr : commandedPage(*window_);
    for (std::size_t index = 0; index < pageActions_.size(); ++index) {
        auto command = PageCommandGate::allCases[index];
        g_simple_action_set_enabled(pageActions_[index], session && PageCommandGate::isEnabled(command, *session));
    }
}

} // namespace tavro

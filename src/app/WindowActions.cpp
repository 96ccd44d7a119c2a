#include "app/WindowActions.h"

#include "engine/PageSession.h"
#include "sidebar/SelectedPage.h"
#include "window/FrontSession.h"
#include "window/WindowState.h"

#include <gtk/gtk.h>

#include <string>

namespace tavro {

namespace {

constexpr const char* actionsKey = "tavro-window-actions";

struct PageActionTarget {
    std::weak_ptr<WindowState> window;
    PageCommandGate::Command command;
};

// The page in front for the menu's commands: none while the Library covers it.
std::shared_ptr<PageSession> commandedPage(const WindowState& window)
{
    return frontSession(window, false);
}

void performPageCommand(GSimpleAction*, GVariant*, gpointer data)
{
    auto* target = static_cast<PageActionTarget*>(data);
    auto window = target->window.lock();
    if (!window || window->isClosed())
        return;
    auto session = commandedPage(*window);
    if (session && PageCommandGate::isEnabled(target->command, *session))
        PageCommandGate::perform(target->command, *session);
}

} // namespace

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
    auto* actions = new WindowActions(G_ACTION_MAP(toplevel), std::move(window));
    g_object_set_data_full(G_OBJECT(toplevel), actionsKey, actions,
        [](gpointer data) { delete static_cast<WindowActions*>(data); });
}

void WindowActions::setAccelerators(GtkApplication* application)
{
    std::string name = std::string("win.") + newTab;
    const char* newTabKeys[] = { "<Control>t", nullptr };
    gtk_application_set_accels_for_action(application, name.c_str(), newTabKeys);
    for (auto command : PageCommandGate::allCases) {
        std::string key(PageCommandGate::accelerator(command));
        const char* keys[] = { key.c_str(), nullptr };
        name = std::string("win.") + actionName(command);
        gtk_application_set_accels_for_action(application, name.c_str(), keys);
    }
}

WindowActions::WindowActions(GActionMap* map, std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    GSimpleAction* openNewTab = g_simple_action_new(newTab, nullptr);
    g_signal_connect_data(openNewTab, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto window = static_cast<std::weak_ptr<WindowState>*>(data)->lock();
        if (window && !window->isClosed())
            window->openCommandBar(CommandBarMode::newTab);
    }), new std::weak_ptr<WindowState>(window_),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowState>*>(data); }, GConnectFlags(0));
    g_action_map_add_action(map, G_ACTION(openNewTab));
    g_object_unref(openNewTab);

    for (auto command : PageCommandGate::allCases) {
        GSimpleAction* action = g_simple_action_new(actionName(command), nullptr);
        g_signal_connect_data(action, "activate", G_CALLBACK(performPageCommand),
            new PageActionTarget { window_, command },
            [](gpointer data, GClosure*) { delete static_cast<PageActionTarget*>(data); }, GConnectFlags(0));
        g_action_map_add_action(map, G_ACTION(action));
        pageActions_.push_back(action);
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

void WindowActions::refresh()
{
    auto session = window_->isClosed() ? nullptr : commandedPage(*window_);
    for (std::size_t index = 0; index < pageActions_.size(); ++index) {
        auto command = PageCommandGate::allCases[index];
        g_simple_action_set_enabled(pageActions_[index], session && PageCommandGate::isEnabled(command, *session));
    }
}

} // namespace tavro

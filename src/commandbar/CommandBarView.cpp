#include "commandbar/CommandBarView.h"

#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarPanel.h"
#include "design/ChildWidgets.h"
#include "engine/PageSession.h"
#include "platform/UserDefaults.h"
#include "store/SearchEngine.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/binlayout.h>

#include <utility>

namespace tavro {

CommandBarView::CommandBarView(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , favicons_(std::move(favicons))
    , scrim_([this] { cancel(); })
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("command-bar-layer");
    set_hexpand(true);
    set_vexpand(true);
    overlay_.set_hexpand(true);
    overlay_.set_vexpand(true);
    overlay_.set_child(scrim_);
    overlay_.add_overlay(placement_);
    overlay_.set_parent(*this);
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
    set_visible(false);

    commandBarConnection_ = window_->commandBar.changed.connect(sigc::mem_fun(*this, &CommandBarView::onCommandBarChanged));
    focusRequestConnection_
        = window_->commandBarFocusRequest.changed.connect(sigc::mem_fun(*this, &CommandBarView::onFocusRequest));
    onCommandBarChanged();
}

CommandBarView::~CommandBarView()
{
    placement_.setBar(nullptr);
    ChildWidgets::unparentChildren(*this);
}

void CommandBarView::onCommandBarChanged()
{
    const auto& mode = window_->commandBar.get();
    if (!mode) {
        close();
        return;
    }
    if (model_ && model_->mode == *mode)
        return;
    open(*mode);
}

std::shared_ptr<CommandBarModel> CommandBarView::makeModel(CommandBarMode mode) const
{
    std::string text;
    if (mode == CommandBarMode::editCurrent) {
        if (auto session = window_->selectedSession(); session && session->url.get())
            text = session->url.get()->string();
    }
    auto space = window_->currentSpace();
    Uuid spaceID = space ? space->id() : window_->currentSpaceID.get();
    // Read at every opening, so a change in the settings applies at once.
    auto engine = SearchEngine::fromStoredValue(window_->defaults()->stringForKey("searchEngine"));
    return std::make_shared<CommandBarModel>(window_->store(), mode, spaceID, window_->selectedEntryID.get(),
        std::move(text), engine);
}

void CommandBarView::open(CommandBarMode mode)
{
    endDepartureHold();
    departsAfterCommit_ = false;
    if (panel_) {
        panel_->setActive(false);
        closedPanels_.push_back(std::move(panel_));
        closedModels_.push_back(std::move(model_));
    }
    if (!closedPanels_.empty())
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CommandBarView::dropClosedPanels));
    model_ = makeModel(mode);
    CommandBarPanel::Actions actions;
    actions.onCommit = [this](const CommandBarResult& result) { commit(result); };
    actions.onCancel = [this] { cancel(); };
    panel_ = std::make_unique<CommandBarPanel>(
        model_, window_->commandBarFocusRequest.get(), std::move(actions), favicons_);
    placement_.setBar(panel_.get());
    set_visible(true);
    set_can_target(true);
    scrim_.fadeIn();
    placement_.appear();
}

void CommandBarView::close()
{
    if (!panel_)
        return;
    panel_->setActive(false);
    set_can_target(false);
    closedPanels_.push_back(std::move(panel_));
    closedModels_.push_back(std::move(model_));
    // The page the address opens is known once the commit has shown it.
    if (commitOpensAnAddress_ && get_mapped()) {
        departsAfterCommit_ = true;
        return;
    }
    depart();
}

void CommandBarView::holdDeparture(const std::shared_ptr<PageSession>& session)
{
    if (!session) {
        depart();
        return;
    }
    // A web view made ahead reads as loading only once the engine says so.
    departureHold_ = session->loadingAsRead.changed.connect(
        [this, weakSession = std::weak_ptr(session), sawLoading = session->loadingAsRead.get()]() mutable {
            auto session = weakSession.lock();
            if (session && session->loadingAsRead.get())
                sawLoading = true;
            else if (!session || sawLoading)
                depart();
        });
    departureLimit_ = Glib::signal_timeout().connect(
        [this] {
            depart();
            return false;
        },
        guint(holdLimit_.count()));
}

void CommandBarView::depart()
{
    endDepartureHold();
    scrim_.fadeOut();
    placement_.disappear([this] {
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CommandBarView::dropClosedPanels));
    });
}

void CommandBarView::endDepartureHold()
{
    departureHold_.disconnect();
    departureLimit_.disconnect();
}

void CommandBarView::dropClosedPanels()
{
    if (!panel_) {
        placement_.setBar(nullptr);
        set_visible(false);
    }
    closedPanels_.clear();
    closedModels_.clear();
}

void CommandBarView::onFocusRequest()
{
    if (panel_)
        panel_->setFocusRequest(window_->commandBarFocusRequest.get());
}

void CommandBarView::commit(const CommandBarResult& result)
{
    if (!model_)
        return;
    CommandBarMode mode = model_->mode;
    auto window = window_;
    commitOpensAnAddress_ = result.kind.url() != nullptr;
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->performCommandBarResult(result, mode); });
    commitOpensAnAddress_ = false;
    if (std::exchange(departsAfterCommit_, false))
        holdDeparture(window->selectedSession());
}

void CommandBarView::cancel()
{
    if (!panel_)
        return;
    auto window = window_;
    window->withAnimation(SharedAnimations::settleSpring, [&] {
        if (window->library.get())
            window->closeLibrary();
        else
            window->dismissCommandBar();
    });
}

} // namespace tavro

/*
 * Builds a row of buttons and keeps it in step with the window by recomputing everything on each
 * change. Signals from the front page, the hidden flag and the sidebar side all lead to refresh(),
 * which gathers facts, turns them into a state and applies that to the widgets. Clicks go the
 * other way, to the page session or the window, and the row changes only when a signal comes back.
 */
#include "sidebar/SidebarControls.h"

#include "design/IconButton.h"
#include "design/KitFont.h"
#include "engine/PageSession.h"
#include "sidebar/SelectedPage.h"
#include "sidebar/SidebarCommands.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "window/WindowState.h"

namespace tavro {

namespace {

constexpr double buttonSide = 26;

} // namespace

SidebarControls::SidebarControls(std::shared_ptr<WindowState> window, int height)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
    , window_(std::move(window))
{
    add_css_class("sidebar-controls");
    set_size_request(-1, height);
    // The spacer takes the spare width, which pushes the buttons to the end of the row.
    spacer_.set_hexpand(true);

    // Each page button acts on the front page as it is when clicked; with
    // none it does nothing.
    auto onPage = [this](void (PageSession::*command)()) {
        // Captures the row rather than the page, because page_ is still null while the buttons are
        // built and is read only on a click.
        return [this, command] {
            if (auto session = page_->session())
                (session.get()->*command)();
        };
    };
    back_ = Gtk::make_managed<IconButton>("chevron.left", "Back", "Back", false, buttonSide, KitFont::bodyMedium,
        onPage(&PageSession::goBack));
    forward_ = Gtk::make_managed<IconButton>("chevron.right", "Forward", "Forward", false, buttonSide,
        KitFont::bodyMedium, onPage(&PageSession::goForward));
    reload_ = Gtk::make_managed<IconButton>("arrow.clockwise", "Reload", "Reload", false, buttonSide,
        KitFont::bodyMedium, onPage(&PageSession::reload));
    stop_ = Gtk::make_managed<IconButton>("xmark", "Stop", "Stop", true, buttonSide, KitFont::bodyMedium,
        onPage(&PageSession::stopLoading));
    // The symbol and texts given here last only until the constructor's refresh(), which sets them
    // from the side and the hidden flag.
    sidebar_ = Gtk::make_managed<IconButton>("sidebar.left", "Hide Sidebar", "Hide Sidebar", true, buttonSide,
        KitFont::bodyMedium, [this] { toggleSidebarAnimated(*window_); });
    reloadOrStop_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    reloadOrStop_.set_transition_duration(180);
    // A stack's pages are nodes of their own for a screen reader, named after
    // their class unless given the name of the button they hold.
    auto name = [](const Glib::RefPtr<Gtk::StackPage>& page, const char* label) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(page->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
    };
    // The page names "reload" and "stop" are also what refresh() and showsStop() use, so all three
    // places must change together.
    name(reloadOrStop_.add(*reload_, "reload"), "Reload");
    name(reloadOrStop_.add(*stop_, "stop"), "Stop");
    reloadOrStop_.set_valign(Gtk::Align::CENTER);
    append(spacer_);
    append(*back_);
    append(*forward_);
    append(reloadOrStop_);
    append(*sidebar_);

    // Created after the buttons, since refresh() uses page_ and every button without a null check.
    page_ = std::make_unique<SelectedPage>(window_, SelectedPage::Which::front);
    page_->changed.connect([this] { refresh(); });
    hiddenConnection_ = window_->isSidebarHidden.changed.connect([this] { refresh(); });
    sideConnection_ = window_->appearance()->sidebarSideChanged.connect([this] { refresh(); });
    refresh();
}

// Defined here, where SelectedPage is a complete type, as the unique_ptr in the header needs that
// to delete it.
SidebarControls::~SidebarControls() = default;

bool SidebarControls::showsStop() const
{
    // The stack reports its new page as soon as a crossfade begins, so this does not wait for the
    // 180 ms to pass.
    return reloadOrStop_.get_visible_child_name() == "stop";
}

void SidebarControls::refresh()
{
    // Starts from fresh facts each time, so nothing carries over from the last call and the
    // signals may arrive in any order.
    SidebarControlsFacts facts;
    facts.readSession(page_->session().get());
    facts.isSidebarHidden = window_->isSidebarHidden.get();
    facts.launchReadFailed = window_->store()->launchReadFailed();
    facts.side = window_->appearance()->sidebarSide();
    state_ = SidebarControlsState::of(facts);

    spacer_.set_size_request(state_.leadingMinimum, -1);
    back_->setEnabled(state_.backEnabled);
    forward_->setEnabled(state_.forwardEnabled);
    reload_->setEnabled(state_.reloadEnabled);
    reloadOrStop_.set_visible_child(state_.showsStop ? "stop" : "reload");
    sidebar_->setEnabled(state_.sidebarEnabled);
    sidebar_->setSymbol(state_.sidebarSymbol);
    sidebar_->setHelp(state_.sidebarHelp);
    // Help and label share one text, which names what the next click will do.
    sidebar_->setLabel(state_.sidebarHelp);
}

} // namespace tavro

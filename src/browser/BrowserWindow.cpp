/*
 * Builds the widget tree of one browser window and keeps it in step with the shared window state.
 * The constructor stacks the layers from back to front and then subscribes to the state, the
 * appearance and the store; their signals lead to relayout, refreshStyle, refreshTheme or
 * refreshDeleteConfirmation, which read the current values afresh instead of being handed a
 * change. Style leads into layout, as refreshStyle ends by calling relayout, and layout leads to
 * the page card's insets, which a spring may carry to their target. The toplevel comes later,
 * through attach, and goes again in detach, so the refresh methods must work without one. User
 * actions travel the other way: callbacks change the window state, often inside withAnimation, and
 * the resulting signals bring the widgets up to date.
 */
#include "browser/BrowserWindow.h"

#include "commandbar/CommandBarView.h"
#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"
#include "design/SpaceBackdrop.h"
#include "design/SpaceSwipeColor.h"
#include "library/LibraryPanel.h"
#include "design/SpringValue.h"
#include "engine/PageSession.h"
#include "sidebar/AddressPill.h"
#include "sidebar/SpaceEditorPresenter.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SidebarView.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/FrontSession.h"
#include "browser/GutterSidebarToggle.h"
#include "browser/KeyMonitors.h"
#include "browser/PagePane.h"
#include "browser/SeeThroughSurface.h"
#include "browser/SidebarFrame.h"
#include "browser/SidebarPeekEdge.h"
#include "browser/TitleBarArea.h"
#include "browser/WindowChrome.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/windowcontrols.h>

namespace tavro {

namespace {

// Set as the content's size request, which GTK treats as a minimum.
constexpr int minimumWidth = 720;
constexpr int minimumHeight = 480;

// How far down the window a corner's buttons reach, at the size the theme
// gives them (they sit at the top; the measure counts both their margins).
double buttonsBottom(const Gtk::WindowControls& controls)
{
    // A corner without buttons counts as 0, so it never wins the maximum taken in pageInsets,
    // although its margins would still be measured.
    if (controls.get_empty())
        return 0;
    int minimum = 0, natural = 0, ignored = 0;
    // The -1 asks for the height without a given width. For example, buttons 34 high with the
    // margins of 6 measure 46; taking off the bottom margin gives 40, the distance from the
    // window's top to their lower edge.
    controls.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
    return natural - controls.get_margin_bottom();
}

// A layer over the whole window that takes no input of its own: where none
// of its parts is, a press reaches what lies under it.
class PassThroughLayer : public Gtk::Overlay {
public:
    PassThroughLayer()
        : Glib::ObjectBase("TavroPassThroughLayer")
    {
        setGenericAccessibleRole(*this);
    }

protected:
    // GTK tries the children before it asks a widget about itself, so the parts inside stay
    // clickable while the empty space between them lets the pointer through.
    bool contains_vfunc(double, double) const override { return false; }
};

} // namespace

// The order of the add_overlay calls is the stacking order, later ones on top. The subscriptions
// come after the widgets are built because their handlers use the member pointers without checking
// them.
BrowserWindow::BrowserWindow(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , swipe_(std::make_shared<SpaceSwipeColor>())
{
    add_css_class("browser-window");
    set_size_request(minimumWidth, minimumHeight);
    // Our parts go when we are disposed, before our destructor runs: from
    // then on no change of the window state may reach them.
    disposal_ = signal_destroy().connect([this] {
        // The subscriptions go first, so nothing that happens during detach can call a handler
        // that touches widgets already on their way out.
        connections_.clear();
        detach();
    });
    set_hexpand(true);
    set_vexpand(true);

    // The same swipe colour object goes to both backdrops, the sidebar and its frame.
    backdrop_ = Gtk::make_managed<SpaceBackdrop>(window_->currentTheme(), std::nullopt, swipe_);
    seeThrough_ = Gtk::make_managed<SeeThroughSurface>(window_->currentTheme(), swipe_);
    // Both backdrops stay in the tree for the life of the window; refreshStyle shows one and hides
    // the other.
    auto* backdrops = Gtk::make_managed<Gtk::Overlay>();
    backdrops->set_child(*backdrop_);
    backdrops->add_overlay(*seeThrough_);
    set_child(*backdrops);

    // The parts drawn under the sidebar that take the window's tint share one
    // holder for it. A class changed on a widget restyles the widgets after
    // it among its siblings, with all they hold: so the holder is the only
    // child of a layer whose own classes never change, and a change of tint
    // stops there instead of reaching the sidebar's pages after it.
    auto* underSidebar = Gtk::make_managed<PassThroughLayer>();
    auto* tinted = Gtk::make_managed<PassThroughLayer>();
    underSidebar->set_child(*tinted);
    add_overlay(*underSidebar);
    tintedParts_ = tinted;

    titleBar_ = Gtk::make_managed<TitleBarArea>(window_);
    tinted->add_overlay(*titleBar_);

    pageArea_ = Gtk::make_managed<Gtk::Overlay>();
    pageArea_->add_css_class("page-area");
    pagePane_ = Gtk::make_managed<PagePane>(window_);
    pageArea_->set_child(*pagePane_);
    auto* scrim = Gtk::make_managed<Gtk::Box>();
    scrim->add_css_class("page-scrim");
    scrim->add_css_class(KitColor::Fill::scrim);
    auto scrimClick = Gtk::GestureClick::create();
    // The gesture belongs to a descendant of this view, so it can hold a plain pointer to it.
    scrimClick->signal_released().connect([this](int, double, double) { cancelOverlay(); });
    scrim->add_controller(scrimClick);
    libraryScrim_ = scrim;
    pageArea_->add_overlay(*libraryScrim_);
    // Kept because a Library panel is built anew at each opening, long after this constructor has
    // returned.
    favicons_ = favicons;
    // The command bar shows and hides itself as the window's command bar
    // opens and closes, with its own scrim.
    commandBarView_ = Gtk::make_managed<CommandBarView>(window_, favicons);
    pageArea_->add_overlay(*commandBarView_);
    tinted->add_overlay(*pageArea_);

    gutterToggle_ = Gtk::make_managed<GutterSidebarToggle>(window_);
    tinted->add_overlay(*gutterToggle_);
    peekEdge_ = Gtk::make_managed<SidebarPeekEdge>(window_);
    tinted->add_overlay(*peekEdge_);

    auto* sidebar = Gtk::make_managed<SidebarView>(window_, favicons, swipe_);
    sidebarFrame_ = Gtk::make_managed<SidebarFrame>(window_, *sidebar, swipe_);
    sidebarFrame_->setFirstKeyboardStop(sidebar->addressPill());
    add_overlay(*sidebarFrame_);
    spaceEditor_ = std::make_unique<SpaceEditorPresenter>(window_, *sidebarFrame_);
    // refreshTheme starts from the pager when it looks for the sidebar parts that take the tint.
    pager_ = &sidebar->pager();
    sidebar_ = sidebar;

    // The window buttons float over everything, in the corners the desktop's
    // decoration layout puts them.
    auto* start = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::START);
    auto* end = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::END);
    for (auto* controls : { start, end }) {
        controls->add_css_class("window-buttons");
        controls->set_valign(Gtk::Align::START);
        controls->set_margin(6);
        // Whether a corner has buttons decides both the page insets and the place of the gutter
        // toggle, so a changed decoration layout needs a new layout pass.
        controls->property_empty().signal_changed().connect([this] { relayout(); });
        add_overlay(*controls);
    }
    start->set_halign(Gtk::Align::START);
    end->set_halign(Gtk::Align::END);
    startControls_ = start;
    endControls_ = end;

    // Progress 0 stands for insetsFrom_ and 1 for targetInsets_. A left inset going from 240 to 8
    // is 240 + (8 - 240) * 0.25 = 182 at a quarter of the way. Progress past 1 would carry the
    // card beyond its target, since the mix is not clamped. It starts at 1, at rest.
    insetsProgress_ = std::make_unique<SpringValue>(*this, 1.0, [this](double progress) {
        auto mix = [&](double from, double to) { return from + (to - from) * progress; };
        setMargins(PageInsets { mix(insetsFrom_.left, targetInsets_.left), mix(insetsFrom_.right, targetInsets_.right),
            mix(insetsFrom_.top, targetInsets_.top), mix(insetsFrom_.bottom, targetInsets_.bottom) });
    });

    auto layoutChanged = [this] { relayout(); };
    auto appearance = window_->appearance();
    connections_.emplace_back(appearance->windowStyleChanged.connect([this] { refreshStyle(); }));
    connections_.emplace_back(appearance->sidebarSideChanged.connect(layoutChanged));
    connections_.emplace_back(KitLook::changed().connect([this] { refreshStyle(); }));
    connections_.emplace_back(window_->isSidebarHidden.changed.connect(layoutChanged));
    connections_.emplace_back(window_->isSidebarPeeking.changed.connect(layoutChanged));
    connections_.emplace_back(window_->sidebarWidth.changed.connect(layoutChanged));
    // Full screen also changes whether the window is drawn opaque and whether the desktop shows
    // through, which refreshStyle settles.
    connections_.emplace_back(window_->isFullScreen.changed.connect([this] {
        relayout();
        refreshStyle();
    }));
    auto themeChanged = [this] { refreshTheme(); };
    // The theme depends on which space is current, on a preview and on the stored spaces, so each
    // of these sources triggers the same refresh.
    connections_.emplace_back(window_->currentSpaceID.changed.connect(themeChanged));
    connections_.emplace_back(window_->themePreview.changed.connect(themeChanged));
    connections_.emplace_back(window_->store()->spacesChanged.connect(themeChanged));
    // The command bar and the Library take part in layout because relayout decides on the
    // Library's scrim and panel.
    connections_.emplace_back(window_->commandBar.changed.connect(layoutChanged));
    connections_.emplace_back(window_->library.changed.connect(layoutChanged));
    connections_.emplace_back(window_->spacePendingDeletion.changed.connect([this] { refreshDeleteConfirmation(); }));

    // The first pass runs without a toplevel, so the desktop does not show through yet; attach
    // repeats refreshStyle once there is one. The starting target of -1 on each side differs from
    // real insets, so the first applyInsets is not skipped.
    refreshStyle();
    refreshTheme();
}

// Covers the case where disposal has already done this work: clearing, resetting and detaching a
// second time find nothing left and do no harm.
BrowserWindow::~BrowserWindow()
{
    connections_.clear();
    spaceEditor_.reset();
    detach();
}

// Can be called repeatedly and without a prior attach. The confirmation is closed while its parent
// toplevel is still known, and the null pointer afterwards makes refreshStyle skip its question
// about the toplevel.
void BrowserWindow::detach()
{
    closeDeleteConfirmation();
    keyMonitors_.reset();
    chrome_.reset();
    toplevel_ = nullptr;
}

// The chrome's callbacks hold the window state weakly, so they neither keep it alive nor use it
// after it has gone. The Escape callback holds this view directly instead, which works because the
// view owns the key monitors and drops them in detach.
void BrowserWindow::attach(GtkWindow* toplevel)
{
    toplevel_ = toplevel;
    std::weak_ptr<WindowState> weakWindow = window_;

    chrome_ = std::make_unique<WindowChrome>(toplevel);
    chrome_->onClose = [weakWindow] {
        auto window = weakWindow.lock();
        if (!window)
            return;
        // The registry hears of the closing first. The state is asked again afterwards, so a
        // window that was marked closed along the way is not marked twice.
        if (auto registry = window->registry())
            registry->windowClosed(*window);
        if (!window->isClosed())
            window->markClosed();
    };
    chrome_->onFullScreenChange = [weakWindow](bool entering, bool whileInvisible) {
        if (auto window = weakWindow.lock())
            window->fullScreenDidChange(entering, whileInvisible);
    };
    chrome_->onBecomeKey = [weakWindow] {
        auto window = weakWindow.lock();
        auto registry = window ? window->registry() : nullptr;
        if (registry)
            registry->windowBecameKey(*window);
    };
    chrome_->onResize = [weakWindow](int width, int height) {
        auto window = weakWindow.lock();
        auto registry = window ? window->registry() : nullptr;
        if (registry)
            registry->windowResized(*window, width, height);
    };
    // Comes after onResize is set, so that a size reported here finds its handler.
    chrome_->reportSize();

    keyMonitors_ = std::make_unique<KeyMonitors>(toplevel);
    keyMonitors_->onEscape = [this](const EscapeFocus& focus) { return handleEscape(focus); };
    // The toggle happens inside withAnimation so that the layout pass it sets off finds an
    // animation in the window state and moves the page card with it.
    keyMonitors_->onToggle = [weakWindow] {
        if (auto window = weakWindow.lock())
            window->withAnimation(SharedAnimations::quickSpring, [&] { window->toggleSidebar(); });
    };
    keyMonitors_->onStep = [weakWindow](bool forward) {
        if (auto window = weakWindow.lock())
            window->withAnimation(SharedAnimations::quickSpring, [&] { window->stepTab(forward ? 1 : -1); });
    };
    // Now that the toplevel and the chrome exist, see-through drawing and the opaque setting can
    // be worked out for real.
    refreshStyle();
}

WindowStyle BrowserWindow::effectiveStyle() const
{
    // The stored choice is left alone, so the chosen style returns when the desktop setting is
    // switched off; KitLook::changed leads to refreshStyle for that.
    if (KitLook::reduceTransparency())
        return WindowStyle::solid;
    return window_->appearance()->windowStyle();
}

SidebarLayout BrowserWindow::layout() const
{
    return SidebarLayout::of(*window_, effectiveStyle());
}

// Computes where the card should be, not where it is. The deeper of the two corners counts: 0 for
// an empty start and 40 for the end give 40. The casts hold because the constructor stores
// Gtk::WindowControls in both pointers.
PageInsets BrowserWindow::pageInsets() const
{
    auto& start = *static_cast<Gtk::WindowControls*>(startControls_);
    auto& end = *static_cast<Gtk::WindowControls*>(endControls_);
    WindowButtonSides buttons {
        .left = !start.get_empty(),
        .right = !end.get_empty(),
        .bottom = std::max(buttonsBottom(start), buttonsBottom(end)),
    };
    return PageInsets::of(layout(), buttons);
}

PageInsets BrowserWindow::shownPageInsets() const
{
    // Read back from the margins, so in the middle of a spring this gives the position on screen
    // and not the target.
    return PageInsets {
        double(pageArea_->get_margin_start()),
        double(pageArea_->get_margin_end()),
        double(pageArea_->get_margin_top()),
        double(pageArea_->get_margin_bottom()),
    };
}

bool BrowserWindow::showsGutterToggle() const
{
    return gutterToggle_->get_visible();
}

bool BrowserWindow::showsPeekEdge() const
{
    return peekEdge_->get_visible();
}

bool BrowserWindow::showsLibraryScrim() const
{
    return libraryScrim_->get_visible();
}

bool BrowserWindow::reduceMotion()
{
    auto* settings = gtk_widget_get_settings(GTK_WIDGET(gobj()));
    // Animations count as enabled unless the setting says otherwise.
    gboolean enabled = TRUE;
    g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
    return !enabled;
}

// Brings everything that depends on the sidebar's layout, full screen, the command bar or the
// Library up to date in one pass. It can be called at any time, as it sets absolute values and
// applyInsets skips a target already reached.
void BrowserWindow::relayout()
{
    auto current = layout();
    bool motionReduced = reduceMotion();
    bool opaqueGlass = KitEnvironment::drawsOpaqueGlass(*this);
    sidebarFrame_->setLayout(current, motionReduced, opaqueGlass);

    bool left = current.side == SidebarSide::left;
    // The corner that matters is the one on the sidebar's side: with the sidebar on the left, the
    // start buttons are asked.
    bool buttonsInCorner = left ? !static_cast<Gtk::WindowControls*>(startControls_)->get_empty()
                                : !static_cast<Gtk::WindowControls*>(endControls_)->get_empty();
    gutterToggle_->setSide(current.side, buttonsInCorner);
    gutterToggle_->set_visible(current.isHidden && !current.isFullScreen);
    // In full screen the page reaches the top, and nothing of ours covers it:
    // the window buttons, which have nothing to do there, go for that time.
    startControls_->set_visible(!current.isFullScreen);
    endControls_->set_visible(!current.isFullScreen);
    peekEdge_->set_halign(left ? Gtk::Align::START : Gtk::Align::END);
    // Unlike the toggle, the strip stays in full screen, and it goes while the sidebar is peeking.
    peekEdge_->set_visible(current.isHidden && !current.isPeeking);

    // Insets move with the window's animation, and jump under reduced motion.
    bool animated = window_->animation().has_value() && !motionReduced;
    // applyInsets reads the window's animation when told to animate, so the flag must be true only
    // while there is one.
    applyInsets(pageInsets(), animated);
    // The command bar brings its own scrim; the Library alone needs this one.
    libraryScrim_->set_visible(window_->library.get() && !window_->commandBar.get());
    refreshLibraryPanel();
}

// Opening builds a panel and closing removes it. An open command bar merely hides the panel, so
// the same panel comes back when the bar closes.
void BrowserWindow::refreshLibraryPanel()
{
    bool open = window_->library.get().has_value();
    if (open && !libraryPanel_) {
        libraryPanel_ = Gtk::make_managed<LibraryPanel>(window_, favicons_);
        // A new overlay child lands on top of the others, the command bar included, which is why
        // it is moved right afterwards.
        pageArea_->add_overlay(*libraryPanel_);
        // Over the scrim, under the command bar.
        libraryPanel_->insert_after(*pageArea_, *libraryScrim_);
    } else if (!open && libraryPanel_) {
        // The panel is managed, so removing it from its parent lets it go; the pointer is cleared
        // at once because relayout tests it.
        pageArea_->remove_overlay(*libraryPanel_);
        libraryPanel_ = nullptr;
    }
    if (libraryPanel_)
        libraryPanel_->set_visible(!window_->commandBar.get());
}

void BrowserWindow::applyInsets(const PageInsets& insets, bool animated)
{
    // Both comparisons are needed. During a spring the target may already match while the margins
    // do not, and a call without animation must still be able to put the card in place.
    if (insets == targetInsets_ && shownPageInsets() == insets)
        return;
    // Starting from the margins shown lets a new target take over from an unfinished move without
    // a visible jump. Start and target are both set before the spring is touched, since its
    // callback mixes the two.
    insetsFrom_ = shownPageInsets();
    targetInsets_ = insets;
    if (animated) {
        insetsProgress_->jumpTo(0);
        insetsProgress_->animateTo(1, *window_->animation());
        return;
    }
    // At progress 1 the mix equals the target, so the spring's state agrees with the margins set
    // directly below.
    insetsProgress_->jumpTo(1);
    setMargins(insets);
}

void BrowserWindow::setMargins(const PageInsets& insets)
{
    // Margins are whole pixels, so each step of the spring is rounded to the nearest one: 181.6
    // becomes 182.
    pageArea_->set_margin_start(int(std::lround(insets.left)));
    pageArea_->set_margin_end(int(std::lround(insets.right)));
    pageArea_->set_margin_top(int(std::lround(insets.top)));
    pageArea_->set_margin_bottom(int(std::lround(insets.bottom)));
}

// Passes the effective style on to the environment, the backdrops, the chrome and the style
// classes. The environment values are set first because both the desktop test below and relayout
// read the opaque-glass value back.
void BrowserWindow::refreshStyle()
{
    auto style = effectiveStyle();
    bool fullScreen = window_->isFullScreen.get();
    KitEnvironment::setWindowStyle(*this, style);
    KitEnvironment::setDrawsOpaqueGlass(*this, style == WindowStyle::solid);
    bool seeThrough = style == WindowStyle::seeThrough;
    backdrop_->set_visible(!seeThrough);
    seeThrough_->set_visible(seeThrough);
    // The null check comes first: before attach and after detach there is no toplevel to ask.
    bool canSeeThrough = toplevel_ && WindowChrome::canBeSeeThrough(toplevel_);
    seeThrough_->setShowsDesktop(canSeeThrough && !KitEnvironment::drawsOpaqueGlass(*this) && !fullScreen);
    // In full screen the window counts as opaque even in the see-through style, matching the
    // desktop being left out above.
    if (chrome_)
        chrome_->setOpaque(!seeThrough || fullScreen);
    // Going through all styles leaves exactly one style class on the window, whichever was there
    // before.
    for (auto candidate : WindowStyle::allCases()) {
        auto name = "style-" + std::string(candidate.rawValue());
        if (candidate == style)
            add_css_class(name);
        else
            remove_css_class(name);
    }
    // The sidebar's layout is computed from the effective style, so a change of style needs a new
    // layout.
    relayout();
}

// The backdrops get the whole theme each time, while the tint class comes from its first colour
// alone. The theme must therefore have at least one colour.
void BrowserWindow::refreshTheme()
{
    auto theme = window_->currentTheme();
    backdrop_->setTheme(theme);
    seeThrough_->setTheme(theme);
    // The window's tint, which primary buttons and the Library's progress
    // take on. A class changed on an ancestor of the sidebar's pages, or on
    // anything before one of them among its siblings, would restyle every row
    // of every built page: so the pages carry their own space's tint, and the
    // window's goes on the holders of the parts before them and on the parts
    // after them.
    auto tint = "tint-" + std::string(theme.colors.front().rawValue());
    // Themes can differ in their other colours and share the first; then the backdrops have been
    // updated and no widget needs restyling.
    if (tint == tintClass_)
        return;
    std::vector<Gtk::Widget*> holders { tintedParts_, &sidebar_->tintedHead() };
    // The sidebar's parts after the pager at each level up to the frame; a
    // popover there (the space editor) is a surface with a tint of its own.
    for (auto* within = pager_; within && within != sidebarFrame_ && within != this; within = within->get_parent())
        for (auto* sibling = within->get_next_sibling(); sibling; sibling = sibling->get_next_sibling())
            if (!GTK_IS_NATIVE(sibling->gobj()))
                holders.push_back(sibling);
    for (auto* holder : holders) {
        // The old class is taken off before the new one goes on, so a holder does not carry two
        // tints; there is none to remove on the first run.
        if (!tintClass_.empty())
            holder->remove_css_class(tintClass_);
        holder->add_css_class(tint);
    }
    tintClass_ = tint;
}

void BrowserWindow::cancelOverlay()
{
    window_->withAnimation(SharedAnimations::settleSpring, [this] {
        if (!window_->library.get())
            window_->dismissCommandBar();
        else
            window_->closeLibrary();
    });
}

// A setup in progress takes the key before anything else and ends as skipped. Otherwise the window
// state decides, and this view carries out the action it names.
bool BrowserWindow::handleEscape(const EscapeFocus& focus)
{
    if (window_->setup.get()) {
        window_->withAnimation(SharedAnimations::settleSpring,
            [this] { window_->endSetup(WindowState::SetupEnding::skipped); });
        return true;
    }
    switch (window_->handleEscape(focus)) {
    case WindowState::EscapeAction::passOn:
        return false;
    case WindowState::EscapeAction::stopLoading:
        // The key counts as used even when there is no front session to stop.
        if (auto session = frontSession(*window_, true))
            session->stopLoading();
        return true;
    case WindowState::EscapeAction::closeLibrary:
        window_->withAnimation(SharedAnimations::settleSpring, [this] { window_->closeLibrary(); });
        return true;
    }
    return false;
}

std::string BrowserWindow::deleteSpaceTitle(const Space* space)
{
    if (!space)
        return "Delete Space?";
    return "Delete \u201C" + space->name() + "\u201D?";
}

std::string BrowserWindow::deleteSpaceMessage(int unpinnedEntries)
{
    // One entry gives "Its tab closes", three give "Its 3 tabs close", and none gives "Its 0 tabs
    // close".
    std::string closing = unpinnedEntries == 1 ? "Its tab closes" : "Its " + std::to_string(unpinnedEntries) + " tabs close";
    return closing + " and its folders are removed. Reopen Closed Tab brings back the most recent ones.";
}

// Follows the pending space: none closes the dialog, and another one replaces it, so at most one
// confirmation is open.
void BrowserWindow::refreshDeleteConfirmation()
{
    auto pending = window_->spacePendingDeletion.get();
    if (!pending) {
        closeDeleteConfirmation();
        return;
    }
    // The previous dialog goes without answering; an answer of "cancel" from it would clear the
    // space that has just become pending.
    closeDeleteConfirmation();
    auto title = deleteSpaceTitle(pending.get());
    auto message = deleteSpaceMessage(window_->store()->spaceEntries(pending->id()));
    auto* dialog = adw_message_dialog_new(toplevel_, title.c_str(), message.c_str());
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "Cancel", "delete", "Delete Space", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "delete", ADW_RESPONSE_DESTRUCTIVE);
    // Dismissing the dialog without choosing a button answers "cancel", so the space stays.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer self) {
        auto* view = static_cast<BrowserWindow*>(self);
        // The copy keeps the window state alive through the calls below. Both answers can change
        // the pending space and so lead back into refreshDeleteConfirmation; forgetting the dialog
        // first keeps that from destroying it in the middle of its own response.
        auto window = view->window_;
        // The dialog goes by itself after answering.
        view->deleteDialog_ = nullptr;
        if (g_strcmp0(response, "delete") == 0)
            window->withAnimation(SharedAnimations::quickSpring, [&] { window->confirmSpaceDeletion(); });
        else if (window->spacePendingDeletion.get())
            window->setSpacePendingDeletion(nullptr);
    }), this);
    deleteDialog_ = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
}

void BrowserWindow::closeDeleteConfirmation()
{
    // The member is emptied before anything else, which makes a repeated call harmless. The
    // handler is disconnected before the window is destroyed, so no late response can reach this
    // view through its raw pointer.
    if (auto* dialog = std::exchange(deleteDialog_, nullptr)) {
        g_signal_handlers_disconnect_by_data(dialog, this);
        gtk_window_destroy(GTK_WINDOW(dialog));
    }
}

} // namespace tavro

#include "sidebar/SpacePager.h"

#include "design/AccessibleState.h"
#include "design/SpaceColorBlend.h"
#include "design/SpaceSwipeColor.h"
#include "design/Springs.h"
#include "sidebar/KeyedList.h"
#include "sidebar/SpacePage.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <adwaita.h>
#include <glibmm/main.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/root.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>
#include <utility>

// The widget the swipe tracker watches: AdwSwipeable is a C interface, so
// the area is a small GObject type of its own that hands its layout and
// swipe geometry to the pager that owns it.
struct TavroPagerArea {
    GtkWidget parent;
    tavro::SpacePager* owner; // not owned: the pager is our parent and clears it
};

struct TavroPagerAreaClass {
    GtkWidgetClass parent_class;
};

static void tavro_pager_area_swipeable_init(AdwSwipeableInterface*);

G_DEFINE_TYPE_WITH_CODE(TavroPagerArea, tavro_pager_area, GTK_TYPE_WIDGET,
    G_IMPLEMENT_INTERFACE(ADW_TYPE_SWIPEABLE, tavro_pager_area_swipeable_init))

static TavroPagerArea* pagerArea(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, tavro_pager_area_get_type(), TavroPagerArea);
}

static void tavro_pager_area_measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
    int* natural, int* minimumBaseline, int* naturalBaseline)
{
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
    if (auto* owner = pagerArea(widget)->owner)
        owner->measureArea(Gtk::Orientation(orientation), forSize, *minimum, *natural);
}

static void tavro_pager_area_size_allocate(GtkWidget* widget, int width, int height, int)
{
    if (auto* owner = pagerArea(widget)->owner)
        owner->allocateArea(width, height);
}

static void tavro_pager_area_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto* owner = pagerArea(widget)->owner;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!owner || owner->isOnScreen(child))
            gtk_widget_snapshot_child(widget, child, snapshot);
    }
}

static void tavro_pager_area_dispose(GObject* object)
{
    auto* widget = GTK_WIDGET(object);
    while (auto* child = gtk_widget_get_first_child(widget))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(tavro_pager_area_parent_class)->dispose(object);
}

static void tavro_pager_area_class_init(TavroPagerAreaClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = tavro_pager_area_dispose;
    GTK_WIDGET_CLASS(klass)->measure = tavro_pager_area_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = tavro_pager_area_size_allocate;
    GTK_WIDGET_CLASS(klass)->snapshot = tavro_pager_area_snapshot;
    // A plain container to a screen reader, not a node read out by its class.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

static void tavro_pager_area_init(TavroPagerArea* self)
{
    self->owner = nullptr;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

static double tavro_pager_area_get_distance(AdwSwipeable* swipeable)
{
    auto* owner = pagerArea(swipeable)->owner;
    return owner ? owner->swipeDistance() : 0;
}

static double* tavro_pager_area_get_snap_points(AdwSwipeable* swipeable, int* count)
{
    auto* owner = pagerArea(swipeable)->owner;
    int n = owner ? std::max(owner->pageCount(), 1) : 1;
    auto* points = g_new0(double, n);
    for (int i = 0; i < n; ++i)
        points[i] = i;
    *count = n;
    return points;
}

static double tavro_pager_area_get_progress(AdwSwipeable* swipeable)
{
    auto* owner = pagerArea(swipeable)->owner;
    return owner ? owner->position() : 0;
}

static double tavro_pager_area_get_cancel_progress(AdwSwipeable* swipeable)
{
    auto* owner = pagerArea(swipeable)->owner;
    return owner ? tavro::nearestPage(owner->pageCount(), owner->position()) : 0;
}

static void tavro_pager_area_get_swipe_area(AdwSwipeable* swipeable, AdwNavigationDirection, gboolean, GdkRectangle* rect)
{
    auto* widget = GTK_WIDGET(swipeable);
    *rect = { 0, 0, gtk_widget_get_width(widget), gtk_widget_get_height(widget) };
}

static void tavro_pager_area_swipeable_init(AdwSwipeableInterface* iface)
{
    iface->get_distance = tavro_pager_area_get_distance;
    iface->get_snap_points = tavro_pager_area_get_snap_points;
    iface->get_progress = tavro_pager_area_get_progress;
    iface->get_cancel_progress = tavro_pager_area_get_cancel_progress;
    iface->get_swipe_area = tavro_pager_area_get_swipe_area;
}

namespace tavro {

namespace {

std::vector<Uuid> spaceIDs(const BrowserStore& store)
{
    std::vector<Uuid> ids;
    for (auto& space : store.spaces())
        ids.push_back(space->id());
    return ids;
}

} // namespace

SpacePager::SpacePager(
    std::shared_ptr<WindowState> window, std::shared_ptr<SpaceSwipeColor> swipe, std::shared_ptr<FaviconStore> favicons)
    : Glib::ObjectBase("TavroSpacePager")
    , window_(std::move(window))
    , swipe_(std::move(swipe))
    , favicons_(std::move(favicons))
    , state_(*this, spaceIDs(*window_->store()), false)
    , motion_(gobj(), [this](double value) { setPosition(value); })
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("space-pager");
    setGenericAccessibleRole(*this);
    set_vexpand(true);
    area_ = GTK_WIDGET(g_object_new(tavro_pager_area_get_type(), nullptr));
    pagerArea(area_)->owner = this;
    gtk_widget_set_parent(area_, gobj());
    destroyConnection_ = signal_destroy().connect([this] {
        // While the widget is still whole: by our destructor it may be gone.
        if (slideTick_)
            remove_tick_callback(std::exchange(slideTick_, 0));
        if (turnTick_)
            remove_tick_callback(std::exchange(turnTick_, 0));
        turnIdle_.disconnect();
        keepingIdle_.disconnect();
        nextTurn_.clear();
        if (area_) {
            pagerArea(area_)->owner = nullptr;
            gtk_widget_unparent(area_);
            area_ = nullptr;
        }
    });

    // Finger gestures on a touchpad or a touch screen; a long swipe would
    // pass several spaces at once.
    tracker_ = adw_swipe_tracker_new(ADW_SWIPEABLE(area_));
    adw_swipe_tracker_set_allow_long_swipes(tracker_, FALSE);
    adw_swipe_tracker_set_allow_mouse_drag(tracker_, FALSE);
    g_signal_connect_swapped(tracker_, "begin-swipe", G_CALLBACK(+[](SpacePager* self) { self->beginSwipe(); }), this);
    g_signal_connect_swapped(tracker_, "update-swipe",
        G_CALLBACK(+[](SpacePager* self, double progress) { self->updateSwipe(progress); }), this);
    g_signal_connect_swapped(tracker_, "end-swipe",
        G_CALLBACK(+[](SpacePager* self, double velocity, double to) { self->endSwipe(velocity, to); }), this);

    state_.setReduceMotion(reduceMotion(*this));
    lastCurrent_ = window_->currentSpaceID.get();
    position_ = state_.initialPage();
    motion_.jump(position_);
    state_.positionChanged(position_);
    buildAround(int(std::lround(position_)));

    connections_.emplace_back(window_->store()->spacesChanged.connect([this] { refreshSpaces(); }));
    connections_.emplace_back(window_->currentSpaceID.changed.connect([this] { currentSpaceChanged(); }));
    connections_.emplace_back(window_->themePreview.changed.connect([this] { refreshTints(); }));
    auto settings = Gtk::Settings::get_default();
    connections_.emplace_back(settings->property_gtk_enable_animations().signal_changed().connect([this] {
        state_.setReduceMotion(reduceMotion(*this));
        placePages();
    }));
}

SpacePager::~SpacePager()
{
    connections_.clear();
    turnIdle_.disconnect();
    keepingIdle_.disconnect();
    if (slideTick_)
        remove_tick_callback(slideTick_);
    if (turnTick_)
        remove_tick_callback(turnTick_);
    if (tracker_) {
        g_signal_handlers_disconnect_by_data(tracker_, this);
        g_object_unref(tracker_);
    }
    if (area_) {
        pagerArea(area_)->owner = nullptr;
        gtk_widget_unparent(area_);
    }
}

SpacePage* SpacePager::builtPage(const Uuid& spaceID) const
{
    auto found = pages_.find(spaceID);
    return found == pages_.end() ? nullptr : found->second;
}

SpacePage* SpacePager::page(const Uuid& spaceID)
{
    if (auto* built = builtPage(spaceID))
        return built;
    auto space = window_->store()->space(spaceID);
    if (!space || !area_)
        return nullptr;
    auto* page = Gtk::make_managed<SpacePage>(window_, space, favicons_);
    // Off screen until the layout places it.
    page->setOnScreen(false);
    page->set_can_focus(false);
    page->set_can_target(false);
    setHiddenFromAccessibility(*page, true);
    gtk_widget_set_parent(page->gobj(), area_);
    page->list().completed.connect(sigc::track_obj([this] { scheduleKeeping(); }, *this));
    pages_[spaceID] = page;
    refreshTints();
    placePages();
    return page;
}

void SpacePager::buildAround(int index)
{
    auto& ids = state_.ids();
    for (int i = index - 1; i <= index + 1; ++i)
        if (i >= 0 && size_t(i) < ids.size())
            page(ids[i]);
}

void SpacePager::buildPagesNear(double position)
{
    auto& ids = state_.ids();
    for (int i : { int(std::floor(position)), int(std::ceil(position)) })
        if (i >= 0 && size_t(i) < ids.size())
            page(ids[i]);
}

void SpacePager::refreshSpaces()
{
    auto ids = spaceIDs(*window_->store());
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) != ids.end()) {
            ++it;
            continue;
        }
        it->second->unparent();
        tints_.erase(it->first);
        it = pages_.erase(it);
    }
    refreshTints();
    state_.idsChanged(std::move(ids));
    if (auto i = state_.index(currentSpaceID()))
        buildAround(*i);
    placePages();
}

void SpacePager::currentSpaceChanged()
{
    Uuid from = lastCurrent_;
    Uuid to = window_->currentSpaceID.get();
    lastCurrent_ = to;
    if (auto i = state_.index(to))
        buildAround(*i);
    state_.currentSpaceChanged(from, to);
    refreshTints();
    // Under Reduce Motion only the current page takes input.
    placePages();
}

void SpacePager::setPosition(double position)
{

    if (position == position_)
        return;
    position_ = position;
    placePages();
    state_.positionChanged(position);
}

void SpacePager::setPhase(ScrollPhase phase)
{
    auto old = phase_;
    phase_ = phase;
    state_.phaseChanged(old, phase);
}

void SpacePager::beginSwipe()
{
    // A touch stops whatever moves the pages.
    slide_.reset();
    motion_.jump(position_);
    setPhase(ScrollPhase::interacting);
    // The touch took over a slide: it ends where the fingers hold it.
    if (auto jump = state_.jump(); jump && !state_.reduceMotion())
        state_.slideCompleted(jump->shows);
}

void SpacePager::updateSwipe(double position)
{
    buildPagesNear(position);
    motion_.jump(position);
}

void SpacePager::endSwipe(double velocity, double proposedPage)
{
    setPhase(ScrollPhase::decelerating);
    double w = std::max(width_, 1);
    double resting = state_.swipeRule().restingOffset(proposedPage * w, w, pageCount() * w, velocity * w) / w;
    buildAround(int(std::lround(resting)));
    slide_.reset();
    motion_.animate(resting, SharedAnimations::quickSpring, [this] { setPhase(ScrollPhase::idle); });
}

void SpacePager::measureArea(Gtk::Orientation orientation, int forSize, int& minimum, int& natural) const
{
    minimum = natural = 0;
    for (auto& [id, page] : pages_) {
        int pageMinimum = 0, pageNatural = 0, ignored = 0;
        page->measure(orientation, orientation == Gtk::Orientation::VERTICAL ? forSize : -1, pageMinimum,
            pageNatural, ignored, ignored);
        minimum = std::max(minimum, pageMinimum);
        natural = std::max(natural, pageNatural);
    }
}

void SpacePager::placePages()
{
    // Decided here, before the window lays itself out, never while it does:
    // a page that shows catches up on the window's changes, and rows that
    // change in the middle of a layout leave the sidebar without an
    // allocation for the frame that is painted next, so it is not drawn.
    bool reduce = state_.reduceMotion();
    for (auto& [id, page] : pages_) {
        auto index = state_.index(id);
        if (!index)
            continue;
        // Pages away from the screen are not drawn; under Reduce Motion every
        // page stays in place and only its opacity changes.
        double opacity = state_.pageOpacity(id);
        bool shown = reduce ? opacity > 0 : std::abs(*index - position_) < 1;
        setOnScreen(*page, shown);
        page->set_opacity(opacity);
        page->set_can_target(shown && state_.pageTakesInput(id));
    }
    if (area_)
        gtk_widget_queue_allocate(area_);
    scheduleKeeping();
}

bool SpacePager::keepsVisible(const Uuid& id, SpacePage& page) const
{
    // Rows made while their page is hidden would all be styled at once when
    // it shows again; they are made while it shows.
    if (page.isOnScreen() || !page.list().isComplete())
        return true;
    auto index = state_.index(id);
    auto current = state_.index(currentSpaceID());
    return index && current && std::abs(*index - *current) <= 1;
}

void SpacePager::scheduleKeeping()
{
    // Once disposed, the pages have gone with the area.
    if (!area_ || keepingIdle_.connected())
        return;
    bool settled = std::all_of(pages_.begin(), pages_.end(),
        [this](auto& entry) { return entry.second->get_visible() == keepsVisible(entry.first, *entry.second); });
    if (settled)
        return;
    // Below the frames: the switch that asked for it is drawn first.
    keepingIdle_ = Glib::signal_idle().connect([this] { return keepOnePage(); });
}

bool SpacePager::keepOnePage()
{
    // One page a turn, a page to show before a page to hide: showing a page
    // maps its rows and restyles them in the next frame.
    SpacePage* toHide = nullptr;
    for (auto& [id, page] : pages_) {
        bool keep = keepsVisible(id, *page);
        if (keep == page->get_visible())
            continue;
        if (keep) {
            page->set_visible(true);
            return true;
        }
        toHide = toHide ? toHide : page;
    }
    if (!toHide)
        return false;
    toHide->set_visible(false);
    return true;
}

void SpacePager::allocateArea(int width, int height)
{
    width_ = width;
    bool reduce = state_.reduceMotion();
    for (auto& [id, page] : pages_) {
        auto index = state_.index(id);
        if (!index)
            continue;
        int x = reduce ? 0 : int(std::lround((*index - position_) * width));
        Gtk::Allocation allocation(x, 0, width, height);
        page->size_allocate(allocation, -1);
    }
    if ((width != reportedWidth_ || (width > 0 ? pageCount() : 0) != reportedPages_) && !layoutReportQueued_) {
        // The state may move the pages again: not in the middle of a layout.
        layoutReportQueued_ = true;
        Glib::signal_idle().connect_once(sigc::track_obj([this] { reportLayout(); }, *this));
    }
}

bool SpacePager::isOnScreen(GtkWidget* page) const
{
    for (auto& [id, built] : pages_) {
        if (built->Gtk::Widget::gobj() == page)
            return built->isOnScreen();
    }
    return false;
}

void SpacePager::setOnScreen(SpacePage& page, bool shown)
{
    if (shown == page.isOnScreen())
        return;
    // Pages off screen beside the current one stay mapped, so that a step or
    // a swipe to them maps none of their rows; they are neither drawn nor
    // reached by the keyboard. A page further away was hidden and shows at
    // once when it comes on screen.
    if (shown)
        page.set_visible(true);
    page.set_can_focus(shown);
    setHiddenFromAccessibility(page, !shown);
    if (!shown) {
        auto* root = page.get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        if (focus && (focus == &page || focus->is_ancestor(page)))
            root->unset_focus();
    }
    if (area_)
        gtk_widget_queue_draw(area_);
    page.setOnScreen(shown);
}

void SpacePager::refreshTints()
{
    auto current = window_->currentSpaceID.get();
    for (auto& [id, page] : pages_) {
        auto space = window_->store()->space(id);
        if (!space)
            continue;
        // Only a theme being previewed sets a page apart from its space's
        // own colour; a switch between spaces changes no page's class.
        auto theme = id == current ? window_->currentTheme() : SpaceTheme::fromText(space->colorName());
        auto tint = "tint-" + std::string(theme.colors.front().rawValue());
        auto& carried = tints_[id];
        if (tint == carried)
            continue;
        if (!carried.empty())
            page->remove_css_class(carried);
        page->add_css_class(tint);
        carried = std::move(tint);
    }
}

void SpacePager::reportLayout()
{
    layoutReportQueued_ = false;
    int pages = width_ > 0 ? pageCount() : 0;
    if (width_ != reportedWidth_) {
        bool hadWidth = reportedWidth_ > 0;
        reportedWidth_ = width_;
        if (hadWidth)
            state_.widthChanged();
    }
    if (pages != reportedPages_) {
        reportedPages_ = pages;
        state_.pageCountChanged(pages);
    }
}

Uuid SpacePager::currentSpaceID() const
{
    return window_->currentSpaceID.get();
}

bool SpacePager::isWindowClosed() const
{
    return window_->isClosed();
}

void SpacePager::switchToSpace(const Uuid& id)
{
    window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->switchToSpace(id, true); });
}

void SpacePager::showBlend(std::optional<double> position)
{
    if (!swipe_)
        return;
    if (!position) {
        swipe_->blend.set(std::nullopt);
        return;
    }
    std::vector<SpaceTheme> themes;
    for (auto& space : window_->store()->spaces())
        themes.push_back(SpaceTheme::fromText(space->colorName()));
    swipe_->blend.set(SpaceColorBlend::atPosition(*position, themes));
}

void SpacePager::scrollToPage(int index, bool animated, const Uuid& to)
{

    buildAround(index);
    slide_.reset();
    if (!animated) {
        motion_.jump(index);
        return;
    }
    // The slide starts with the next frame: a switch sets off work of its
    // own (the selected tab's page is made and shown) that can hold the main
    // loop for longer than the whole spring, which would then end before
    // its first frame.
    slide_ = Slide { index, to };
    if (slideTick_)
        return;
    slideTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        slideTick_ = 0;
        if (auto slide = std::exchange(slide_, std::nullopt))
            motion_.animate(slide->index, SharedAnimations::quickSpring, [this, to = slide->to] {
                state_.slideCompleted(to);
            });
        return false;
    });
}

void SpacePager::showJump(bool animated)
{
    placePages();
    // The fade itself is instant: Reduce Motion is the desktop's animations
    // switched off, under which no spring plays.
    if (animated && state_.jump())
        runOnNextTurn([this, fade = *state_.jump()] { state_.fadeCompleted(fade); });
}

void SpacePager::runOnNextTurn(std::function<void()> work)
{
    nextTurn_.push_back(std::move(work));
    if (!turnIdle_.connected())
        turnIdle_ = Glib::signal_idle().connect([this] { runQueuedTurns(); return false; }, Glib::PRIORITY_HIGH_IDLE);
    // Ahead of the window's next frame: the steps of an instant cross-fade
    // land in the frame that follows the switch instead of one frame apart.
    // An idle turn alone comes too late after a switch that took longer than
    // a frame: the frame clock then paints straight after the key's event,
    // ahead of every idle, with the old page still held on screen.
    if (!turnTick_)
        turnTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            turnTick_ = 0;
            runQueuedTurns();
            return false;
        });
}

void SpacePager::runQueuedTurns()
{
    turnIdle_.disconnect();
    if (turnTick_)
        remove_tick_callback(std::exchange(turnTick_, 0));
    // Work queued by this work (the end of the instant fade) runs now too,
    // inside the same frame.
    while (!nextTurn_.empty()) {
        auto work = std::move(nextTurn_);
        nextTurn_.clear();
        for (auto& step : work)
            step();
    }
}

} // namespace tavro

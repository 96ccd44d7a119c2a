/*
 * Keeps a single child, an overlay that stacks the background panels, the sidebar column and the
 * resize handle, and moves that child instead of the parts inside it. setLayout stores the layout,
 * sets margins and alignment, and gives two springs their targets. The offset spring asks for a
 * new allocation at each step, where its value becomes a translation, while the opacity spring
 * acts on the whole frame. Disposal clears content_, and layout, focus stepping, measuring and
 * allocation test that pointer before they touch any child.
 */
#include "browser/SidebarFrame.h"

#include "design/AccessibleState.h"

#include "design/KitColor.h"
#include "design/SpaceBackdrop.h"
#include "design/SpaceSwipeColor.h"
#include "design/FocusStep.h"
#include "store/BrowserStore.h"
#include "browser/SidebarPeekWatcher.h"
#include "browser/SidebarResizeHandle.h"
#include "window/WindowState.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>

#include <algorithm>

namespace tavro {

// The initialisers read window_ and swipe_, not the parameters, which have been moved from by
// then. This relies on both members being declared before the panels and the handle in the class.
SidebarFrame::SidebarFrame(std::shared_ptr<WindowState> window, Gtk::Widget& sidebar,
    std::shared_ptr<SpaceSwipeColor> swipe)
    : Glib::ObjectBase("TavroSidebarFrame")
    , window_(std::move(window))
    , swipe_(std::move(swipe))
    , content_(Gtk::make_managed<Gtk::Overlay>())
    , glassPanel_(Gtk::make_managed<Gtk::Box>())
    , backdropPanel_(Gtk::make_managed<SpaceBackdrop>(window_->currentTheme(), std::nullopt, swipe_))
    , sidebar_(sidebar)
    , handle_(Gtk::make_managed<SidebarResizeHandle>(window_))
{
    add_css_class("sidebar-frame");
    setGenericAccessibleRole(*this);
    setFocusStep<SidebarFrame, &SidebarFrame::moveFocus>(*this);
    content_->add_css_class("sidebar-frame-content");
    // The frame derives from Gtk::Widget directly, so it parents its child by hand, and letGo must
    // undo this with unparent.
    content_->set_parent(*this);
    // As a managed widget our destructor runs after GTK has finalised us;
    // the children go when we are disposed.
    disposal_ = signal_destroy().connect([this] { letGo(); });

    // Behind the column: the glass panel of the glass-sidebar style, or the
    // space's backdrop that a hidden sidebar of the other styles peeks on.
    auto* panels = Gtk::make_managed<Gtk::Overlay>();
    glassPanel_->add_css_class("sidebar-panel");
    glassPanel_->set_hexpand(true);
    glassPanel_->set_vexpand(true);
    panels->set_child(*glassPanel_);
    backdropPanel_->add_css_class("sidebar-backdrop-panel");
    backdropPanel_->add_css_class(KitColor::hairlineBorder);
    backdropPanel_->set_overflow(Gtk::Overflow::HIDDEN);
    panels->add_overlay(*backdropPanel_);
    content_->set_child(*panels);

    sidebar_.set_hexpand(false);
    sidebar_.set_vexpand(true);
    content_->add_overlay(sidebar_);
    // An overlay takes its size from its main child alone unless told otherwise. The panels ask
    // for no width here, so measuring the sidebar too is what carries its width request up to the
    // frame.
    content_->set_measure_overlay(sidebar_, true);
    handle_->set_valign(Gtk::Align::FILL);
    content_->add_overlay(*handle_);

    // The watcher gets the whole content, not just the column, so the pointer over the handle or
    // the panel also counts as over the sidebar.
    watcher_ = std::make_unique<SidebarPeekWatcher>(window_, *content_);

    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([this](double, double) { window_->peekStay(); });
    // Leaving matters only during a peek; a sidebar that is shown in place has nothing to end.
    hover->signal_leave().connect([this] {
        if (window_->isSidebarPeeking.get())
            window_->peekHoverEnded();
    });
    content_->add_controller(hover);

    // Sliding needs only a new allocation, not a new measurement, since the frame's size stays the
    // same while its content moves.
    offset_ = std::make_unique<SpringValue>(*this, 0.0, [this](double) { queue_allocate(); });
    // A spring can overshoot its target, so the value is clamped: 1.03 on the way to 1 is applied
    // as 1.
    opacity_ = std::make_unique<SpringValue>(*this, 1.0, [this](double value) { set_opacity(std::clamp(value, 0.0, 1.0)); });

    // A change of space, of the previewed theme or of the stored spaces can each alter the current
    // theme, so all three lead to the same refresh.
    auto theme = [this] { refreshTheme(); };
    connections_.emplace_back(window_->currentSpaceID.changed.connect(theme));
    connections_.emplace_back(window_->themePreview.changed.connect(theme));
    connections_.emplace_back(window_->store()->spacesChanged.connect(theme));
}

// After a disposal this second call finds the connections gone and content_ null, and does nothing
// more.
SidebarFrame::~SidebarFrame()
{
    letGo();
}

// The order matters: the connections go first so that no theme change reaches a panel that is
// going away, then the watcher, which refers to content_, and the content last. Taking the pointer
// out with exchange makes a repeated call harmless.
void SidebarFrame::letGo()
{
    connections_.clear();
    watcher_.reset();
    // The children go with the content; none of them is touched afterwards.
    if (auto* content = std::exchange(content_, nullptr))
        content->unparent();
}

void SidebarFrame::setLayout(const SidebarLayout& layout, bool reduceMotion, bool drawsOpaqueGlass)
{
    if (!content_)
        return;
    // Compared before layout_ is overwritten below. A change of width alone is not a change of
    // place, so during a resize the offset and opacity jump instead of springing.
    bool placeChanged = layout.isHidden != layout_.isHidden || layout.isPeeking != layout_.isPeeking
        || layout.side != layout_.side;
    // The first layout is applied without animation, so a new window does not open with its
    // sidebar sliding from the default place.
    bool isFirst = !hasLayout_;
    hasLayout_ = true;
    layout_ = layout;
    reduceMotion_ = reduceMotion;
    drawsOpaqueGlass_ = drawsOpaqueGlass;

    set_halign(layout.side == SidebarSide::left ? Gtk::Align::START : Gtk::Align::END);
    sidebar_.set_size_request(int(layout.width), -1);
    // The handle sits on the edge facing the page: the end of a left sidebar, the start of a right
    // one. Its top margin keeps it below the controls row.
    handle_->set_halign(layout.side == SidebarSide::left ? Gtk::Align::END : Gtk::Align::START);
    handle_->set_margin_top(int(layout.controlsRowHeight()));

    // A shown glass sidebar floats 8 points inside the window; a peeking
    // one touches the window's edge with 8 points above and below.
    bool glass = layout.style == WindowStyle::glassSidebar;
    // A shown glass sidebar gets 8 above and below and 8 on its outer side. A hidden one of any
    // style gets 8 and 0, and a shown one of another style gets 0 and 0.
    int vertical = layout.isHidden || glass ? 8 : 0;
    int outer = !layout.isHidden && glass ? 8 : 0;
    content_->set_margin_top(vertical);
    content_->set_margin_bottom(vertical);
    content_->set_margin_start(layout.side == SidebarSide::left ? outer : 0);
    content_->set_margin_end(layout.side == SidebarSide::right ? outer : 0);

    // A sidebar that takes no pointer is left out of picking together with its children, so events
    // reach what lies beneath it.
    set_can_target(layout.takesPointer());
    setHiddenFromAccessibility(*this, !layout.takesPointer());
    // The focus does not stay behind in a sidebar that leaves the window.
    if (!layout.takesPointer() && holdsFocus())
        window_->requestPageFocus();

    auto& animation = window_->animation();
    double offset = layout.slideOffset(reduceMotion);
    double opacity = layout.opacity(reduceMotion);
    if (placeChanged && animation && !isFirst) {
        // Reduced motion turns the slide into a fade in place.
        offset_->animateTo(offset, *animation);
        opacity_->animateTo(opacity, reduceMotion ? SharedAnimations::settleSpring : *animation);
    } else {
        offset_->jumpTo(offset);
        opacity_->jumpTo(opacity);
    }
    refreshPanel();
    queue_resize();
}

// Only the address is kept, so the widget has to live as long as the frame may walk the sidebar.
void SidebarFrame::setFirstKeyboardStop(Gtk::Widget& stop)
{
    firstKeyboardStop_ = &stop;
}

// True for a focused descendant, not for the frame itself. Outside a window there is no root and
// the answer is false.
bool SidebarFrame::holdsFocus() const
{
    auto* self = const_cast<GtkWidget*>(gobj());
    auto* root = gtk_widget_get_root(self);
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && gtk_widget_is_ancestor(focus, self);
}

// Collects the mapped, sensitive parts in child order, replacing each parts holder by its own
// children, then rotates the list so that it begins at the first stop. With parts A, B, C, D and
// the stop inside C, first is 2 and the result is C, D, A, B. Without a stop, or with one in a
// skipped part, first stays 0 and the order is unchanged.
std::vector<GtkWidget*> SidebarFrame::keyboardParts() const
{
    std::vector<GtkWidget*> parts;
    std::size_t first = 0;
    auto* stop = firstKeyboardStop_ ? firstKeyboardStop_->gobj() : nullptr;
    // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
    auto gather = [&](auto& self, GtkWidget* column) -> void {
        for (auto* part = gtk_widget_get_first_child(column); part; part = gtk_widget_get_next_sibling(part)) {
            if (!gtk_widget_get_mapped(part) || !gtk_widget_is_sensitive(part))
                continue;
            if (isPartsHolder(part)) {
                self(self, part);
                continue;
            }
            // Read before the push, so the size is the index this part is about to get.
            if (stop && (part == stop || gtk_widget_is_ancestor(stop, part)))
                first = parts.size();
            parts.push_back(part);
        }
    };
    gather(gather, sidebar_.gobj());
    std::rotate(parts.begin(), parts.begin() + std::ptrdiff_t(first), parts.end());
    return parts;
}

// Returning false tells GTK that the focus found no place here and may move on past the frame.
bool SidebarFrame::moveFocus(GtkDirectionType direction)
{
    if (!content_ || !layout_.takesPointer())
        return false;
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return defaultFocusStep(GTK_WIDGET(gobj()), direction);
    auto parts = keyboardParts();
    // The rotated list is reversed, so C, D, A, B becomes B, A, D, C, and Shift+Tab from outside
    // enters at B, the part just before the first stop.
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(parts.begin(), parts.end());
    auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    auto holding = std::find_if(parts.begin(), parts.end(),
        [&](GtkWidget* part) { return focus && (focus == part || gtk_widget_is_ancestor(focus, part)); });
    // On from the part that holds the focus, or from the first when the
    // focus comes from outside.
    auto next = holding;
    if (holding != parts.end()) {
        // The part holding the focus gets the first chance, since it may have further stops
        // inside; only when it has none left does the next part follow.
        if (gtk_widget_child_focus(*holding, direction))
            return true;
        ++next;
    } else {
        next = parts.begin();
    }
    for (; next != parts.end(); ++next) {
        if (gtk_widget_child_focus(*next, direction))
            return true;
    }
    return false;
}

void SidebarFrame::refreshPanel()
{
    bool glass = layout_.style == WindowStyle::glassSidebar;
    glassPanel_->set_visible(glass);
    // The other styles draw no panel for a shown sidebar: it sits on the
    // window's backdrop. Hidden, it peeks on the space's colours.
    backdropPanel_->set_visible(!glass && layout_.isHidden);
    // Both panels get the same classes, whichever is visible, so neither carries stale ones when
    // the style changes.
    for (auto* panel : std::initializer_list<Gtk::Widget*> { glassPanel_, backdropPanel_ }) {
        auto set = [&](const char* name, bool on) {
            if (on)
                panel->add_css_class(name);
            else
                panel->remove_css_class(name);
        };
        set("left", layout_.side == SidebarSide::left);
        set("right", layout_.side == SidebarSide::right);
        set("shown", !layout_.isHidden);
        set("hidden", layout_.isHidden);
        set("peeking", layout_.isPeeking);
        set("opaque", drawsOpaqueGlass_);
    }
    refreshTheme();
}

// Uses the panel without testing content_. That holds because letGo drops the connections first
// and setLayout returns early after disposal.
void SidebarFrame::refreshTheme()
{
    backdropPanel_->setTheme(window_->currentTheme());
}

Gtk::SizeRequestMode SidebarFrame::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// After disposal the frame measures as zero. The content's baselines are discarded and -1 reports
// that there is none.
void SidebarFrame::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (!content_)
        return;
    int ignored;
    content_->measure(orientation, forSize, minimum, natural, ignored, ignored);
    minimumBaseline = naturalBaseline = -1;
}

// The content gets the full size of the frame and is only translated, so an offset of -200 draws
// it 200 points to the left while the frame keeps its place. gtk_widget_allocate takes ownership
// of the transform, so it is not released here.
void SidebarFrame::size_allocate_vfunc(int width, int height, int baseline)
{
    if (!content_)
        return;
    // Sliding moves the drawing and the picking together.
    graphene_point_t slide = GRAPHENE_POINT_INIT(float(offset_->value()), 0);
    auto* transform = gsk_transform_translate(nullptr, &slide);
    gtk_widget_allocate(GTK_WIDGET(content_->gobj()), width, height, baseline, transform);
}

} // namespace tavro

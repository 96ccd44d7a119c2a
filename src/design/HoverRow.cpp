/*
 * Stacks a selected fill, a state layer, a button holding the content and a box of trailing
 * controls in one fixed-height row. Pointer, press, focus and setter changes meet in updateState,
 * which chooses the fills, starts the springs and emits the change signals. The reserve spring
 * only asks the content clip for a new layout; the clip then reads the current reserve back from
 * the row. releaseChildren nulls the child pointers, and the update handlers test isReleased first
 * because signals may still arrive after that.
 */
#include "design/HoverRow.h"

#include "design/ChildWidgets.h"
#include "design/ControlSurface.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "design/ThemeShadow.h"

#include <gtkmm/eventcontrollerfocus.h>

#include <cmath>
#include <gtkmm/snapshot.h>

namespace tavro {

// Holds the row's content and lets it give way under the trailing controls:
// the content gets only the visible width (labels ellipsize there) and
// nothing is drawn past it.
class HoverRow::ContentClip : public Gtk::Widget {
public:
    explicit ContentClip(const HoverRow& row) : row_(row)
    {
        set_hexpand(true);
        signal_destroy().connect([this] {
            child_ = nullptr;
            ChildWidgets::unparentChildren(*this);
        });
    }
    ~ContentClip() override { ChildWidgets::unparentChildren(*this); }

    void setChild(Gtk::Widget* child) { ChildWidgets::setChild(*this, child_, child); }

protected:
    // Neither dimension depends on the other, which is why the child is measured with -1 and
    // forSize goes unused.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        // A missing or hidden child asks for no space; -1 tells GTK that there is no baseline.
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        if (!child_ || !child_->get_visible())
            return;
        child_->measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
        // The row has a fixed height and gives way horizontally: never ask the
        // row for more width than nothing.
        if (orientation == Gtk::Orientation::HORIZONTAL)
            minimum = 0;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        if (!child_ || !child_->get_visible())
            return;
        int childMinimum = 0, childNatural = 0, ignored = 0;
        child_->measure(Gtk::Orientation::HORIZONTAL, -1, childMinimum, childNatural, ignored, ignored);
        int visible = static_cast<int>(std::floor(HoverRow::visibleContentWidth(width, row_.currentReserve())));
        // GTK does not accept an allocation below a widget's minimum, so the child may get more
        // than what shows. With width 200 and reserve 48, 152 is visible; a child with a minimum
        // of 180 still gets 180, and its last 28 are cut off in drawing.
        int childWidth = std::max(visible, childMinimum);
        visibleWidth_ = visible;
        // Right to left, the child is held to the right edge so that its excess runs left, under
        // the trailing controls. In the same example x is 20.
        int x = get_direction() == Gtk::TextDirection::RTL ? width - childWidth : 0;
        child_->size_allocate(Gtk::Allocation(x, 0, childWidth, height), baseline);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        if (!child_)
            return;
        int width = get_width();
        // Uses the width stored by the last allocation, so the clip matches the layout: right to
        // left it starts at 200 - 152 = 48.
        int x = get_direction() == Gtk::TextDirection::RTL ? width - visibleWidth_ : 0;
        graphene_rect_t clip = GRAPHENE_RECT_INIT(
            static_cast<float>(x), 0, static_cast<float>(std::max(0, visibleWidth_)), static_cast<float>(get_height()));
        // The push must be matched by the pop below, or everything drawn later would stay clipped.
        gtk_snapshot_push_clip(snapshot->gobj(), &clip);
        snapshot_child(*child_, snapshot);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    const HoverRow& row_;
    Gtk::Widget* child_ = nullptr; // owned by GTK as our child
    int visibleWidth_ = 0;
};

double HoverRow::trailingReserve(std::optional<double> measuredTrailing, double restingWidth, bool revealed)
{
    // The resting width counts only while the controls are hidden, the measured width only while
    // they are revealed. Revealed controls 40 wide reserve 48 with the padding; a kept width of 0
    // reserves nothing, not even the padding.
    double kept = revealed ? measuredTrailing.value_or(0) : restingWidth;
    return kept > 0 ? kept + padding : 0;
}

double HoverRow::visibleContentWidth(double width, double reserve)
{
    if (reserve <= 0)
        return width;
    // Past the reserve nothing shows; the fade before it is given up too.
    return std::max(0.0, width - reserve);
}

HoverRow::HoverRow(double height, std::function<void()> action) : height_(height), action_(std::move(action))
{
    add_css_class("hover-row");
    set_hexpand(true);

    // Children are drawn in the order they are parented: selected fill, state layer, button,
    // trailing box. The trailing box comes last so that its controls lie over the button and get
    // the pointer first. The two fills take no pointer events.
    selectedFill_ = Gtk::make_managed<ControlSurface>(8, KitColor::Fill::selected, ThemeShadow::lift);
    selectedFill_->add_css_class("hover-row-selected-fill");
    selectedFill_->add_css_class(KitColor::hairlineBorder);
    selectedFill_->set_can_target(false);
    selectedFill_->set_opacity(0);
    selectedFill_->set_parent(*this);

    stateLayer_ = Gtk::make_managed<Gtk::Box>();
    stateLayer_->add_css_class("hover-row-state");
    stateLayer_->set_can_target(false);
    stateLayer_->set_parent(*this);

    button_ = Gtk::make_managed<Gtk::Button>();
    button_->add_css_class("hover-row-button");
    contentClip_ = Gtk::make_managed<ContentClip>(*this);
    button_->set_child(*contentClip_);
    button_->set_parent(*this);
    // Held so that they end before the row's members do: unparenting the
    // button while the row is destroyed changes its state flags.
    buttonConnections_.push_back(button_->signal_clicked().connect([this] {
        // The action is looked up at each click, so setAction needs no new connection, and an
        // empty action makes the click do nothing.
        if (action_)
            action_();
    }));
    buttonConnections_.push_back(
        button_->signal_state_flags_changed().connect([this](Gtk::StateFlags) { onPressedChanged(); }));

    trailingBox_ = Gtk::make_managed<Gtk::Box>();
    trailingBox_->add_css_class("hover-row-trailing");
    trailingBox_->set_parent(*this);
    trailingFocus_ = Gtk::EventControllerFocus::create();
    trailingFocus_->property_contains_focus().signal_changed().connect(
        sigc::mem_fun(*this, &HoverRow::onTrailingFocusChanged));
    trailingBox_->add_controller(trailingFocus_);

    pointer_ = std::make_unique<PointerHover>(*this);
    pointer_->hoverChanged.connect(sigc::mem_fun(*this, &HoverRow::updateState));
    // The callback ignores the value it is given; currentReserve reads the spring during the
    // clip's allocation. Only the clip is queued, since the reserve does not alter the row's own
    // size.
    reserve_ = std::make_unique<SpringValue>(*this, 0, [this](double) { contentClip_->queue_allocate(); });
    selectedOpacity_ = std::make_unique<SpringValue>(*this, 0, [this](double value) {
        // A spring value outside 0 … 1 is clamped to a usable opacity.
        selectedFill_->set_opacity(std::clamp(value, 0.0, 1.0));
    });
    environmentConnection_ = KitEnvironment::watch(*this, [this] { updateEnvironment(); });
    destroyConnection_ = signal_destroy().connect(sigc::mem_fun(*this, &HoverRow::releaseChildren));
    // Needs a value before updateEnvironment, which compares against it. The pointer and both
    // springs must exist by then too, because that call ends in updateState.
    hoverFillClass_ = KitColor::Fill::hover;
    updateEnvironment();
}

HoverRow::~HoverRow()
{
    // gtkmm emits "destroy" from a base destructor, after the members are gone.
    destroyConnection_.disconnect();
    releaseChildren();
}

// Can run twice, from the destroy signal and again from the destructor. The second pass finds
// ended connections, empty springs and no children, and so changes nothing.
void HoverRow::releaseChildren()
{
    for (auto& connection : buttonConnections_)
        connection.disconnect();
    buttonConnections_.clear();
    environmentConnection_.disconnect();
    fillFollowConnection_.disconnect();
    // Springs call back into children; stop them before the children go.
    reserve_.reset();
    selectedOpacity_.reset();
    ChildWidgets::unparentChildren(*this);
    selectedFill_ = nullptr;
    stateLayer_ = nullptr;
    button_ = nullptr;
    contentClip_ = nullptr;
    trailingBox_ = nullptr;
    trailing_ = nullptr;
}

bool HoverRow::isReleased() const
{
    // The button pointer stands for all the children, as releaseChildren clears them together.
    return button_ == nullptr;
}

void HoverRow::setContent(Gtk::Widget* content)
{
    contentClip_->setChild(content);
}

void HoverRow::setTrailing(Gtk::Widget* trailing)
{
    if (trailing_ == trailing)
        return;
    if (trailing_)
        trailingBox_->remove(*trailing_);
    trailing_ = trailing;
    if (trailing_)
        trailingBox_->append(*trailing_);
    // Forgets the old controls' width; the next allocation measures the new ones. Until then a
    // revealed row at rest reserves nothing.
    measuredTrailingWidth_ = 0;
    queue_allocate();
}

void HoverRow::setAction(std::function<void()> action)
{
    action_ = std::move(action);
}

void HoverRow::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    // Selection is otherwise only drawn, so assistive technology has to be told. The -1 ends the
    // variable argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected_, -1);
    updateState();
}

void HoverRow::setSelectionID(std::optional<Uuid> id)
{
    selectionID_ = std::move(id);
}

void HoverRow::setForcedHover(bool forced)
{
    if (forcedHover_ == forced)
        return;
    forcedHover_ = forced;
    updateState();
}

void HoverRow::setRestingTrailingWidth(double width)
{
    if (restingTrailingWidth_ == width)
        return;
    restingTrailingWidth_ = width;
    // Changes the target only while the controls are hidden; a revealed row goes by the measured
    // width.
    updateReserve(true);
}

bool HoverRow::isHovered() const
{
    return pointer_->isHovered() || forcedHover_;
}

bool HoverRow::isRevealed() const
{
    return isHovered() || trailingFocused_;
}

std::optional<Gdk::Rectangle> HoverRow::selectionBounds(const Gtk::Widget& relativeTo) const
{
    if (!selectionID_ || isReleased())
        return std::nullopt;
    graphene_rect_t bounds;
    // The button is allocated the whole row, so its bounds serve as the row's. The call fails when
    // the two widgets share no ancestor.
    if (!gtk_widget_compute_bounds(GTK_WIDGET(button_->gobj()), const_cast<GtkWidget*>(relativeTo.gobj()),
            &bounds))
        return std::nullopt;
    // Origin and size are rounded separately to whole pixels: an x of 10.6 becomes 11.
    return Gdk::Rectangle(static_cast<int>(std::lround(bounds.origin.x)), static_cast<int>(std::lround(bounds.origin.y)),
        static_cast<int>(std::lround(bounds.size.width)), static_cast<int>(std::lround(bounds.size.height)));
}

void HoverRow::onPressedChanged()
{
    if (isReleased())
        return;
    // The signal fires for any state flag, such as focus or prelight, so only a real change of the
    // active flag goes further.
    bool pressed = (button_->get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    updateState();
}

void HoverRow::onTrailingFocusChanged()
{
    if (isReleased())
        return;
    bool focused = trailingFocus_->contains_focus();
    if (focused == trailingFocused_)
        return;
    trailingFocused_ = focused;
    updateState();
}

void HoverRow::updateState()
{
    if (isReleased())
        return;
    bool hovered = isHovered();
    bool fillByLayer = KitEnvironment::selectionFillByLayer(*this);

    // The pressed fill shows over a selected row too; hover only on one that
    // is not selected. The colours change through CSS transitions.
    bool showPressed = pressed_;
    // Press wins over hover, and a selected row shows no hover fill. A hovered row that is pressed
    // swaps one fill for the other.
    bool showHover = !pressed_ && hovered && !selected_;
    if (showPressed)
        stateLayer_->add_css_class(KitColor::Fill::pressed);
    else
        stateLayer_->remove_css_class(KitColor::Fill::pressed);
    if (showHover)
        stateLayer_->add_css_class(hoverFillClass_);
    else
        stateLayer_->remove_css_class(hoverFillClass_);

    // When a separate layer draws the selection, the row's own fill stays at 0 so that the
    // selection is not drawn twice.
    double selectedTarget = selected_ && !fillByLayer ? 1 : 0;
    // A change of the layer flag is applied without animation. A row that
    // did not follow the flag showed no fill it could change.
    bool followed = fillFollowConnection_.connected();
    // If the layer stops drawing while a following row is selected, the fill jumps from 0 to 1 and
    // leaves no gap. An ordinary selection without the layer animates. For a row that did not
    // follow, lastFillByLayer_ may be out of date, so a difference there must not cause a jump.
    if (fillByLayer || (followed && fillByLayer != lastFillByLayer_))
        selectedOpacity_->jumpTo(selectedTarget);
    else
        selectedOpacity_->animateTo(selectedTarget, SharedAnimations::settleSpring);

    lastFillByLayer_ = fillByLayer;
    // Only a row whose selected fill shows, or is on its way in or out,
    // hears of the flag: a change costs the few rows it concerns.
    bool follows = selected_ || selectedOpacity_->value() != 0 || selectedOpacity_->target() != 0;
    if (follows && !followed)
        fillFollowConnection_ = KitEnvironment::followSelectionFillByLayer(*this, [this] { updateState(); });
    else if (!follows && followed)
        fillFollowConnection_.disconnect();

    bool revealed = isRevealed();
    bool hoverChangedNow = hovered != lastHovered_;
    bool revealChangedNow = revealed != lastRevealed_;
    // Stored before the signals go out, so a handler that calls a setter and re-enters here
    // compares against the current state and does not emit the same change again.
    lastHovered_ = hovered;
    lastRevealed_ = revealed;
    if (revealChangedNow)
        updateReserve(true);
    // The two signals are independent: when the pointer leaves while a trailing control has focus,
    // hover changes but the reveal does not.
    if (hoverChangedNow)
        hoverChanged.emit();
    if (revealChangedNow)
        revealChanged.emit();
}

void HoverRow::updateReserve(bool animate)
{
    if (isReleased())
        return;
    std::optional<double> measured;
    if (trailing_)
        measured = measuredTrailingWidth_;
    double target = trailingReserve(measured, restingTrailingWidth_, isRevealed());
    if (animate)
        reserve_->animateTo(target, SharedAnimations::settleSpring);
    else
        reserve_->jumpTo(target);
}

double HoverRow::currentReserve() const
{
    if (isReleased())
        return 0;
    // Only a running animation takes the reserve from the spring. Otherwise it is computed afresh,
    // so revealed controls that grow from 40 to 52 move the reserve from 48 to 60 in the same
    // layout.
    if (reserve_->isAnimating())
        return reserve_->value();
    // At rest the reserve follows the measured width without animation.
    std::optional<double> measured;
    if (trailing_)
        measured = measuredTrailingWidth_;
    return trailingReserve(measured, restingTrailingWidth_, isRevealed());
}

void HoverRow::updateEnvironment()
{
    if (isReleased())
        return;
    button_->set_focusable(KitEnvironment::rowControlsTakeKeyboard(*this));
    std::string hoverFill = KitEnvironment::rowHoverFill(*this);
    if (hoverFill != hoverFillClass_) {
        // The old class has to go before the name is replaced, because updateState removes only
        // the current name and the old fill would stick. updateState then adds the new class if
        // the row is hovered.
        stateLayer_->remove_css_class(hoverFillClass_);
        hoverFillClass_ = hoverFill;
    }
    updateState();
}

void HoverRow::on_map()
{
    // The environment depends on where the row sits, and the constructor ran before it had a
    // parent.
    updateEnvironment();
    Gtk::Widget::on_map();
}

Gtk::SizeRequestMode HoverRow::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void HoverRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        // The height is fixed by the owner; taller content does not make the row grow.
        minimum = natural = static_cast<int>(std::lround(height_));
        return;
    }
    int ignored = 0;
    button_->measure(orientation, -1, minimum, natural, ignored, ignored);
    int trailingMinimum = 0, trailingNatural = 0;
    trailingBox_->measure(orientation, -1, trailingMinimum, trailingNatural, ignored, ignored);
    int trailingSpace = trailingNatural > 0 ? trailingNatural + static_cast<int>(padding) : 0;
    // The larger of the two is taken, not the sum, because the controls lie over the content.
    // Controls with a natural width of 40 ask for at least 48, so they fit even in a row squeezed
    // to its minimum.
    minimum = std::max(minimum, trailingSpace);
    natural = std::max(natural, trailingSpace);
}

void HoverRow::size_allocate_vfunc(int width, int height, int baseline)
{
    Gtk::Allocation whole(0, 0, width, height);
    selectedFill_->size_allocate(whole, baseline);
    stateLayer_->size_allocate(whole, baseline);

    int ignored = 0, trailingWidth = 0, trailingHeight = 0;
    trailingBox_->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, trailingWidth, ignored, ignored);
    trailingBox_->measure(Gtk::Orientation::VERTICAL, trailingWidth, ignored, trailingHeight, ignored, ignored);
    // Keeps the controls inside a narrow row: at width 30 they get at most 22.
    trailingWidth = std::min(trailingWidth, std::max(0, width - static_cast<int>(padding)));
    trailingHeight = std::min(trailingHeight, height);
    if (trailing_ && trailingWidth != measuredTrailingWidth_)
        measuredTrailingWidth_ = trailingWidth; // followed without animation

    // The content's reserve is read while the button lays out its child.
    button_->size_allocate(whole, baseline);
    bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    // One padding stays free at the trailing edge. At width 200 with controls 40 wide, x is 152,
    // or 8 right to left.
    int x = rightToLeft ? static_cast<int>(padding) : width - static_cast<int>(padding) - trailingWidth;
    trailingBox_->size_allocate(Gtk::Allocation(x, (height - trailingHeight) / 2, trailingWidth, trailingHeight), -1);
}

} // namespace tavro

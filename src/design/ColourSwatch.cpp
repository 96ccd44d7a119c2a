/*
 * Draws a round colour swatch as a button with one custom-drawn child. The child reads the fill,
 * the size and the ring's current opacity from the button at each snapshot, so it holds no state
 * of its own. Selection and hover are two flags on the button, and a change of either one picks a
 * new ring target through swatchRingOpacity and sends the spring there. The callback given to the
 * spring queues a redraw of the child, which is how the moving value reaches the screen.
 */
#include "design/ColourSwatch.h"

#include "design/AccessibleState.h"
#include "design/ThemeChooserMaths.h"
#include "store/SharedAnimations.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>

namespace tavro {

// The circle and its ring, drawn from the swatch's values.
class ColourSwatch::Drawing : public Gtk::Widget {
public:
    explicit Drawing(ColourSwatch& owner) : owner_(owner)
    {
        // Pointer events pass through to the button, which also carries the name that assistive
        // technologies read.
        set_can_target(false);
        setHiddenFromAccessibility(*this, true);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        // The same side serves both orientations: a size of 20 asks for 20 + 2 * 4 = 28, which
        // leaves room for the ring.
        minimum = natural = int(owner_.size_ + 2 * ringPadding);
        minimumBaseline = naturalBaseline = -1;
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GtkSnapshot* shot = snapshot->gobj();
        float outer = float(owner_.size_ + 2 * ringPadding);
        float size = float(owner_.size_);
        float pad = float(ringPadding);

        GskRoundedRect circle;
        graphene_rect_t circleBounds = GRAPHENE_RECT_INIT(pad, pad, size, size);
        gsk_rounded_rect_init_from_rect(&circle, &circleBounds, size / 2);
        gtk_snapshot_push_rounded_clip(shot, &circle);
        auto& colors = owner_.fill_;
        std::vector<GskColorStop> stops;
        for (size_t index = 0; index < colors.size(); ++index) {
            // Spreads the colours evenly: three of them land at 0, 0.5 and 1.
            float offset = colors.size() > 1 ? float(index) / float(colors.size() - 1) : 0;
            stops.push_back({ offset, { float(colors[index].red), float(colors[index].green), float(colors[index].blue), 1 } });
        }
        // The gradient starts at the leading top corner, so its horizontal ends swap in
        // right-to-left layouts.
        bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
        graphene_point_t start = GRAPHENE_POINT_INIT(rightToLeft ? pad + size : pad, pad);
        graphene_point_t end = GRAPHENE_POINT_INIT(rightToLeft ? pad : pad + size, pad + size);
        if (stops.size() >= 2)
            gtk_snapshot_append_linear_gradient(shot, &circleBounds, &start, &end, stops.data(), stops.size());
        // The clip ends before the ring is drawn, as the ring lies outside the circle, and before
        // the early return, so that each push has its pop.
        gtk_snapshot_pop(shot);

        double opacity = owner_.ring_.value();
        if (opacity <= 0)
            return;
        GskRoundedRect ring;
        graphene_rect_t ringBounds = GRAPHENE_RECT_INIT(0, 0, outer, outer);
        gsk_rounded_rect_init_from_rect(&ring, &ringBounds, outer / 2);
        float width = float(ringWidth);
        float widths[4] = { width, width, width, width };
        GdkRGBA color = { 1, 1, 1, float(0.85 * opacity) };
        GdkRGBA colorsOfSides[4] = { color, color, color, color };
        // A border is drawn inward from its outline. For a size of 20 the ring spans radii 14 to
        // 12.5 around a circle of radius 10.
        gtk_snapshot_append_border(shot, &ring, widths, colorsOfSides);
    }

private:
    ColourSwatch& owner_; // not owned: the swatch owns this drawing
};

ColourSwatch::ColourSwatch(std::vector<GlassFloor::RGB> fill, double size, std::string title, bool isSelected,
    std::function<void()> action)
    : fill_(std::move(fill))
    , size_(size)
    , isSelected_(isSelected)
    , action_(std::move(action))
    , ring_(*this, swatchRingOpacity(isSelected, false), [this](double) { drawing_->queue_draw(); })
{
    add_css_class("colour-swatch");
    set_has_frame(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    drawing_ = Gtk::make_managed<Drawing>(*this);
    set_child(*drawing_);
    set_tooltip_text(title);
    setAccessibleLabel(*this, title);
    // Set here as well because setSelected returns early when the value has not changed.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(isSelected_), -1);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);
    signal_clicked().connect([this] {
        if (action_)
            action_();
    });
}

ColourSwatch::~ColourSwatch() = default;

bool ColourSwatch::contains_vfunc(double x, double y) const
{
    // For a size of 20 the radius is 14, so the corner of a 28 by 28 button (392 against 196,
    // squared) is outside.
    double radius = size_ / 2 + ringPadding;
    double dx = x - get_width() / 2.0;
    double dy = y - get_height() / 2.0;
    return dx * dx + dy * dy <= radius * radius;
}

void ColourSwatch::setSelected(bool selected)
{
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(isSelected_), -1);
    // The target comes from both flags, so a hover under way still counts when the selection
    // changes.
    ring_.animateTo(swatchRingOpacity(isSelected_, isHovered_), SharedAnimations::quickSpring);
}

void ColourSwatch::setHovered(bool hovered)
{
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    ring_.animateTo(swatchRingOpacity(isSelected_, isHovered_), SharedAnimations::settleSpring);
}

} // namespace tavro

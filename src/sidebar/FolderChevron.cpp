/*
 * Draws a chevron that turns by layout: the spring changes the angle, each change queues an
 * allocation, and the allocation places the image with a rotating transform.
 */
#include "sidebar/FolderChevron.h"

#include "design/ChildWidgets.h"
#include "design/IconCatalogue.h"
#include "design/Springs.h"

#include "design/AccessibleState.h"
namespace tavro {

FolderChevron::FolderChevron()
    : angle_(gobj(), [this](double) { queue_allocate(); })
{
    add_css_class("folder-chevron");
    image_.set_from_icon_name(iconNameForSymbol("chevron.right"));
    image_.set_pixel_size(12);
    image_.set_parent(*this);
    setHiddenFromAccessibility(*this, true);
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
}

FolderChevron::~FolderChevron()
{
    ChildWidgets::unparentChildren(*this);
}

void FolderChevron::setExpanded(bool expanded, bool animated)
{
    // Compared before the new state is stored, so a repeated call with the same state asks for no
    // animation.
    bool changed = expanded != isExpanded_;
    isExpanded_ = expanded;
    if (reduceMotion(*this)) {
        image_.set_from_icon_name(iconNameForSymbol(expanded ? "chevron.down" : "chevron.right"));
        // The symbol itself points down here, so any turn left from before has to go.
        angle_.jump(0);
        return;
    }
    // Reduce Motion may have left the down symbol in place, which a turn of 90 degrees would point
    // left.
    image_.set_from_icon_name(iconNameForSymbol("chevron.right"));
    double target = expanded ? 90 : 0;
    angle_.moveTo(target, SharedAnimations::quickSpring, animated && changed);
}

void FolderChevron::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    image_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // Reports no baseline, as a turned image has none to align to.
    minimumBaseline = naturalBaseline = -1;
}

void FolderChevron::size_allocate_vfunc(int width, int height, int)
{
    // Turned about its centre.
    graphene_point_t centre = GRAPHENE_POINT_INIT(width / 2.0f, height / 2.0f);
    graphene_point_t back = GRAPHENE_POINT_INIT(-width / 2.0f, -height / 2.0f);
    // Transforms apply from the last to the first: the centre moves to the origin, the image
    // turns, then it moves back. For a 12 by 12 area the shift is 6 each way. Each call takes over
    // the transform it is given, the allocation included, so nothing is freed here.
    auto* transform = gsk_transform_translate(nullptr, &centre);
    transform = gsk_transform_rotate(transform, float(angle_.value()));
    transform = gsk_transform_translate(transform, &back);
    gtk_widget_allocate(GTK_WIDGET(image_.gobj()), width, height, -1, transform);
}

} // namespace tavro

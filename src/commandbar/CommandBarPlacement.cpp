#include "commandbar/CommandBarPlacement.h"

#include "store/SharedAnimations.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tavro {

CommandBarPlacement::Frame CommandBarPlacement::frame(double width, double height)
{
    double barWidth = std::clamp(width - sideMargin, 0.0, maximumWidth);
    return { (width - barWidth) / 2, topShare * height, barWidth };
}

CommandBarPlacement::CommandBarPlacement()
    : arrival_(*this, 1, [this](double value) { onArrival(value); })
    , height_(*this, 0, [this](double value) { onHeight(value); })
{
    add_css_class("command-bar-placement");
    set_hexpand(true);
    set_vexpand(true);
}

CommandBarPlacement::~CommandBarPlacement()
{
    if (bar_)
        bar_->unparent();
}

void CommandBarPlacement::setBar(Gtk::Widget* bar)
{
    if (bar_)
        bar_->unparent();
    bar_ = bar;
    hasHeight_ = false;
    if (bar_)
        bar_->insert_at_end(*this);
    queue_allocate();
}

void CommandBarPlacement::appear()
{
    departing_ = false;
    onGone_ = nullptr;
    scales_ = !reduceMotion(*this);
    arrival_.jumpTo(0);
    arrival_.animateTo(1, SharedAnimations::quickSpring);
}

void CommandBarPlacement::disappear(std::function<void()> done)
{
    departing_ = true;
    scales_ = false;
    onGone_ = std::move(done);
    arrival_.animateTo(0, SharedAnimations::settleSpring);
    if (!arrival_.isAnimating())
        onArrival(arrival_.value());
}

void CommandBarPlacement::onArrival(double value)
{
    if (bar_)
        bar_->set_opacity(std::clamp(value, 0.0, 1.0));
    queue_allocate();
    if (departing_ && value <= 0.001 && onGone_) {
        auto done = std::move(onGone_);
        onGone_ = nullptr;
        done();
    }
}

void CommandBarPlacement::onHeight(double)
{
    queue_allocate();
}

Gtk::SizeRequestMode CommandBarPlacement::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CommandBarPlacement::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The placement fills what the overlay gives it and asks for nothing.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void CommandBarPlacement::size_allocate_vfunc(int width, int height, int)
{
    if (!bar_)
        return;
    Frame place = frame(width, height);
    int minimumWidth = 0, naturalWidth = 0, ignored = 0;
    bar_->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored, ignored);
    int barWidth = std::max(int(std::lround(place.width)), minimumWidth);
    int minimumHeight = 0, naturalHeight = 0;
    bar_->measure(Gtk::Orientation::VERTICAL, barWidth, minimumHeight, naturalHeight, ignored, ignored);

    double target = naturalHeight;
    if (!hasHeight_) {
        height_.jumpTo(target);
        hasHeight_ = true;
    } else if (std::abs(height_.target() - target) > 0.5) {
        if (!reduceMotion(*this))
            height_.animateTo(target, SharedAnimations::quickSpring);
        else
            height_.jumpTo(target);
    }
    int barHeight = std::max(minimumHeight, int(std::lround(height_.value())));

    double scale = scales_ ? arrivalScale + (1 - arrivalScale) * std::clamp(arrival_.value(), 0.0, 1.0) : 1.0;
    // Grows from its top centre.
    graphene_point_t origin = GRAPHENE_POINT_INIT(float(place.x + barWidth * (1 - scale) / 2), float(place.y));
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, float(scale), float(scale));
    gtk_widget_allocate(bar_->gobj(), barWidth, barHeight, -1, transform);
}

bool CommandBarPlacement::contains_vfunc(double, double) const
{
    return false;
}

} // namespace tavro

#include "design/SpaceBackdrop.h"

#include "design/KitColor.h"
#include <gtkmm/snapshot.h>

namespace tavro {

SpaceBackdrop::SpaceBackdrop(SpaceTheme theme, std::optional<SpaceColorBlend> blend, std::shared_ptr<SpaceSwipeColor> swipe)
    : theme_(std::move(theme)), blend_(std::move(blend))
{
    add_css_class("space-backdrop");
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    themeProgress_ = std::make_unique<SpringValue>(*this, 1.0, [this](double) { queue_draw(); });
    setSwipe(std::move(swipe));
}

SpaceBackdrop::~SpaceBackdrop() = default;

ThemeStops SpaceBackdrop::stopsOf(const SpaceTheme& theme)
{
    return theme.stops(KitColor::floor.rgb());
}

void SpaceBackdrop::setTheme(const SpaceTheme& theme)
{
    if (theme == theme_)
        return;
    animationStart_ = lastDrawn_.value_or(currentWash());
    theme_ = theme;
    themeProgress_->jumpTo(0);
    themeProgress_->animateTo(1, SharedAnimations::quickSpring);
    queue_draw();
}

void SpaceBackdrop::setBlend(std::optional<SpaceColorBlend> blend)
{
    if (blend == blend_)
        return;
    blend_ = std::move(blend);
    queue_draw();
}

void SpaceBackdrop::setSwipe(std::shared_ptr<SpaceSwipeColor> swipe)
{
    swipeConnection_.disconnect();
    swipe_ = std::move(swipe);
    if (swipe_)
        swipeConnection_ = swipe_->blend.changed.connect(sigc::mem_fun(*this, &SpaceBackdrop::onSourcesChanged));
    queue_draw();
}

void SpaceBackdrop::onSourcesChanged()
{
    queue_draw();
}

ThemeStops SpaceBackdrop::targetStops() const
{
    if (swipe_ && swipe_->blend.get())
        return swipe_->blend.get()->stops();
    if (blend_)
        return blend_->stops();
    return stopsOf(theme_);
}

BackdropWash SpaceBackdrop::currentWash() const
{
    // A blend is followed at once; only a theme change moves.
    bool blended = (swipe_ && swipe_->blend.get()) || blend_;
    if (blended || (themeProgress_->value() >= 1 && !themeProgress_->isAnimating()))
        return { targetStops() };
    return BackdropWash::interpolate(animationStart_, { targetStops() }, themeProgress_->value());
}

void SpaceBackdrop::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    BackdropWash wash = currentWash();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    wash.draw(snapshot->gobj(), bounds, get_direction() == Gtk::TextDirection::RTL);
    lastDrawn_ = wash;
}

} // namespace tavro

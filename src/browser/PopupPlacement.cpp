/*
 * Lays out one child card, centred, and animates its arrival and departure. A single spring value,
 * arrival_, runs from 0 to 1 and back; onArrival() turns it into the card's opacity and queues a
 * new allocation, and size_allocate_vfunc() turns it into a scale. appear() and disappear() pick
 * the spring and the starting scale, and the callback given to disappear() runs once the value has
 * come down to almost 0.
 */
#include "browser/PopupPlacement.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tavro {

// The order of steps decides who wins: the minimum raises the request, then the room caps the
// result. A request of 200 by 900 in a space of 800 by 600 becomes 320 by 900, then 320 by 552, as
// 48 is taken off each dimension. One unusable dimension discards the whole request.
PopupPlacement::Size PopupPlacement::fittedSize(std::optional<Size> requested, Size available)
{
    auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    Size wanted = requested && usable(requested->width) && usable(requested->height) ? *requested : defaultSize;
    wanted.width = std::max(wanted.width, minimumSize.width);
    wanted.height = std::max(wanted.height, minimumSize.height);
    // NaN fails every comparison, so it lands on 0 with the negatives.
    auto room = [](double value) { return value - spaceAround > 0 ? value - spaceAround : 0.0; };
    return { std::min(wanted.width, room(available.width)), std::min(wanted.height, room(available.height)) };
}

PopupPlacement::Transition PopupPlacement::popupCardTransition(bool reduceMotion)
{
    // A scale of 1 means no growth, so this motion is a pure fade; it serves each departure, and
    // the arrival too under reduced motion.
    Motion fade { 1, SharedAnimations::settleSpring };
    return { reduceMotion ? fade : Motion { 0.96, SharedAnimations::quickSpring }, fade };
}

PopupPlacement::PopupPlacement()
    : arrival_(*this, 1, [this](double value) { onArrival(value); })
{
    add_css_class("popup-placement");
    set_hexpand(true);
    set_vexpand(true);
    disposal_ = signal_destroy().connect([this] { setCard(nullptr); });
}

PopupPlacement::~PopupPlacement()
{
    // Disconnected first so that the handler cannot run on members already destroyed. If GTK
    // disposed of the widget earlier, setCard(nullptr) has cleared card_ and nothing is unparented
    // twice.
    disposal_.disconnect();
    if (card_)
        card_->unparent();
}

void PopupPlacement::setCard(Gtk::Widget* card)
{
    if (card_)
        card_->unparent();
    card_ = card;
    if (card_)
        card_->insert_at_end(*this);
    // A new allocation is enough, without a new measurement, because the placement's own size
    // request is constantly 0.
    queue_allocate();
}

void PopupPlacement::setRequested(std::optional<Size> requested)
{
    if (requested == requested_)
        return;
    requested_ = requested;
    queue_allocate();
}

void PopupPlacement::appear()
{
    // Dropping the pending callback keeps a departure that was cut short from reporting the card
    // as gone.
    departing_ = false;
    onGone_ = nullptr;
    auto insertion = popupCardTransition(reduceMotion(*this)).insertion;
    scaleFrom_ = insertion.scaleFrom;
    arrival_.jumpTo(0);
    arrival_.animateTo(1, insertion.spring);
}

void PopupPlacement::disappear(std::function<void()> done)
{
    auto removal = popupCardTransition(reduceMotion(*this)).removal;
    departing_ = true;
    scaleFrom_ = removal.scaleFrom;
    onGone_ = std::move(done);
    arrival_.animateTo(0, removal.spring);
    // Covers a spring that has nothing to animate, such as one already at 0. If the callback has
    // already run, onGone_ is empty and this only sets the opacity again.
    if (!arrival_.isAnimating())
        onArrival(arrival_.value());
}

void PopupPlacement::onArrival(double value)
{
    // Clamped because a spring may overshoot its target.
    if (card_)
        card_->set_opacity(std::clamp(value, 0.0, 1.0));
    queue_allocate();
    if (departing_ && value <= 0.001 && onGone_) {
        // Emptied before the call, so the callback runs once even if it leads back here.
        auto done = std::move(onGone_);
        onGone_ = nullptr;
        done();
    }
}

Gtk::SizeRequestMode PopupPlacement::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PopupPlacement::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The placement fills what the page pane gives it and asks for nothing:
    // the card shrinks with the window instead.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void PopupPlacement::size_allocate_vfunc(int width, int height, int)
{
    if (!card_)
        return;
    Size size = fittedSize(requested_, { double(width), double(height) });
    // Recorded before rounding and before the card's own minimum is applied, so fitted() may
    // differ slightly from the allocation.
    fitted_ = size;
    // The card is drawn at exactly the fitted size; its own minimum (the
    // header's) only keeps GTK from complaining in a tiny window.
    int minimumWidth = 0, minimumHeight = 0, ignored = 0;
    card_->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, ignored, ignored, ignored);
    int cardWidth = std::max(int(std::lround(size.width)), minimumWidth);
    card_->measure(Gtk::Orientation::VERTICAL, cardWidth, minimumHeight, ignored, ignored, ignored);
    int cardHeight = std::max(int(std::lround(size.height)), minimumHeight);

    double progress = std::clamp(arrival_.value(), 0.0, 1.0);
    // Starting from 0.96, half-way through gives 0.98. A card 480 wide in a space of 800 then
    // measures 470.4 and starts at 164.8; at full scale it starts at 160.
    double scale = scaleFrom_ + (1 - scaleFrom_) * progress;
    // Grows about its centre.
    graphene_point_t origin = GRAPHENE_POINT_INIT(float((width - cardWidth * scale) / 2),
        float((height - cardHeight * scale) / 2));
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, float(scale), float(scale));
    // The allocation takes over the transform, so it is not released here.
    gtk_widget_allocate(card_->gobj(), cardWidth, cardHeight, -1, transform);
}

// No point counts as the placement's own; GTK still tests the card by itself, which therefore
// keeps its clicks.
bool PopupPlacement::contains_vfunc(double, double) const
{
    return false;
}

} // namespace tavro

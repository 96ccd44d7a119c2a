/*
 * Turns the controller's state into one card moving on a clear surface. Three springs carry the
 * motion: one drives the card's opacity, the other two ask for a new allocation, where the frame
 * between collapsed and expanded and the scale end up in a single transform. Controller signals
 * start the springs or pass values straight to the card; the results view's signals are kept in a
 * list of their own, since that view can be replaced. The card pointer is null once the widget is
 * destroyed, so the opacity callback and the allocation check it first.
 */
#include "quicksearch/QuickSearchStage.h"

#include "design/ChildWidgets.h"
#include "design/Springs.h"
#include "quicksearch/QuickSearchController.h"
#include "quicksearch/QuickSearchView.h"
#include "store/SharedAnimations.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace tavro {

QuickSearchStage::QuickSearchStage(QuickSearchController& controller)
    : controller_(controller)
    , opacity_(*this, 0, [this](double value) {
        // Null until the constructor's body makes the card, and again after destruction; a spring
        // step at either time has nothing to fade.
        if (!card_)
            return;
        // Held to 0 … 1 because a spring can swing past its target: 1.03 is set as 1.
        card_->set_opacity(std::clamp(value, 0.0, 1.0));
        // A card faded out takes no clicks and no keys.
        card_->set_child_visible(value > 0.001 || controller_.isShown.get());
    })
    , scale_(*this, 1, [this](double) { queue_allocate(); })
    , expansion_(*this, 0, [this](double) { queue_allocate(); })
{
    add_css_class("quick-search-stage");
    set_overflow(Gtk::Overflow::HIDDEN);
    card_ = Gtk::make_managed<QuickSearchView>(
        controller.model(), controller.look.get(), controller.focusRequest.get(), controller.actions());
    card_->set_parent(*this);
    // Clear and hidden, to match the opacity spring's starting 0; onShownChanged() below brings
    // the card in when the controller already shows.
    card_->set_opacity(0);
    card_->set_child_visible(false);

    signal_destroy().connect([this] {
        // Connections go first, so no signal from the controller or the card reaches a handler
        // once the pointer is null.
        connections_.clear();
        resultsConnections_.clear();
        card_ = nullptr;
        ChildWidgets::unparentChildren(*this);
    });

    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect(sigc::mem_fun(*this, &QuickSearchStage::onPressed));
    add_controller(click);

    connections_.emplace_back(controller.look.changed.connect([this] { card_->setLook(controller_.look.get()); }));
    connections_.emplace_back(
        controller.focusRequest.changed.connect([this] { card_->setFocusRequest(controller_.focusRequest.get()); }));
    connections_.emplace_back(controller.placement.changed.connect([this] { queue_allocate(); }));
    connections_.emplace_back(controller.isShown.changed.connect(sigc::mem_fun(*this, &QuickSearchStage::onShownChanged)));
    connections_.emplace_back(card_->shownChanged.connect(sigc::mem_fun(*this, &QuickSearchStage::onBodyChanged)));
    connections_.emplace_back(
        controller.resultsWebViewChanged.connect(sigc::mem_fun(*this, &QuickSearchStage::followResults)));
    followResults();
    // Read after followResults(), which may have filled the card. The jump puts it at the matching
    // frame without a motion.
    expansion_.jumpTo(card_->shown() == QuickSearchBody::empty ? 0 : 1);
    onShownChanged();
}

QuickSearchStage::~QuickSearchStage()
{
    connections_.clear();
    resultsConnections_.clear();
    ChildWidgets::unparentChildren(*this);
}

void QuickSearchStage::followResults()
{
    // The old results view is let go of before the new one is looked at, so a replaced view no
    // longer drives the card.
    resultsConnections_.clear();
    auto& results = controller_.resultsWebView();
    if (!results)
        return;
    resultsConnections_.emplace_back(
        results->webViewChanged.connect(sigc::mem_fun(*this, &QuickSearchStage::showResultsPage)));
    resultsConnections_.emplace_back(
        results->loadStateChanged.connect(sigc::mem_fun(*this, &QuickSearchStage::showResultsPage)));
    showResultsPage();
}

void QuickSearchStage::showResultsPage()
{
    auto& results = controller_.resultsWebView();
    if (!card_ || !results)
        return;
    auto& page = results->webView();
    // A missing page is passed on as null, which makes the card let go of the one it had.
    card_->setResultsPage(page ? Glib::wrap(page->widget()) : nullptr);
    using Kind = QuickSearchWebView::LoadState::Kind;
    auto& state = results->loadState();
    switch (state.kind) {
    case Kind::idle:
        card_->setLoadState(QuickSearchLoadState::idle());
        break;
    case Kind::loading:
        card_->setLoadState(QuickSearchLoadState::loading());
        break;
    case Kind::loaded:
        card_->setLoadState(QuickSearchLoadState::loaded());
        break;
    case Kind::failed:
        card_->setLoadState(QuickSearchLoadState::failed(state.message));
        break;
    }
}

void QuickSearchStage::onShownChanged()
{
    // Hiding moves only the opacity; scale and frame stay as they are, so the card fades in place.
    if (!controller_.isShown.get()) {
        opacity_.animateTo(0, SharedAnimations::settleSpring);
        return;
    }
    // The fade in starts from an opacity at which the card may be hidden, so it is made visible
    // before the springs start.
    card_->set_child_visible(true);
    bool calm = reduceMotion(*this);
    // A card still fading out grows back from where it is; one gone grows in
    // from a little smaller.
    if (opacity_.value() <= 0.001 && !calm)
        scale_.jumpTo(insertionScale);
    // Under Reduce Motion the card stands at full size at once and only fades.
    if (calm) {
        scale_.jumpTo(1);
        opacity_.animateTo(1, SharedAnimations::settleSpring);
    } else {
        scale_.animateTo(1, SharedAnimations::quickSpring);
        opacity_.animateTo(1, SharedAnimations::quickSpring);
    }
}

void QuickSearchStage::onBodyChanged()
{
    expansion_.animateTo(card_->shown() == QuickSearchBody::empty ? 0 : 1, SharedAnimations::quickSpring);
}

QuickSearchPlacement::Rect QuickSearchStage::cardFrame() const
{
    auto& placement = controller_.placement.get();
    if (!placement)
        return {};
    // A straight mix of the two frames: with heights 60 and 500, a quarter of the way gives 60 +
    // 440 × 0.25 = 170. The clamp keeps a springy overshoot from drawing the card beyond either
    // frame.
    double t = std::clamp(expansion_.value(), 0.0, 1.0);
    auto& a = placement->collapsed;
    auto& b = placement->expanded;
    auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return { mix(a.x, b.x), mix(a.y, b.y), mix(a.width, b.width), mix(a.height, b.height) };
}

void QuickSearchStage::onPressed(int, double x, double y)
{
    if (!controller_.isShown.get())
        return;
    // Tested against the unscaled frame. Left and top edges count as inside, right and bottom as
    // outside: a card at x 100 and 600 wide holds 100 up to, but not including, 700.
    auto frame = cardFrame();
    if (x >= frame.x && x < frame.right() && y >= frame.y && y < frame.bottom())
        return;
    controller_.hide();
}

Gtk::SizeRequestMode QuickSearchStage::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void QuickSearchStage::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The panel decides the stage's size; the card never resizes it.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void QuickSearchStage::size_allocate_vfunc(int, int, int)
{
    if (!card_)
        return;
    auto frame = cardFrame();
    // GTK wants every child measured before it is allocated.
    int ignored = 0;
    card_->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, ignored, ignored, ignored);
    card_->measure(Gtk::Orientation::VERTICAL, int(std::lround(frame.width)), ignored, ignored, ignored, ignored);
    // Rounded to whole pixels and kept from going below zero, which GTK does not accept as a size.
    int width = std::max(0, int(std::lround(frame.width)));
    int height = std::max(0, int(std::lround(frame.height)));
    float scale = float(scale_.value());
    // Scaled about the card's top centre.
    graphene_point_t anchor = GRAPHENE_POINT_INIT(float(frame.x + frame.width / 2), float(frame.y));
    graphene_point_t back = GRAPHENE_POINT_INIT(float(-frame.width / 2), 0.f);
    // Read from the last step back: the card's top centre moves to the origin, is scaled there,
    // then moves to the anchor. At x 100, width 600 and scale 0.96 the edges land at 112 and 688,
    // and the top stays put. Each call takes over the transform it is given, and the allocation
    // takes the last, so none is released here.
    auto* transform = gsk_transform_translate(nullptr, &anchor);
    transform = gsk_transform_scale(transform, scale, scale);
    transform = gsk_transform_translate(transform, &back);
    gtk_widget_allocate(GTK_WIDGET(card_->gobj()), width, height, -1, transform);
}

} // namespace tavro

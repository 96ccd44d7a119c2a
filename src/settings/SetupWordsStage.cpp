/*
 * Swaps one set of words for another inside a single widget. show() hands the current child to a
 * list of leaving children, each with its own opacity spring, and parents the new child with an
 * arrival spring. Each arrival step sets opacity and asks for a new allocation, where
 * currentOffset() turns the spring's value into a downward shift. Faded children are unparented
 * later, from an idle callback, and releaseChildren() stops the springs before any child goes.
 */
#include "settings/SetupWordsStage.h"

#include "design/ChildWidgets.h"

#include <glibmm/main.h>

#include <algorithm>

namespace tavro {

SetupWordsStage::SetupWordsStage()
    : Glib::ObjectBase("TavroSetupWordsStage")
{
    add_css_class("setup-words-stage");
    // The destructor calls releaseChildren() as well; whichever runs second finds the springs and
    // pointers already cleared.
    destroyConnection_ = signal_destroy().connect([this] { releaseChildren(); });
}

SetupWordsStage::~SetupWordsStage()
{
    releaseChildren();
}

void SetupWordsStage::releaseChildren()
{
    idle_.disconnect();
    // The springs call back into the words: they stop before the words go.
    arrival_.reset();
    leaving_.clear();
    current_ = nullptr;
    ChildWidgets::unparentChildren(*this);
}

void SetupWordsStage::show(Gtk::Widget& words, bool animated, const SharedAnimations::Spring& spring, bool rises)
{
    if (current_) {
        auto* going = current_;
        going->set_can_target(false);
        // Starts from the opacity reached so far, so words replaced halfway through their arrival
        // fade from there instead of jumping to full.
        auto fade = std::make_unique<SpringValue>(*this, going->get_opacity(), [this, going](double value) {
            going->set_opacity(std::clamp(value, 0.0, 1.0));
            // dropLeft() destroys the spring that is running this callback, hence the wait for
            // idle; one pending idle serves all the words that finish meanwhile.
            if (value <= 0 && !idle_.connected())
                idle_ = Glib::signal_idle().connect([this] {
                    dropLeft();
                    return false;
                });
        });
        leaving_.push_back(Leaving { going, std::move(fade) });
        if (animated)
            leaving_.back().opacity->animateTo(0, spring);
        else
            leaving_.back().opacity->jumpTo(0);
    }
    // The old arrival callback writes to current_, so it has to go before that pointer names the
    // new words.
    arrival_.reset();
    current_ = &words;
    rises_ = rises;
    words.set_parent(*this);
    arrival_ = std::make_unique<SpringValue>(*this, 0, [this](double value) {
        current_->set_opacity(std::clamp(value, 0.0, 1.0));
        queue_allocate();
    });
    words.set_opacity(0);
    if (animated)
        arrival_->animateTo(1, spring);
    else
        arrival_->jumpTo(1);
    queue_resize();
}

double SetupWordsStage::currentOffset() const
{
    if (!rises_ || !arrival_)
        return 0;
    // With the spring at 0.25 the words sit 7.5 points low; an overshoot to 1.05 is clamped and
    // gives 0.
    return rise * (1 - std::clamp(arrival_->value(), 0.0, 1.0));
}

void SetupWordsStage::dropLeft()
{
    std::erase_if(leaving_, [](Leaving& leaving) {
        // Words whose spring still moves stay in the list; a later step at or below 0 schedules
        // another pass.
        if (leaving.opacity->value() > 0 || leaving.opacity->isAnimating())
            return false;
        leaving.opacity.reset();
        leaving.words->unparent();
        return true;
    });
}

Gtk::SizeRequestMode SetupWordsStage::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void SetupWordsStage::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (current_)
        current_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void SetupWordsStage::size_allocate_vfunc(int width, int height, int)
{
    // Leaving words keep the height they need, drawn where they were.
    for (auto& leaving : leaving_) {
        int minimum = 0, natural = 0, ignored = 0;
        leaving.words->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        // If the new words get a height of 200 and the leaving ones need 260, the latter are given
        // 260.
        gtk_widget_allocate(leaving.words->gobj(), width, std::max(height, minimum), -1, nullptr);
    }
    if (!current_)
        return;
    // The shift is a transform on the child, so the measured size stays the same while the words
    // rise.
    graphene_point_t below = GRAPHENE_POINT_INIT(0, float(currentOffset()));
    gtk_widget_allocate(current_->gobj(), width, height, -1, gsk_transform_translate(nullptr, &below));
}

} // namespace tavro

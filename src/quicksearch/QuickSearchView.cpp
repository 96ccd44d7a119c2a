/*
 * Builds the card's widgets once and from then on only switches, fades and refills them. Model
 * signals lead to update(), which refreshes the field row and then calls updateBody(); a new
 * results page or load state goes to updateBody() directly. There the body is chosen from the
 * model's content and from what is at hand to show it, and the fade and shownChanged run only when
 * the card goes between empty and filled. User actions leave through copied callbacks, since one
 * of them may end the view. After destruction the child pointers are stale, and destroyed_ guards
 * their use.
 */
#include "quicksearch/QuickSearchView.h"

#include "commandbar/CommandBarFont.h"
#include "design/BackdropWash.h"
#include "design/ChildWidgets.h"
#include "design/GlassPanel.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitLook.h"

#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace tavro {

// The card's column, drawn over the space's wash.
class QuickSearchView::Content : public Gtk::Box {
public:
    explicit Content(const QuickSearchView& card)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
        , card_(card)
    {
        add_css_class("quick-search-content");
        set_valign(Gtk::Align::FILL);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        // Style, theme and transparency are read at each draw, so a change in any of them needs
        // only a redraw of this column.
        double opacity = card_.currentWashOpacity();
        if (opacity > 0) {
            BackdropWash wash { card_.look_.theme.stops(washBase) };
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
            gtk_snapshot_push_opacity(snapshot->gobj(), opacity);
            wash.draw(snapshot->gobj(), bounds, get_direction() == Gtk::TextDirection::RTL);
            gtk_snapshot_pop(snapshot->gobj());
        }
        // The children come last, on top of the wash and outside its opacity.
        Gtk::Box::snapshot_vfunc(snapshot);
    }

private:
    const QuickSearchView& card_; // not owned: the card owns this column
};

namespace {

// Holds a wrapping label to a width: the label's lines break there and the
// holder centres it in what it is given.
class AtMostWide : public Gtk::Widget {
public:
    AtMostWide(Gtk::Widget& child, int widest)
        : child_(child)
        , widest_(widest)
    {
        child_.set_parent(*this);
        signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
    }
    ~AtMostWide() override { ChildWidgets::unparentChildren(*this); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        // Both widths are capped: with a widest of 300, a label that would like 520 asks for 300,
        // and one that needs 180 keeps 180.
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
            minimum = std::min(minimum, widest_);
            natural = std::min(natural, widest_);
        } else {
            // The height must be asked for at the width the child will really get, or its lines
            // would break differently from what was measured. With a widest of 300, an offer of
            // 500 measures at 300, one of 200 at 200, and no offer (-1) at 300.
            int width = forSize < 0 ? widest_ : std::min(forSize, widest_);
            child_.measure(orientation, width, minimum, natural, minimumBaseline, naturalBaseline);
        }
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        // What is left over is split evenly: 500 offered with a widest of 300 puts the child at x
        // 100.
        int childWidth = std::min(width, widest_);
        Gtk::Allocation allocation((width - childWidth) / 2, 0, childWidth, height);
        child_.size_allocate(allocation, -1);
    }

private:
    Gtk::Widget& child_; // owned by GTK as our child
    int widest_;
};

} // namespace

QuickSearchView::QuickSearchView(QuickSearchModel& model, QuickSearchLook look, int focusRequest, QuickSearchActions actions)
    : model_(model)
    , look_(std::move(look))
    , focusRequest_(focusRequest)
    , actions_(std::move(actions))
    , bodyOpacity_(*this, 0, [this](double value) {
        // A fade that outlives the card's children (it goes with the card) draws nothing.
        if (destroyed_)
            return;
        // Track and content area share one fade, so they come and go together.
        track_->set_opacity(value);
        results_->set_opacity(value);
        // Faded out: gone, so the card's natural height is the field row's.
        if (value <= 0 && shown_ == QuickSearchBody::empty) {
            // Both conditions count: a fade also begins at 0 on its way in, and by then shown_
            // already names the new body, so the widgets stay visible.
            track_->set_visible(false);
            results_->set_visible(false);
        }
    })
{
    set_layout_manager(Gtk::BinLayout::create());
    // A managed card's C object goes before its C++ destructor runs: its
    // children (and with them the borrowed page) are let go of then.
    signal_destroy().connect([this] {
        // The model's and the search's signals are cut before the children go, so neither can
        // start an update on widgets being taken apart.
        connections_.clear();
        followedChanged_.disconnect();
        followed_.reset();
        ChildWidgets::unparentChildren(*this);
        destroyed_ = true;
    });
    // The card's shadow is drawn by this outer widget, the glass's shape.
    add_css_class("quick-search-card");

    magnifier_ = Gtk::make_managed<Gtk::Image>();
    magnifier_->set_from_icon_name(iconNameForSymbol("magnifyingglass"));
    magnifier_->add_css_class(CommandBarFont::symbol.cssClass);
    magnifier_->add_css_class(KitColor::Text::secondary);
    magnifier_->set_size_request(20, -1);
    magnifier_->set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(magnifier_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    // Only the text and the focus request are known to the field at first; its callbacks arrive
    // with the update() that ends this constructor.
    QuickSearchField::Value first;
    first.shown = model_.fieldText();
    first.focusRequest = focusRequest_;
    field_ = Gtk::make_managed<QuickSearchField>(std::move(first));
    field_->set_valign(Gtk::Align::CENTER);

    hint_ = Gtk::make_managed<Gtk::Button>(hintText);
    hint_->add_css_class("deepsearch-pill");
    hint_->add_css_class("quick-search-hint");
    hint_->set_valign(Gtk::Align::CENTER);
    // A click on the hint leaves the keyboard in the search field.
    hint_->set_focus_on_click(false);
    hint_->set_tooltip_text(hintTooltip);
    if (auto* words = dynamic_cast<Gtk::Label*>(hint_->get_child())) {
        words->set_single_line_mode(true);
        words->set_wrap(false);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(hint_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, hintLabel,
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, hintDescription, -1);
    hint_->signal_clicked().connect([this] { deepSearchAction(); });
    hintReveal_ = Gtk::make_managed<Gtk::Revealer>();
    hintReveal_->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    // The spring's response is in seconds and the revealer wants milliseconds: 0.3 would become
    // 300.
    hintReveal_->set_transition_duration(guint(SharedAnimations::settleSpring.response * 1000));
    hintReveal_->set_valign(Gtk::Align::CENTER);
    hintReveal_->set_child(*hint_);

    // A narrow column of small print, so the field keeps most of the row;
    // the tooltip holds the whole sentence should a translation run longer.
    unavailable_ = Gtk::make_managed<Gtk::Label>();
    unavailable_->add_css_class("quick-search-unavailable");
    unavailable_->add_css_class(KitColor::Text::secondary);
    unavailable_->set_wrap(true);
    unavailable_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The line limit works only together with wrapping and an ellipsis, both set here; text past
    // the third line is cut with one.
    unavailable_->set_lines(3);
    unavailable_->set_ellipsize(Pango::EllipsizeMode::END);
    // The same count as least and most keeps the column at one width whatever the sentence.
    unavailable_->set_width_chars(26);
    unavailable_->set_max_width_chars(26);
    unavailable_->set_justify(Gtk::Justification::RIGHT);
    unavailable_->set_xalign(1);
    unavailableReveal_ = Gtk::make_managed<Gtk::Revealer>();
    unavailableReveal_->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    unavailableReveal_->set_transition_duration(guint(SharedAnimations::settleSpring.response * 1000));
    unavailableReveal_->set_valign(Gtk::Align::CENTER);
    unavailableReveal_->set_child(*unavailable_);

    fieldRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    fieldRow_->add_css_class("quick-search-field-row");
    // The glass edge above and below makes up the rest of the height: a row of 60 with an edge of
    // 1 asks for 58. The width is left free.
    fieldRow_->set_size_request(-1, fieldRowHeight - 2 * glassEdge);
    fieldRow_->append(*magnifier_);
    fieldRow_->append(*field_);
    fieldRow_->append(*hintReveal_);
    fieldRow_->append(*unavailableReveal_);

    track_ = Gtk::make_managed<QuickSearchTrack>();
    // Hidden together with the content area until something fills the card, so the empty card is
    // only as high as its field row.
    track_->set_visible(false);

    host_ = Gtk::make_managed<QuickSearchResultsHost>();
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconNameForSymbol("exclamationmark.triangle"));
    icon->add_css_class("quick-search-failure-icon");
    icon->add_css_class(KitColor::Text::secondary);
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    failureText_ = Gtk::make_managed<Gtk::Label>();
    failureText_->add_css_class("quick-search-failure-text");
    failureText_->add_css_class(KitColor::Text::secondary);
    failureText_->set_wrap(true);
    failureText_->set_justify(Gtk::Justification::CENTER);
    failure_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    failure_->add_css_class("quick-search-failure");
    failure_->set_halign(Gtk::Align::CENTER);
    failure_->set_valign(Gtk::Align::CENTER);
    failure_->append(*icon);
    // The label is wrapped in a width holder because a label alone would take one long line where
    // there is room.
    failure_->append(*Gtk::make_managed<AtMostWide>(*failureText_, failureTextWidth));

    results_ = Gtk::make_managed<Gtk::Stack>();
    results_->add_css_class("quick-search-results");
    results_->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    results_->set_transition_duration(guint(SharedAnimations::settleSpring.response * 1000));
    results_->set_vexpand(true);
    results_->set_hexpand(true);
    // Square above, rounded like the card below: the page never draws
    // over the card's lower corners.
    results_->set_overflow(Gtk::Overflow::HIDDEN);
    // Copied before each call: going back or opening a page may hide the
    // card and end this view.
    answer_ = Gtk::make_managed<DeepSearchAnswerView>(
        nullptr,
        [this] {
            auto back = actions_.back;
            if (back)
                back();
        },
        [this](const std::string& address) {
            auto open = actions_.open;
            // An address that does not parse opens nothing.
            auto url = Url::parse(address);
            if (open && url)
                open(*url);
        });
    results_->add(*host_, "page");
    results_->add(*failure_, "failure");
    results_->add(*answer_, "answer");
    results_->set_visible(false);

    content_ = Gtk::make_managed<Content>(*this);
    content_->append(*fieldRow_);
    content_->append(*track_);
    content_->append(*results_);

    glass_ = Gtk::make_managed<GlassPanel>(cornerRadius);
    glass_->set_overflow(Gtk::Overflow::HIDDEN);
    glass_->setChild(content_);
    glass_->set_parent(*this);

    // One edit can set off several of these signals; they share a handler so that change() can
    // fold them into a single update.
    for (auto* signal : { &model_.text.changed, &model_.completion.changed, &model_.content.changed,
             &model_.deepSearch.changed, &model_.isDeepSearchOffered.changed, &model_.deepSearchUnavailable.changed })
        connections_.emplace_back(signal->connect(sigc::mem_fun(*this, &QuickSearchView::onModelChanged)));
    // Reduce Transparency is part of this look and decides the wash's opacity, so the column is
    // drawn again.
    connections_.emplace_back(KitLook::changed().connect([this] { content_->queue_draw(); }));

    // setLook() skips a look equal to the present one, so the first tint has to be set here.
    track_->setTint(trackTint(look_.theme));
    update();
}

QuickSearchView::~QuickSearchView()
{
    connections_.clear();
    followedChanged_.disconnect();
    ChildWidgets::unparentChildren(*this);
}

QuickSearchBody QuickSearchView::bodyFor(const QuickSearchModel::Content& content, bool hasResultsPage, bool hasDeepSearch)
{
    // The content alone is not enough: results without a page, or a Deep Search without its model,
    // leave the card empty rather than opening it on a blank area.
    switch (content.kind) {
    case QuickSearchModel::Content::Case::results:
        return hasResultsPage ? QuickSearchBody::results : QuickSearchBody::empty;
    case QuickSearchModel::Content::Case::deepSearch:
        return hasDeepSearch ? QuickSearchBody::answer : QuickSearchBody::empty;
    case QuickSearchModel::Content::Case::empty:
        return QuickSearchBody::empty;
    }
    return QuickSearchBody::empty;
}

double QuickSearchView::washOpacity(WindowStyle style, bool reduceTransparency)
{
    // Reduce Transparency outranks the window style: a see-through window's 0.6 becomes 1.
    if (reduceTransparency)
        return 1.0;
    switch (style) {
    case WindowStyle::glassControls:
    case WindowStyle::glassSidebar:
        return 0.42;
    case WindowStyle::seeThrough:
        return 0.6;
    case WindowStyle::solid:
        return 1.0;
    }
    return 1.0;
}

GlassFloor::RGB QuickSearchView::trackTint(const SpaceTheme& theme)
{
    // A theme always has a colour; the fallback's stands in for one without.
    const auto& colors = theme.colors.empty() ? SpaceTheme::fallback().colors : theme.colors;
    return colors.front().color();
}

bool QuickSearchView::isLoading(
    QuickSearchBody body, const QuickSearchLoadState& state, const std::optional<DeepSearchModel::Phase>& answerPhase)
{
    using Kind = DeepSearchModel::Phase::Kind;
    // Only the body on show counts: a page loading behind an answer does not start the track. For
    // an answer, searching, reading and writing count as loading; any other phase, or none, does
    // not.
    switch (body) {
    case QuickSearchBody::results:
        return state.isLoading();
    case QuickSearchBody::answer:
        return answerPhase
            && (answerPhase->kind == Kind::searching || answerPhase->kind == Kind::reading
                || answerPhase->kind == Kind::writing);
    case QuickSearchBody::empty:
        break;
    }
    return false;
}

double QuickSearchView::currentWashOpacity() const
{
    return washOpacity(look_.style, KitLook::reduceTransparency());
}

bool QuickSearchView::showsBody() const
{
    // While the card empties the stack is still visible, but shown_ is already empty, so this
    // turns false as the fade starts, not when it ends.
    return !destroyed_ && shown_ != QuickSearchBody::empty && results_->get_visible();
}

bool QuickSearchView::showsHint() const
{
    // Tells where the revealer is heading, so it is true from the start of the fade in and false
    // from the start of the fade out.
    return !destroyed_ && hintReveal_->get_reveal_child();
}

bool QuickSearchView::showsUnavailableReason() const
{
    return !destroyed_ && unavailableReveal_->get_reveal_child();
}

bool QuickSearchView::showsAnswer() const
{
    return showsBody() && shown_ == QuickSearchBody::answer && results_->get_visible_child() == answer_;
}

std::optional<std::string> QuickSearchView::shownFailure() const
{
    // A failed load is reported only while the results body shows; behind an answer or an empty
    // card it stays unmentioned.
    if (!showsBody() || shown_ != QuickSearchBody::results || loadState_.kind != QuickSearchLoadState::Case::failed)
        return std::nullopt;
    return failureText_->get_text().raw();
}

void QuickSearchView::setLook(const QuickSearchLook& look)
{
    if (look == look_)
        return;
    look_ = look;
    if (destroyed_)
        return;
    track_->setTint(trackTint(look_.theme));
    content_->queue_draw();
}

void QuickSearchView::setFocusRequest(int request)
{
    // The number matters only by being different from the last one; repeating it asks for nothing.
    if (request == focusRequest_)
        return;
    focusRequest_ = request;
    update();
}

void QuickSearchView::setActions(QuickSearchActions actions)
{
    // No update is needed: the callbacks look up actions_ at the moment they run.
    actions_ = std::move(actions);
}

void QuickSearchView::setResultsPage(Gtk::Widget* page)
{
    // Compared by address alone. The page is borrowed, so its owner must hand over null or a new
    // page before the old one goes.
    if (page == resultsPage_)
        return;
    resultsPage_ = page;
    updateBody();
}

void QuickSearchView::setLoadState(const QuickSearchLoadState& state)
{
    if (state == loadState_)
        return;
    loadState_ = state;
    updateBody();
}

template <typename Change>
void QuickSearchView::change(Change&& makeChange)
{
    // Signals that arrive while the counter is above zero only mark the view stale. An edit that
    // changes text, completion and content thus gives one update at the end instead of three, and
    // the field is never refreshed from a half-changed model. When calls nest, the inner one
    // leaves the counter at 1 and the outermost does the update.
    ++changing_;
    makeChange();
    --changing_;
    if (changing_ == 0 && stale_)
        update();
}

void QuickSearchView::onModelChanged()
{
    stale_ = true;
    if (changing_ == 0)
        update();
}

void QuickSearchView::update()
{
    // Cleared at the start, so a model change made during the update marks the view stale anew.
    stale_ = false;
    if (destroyed_)
        return;
    QuickSearchField::Value value;
    value.shown = model_.fieldText();
    value.focusRequest = focusRequest_;
    // Edits and accepted completions go through change(), since both may set off several model
    // signals at once.
    value.onEdit = [this](const std::string& text, bool allowsCompletion) {
        change([&] { model_.edit(text, allowsCompletion); });
    };
    value.onAcceptCompletion = [this] { change([&] { model_.acceptCompletion(); }); };
    value.onKey = [this](QuickSearchField::Key key) { onKey(key); };
    field_->update(std::move(value));
    hintReveal_->set_reveal_child(model_.isDeepSearchOffered.get());
    const auto& reason = model_.deepSearchUnavailable.get();
    // The hint comes before the reason, so the two revealers are never both open; an empty reason
    // counts as none.
    bool showsReason = !model_.isDeepSearchOffered.get() && reason && !reason->empty();
    // The text is written only when there is a reason to show, so the old sentence stays readable
    // while it fades out.
    if (showsReason) {
        unavailable_->set_text(*reason);
        unavailable_->set_tooltip_text(*reason);
    }
    unavailableReveal_->set_reveal_child(showsReason);
    // Must come before updateBody(), which uses followed_ to decide whether an answer can show.
    followDeepSearch();
    updateBody();
}

// The answer view shows the model's Deep Search as it goes; the track
// follows its phase.
void QuickSearchView::followDeepSearch()
{
    const auto& search = model_.deepSearch.get();
    if (search == followed_)
        return;
    followedChanged_.disconnect();
    // The answer view moves to the new search while followed_ still holds the old one, so the old
    // one is not released under it.
    answer_->follow(search.get());
    followed_ = search;
    if (followed_)
        followedChanged_ = followed_->changed.connect([this] { updateBody(); });
}

void QuickSearchView::updateBody()
{
    if (destroyed_)
        return;
    QuickSearchBody body = bodyFor(model_.content.get(), resultsPage_ != nullptr, followed_ != nullptr);
    // Between results and an answer only the content area changes (it
    // cross-fades); the card moves only when it empties or fills.
    bool bodyChanged = (body == QuickSearchBody::empty) != (shown_ == QuickSearchBody::empty);
    // Set before the fade starts, because the fade's callback reads it to decide whether to hide
    // the widgets.
    shown_ = body;

    if (body == QuickSearchBody::results) {
        // Put back whenever it is elsewhere: a rebuilt web view replaces the old.
        host_->attach(resultsPage_);
        bool failed = loadState_.kind == QuickSearchLoadState::Case::failed;
        if (failed)
            failureText_->set_text(loadState_.message);
        // On failure the page stays in its host behind the message, ready to be shown again when
        // the load state changes.
        results_->set_visible_child(failed ? static_cast<Gtk::Widget&>(*failure_) : *host_);
    } else {
        // The page is let go of, not destroyed: its owner keeps it for the
        // next search.
        host_->dismantle();
        // When the card empties, the stack's choice is left alone, so an answer fades out in place
        // instead of switching to something else first.
        if (body == QuickSearchBody::answer)
            results_->set_visible_child(*answer_);
    }
    std::optional<DeepSearchModel::Phase> phase;
    if (followed_)
        phase = followed_->phase();
    // Runs on every pass, even when the card stays filled, because the load state or the answer's
    // phase can change without the body changing.
    track_->setLoading(isLoading(body, loadState_, phase));

    if (!bodyChanged)
        return;
    // Made visible before the fade in, which only changes opacity; on the way out the fade's
    // callback hides them once it reaches 0.
    if (body != QuickSearchBody::empty) {
        track_->set_visible(true);
        results_->set_visible(true);
    }
    bodyOpacity_.animateTo(body == QuickSearchBody::empty ? 0 : 1, SharedAnimations::settleSpring);
    // Sent last, when shown() already gives the new body; the stage reads it to move the card
    // between its two frames.
    shownChanged.emit();
}

void QuickSearchView::onKey(QuickSearchField::Key key)
{
    // Copied first: the action may hide the card and end this view.
    std::function<void()> action;
    switch (key) {
    case QuickSearchField::Key::return_:
        action = actions_.submit;
        break;
    case QuickSearchField::Key::deepSearch:
        action = actions_.deepSearch;
        break;
    case QuickSearchField::Key::escape:
        action = actions_.escape;
        break;
    }
    // An action that was not supplied makes its key do nothing.
    if (action)
        action();
}

void QuickSearchView::deepSearchAction()
{
    // The hint runs the same action as the field's Deep Search key, copied for the same reason as
    // in onKey().
    auto action = actions_.deepSearch;
    if (action)
        action();
}

} // namespace tavro

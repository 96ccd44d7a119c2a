/*
 * Shows one answer as a scrolling column: the question, a progress line, the answer text, the rows
 * of sources and a footer. Whenever a followed model signals a change, its state is gathered into
 * a QuickSearchAnswer, and `setAnswer` compares that with the one held so that only the parts that
 * differ are updated. The optional parts sit in revealers that `prepareFade` sets up once and
 * `fade` then drives. Clicks on links and source rows leave through the open handler, and only for
 * http and https addresses.
 */
#include "quicksearch/DeepSearchAnswerView.h"

#include "design/HoverRow.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"
#include "favicon/FaviconView.h"
#include "platform/Url.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace tavro {

namespace {

// The shared settle spring is 0.18 s; the fades take as long.
constexpr unsigned fadeMilliseconds = 180;
constexpr int sourceRowHeight = 44;
constexpr int faviconSize = 20;

// A part that fades in and out. A cross-fading revealer keeps its child's
// size while hidden, so once faded out it leaves the column altogether.
void prepareFade(Gtk::Revealer& revealer, Gtk::Widget& child)
{
    revealer.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    revealer.set_transition_duration(fadeMilliseconds);
    revealer.set_child(child);
    revealer.set_reveal_child(false);
    revealer.set_visible(false);
    // The part may leave the layout only once its fade-out has ended. The signal also comes at the
    // end of a fade-in, so the handler checks that the part is both meant to be hidden and fully
    // hidden.
    revealer.property_child_revealed().signal_changed().connect([&revealer] {
        if (!revealer.get_reveal_child() && !revealer.get_child_revealed())
            revealer.set_visible(false);
    });
}

void fade(Gtk::Revealer& revealer, bool shown)
{
    // Visible first: a revealer that is not on screen has no transition to run.
    if (shown)
        revealer.set_visible(true);
    revealer.set_reveal_child(shown);
    // If the child already counts as hidden there is no fade-out to wait for, so the part goes at
    // once. Otherwise the handler from `prepareFade` hides it when the transition ends.
    if (!shown && !revealer.get_child_revealed())
        revealer.set_visible(false);
}

Gtk::Label& startLabel(Gtk::Label& label, const char* cssClass)
{
    // `xalign` places the text inside the label and `halign` the label inside its parent. Callers
    // whose text wraps set `halign` to FILL afterwards, so this call has to come first.
    label.set_xalign(0);
    label.set_halign(Gtk::Align::START);
    label.add_css_class(cssClass);
    return label;
}

// Decorative: assistive technologies skip it.
void hideFromAssistiveTechnologies(Gtk::Widget& widget)
{
    g_object_set(widget.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
}

bool isWebAddress(const std::string& address)
{
    const char* scheme = g_uri_peek_scheme(address.c_str());
    return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

} // namespace

QuickSearchAnswer QuickSearchAnswer::of(const DeepSearchModel& model)
{
    return { model.query(), model.phase(), model.answer(), model.sources() };
}

// One source and the widgets that show it. The pointers own nothing, so destroying a SourceRow
// takes nothing off the screen: `updateSources` has to remove `reveal` from the column itself.
struct DeepSearchAnswerView::SourceRow {
    DeepSearchModel::Source source;
    Gtk::Revealer* reveal = nullptr; // managed: owned by the sources column
    HoverRow* row = nullptr; // managed: owned by `reveal`
    // Wears the `hovered` class for as long as `row` reports a hover.
    Gtk::Box* content = nullptr;
    Connection hover;
};

DeepSearchAnswerView::DeepSearchAnswerView(
    std::shared_ptr<FaviconStore> favicons, std::function<void()> onBack, OpenHandler onOpen)
    : favicons_(std::move(favicons))
    , onBack_(std::move(onBack))
    , onOpen_(std::move(onOpen))
{
    add_css_class("deepsearch-answer");
    // Without horizontal scrolling the column is held to the view's width, which makes the long
    // labels wrap.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);
    // Everything inside: soft globes, and a hover fill of white at 5 %.
    KitEnvironment::setRowHoverFill(*this, KitColor::Fill::panel);

    // The text lines up 24 points from either side; pills and rows reach
    // 8 points further, so that their fills stand out past the text.
    column_.set_margin_start(16);
    column_.set_margin_end(16);
    column_.set_margin_top(14);
    column_.set_margin_bottom(24);
    column_.set_valign(Gtk::Align::START);
    set_child(column_);

    buildBackPill();
    column_.append(backPill_);

    startLabel(query_, "deepsearch-query");
    query_.set_wrap(true);
    // Wrapping text takes the column's whole width, not a guess of its own.
    query_.set_halign(Gtk::Align::FILL);
    // Breaks inside a word when that word alone is wider than the line, as a long address can be.
    query_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    query_.set_selectable(true);
    query_.set_margin_top(14);
    query_.set_margin_start(8);
    query_.set_margin_end(8);
    column_.append(query_);

    phaseIcon_.set_pixel_size(13);
    hideFromAssistiveTechnologies(phaseIcon_);
    phaseWords_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    phaseWords_.set_transition_duration(fadeMilliseconds);
    // The stack takes the width of the label on show, not of the wider one, and glides from one
    // size to the next.
    phaseWords_.set_hhomogeneous(false);
    phaseWords_.set_interpolate_size(true);
    // A cross-fade needs the old and the new wording at the same time, so the labels take turns;
    // see `updatePhaseLine`.
    for (auto& label : phaseLabels_) {
        startLabel(label, "deepsearch-phase");
        label.set_wrap(true);
        label.set_halign(Gtk::Align::FILL);
        phaseWords_.add(label);
    }
    phaseRow_.add_css_class("deepsearch-phase-line");
    phaseRow_.append(phaseIcon_);
    phaseWords_.set_hexpand(true);
    phaseRow_.append(phaseWords_);
    phaseRow_.set_margin_top(8);
    phaseRow_.set_margin_start(8);
    phaseRow_.set_margin_end(8);
    prepareFade(phaseReveal_, phaseRow_);
    column_.append(phaseReveal_);

    startLabel(answerText_, "deepsearch-answer-text");
    answerText_.set_wrap(true);
    answerText_.set_halign(Gtk::Align::FILL);
    answerText_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    answerText_.set_selectable(true);
    answerText_.set_use_markup(true);
    answerText_.set_margin_top(14);
    answerText_.set_margin_start(8);
    answerText_.set_margin_end(8);
    // `false` connects the handler ahead of GTK's own, which would hand the address to the
    // desktop's default program.
    answerText_.signal_activate_link().connect(sigc::mem_fun(*this, &DeepSearchAnswerView::activateLink), false);
    prepareFade(answerReveal_, answerText_);
    column_.append(answerReveal_);

    // The header is a heading for assistive technologies.
    sourcesHeader_ = Glib::wrap(GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING,
        "label", "SOURCES", nullptr)));
    startLabel(*sourcesHeader_, "deepsearch-sources-header");
    sourcesHeader_->set_margin_start(8);
    sourcesHeader_->set_margin_bottom(4);
    sourcesColumn_.append(*sourcesHeader_);
    sourcesColumn_.set_margin_top(26);
    prepareFade(sourcesReveal_, sourcesColumn_);
    column_.append(sourcesReveal_);

    footerIcon_.set_from_icon_name(iconNameForSymbol("lock.laptopcomputer"));
    footerIcon_.set_pixel_size(12);
    hideFromAssistiveTechnologies(footerIcon_);
    footer_.add_css_class("deepsearch-footer");
    footer_.append(footerIcon_);
    footer_.append(startLabel(footerText_, "deepsearch-footer-text"));
    footer_.set_margin_top(14);
    footer_.set_margin_start(8);
    prepareFade(footerReveal_, footer_);
    column_.append(footerReveal_);

    // `setAnswer` touches only what differs from the answer held, so the parts are brought in line
    // with the starting answer here.
    updatePhaseLine();
    updateAnswer();
    updateSources();
    updateFooter();
}

DeepSearchAnswerView::~DeepSearchAnswerView() = default;

void DeepSearchAnswerView::buildBackPill()
{
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name(iconNameForSymbol("chevron.left"));
    chevron->set_pixel_size(12);
    hideFromAssistiveTechnologies(*chevron);
    label->append(*chevron);
    label->append(*Gtk::make_managed<Gtk::Label>("Results"));
    backPill_.set_child(*label);
    backPill_.add_css_class("deepsearch-pill");
    backPill_.set_has_frame(false);
    backPill_.set_halign(Gtk::Align::START);
    backPill_.set_tooltip_text("Back to Results");
    // The visible word "Results" does not say that the button leads back, so assistive
    // technologies get the full phrase. The -1 ends the argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(backPill_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Back to Results", -1);
    backPill_.signal_clicked().connect([this] {
        if (onBack_)
            onBack_();
    });
}

void DeepSearchAnswerView::follow(DeepSearchModel* model)
{
    // Dropping the old connection first keeps a model followed earlier from overwriting the new
    // one's answer. Null only ends the following: the last answer stays on show.
    modelChanged_.disconnect();
    if (!model)
        return;
    modelChanged_ = model->changed.connect([this, model] { setAnswer(QuickSearchAnswer::of(*model)); });
    // Shows the model's present state now; the signal alone would leave the view stale until the
    // next change.
    setAnswer(QuickSearchAnswer::of(*model));
}

// The wording for a phase, or none when the line should go away. Reading with `found` at 2 gives
// "Read 2 of 3 pages…"; the 3 is fixed wording and does not come from the phase.
std::optional<std::string> DeepSearchAnswerView::phaseLine(const DeepSearchModel::Phase& phase, bool hasText)
{
    using Kind = DeepSearchModel::Phase::Kind;
    switch (phase.kind) {
    case Kind::searching:
        return "Searching the web…";
    case Kind::reading:
        if (phase.found == 0)
            return "Reading the top results…";
        return "Read " + std::to_string(phase.found) + " of 3 pages…";
    case Kind::writing:
        return hasText ? "Writing…" : "Writing your answer…";
    case Kind::failed:
        return phase.message;
    case Kind::done:
        break;
    }
    return std::nullopt;
}

std::string DeepSearchAnswerView::footerText(std::size_t sourceCount)
{
    // Only a count of 1 takes the singular: 0 gives "0 sources".
    return "Written on this computer from " + std::to_string(sourceCount) + (sourceCount == 1 ? " source" : " sources");
}

void DeepSearchAnswerView::setAnswer(const QuickSearchAnswer& answer)
{
    // The new answer is stored before any update runs, because the update functions read `answer_`
    // and not the parameter.
    QuickSearchAnswer old = std::exchange(answer_, answer);
    if (answer_.query != old.query)
        query_.set_text(answer_.query);
    // The phase line depends on the text only through its being empty or not, so an answer that
    // grows from 10 to 500 characters leaves the line alone.
    if (answer_.phase != old.phase || answer_.text.empty() != old.text.empty())
        updatePhaseLine();
    if (answer_.text != old.text)
        updateAnswer();
    if (answer_.sources != old.sources)
        updateSources();
    if (answer_.phase != old.phase || answer_.sources.size() != old.sources.size())
        updateFooter();
}

const Gtk::Label& DeepSearchAnswerView::phaseLabel() const
{
    // After the line has faded out this label still holds the last wording, since
    // `updatePhaseLine` returns before it touches the labels.
    return phaseLabels_[shownPhaseLabel_];
}

void DeepSearchAnswerView::updatePhaseLine()
{
    auto line = phaseLine(answer_.phase, !answer_.text.empty());
    if (!line) {
        fade(phaseReveal_, false);
        return;
    }
    bool failed = answer_.phase.kind == DeepSearchModel::Phase::Kind::failed;
    phaseIcon_.set_from_icon_name(iconNameForSymbol(failed ? "exclamationmark.circle" : "sparkle"));
    if (failed)
        phaseRow_.add_css_class("failed");
    else
        phaseRow_.remove_css_class("failed");
    // A new wording fades in over the old one.
    if (std::string(phaseLabels_[shownPhaseLabel_].get_text()) != *line) {
        // If a line is on show, the new wording goes into the other label (0 becomes 1, 1 becomes
        // 0) and the stack fades across to it. If none is, the current label is reused, as there
        // is nothing to fade from.
        bool wasShown = phaseReveal_.get_reveal_child();
        shownPhaseLabel_ = wasShown ? 1 - shownPhaseLabel_ : shownPhaseLabel_;
        phaseLabels_[shownPhaseLabel_].set_text(*line);
        phaseWords_.set_visible_child(phaseLabels_[shownPhaseLabel_]);
    }
    // Runs even when the wording is unchanged: a line that had faded out may come back with the
    // same words.
    fade(phaseReveal_, true);
}

void DeepSearchAnswerView::updateAnswer()
{
    if (answer_.text.empty()) {
        fade(answerReveal_, false);
        answerText_.set_text("");
        return;
    }
    // The label parses this as Pango markup, so `styledAnswer` has to return well-formed markup
    // with any literal "<" or "&" escaped.
    answerText_.set_markup(DeepSearchModel::styledAnswer(answer_.text));
    fade(answerReveal_, true);
}

bool DeepSearchAnswerView::activateLink(const Glib::ustring& uri)
{
    // Only web pages open, and always in a browser tab; never another program.
    std::string address = uri;
    if (isWebAddress(address) && onOpen_)
        onOpen_(address);
    // True means handled, for a refused address as well: a "mailto:" link then does nothing, where
    // false would let GTK's own handler launch it.
    return true;
}

// Returns the row still hidden and outside the column; `updateSources` inserts it and starts its
// fade.
std::unique_ptr<DeepSearchAnswerView::SourceRow> DeepSearchAnswerView::makeSourceRow(const DeepSearchModel::Source& source)
{
    auto row = std::make_unique<SourceRow>();
    row->source = source;
    // The click handler keeps its own copy, because `source` refers into an answer that a later
    // `setAnswer` replaces.
    std::string url = source.url;
    row->row = Gtk::make_managed<HoverRow>(sourceRowHeight, [this, url] {
        if (onOpen_ && isWebAddress(url))
            onOpen_(url);
    });
    row->row->add_css_class("deepsearch-source-row");
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->row->button().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
        (source.title + ", " + source.site).c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Opens in a new tab.", -1);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    content->add_css_class("deepsearch-source");
    auto parsed = Url::parse(source.url);
    // An address that does not parse still gets its row; the icon is then made without a URL.
    auto* icon = Gtk::make_managed<FaviconView>(favicons_, parsed ? std::optional<Url>(*parsed) : std::nullopt, faviconSize);
    icon->set_valign(Gtk::Align::CENTER);
    content->append(*icon);

    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    names->set_valign(Gtk::Align::CENTER);
    // The names take all the spare width, which pushes the arrow to the far end.
    names->set_hexpand(true);
    for (auto [text, cssClass] : { std::pair { source.title, "deepsearch-source-title" }, { source.site, "deepsearch-source-site" } }) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        startLabel(*label, cssClass);
        // One line cut off with an ellipsis keeps a long title within the fixed row height.
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        names->append(*label);
    }
    content->append(*names);

    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name(iconNameForSymbol("arrow.up.right"));
    arrow->set_pixel_size(10);
    arrow->add_css_class("deepsearch-source-arrow");
    hideFromAssistiveTechnologies(*arrow);
    arrow->set_valign(Gtk::Align::CENTER);
    arrow->set_margin_start(12);
    content->append(*arrow);
    row->row->setContent(content);
    row->content = content;

    HoverRow* hoverRow = row->row;
    row->hover = hoverRow->hoverChanged.connect([hoverRow, content] {
        if (hoverRow->isHovered())
            content->add_css_class("hovered");
        else
            content->remove_css_class("hovered");
    });

    row->reveal = Gtk::make_managed<Gtk::Revealer>();
    prepareFade(*row->reveal, *row->row);
    return row;
}

void DeepSearchAnswerView::updateSources()
{
    // Rows are kept by the source's id; a new one fades in where it belongs.
    std::vector<std::unique_ptr<SourceRow>> kept;
    for (const auto& source : answer_.sources) {
        // A reused row is moved out and leaves a null behind in `rows_`, hence the null test. A
        // source listed twice therefore gets two rows, the second one newly made if only one
        // existed.
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row && row->source == source; });
        if (found != rows_.end())
            kept.push_back(std::move(*found));
        else
            kept.push_back(makeSourceRow(source));
    }
    // Whatever is not null here matched no source. With rows A, B, C and sources A, C, D, rows A
    // and C have moved to `kept`, D is new, and B is taken out without a fade.
    for (auto& gone : rows_) {
        if (gone)
            sourcesColumn_.remove(*gone->reveal);
    }
    rows_ = std::move(kept);
    // Each row is placed right after the one before it, starting from the header, so the column
    // ends up in the order of the sources.
    Gtk::Widget* previous = sourcesHeader_;
    for (auto& row : rows_) {
        // GTK reorders only a child the box already has and inserts only a widget without a
        // parent, so kept and new rows need different calls.
        if (row->reveal->get_parent())
            sourcesColumn_.reorder_child_after(*row->reveal, *previous);
        else
            sourcesColumn_.insert_child_after(*row->reveal, *previous);
        fade(*row->reveal, true);
        previous = row->reveal;
    }
    fade(sourcesReveal_, !rows_.empty());
}

void DeepSearchAnswerView::updateFooter()
{
    bool done = answer_.phase.kind == DeepSearchModel::Phase::Kind::done;
    // The text is set only when done, so a footer on its way out keeps its words while it fades.
    if (done)
        footerText_.set_text(footerText(answer_.sources.size()));
    fade(footerReveal_, done);
}

// The rows from top to bottom. The pointers are borrowed: one stays good only until an update
// drops its source.
std::vector<HoverRow*> DeepSearchAnswerView::sourceRows() const
{
    std::vector<HoverRow*> rows;
    for (const auto& row : rows_)
        rows.push_back(row->row);
    return rows;
}

} // namespace tavro

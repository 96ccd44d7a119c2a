/*
 * Builds one row's widgets once, then refills the same widgets with each new result. `update`
 * swaps icon, texts, colours and accessible label, touching the icon only when it differs from the
 * result stored last. Clicks and pointer motion go out through the two callbacks. Motion is first
 * checked against a trail shared with the other rows. Title and subtitle are laid out by a small
 * group widget that borrows the row's labels.
 */
#include "commandbar/CommandBarRow.h"

#include "commandbar/CommandBarFont.h"
#include "favicon/FaviconView.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "store/SharedAnimations.h"

#include <gtk/gtk.h>

namespace tavro {

// Title and subtitle on one line: the title keeps its room first, the
// subtitle takes what is left, and each truncates at its end.
class CommandBarRow::TitleGroup : public Gtk::Widget {
public:
    static constexpr int spacing = 8;

    TitleGroup(Gtk::Label& title, Gtk::Label& subtitle) : title_(title), subtitle_(subtitle)
    {
        title_.insert_at_end(*this);
        subtitle_.insert_at_end(*this);
        set_hexpand(true);
    }
    // GTK expects a widget to have let go of its children before it is finalized. The labels are
    // the row's members, so they are unparented here, not deleted.
    ~TitleGroup() override
    {
        title_.unparent();
        subtitle_.unparent();
    }

protected:
    // Neither dimension depends on the other, so `measure_vfunc` can ignore the size it is asked
    // for.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    // Widths add up and heights take the larger. A title of 100 and a subtitle of 60 ask for 168
    // with the gap; with the subtitle hidden, only 100.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        for (auto* label : { &title_, &subtitle_ }) {
            if (!label->get_visible())
                continue;
            int childMinimum = 0, childNatural = 0, ignored = 0;
            label->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
            if (orientation == Gtk::Orientation::HORIZONTAL) {
                bool second = label == &subtitle_ && title_.get_visible();
                minimum += childMinimum + (second ? spacing : 0);
                natural += childNatural + (second ? spacing : 0);
            } else {
                minimum = std::max(minimum, childMinimum);
                natural = std::max(natural, childNatural);
            }
        }
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        int titleMinimum = 0, titleNatural = 0, ignored = 0;
        title_.measure(Gtk::Orientation::HORIZONTAL, -1, titleMinimum, titleNatural, ignored, ignored);
        // The title takes its natural width up to the whole group, but no less than its minimum,
        // as GTK warns of smaller allocations. In 300, a title of 200 leaves the subtitle to start
        // at 208 with 92.
        int titleWidth = std::max(titleMinimum, std::min(titleNatural, width));
        title_.size_allocate(Gtk::Allocation(0, 0, titleWidth, height), -1);
        if (subtitle_.get_visible()) {
            int start = titleWidth + spacing;
            int subtitleMinimum = 0, ignoredNatural = 0;
            subtitle_.measure(Gtk::Orientation::HORIZONTAL, -1, subtitleMinimum, ignoredNatural, ignored, ignored);
            subtitle_.size_allocate(Gtk::Allocation(start, 0, std::max(subtitleMinimum, width - start), height), -1);
        }
    }

private:
    Gtk::Label& title_; // not owned: the row's, which outlives this group
    Gtk::Label& subtitle_;
};

CommandBarRow::CommandBarRow(std::shared_ptr<PointerTrail> trail, std::function<void(CommandBarRow&)> onHover,
    std::function<void(CommandBarRow&)> onCommit, std::shared_ptr<FaviconStore> favicons)
    : onHover_(std::move(onHover))
    , onCommit_(std::move(onCommit))
    , favicons_(std::move(favicons))
    , presence_(*this, 1, [this](double value) { set_opacity(value); })
{
    add_css_class("command-bar-row");
    // Neither tabbing nor clicking moves the keyboard focus to a row, so it stays with the widget
    // that has it.
    set_focusable(false);
    set_focus_on_click(false);
    set_size_request(-1, height);

    // The slot is wider than the 16 point symbol or site icon in it, so the titles start at the
    // same place whichever is shown.
    iconSlot_.set_size_request(20, -1);
    iconSlot_.set_halign(Gtk::Align::START);
    iconSlot_.set_valign(Gtk::Align::CENTER);
    symbol_.set_pixel_size(16);
    symbol_.set_size_request(16, 16);
    symbol_.add_css_class(CommandBarFont::rowSymbol.cssClass);
    symbol_.add_css_class(KitColor::Text::secondary);
    iconSlot_.append(symbol_);

    for (auto* label : { &title_, &subtitle_ }) {
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        label->set_xalign(0);
    }
    title_.add_css_class(CommandBarFont::title.cssClass);
    title_.add_css_class(KitColor::Text::primary);
    subtitle_.add_css_class(CommandBarFont::subtitle.cssClass);
    titles_ = std::make_unique<TitleGroup>(title_, subtitle_);

    spacer_.set_size_request(12, -1);

    hint_.add_css_class(CommandBarFont::hint.cssClass);
    hint_.set_single_line_mode(true);
    returnGlyph_.set_from_icon_name(iconNameForSymbol("return"));
    returnGlyph_.add_css_class(CommandBarFont::returnGlyph.cssClass);
    returnGlyph_.add_css_class("command-bar-return-glyph");
    hintGroup_.append(hint_);
    hintGroup_.append(returnGlyph_);
    hintGroup_.set_valign(Gtk::Align::CENTER);

    content_.add_css_class("command-bar-row-content");
    content_.set_valign(Gtk::Align::CENTER);
    content_.append(iconSlot_);
    content_.append(*titles_);
    content_.append(spacer_);
    content_.append(hintGroup_);
    set_child(content_);

    signal_clicked().connect([this] {
        // The callback is copied first, so that it stays alive while it runs even if it destroys
        // this row.
        auto commit = onCommit_;
        if (commit)
            commit(*this);
    });

    trail_ = std::move(trail);
    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_motion().connect(sigc::mem_fun(*this, &CommandBarRow::onPointerMotion));
    add_controller(motion_);
}

// Defined here, where `TitleGroup` is complete: the `unique_ptr` to it could not be destroyed from
// the header.
CommandBarRow::~CommandBarRow() = default;

void CommandBarRow::update(const CommandBarResult& result, bool isHighlighted)
{
    // `hasResult_` covers the first call: a first result with the same symbol and address as the
    // empty `result_` would otherwise get no icon set up.
    if (!hasResult_ || result.symbol != result_.symbol || result.iconURL != result_.iconURL) {
        if (result.symbol) {
            symbol_.set_from_icon_name(iconNameForSymbol(*result.symbol));
            symbol_.set_visible(true);
            if (favicon_)
                favicon_->set_visible(false);
        } else {
            symbol_.set_visible(false);
            if (!favicon_) {
                // Made when a result first comes without a symbol, then kept and only hidden, so a
                // row that alternates between the two kinds reuses one view.
                favicon_ = Gtk::make_managed<FaviconView>(favicons_, result.iconURL, 16);
                favicon_->set_halign(Gtk::Align::START);
                favicon_->set_valign(Gtk::Align::CENTER);
                iconSlot_.append(*favicon_);
            } else {
                favicon_->setUrl(result.iconURL);
            }
            favicon_->set_visible(true);
        }
    }
    title_.set_text(result.title);
    subtitle_.set_text(result.subtitle);
    // Hidden rather than left empty, so that `TitleGroup` drops the gap too.
    subtitle_.set_visible(!result.subtitle.empty());
    hint_.set_text(result.hint);
    hint_.set_visible(!result.hint.empty());

    const char* quiet = KitColor::Text::secondary;
    const char* bright = KitColor::Text::primary;
    for (Gtk::Widget* widget : { static_cast<Gtk::Widget*>(&subtitle_), static_cast<Gtk::Widget*>(&hint_),
             static_cast<Gtk::Widget*>(&returnGlyph_) }) {
        // One class goes as the other comes, so a label never carries both colours. On the first
        // call there may be nothing to remove, which does no harm.
        widget->remove_css_class(isHighlighted ? quiet : bright);
        widget->add_css_class(isHighlighted ? bright : quiet);
    }
    // The glyph keeps its room on every row; only the highlighted one shows it.
    returnGlyph_.set_opacity(isHighlighted ? 1 : 0);
    if (isHighlighted)
        add_css_class("highlighted");
    else
        remove_css_class("highlighted");

    // Read out as one name, such as "Title, Subtitle", or the title alone.
    std::string label = result.subtitle.empty() ? result.title : result.title + ", " + result.subtitle;
    auto* accessible = GTK_ACCESSIBLE(Gtk::Widget::gobj());
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, result.hint.c_str(), -1);
    gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED, gboolean(isHighlighted), -1);

    // Stored last, because the icon check above compares with the previous result.
    result_ = result;
    highlighted_ = isHighlighted;
    hasResult_ = true;
}

void CommandBarRow::fadeIn()
{
    // Without the jump the spring would already rest at 1, where the constructor starts it, and
    // nothing would fade.
    presence_.jumpTo(0);
    presence_.animateTo(1, SharedAnimations::settleSpring);
}

bool CommandBarRow::showsFavicon() const
{
    return favicon_ && favicon_->get_visible() && !symbol_.get_visible();
}

// The trail needs coordinates that all rows share. When the list shifts under a resting pointer,
// the point within a row changes but the point in the window does not. Gives nothing while the row
// is in no window.
std::optional<std::pair<double, double>> CommandBarRow::inRoot(double x, double y) const
{
    GtkRoot* root = gtk_widget_get_root(const_cast<GtkWidget*>(Gtk::Widget::gobj()));
    if (!root)
        return std::nullopt;
    graphene_point_t local = GRAPHENE_POINT_INIT(float(x), float(y));
    graphene_point_t inRoot;
    if (!gtk_widget_compute_point(const_cast<GtkWidget*>(Gtk::Widget::gobj()), GTK_WIDGET(root), &local, &inRoot))
        return std::nullopt;
    return std::pair<double, double> { inRoot.x, inRoot.y };
}

// Rows built or moved under a resting pointer get crossing events, and
// sometimes a motion, at the point where the pointer already was: only a
// motion to another point is the person's hand, and only that asks for the
// highlight. Crossings say nothing about movement and are not counted.
void CommandBarRow::onPointerMotion(double x, double y)
{
    auto point = inRoot(x, y);
    if (!point || !trail_)
        return;
    // An empty trail counts as no movement: a first motion at (100, 50) is only recorded, and a
    // next one at (100, 51) asks for the highlight.
    bool moved = trail_->last && *trail_->last != *point;
    // Recorded before the callback, which may rearrange rows: motions they then get at this same
    // point compare as unmoved.
    trail_->last = point;
    if (moved && onHover_)
        onHover_(*this);
}

} // namespace tavro

/*
 * Builds a banner's content twice, as one line and as two, and lets a private layout widget pick
 * the form that fits the width it gets. Both forms are filled from the held move by a walk over
 * the widget tree that finds labels by their CSS class, so a new move changes texts without
 * rebuilding anything. Mapping the banner plays its entrance and announces the move. Later changes
 * of the move or of its reachability announce it too, while the banner is mapped, and a set of ids
 * shared with the owner keeps an announcement from being repeated.
 */
#include "browser/HeldMoveNotice.h"

#include "design/AccessibleState.h"

#include "platform/Text.h"
#include "design/GlassPanel.h"
#include "platform/Connection.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/PageNotice.h"

#include <adwaita.h>
#include <gtkmm/image.h>

namespace tavro {

namespace {

constexpr size_t shownLimit = 60;
// One less than the limit, which leaves room for the ellipsis: a cut text is 59 graphemes and "…",
// 60 in all.
constexpr size_t cutTo = 59;
constexpr int bannerMaximumWidth = 640;
constexpr int bannerInset = 12;
constexpr int pillHeight = 24;

Gtk::Label* textLabel(const std::string& text, const KitFont& font)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(font.cssClass);
    label->add_css_class(KitColor::Text::primary);
    label->set_xalign(0);
    return label;
}

Gtk::Image* symbol()
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconNameForSymbol("arrow.turn.up.right"));
    image->add_css_class("held-move-symbol");
    image->add_css_class(KitColor::Text::secondary);
    setHiddenFromAccessibility(*image, true);
    return image;
}

} // namespace

// The two forms of the banner's content, showing the first that fits the
// width it is given: the one-line form at its ideal width, else the two-line
// one.
class HeldMoveNotice::Layout : public Gtk::Widget {
public:
    Layout(Gtk::Widget& wide, Gtk::Widget& narrow)
        : Glib::ObjectBase("TavroHeldMoveLayout")
        , wide_(wide)
        , narrow_(narrow)
    {
        wide_.set_parent(*this);
        narrow_.set_parent(*this);
        // Managed, our destructor runs too late: the children go at dispose.
        disposal_ = signal_destroy().connect([this] { letChildrenGo(); });
    }
    ~Layout() override { letChildrenGo(); }

    void letChildrenGo()
    {
        if (childrenGone_)
            return;
        // Set before the children go, so that a second call, from the destructor after the destroy
        // signal, or a measure in between touches neither of them.
        childrenGone_ = true;
        wide_.unparent();
        narrow_.unparent();
    }

    bool showsWide() const { return showsWide_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

    // Across, the layout can shrink to the narrow form's minimum but asks for the wide form's
    // natural width. With a narrow minimum of 200 and a wide natural width of 520 it reports 200
    // and 520.
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        if (childrenGone_)
            return;
        int wideMinimum, wideNatural, narrowMinimum, narrowNatural, ignored;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            wide_.measure(orientation, -1, wideMinimum, wideNatural, ignored, ignored);
            narrow_.measure(orientation, -1, narrowMinimum, narrowNatural, ignored, ignored);
            minimum = narrowMinimum;
            // GTK requires a natural size no smaller than the minimum, which the wide form alone
            // does not guarantee.
            natural = std::max(narrowMinimum, wideNatural);
            return;
        }
        // The same test as in the allocation, so that the height asked for a width belongs to the
        // form that width will show.
        auto& shown = fitsWide(forSize) ? wide_ : narrow_;
        shown.measure(orientation, forSize, minimum, natural, ignored, ignored);
    }

    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        if (childrenGone_)
            return;
        showsWide_ = fitsWide(width);
        // The form left out is not mapped, yet it can still be measured, which fitsWide needs of
        // the wide form at the next change of width. Hiding it with set_visible would make it
        // measure as 0.
        wide_.set_child_visible(showsWide_);
        narrow_.set_child_visible(!showsWide_);
        auto& shown = showsWide_ ? wide_ : narrow_;
        shown.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

private:
    bool fitsWide(int width) const
    {
        // GTK passes -1 when the other dimension is not constrained, so the ideal form is taken.
        if (width < 0)
            return true;
        int minimum, natural, ignored;
        wide_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        // Compares with the natural width, not the minimum: if that is 520, a width of 520 shows
        // one line and 519 shows two.
        return width >= natural;
    }

    Gtk::Widget& wide_; // ours, as children
    Gtk::Widget& narrow_;
    bool showsWide_ = true;
    bool childrenGone_ = false;
    Connection disposal_; // goes before a stack-made layout is disposed
};

HeldMoveNotice::HeldMoveNotice(HeldMove held, bool isReachable, std::set<Uuid>& announced, std::function<void()> stay,
    std::function<void()> go)
    : Glib::ObjectBase("TavroHeldMoveNotice")
    , Gtk::Box(Gtk::Orientation::VERTICAL)
    , held_(std::move(held))
    , isReachable_(isReachable)
    , announced_(announced)
    , stay_(std::move(stay))
    , go_(std::move(go))
{
    add_css_class("held-move-notice");
    set_valign(Gtk::Align::START);
    set_margin_top(bannerInset);
    set_margin_start(bannerInset);
    set_margin_end(bannerInset);
    build();
    // Needs the layout that build made. The value is the one already stored, so this only applies
    // it to the widgets and announces nothing.
    setReachable(isReachable_);
    // Rests at 1, fully shown, until on_map starts it from 0.
    entrance_ = std::make_unique<SpringValue>(*this, 1.0, [this](double value) {
        // A spring can overshoot its target, and opacity must stay between 0 and 1.
        set_opacity(std::clamp(value, 0.0, 1.0));
        // Slides in from 8 points above its place.
        set_margin_top(bannerInset - int((1 - value) * 8));
    });
}

HeldMoveNotice::~HeldMoveNotice() = default;

// Everything in the two forms is made twice, since a widget can have only one parent; the lambdas
// make a new set at each call.
void HeldMoveNotice::build()
{
    auto buttons = [this] {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* goButton = Gtk::make_managed<Gtk::Button>("Go");
        goButton->add_css_class("pill-button");
        goButton->set_size_request(-1, pillHeight);
        goButton->signal_clicked().connect([this] {
            if (go_)
                go_();
        });
        row->append(*goButton);
        row->append(*PageNotice::makeButton("Stay", PageNotice::ButtonKind::primary, PageNotice::ButtonSize::compact,
            [this] {
                if (stay_)
                    stay_();
            }));
        return row;
    };
    // Made empty: refreshTexts finds the label by its class and fills it in.
    auto address = [] {
        auto* label = textLabel("", KitFont::smallStrong);
        label->add_css_class("held-move-address");
        // Gives up the beginning when space is short, so the end of the host, which tells whose
        // site it is, stays readable.
        label->set_ellipsize(Pango::EllipsizeMode::START);
        label->set_single_line_mode(true);
        return label;
    };

    auto* wide = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    wide->add_css_class("wide");
    wide->append(*symbol());
    auto* wideMessage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    wideMessage->add_css_class("held-move-message");
    wideMessage->set_hexpand(true);
    wideMessage->append(*textLabel(messagePrefix, KitFont::small));
    auto* wideAddress = address();
    wideAddress->set_ellipsize(Pango::EllipsizeMode::NONE); // the one line keeps its ideal size
    wideMessage->append(*wideAddress);
    wideMessage->append(*textLabel(".", KitFont::small));
    wide->append(*wideMessage);
    auto* wideButtons = buttons();
    wideButtons->set_valign(Gtk::Align::CENTER);
    wide->append(*wideButtons);

    auto* narrow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    narrow->add_css_class("narrow");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* narrowSymbol = symbol();
    narrowSymbol->set_valign(Gtk::Align::START);
    top->append(*narrowSymbol);
    auto* narrowMessage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    narrowMessage->add_css_class("held-move-message");
    narrowMessage->set_hexpand(true);
    std::string firstLine = messagePrefix;
    // Drops the space that ends the prefix, which parts it from the address only when both are on
    // one line. The prefix must go on ending in a space, or a letter is lost here.
    firstLine.pop_back();
    narrowMessage->append(*textLabel(firstLine, KitFont::small));
    auto* secondLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* narrowAddress = address();
    narrowAddress->set_hexpand(false);
    secondLine->append(*narrowAddress);
    secondLine->append(*textLabel(".", KitFont::small));
    narrowMessage->append(*secondLine);
    top->append(*narrowMessage);
    narrow->append(*top);
    auto* narrowButtons = buttons();
    narrowButtons->set_halign(Gtk::Align::END);
    narrow->append(*narrowButtons);

    layout_ = Gtk::make_managed<Layout>(*wide, *narrow);
    layout_->set_margin(8);
    layout_->set_margin_start(12); // 8, and 4 more on the leading side

    auto* panel = Gtk::make_managed<GlassPanel>(16);
    panel->setChild(layout_);
    auto* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), bannerMaximumWidth);
    // Equal to the maximum, so the banner follows the pane's full width up to 640 and then stops,
    // with no gradual tightening before it.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), bannerMaximumWidth);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(panel->gobj()));
    gtk_box_append(gobj(), clamp);
    // Comes last, because the walk reaches only labels already attached under the banner.
    refreshTexts();
}

void HeldMoveNotice::refreshTexts()
{
    auto shown = shownAddress(held_.url);
    // Every label tagged as the address shows it, in both forms.
    std::vector<GtkWidget*> pending { GTK_WIDGET(gobj()) };
    while (!pending.empty()) {
        auto* widget = pending.back();
        pending.pop_back();
        if (gtk_widget_has_css_class(widget, "held-move-address"))
            gtk_label_set_text(GTK_LABEL(widget), shown.c_str());
        if (gtk_widget_has_css_class(widget, "held-move-message")) {
            gtk_widget_set_tooltip_text(widget, held_.url.string().c_str());
            // The message is split over several labels and its address may be cut, so the box that
            // holds them carries the whole sentence as its accessible name.
            auto text = announcement(held_.url);
            gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
        }
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
}

bool HeldMoveNotice::isWide() const
{
    return layout_->showsWide();
}

void HeldMoveNotice::setHeld(HeldMove held)
{
    if (held == held_)
        return;
    // Compared before held_ is overwritten. A move with the same id but other contents only
    // refreshes the texts; a new id is also announced.
    bool isAnother = held.id != held_.id;
    held_ = std::move(held);
    refreshTexts();
    if (isAnother && get_mapped())
        announceIfNeeded();
}

void HeldMoveNotice::setReachable(bool reachable)
{
    bool changed = reachable != isReachable_;
    isReachable_ = reachable;
    layout_->set_sensitive(reachable);
    set_can_target(reachable);
    setHiddenFromAccessibility(*this, !reachable);
    // Becoming reachable makes up for an announcement held back earlier; becoming unreachable
    // passes through here too, but announceIfNeeded returns at once.
    if (changed && get_mapped())
        announceIfNeeded();
}

void HeldMoveNotice::on_map()
{
    Gtk::Box::on_map();
    // Starts over at each mapping, so the banner slides in again whenever it comes back on screen.
    entrance_->jumpTo(0);
    entrance_->animateTo(1, SharedAnimations::quickSpring);
    announceIfNeeded();
}

void HeldMoveNotice::announceIfNeeded()
{
    // An unreachable move is not recorded as announced, so it still gets its turn once the banner
    // can be reached.
    if (!isReachable_ || announced_.contains(held_.id))
        return;
    announced_.insert(held_.id);
    // An announcer set to an empty function is skipped, though the move already counts as
    // announced.
    if (auto& announce = announcer())
        announce(*this, announcement(held_.url));
}

// Hands out a reference to the one function shared by all banners, so assigning to it replaces the
// announcer for each of them.
std::function<void(HeldMoveNotice&, const std::string&)>& HeldMoveNotice::announcer()
{
    static std::function<void(HeldMoveNotice&, const std::string&)> announce
        = [](HeldMoveNotice& notice, const std::string& text) {
              setAccessibleDescription(notice, text);
          };
    return announce;
}

std::string HeldMoveNotice::shownAddress(const Url& url)
{
    auto& host = url.host();
    if (host && !host->empty()) {
        size_t count = graphemeCount(*host);
        if (count < shownLimit + 1)
            return *host;
        // Keeps the end of the host: of 80 graphemes the first 80 - 59 = 21 go, and the ellipsis
        // stands in their place. A host of exactly 60 is returned whole above.
        return "…" + std::string(droppingGraphemes(*host, count - cutTo));
    }
    auto& text = url.string();
    size_t count = graphemeCount(text);
    if (count < shownLimit + 1)
        return text;
    auto rest = droppingGraphemes(text, cutTo);
    // Keeps the beginning instead. The rest is what follows the first 59 graphemes, so taking its
    // bytes off the total gives the byte length of those 59 without splitting a character.
    return text.substr(0, text.size() - rest.size()) + "…";
}

std::string HeldMoveNotice::announcement(const Url& url)
{
    auto& host = url.host();
    // Without a host the address is named as the banner shows it, so in that case a long one is
    // cut here too.
    auto named = host && !host->empty() ? *host : shownAddress(url);
    return messagePrefix + named + ".";
}

} // namespace tavro

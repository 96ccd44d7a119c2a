/*
 * Draws the sections as two complete rows of buttons, one with names and one with symbols only,
 * and shows whichever fits at each allocation. A click only reports the section through the
 * callback; the look changes when `setCurrent` is called, which marks the buttons and starts the
 * slide. The slide moves nothing itself: each step queues an allocation, and the allocation places
 * the fill between its old rectangle and the current button. Measuring, row choice and fill
 * therefore meet in `size_allocate_vfunc`.
 */
#include "library/LibrarySectionBar.h"

#include "design/ChildWidgets.h"
#include "design/IconCatalogue.h"
#include "design/SpringValue.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Entries stand in the order of the enum's values, because `names()` uses the section as an index.
// A new section also needs the array sizes here and in `Row` raised.
constexpr std::array<LibrarySectionBar::Names, 4> sectionNames { {
    { LibrarySection::history, "History", "clock", "Search history" },
    { LibrarySection::bookmarks, "Bookmarks", "bookmark", "Search bookmarks" },
    { LibrarySection::downloads, "Downloads", "arrow.down.circle", "Search downloads" },
    { LibrarySection::archived, "Archived", "archivebox", "Search archived tabs" },
} };

// Rounds to the nearest pixel: from 10 to 20 at 0.25 gives 12.5, hence 13. Progress is not
// clamped, so a value of 1.1 gives 21, past the end.
int mix(int from, int to, double progress)
{
    return int(std::lround(from + (to - from) * progress));
}

} // namespace

const LibrarySectionBar::Names& LibrarySectionBar::names(LibrarySection section)
{
    return sectionNames[size_t(section)];
}

LibrarySectionBar::LibrarySectionBar(std::function<void(LibrarySection)> choose)
    : Glib::ObjectBase("TavroLibrarySectionBar"), choose_(std::move(choose))
{
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sections", -1);
    add_css_class("library-section-bar");

    fill_ = Gtk::make_managed<Gtk::Box>();
    fill_->add_css_class("library-section-fill");
    // The pointer passes through the fill, which is decoration and is hidden from assistive
    // technologies as well.
    fill_->set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(fill_->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    fill_->set_parent(*this);
    named_ = makeRow(true);
    symbols_ = makeRow(false);
    // Starts at 1, which means arrived: the fill rests on the current button until a section
    // change sets the value back to 0.
    slide_ = std::make_unique<SpringValue>(*this, 1.0, [this](double) { queue_allocate(); });
    stop_ = std::make_unique<LibraryFocusStop>(*this, LibraryFocus::sections);
    signal_destroy().connect([this] {
        stop_.reset();
        slide_.reset();
        ChildWidgets::unparentChildren(*this);
    });
    refreshButtons();
}

LibrarySectionBar::~LibrarySectionBar()
{
    stop_.reset();
    slide_.reset();
    ChildWidgets::unparentChildren(*this);
}

LibrarySectionBar::Row LibrarySectionBar::makeRow(bool withNames)
{
    Row row;
    row.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    row.box->add_css_class(withNames ? "library-section-row-named" : "library-section-row-symbols");
    for (auto& names : sectionNames) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(iconNameForSymbol(names.symbol));
        symbol->add_css_class("library-section-symbol");
        label->append(*symbol);
        if (withNames) {
            auto* name = Gtk::make_managed<Gtk::Label>(names.barName);
            name->add_css_class("library-section-name");
            label->append(*name);
        }
        button->set_child(*label);
        button->add_css_class("flat");
        button->add_css_class("library-section-button");
        // The bar is the keyboard stop, never one of its buttons.
        button->set_focusable(false);
        button->set_focus_on_click(false);
        button->set_tooltip_text(names.barName);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, names.barName, -1);
        // The section is captured by value, while `current_` is read at the click, so a click on
        // the button that is current by then does nothing.
        button->signal_clicked().connect([this, section = names.section] {
            if (section != current_ && choose_)
                choose_(section);
        });
        row.buttons[size_t(names.section)] = button;
        row.box->append(*button);
    }
    row.box->set_parent(*this);
    return row;
}

// Which row this looks in is settled by the last allocation, so a reference kept across a resize
// may point to a button in the hidden row.
Gtk::Button& LibrarySectionBar::button(LibrarySection section)
{
    return *shownRow().buttons[size_t(section)];
}

void LibrarySectionBar::setCurrent(LibrarySection section)
{
    if (section == current_)
        return;
    current_ = section;
    // Starting from the rectangle last shown, not from the old button, keeps a change in mid-slide
    // smooth: a fill at x 50 on its way from 0 to 100 sets off from 50.
    refreshButtons();
    // The fill glides from where it is now to the new section's button.
    fillFrom_ = fillShown_;
    if (fillPlaced_ && get_mapped()) {
        slide_->jumpTo(0);
        slide_->animateTo(1, SharedAnimations::quickSpring);
    } else {
        // Before the first allocation there is no place to slide from, and an unmapped bar has
        // nobody watching, so the fill goes straight to the button.
        slide_->jumpTo(1);
    }
    queue_allocate();
}

void LibrarySectionBar::refreshButtons()
{
    // Both rows are marked, the hidden one too, so a resize can swap them without another refresh.
    for (auto* row : { &named_, &symbols_ }) {
        for (auto& names : sectionNames) {
            auto* button = row->buttons[size_t(names.section)];
            bool isCurrent = names.section == current_;
            if (isCurrent)
                button->add_css_class("current");
            else
                button->remove_css_class("current");
            gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isCurrent, -1);
        }
    }
}

Gtk::SizeRequestMode LibrarySectionBar::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LibrarySectionBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    int namedMinimum = 0, namedNatural = 0, symbolsMinimum = 0, symbolsNatural = 0, ignored = 0;
    named_.box->measure(orientation, -1, namedMinimum, namedNatural, ignored, ignored);
    symbols_.box->measure(orientation, -1, symbolsMinimum, symbolsNatural, ignored, ignored);
    // With names 380 wide and symbols 150, the bar asks for at least 150 and ideally 380. Across
    // the bar the larger of the two rows counts, so its height request stays the same whichever
    // row shows.
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Each row is only ever shown at its ideal width: the symbols fit
        // the narrowest bar, the names ask for more.
        minimum = symbolsNatural;
        natural = std::max(namedNatural, symbolsNatural);
    } else {
        minimum = std::max(namedMinimum, symbolsMinimum);
        natural = std::max(namedNatural, symbolsNatural);
    }
}

void LibrarySectionBar::size_allocate_vfunc(int width, int height, int)
{
    int namedWidth = 0, symbolsWidth = 0, ignored = 0;
    named_.box->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, namedWidth, ignored, ignored);
    symbols_.box->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, symbolsWidth, ignored, ignored);
    // An exact fit still shows the names. This must be settled before `shownRow()` is used below.
    showsNames_ = namedWidth <= width;
    Row& shown = shownRow();
    Row& hidden = showsNames_ ? symbols_ : named_;
    // Child visibility, unlike plain visibility, can change during an allocation because it queues
    // no new resize; the hidden row then needs no allocation of its own.
    hidden.box->set_child_visible(false);
    shown.box->set_child_visible(true);
    int rowWidth = showsNames_ ? namedWidth : symbolsWidth;
    int rowHeight = 0;
    shown.box->measure(Gtk::Orientation::VERTICAL, rowWidth, ignored, rowHeight, ignored, ignored);
    rowHeight = std::min(rowHeight, height);
    // Leading-aligned in the bar, centred across it.
    shown.box->size_allocate(Gtk::Allocation(0, (height - rowHeight) / 2, rowWidth, rowHeight), -1);

    // Read after the row has been allocated, since the bounds come from the button's new place.
    auto target = currentButtonBounds();
    // The first placement starts and ends at the same rectangle, so the fill appears on its button
    // without sliding in.
    if (!fillPlaced_) {
        fillPlaced_ = true;
        fillFrom_ = target;
        slide_->jumpTo(1);
    }
    double progress = slide_->value();
    // The target is taken afresh at every allocation, so a resize during the slide bends it
    // towards the button's new place, and at progress 1 the fill matches the button exactly.
    fillShown_ = Gdk::Rectangle(mix(fillFrom_.get_x(), target.get_x(), progress),
        mix(fillFrom_.get_y(), target.get_y(), progress), mix(fillFrom_.get_width(), target.get_width(), progress),
        mix(fillFrom_.get_height(), target.get_height(), progress));
    // The result is unused, but GTK expects a widget to be measured before it is allocated.
    fill_->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, ignored, ignored, ignored);
    // A spring that overshoots while the fill shrinks could give a negative size, which an
    // allocation must not have.
    fill_->size_allocate(Gtk::Allocation(fillShown_.get_x(), fillShown_.get_y(), std::max(fillShown_.get_width(), 0),
                             std::max(fillShown_.get_height(), 0)),
        -1);
}

// Bounds in the bar's own coordinates, rounded to whole pixels; an empty rectangle when GTK cannot
// relate the button to the bar.
Gdk::Rectangle LibrarySectionBar::currentButtonBounds()
{
    graphene_rect_t bounds;
    auto* button = shownRow().buttons[size_t(current_)];
    if (!gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(gobj()), &bounds))
        return {};
    return Gdk::Rectangle(int(std::lround(bounds.origin.x)), int(std::lround(bounds.origin.y)),
        int(std::lround(bounds.size.width)), int(std::lround(bounds.size.height)));
}

} // namespace tavro

/*
 * Shows one tab in the sidebar: icon and title as content, and a trailing group of blocked-count
 * note, capture glyphs and close button. Tab changes go through refreshTab(), page state through
 * the page watch into refreshPageState(), and hover through refreshReveal(), each updating only
 * its own part. The note and the glyphs are made when first needed, so code that touches them
 * tests for them first. Widths are settled last, in size_allocate_vfunc(), from the title's
 * natural width, the note and the capture state.
 */
#include "sidebar/TabRow.h"

#include "favicon/FaviconView.h"
#include "design/IconButton.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "sidebar/BlockedCountTexts.h"
#include "sidebar/BlockedNoteSlot.h"
#include "sidebar/CaptureGlyphSlot.h"
#include "sidebar/SelectionRows.h"
#include "sidebar/SidebarCommands.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SidebarDropHooks.h"
#include "sidebar/SpacePageFeed.h"
#include "sidebar/TabMenuPopover.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/gesturedrag.h>

#include "design/AccessibleState.h"
namespace tavro {

namespace {

constexpr int faviconSide = 16;
constexpr int closeSide = 20;
constexpr int notePadding = 4;

// A height of -1 leaves the other direction open. For a label that ellipsizes, the natural width
// is that of the full text, however short it is cut on screen.
int naturalWidth(const Gtk::Widget& widget)
{
    int minimum = 0, natural = 0, baseline1 = -1, baseline2 = -1;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline1, baseline2);
    return natural;
}

} // namespace

TabRow::TabRow(std::shared_ptr<SidebarEntry> entry, std::shared_ptr<WindowState> window, bool inSelectionLayer,
    SidebarRowContext context)
    : HoverRow(sidebarConstants::rowHeight, {})
    , entry_(std::move(entry))
    , window_(std::move(window))
    , inSelectionLayer_(inSelectionLayer)
    , context_(std::move(context))
    , key_ { entry_->id(), entry_->folderID() }
    , pageWatch_(entry_, window_, [this] { refreshPageState(); })
{
    add_css_class("tab-row");
    // The base class was given an empty action above; the real one is set here, in the body.
    setAction([this] { select(); });

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    favicon_ = Gtk::make_managed<FaviconView>(context_.favicons, std::nullopt, faviconSide);
    favicon_->set_valign(Gtk::Align::CENTER);
    title_ = Gtk::make_managed<Gtk::Label>();
    title_->add_css_class("tab-title");
    title_->add_css_class(KitFont::body.cssClass);
    title_->add_css_class(KitColor::Text::primary);
    title_->set_ellipsize(Pango::EllipsizeMode::END);
    title_->set_single_line_mode(true);
    title_->set_xalign(0);
    title_->set_hexpand(true);
    content_->append(*favicon_);
    content_->append(*title_);
    setContent(content_);

    trailing_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    trailing_->add_css_class("tab-row-trailing");
    glyphs_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    closePlace_ = Gtk::make_managed<Gtk::Overlay>();
    close_ = Gtk::make_managed<IconButton>("xmark", "Close Tab", "Close", true, closeSide, KitFont::badge,
        [this] { close(); });
    close_->add_css_class("close-button");
    closePlace_->set_child(*close_);
    glyphs_->append(*closePlace_);
    trailing_->append(*glyphs_);
    setTrailing(trailing_);
    revealChanged.connect([this] { refreshReveal(); });
    TabMenuPopover::attach(*this, entry_, window_);
    // The address is looked up when the lambda runs, so a drag carries the tab's address of that
    // moment; `tab_` itself is assigned further down.
    SidebarDragSource::attach(button(), *this, SidebarDragged::entry(entry_->id()), [this] { return tab_ ? tab_->url() : std::nullopt; });
    SidebarDropHooks::attachEntryIndicator(*this, window_, entry_->id());
    watchMiddleClicks();

    // A row outside the selection layer never enters this registry. The registry is held weakly,
    // so it may be gone before the row is.
    if (inSelectionLayer_) {
        setSelectionID(entry_->id());
        if (auto rows = context_.selectionRows.lock())
            rows->add(key_, *this);
    }

    auto selectionChanged = [this] {
        bool wasSelected = isSelected();
        refreshSelection();
        // Only a step from unselected to selected asks again. track_obj drops the idle call if the
        // row is destroyed before it runs.
        if (isSelected() && !wasSelected) {
            // The window makes the page of the tab it shows right after
            // selecting it; the row binds to it then.
            Glib::signal_idle().connect_once(sigc::track_obj([this] { refreshSession(); }, *this));
        }
    };
    auto popupsChanged = [this] { refreshSession(); };
    // A feed, when given, replaces the window's own signals as the source of these two events. The
    // handlers are the same either way, and the selected ID is still read from the window.
    if (context_.feed) {
        selectionConnection_ = context_.feed->selectionChanged.connect(selectionChanged);
        popupsConnection_ = context_.feed->popupsChanged.connect(popupsChanged);
    } else {
        selectionConnection_ = window_->selectedEntryID.changed.connect(selectionChanged);
        popupsConnection_ = window_->livePages()->popupsChanged.connect(popupsChanged);
    }
    tab_ = window_->store()->tab(*entry_);
    tabConnection_ = tab_->changed.connect([this] {
        refreshTab();
        refreshSession();
    });
    // These calls need `tab_` and the widgets made above. refreshReveal() comes last and gives the
    // close button its resting or revealed state even when no glyph was made.
    refreshSelection();
    refreshTab();
    refreshSession();
    refreshReveal();
}

// Makes the note on first use, hidden, and puts it ahead of the glyphs. Asking for it therefore
// changes the row: code that only wants to know whether there is one tests `note_`, as noteRoom()
// does.
BlockedNoteSlot& TabRow::blockedNote()
{
    if (!note_) {
        note_ = Gtk::make_managed<BlockedNoteSlot>([this] {
            auto window = window_;
            auto entry = entry_;
            showBlocked(*window, entry);
        });
        note_->set_valign(Gtk::Align::CENTER);
        note_->set_visible(false);
        trailing_->prepend(*note_);
    }
    return *note_;
}

void TabRow::makeGlyphs()
{
    // The two glyphs are made together, so the leading one stands for both in this test and in the
    // others.
    if (leadingGlyph_)
        return;
    auto stop = [this] {
        auto window = window_;
        auto entry = entry_;
        window->withAnimation(SharedAnimations::settleSpring, [&] { window->livePages()->stopCapture(*entry); });
    };
    leadingGlyph_ = Gtk::make_managed<CaptureGlyphSlot>(CaptureGlyphSlot::Style::row, stop);
    glyphs_->prepend(*leadingGlyph_);
    // Over the close button's place, shown while the button is not.
    trailingGlyph_ = Gtk::make_managed<CaptureGlyphSlot>(CaptureGlyphSlot::Style::row, stop);
    closePlace_->add_overlay(*trailingGlyph_);
    // New glyphs have not heard of the current hover state. This must follow the making of both,
    // since refreshReveal() uses the trailing one as soon as the leading one exists.
    refreshReveal();
}

CaptureGlyphSlot& TabRow::leadingGlyph()
{
    makeGlyphs();
    return *leadingGlyph_;
}

CaptureGlyphSlot& TabRow::trailingGlyph()
{
    makeGlyphs();
    return *trailingGlyph_;
}

TabRow::~TabRow()
{
    // `key_` was taken from the entry's ID and folder at construction, so the row is removed under
    // the key it was added with, even if the entry has since moved to another folder.
    if (auto rows = context_.selectionRows.lock())
        rows->remove(key_, *this);
}

// The row may go while its action runs (a closed tab's row does): the
// action holds what it works on itself.
void TabRow::select()
{
    auto window = window_;
    auto entry = entry_;
    userSelect(*window, entry);
}

void TabRow::close()
{
    auto window = window_;
    auto entry = entry_;
    closeEntryAnimated(*window, entry);
}

void TabRow::watchMiddleClicks()
{
    // A middle click closes the tab when the button goes down and comes up
    // over this row; the press itself passes on to whatever else wants it.
    auto middle = Gtk::GestureDrag::create();
    middle->set_button(GDK_BUTTON_MIDDLE);
    // The signal gives the offset from the press, not a position. A press at (10, 8) with an
    // offset of (3, 4) was released at (13, 12), and that point must lie in the row; a release
    // elsewhere closes nothing.
    middle->signal_drag_end().connect([this, gesture = middle.get()](double dx, double dy) {
        double x = 0, y = 0;
        if (!gesture->get_start_point(x, y))
            return;
        if (!contains(x + dx, y + dy))
            return;
        // Only while the sidebar is on screen.
        if (window_->isSidebarHidden.get() && !window_->isSidebarPeeking.get())
            return;
        close();
    });
    add_controller(middle);
}

void TabRow::refreshSelection()
{
    // Compared as optionals, so with nothing selected the row simply counts as unselected.
    setSelected(window_->selectedEntryID.get() == std::optional(entry_->id()));
}

void TabRow::refreshTab()
{
    auto title = tab_->displayTitle();
    // The label's own text serves as the record of the last title, so other changes of the tab
    // cost no new layout. For a title of "Inbox" the close button is labelled "Close Inbox" and
    // the row's button "Inbox".
    if (title_->get_text().raw() != title) {
        title_->set_text(title);
        close_->setLabel("Close " + title);
        setAccessibleLabel(button(), title);
    }
    if (favicon_->url() != tab_->url())
        favicon_->setUrl(tab_->url());
}

void TabRow::refreshSession()
{
    // The result comes back through refreshPageState(), the callback the watch was given at
    // construction.
    pageWatch_.refresh();
}

void TabRow::refreshPageState()
{
    int count = pageWatch_.blockedCount();
    auto capture = pageWatch_.capture();
    // Many signals lead here with nothing new; stopping early spares the row a new layout each
    // time.
    if (count == blockedCount_ && capture == capture_)
        return;
    blockedCount_ = count;
    capture_ = capture;
    // Without a note, a count of 0 makes none. An existing note must still hear of 0: going from 3
    // to 0 keeps the widget, but hides it and takes its end margin from 4 back to 0.
    if (note_ || count >= 1) {
        auto& note = blockedNote();
        note.setCount(count);
        note.set_visible(count >= 1);
        note.set_margin_end(count >= 1 ? notePadding : 0);
    }
    // Glyphs that exist are updated even when capture has ended, or they would go on showing the
    // old devices.
    if (leadingGlyph_ || capture.any()) {
        makeGlyphs();
        leadingGlyph_->setDevices(capture);
        trailingGlyph_->setDevices(capture);
    }
    glyphs_->set_spacing(capture.any() ? 2 : 0);
    setAccessibleDescription(button(), accessibilityValueWithBlockedCount(capturePhrase(capture), count));
    // The note's form and the resting width are worked out only during allocation, so a new count
    // or capture state has to ask for one.
    queue_resize();
}

void TabRow::refreshReveal()
{
    bool shown = isRevealed();
    // The close button keeps its place while hidden; at rest a capture
    // glyph stands there instead, and moves beside it on hover.
    if (shown)
        close_->remove_css_class("concealed");
    else
        close_->add_css_class("concealed");
    // The concealed button still takes up its place; left targetable, it would swallow clicks
    // meant for the row.
    close_->set_can_target(shown);
    if (leadingGlyph_) {
        // Exactly one of the pair is asked to show at a time: the leading one beside the revealed
        // close button, the trailing one in the concealed button's place.
        leadingGlyph_->setShown(shown);
        trailingGlyph_->setShown(!shown);
    }
}

// Gathers what the layout functions decide from. The title counts with its natural width, not the
// width it was allotted, so the outcome does not feed back into itself. Without a note its widths
// are the defaults.
BlockedNoteRoom TabRow::noteRoom(int width) const
{
    return BlockedNoteRoom {
        .titleWidth = double(naturalWidth(*title_)),
        .rowWidth = double(width),
        .noteWidths = note_ ? note_->widths() : BlockedNoteWidths {},
        .blockedCount = blockedCount_,
        .isCapturing = capture_.any(),
    };
}

double TabRow::restingTrailingWidth() const
{
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // takes no arguments.
    return tavro::restingTrailingWidth(noteRoom(get_width()));
}

BlockedNoteLayout::Form TabRow::noteForm() const
{
    return blockedNoteForm(noteRoom(get_width()));
}

void TabRow::size_allocate_vfunc(int width, int height, int baseline)
{
    // The note's form and the room kept at rest follow the row's width;
    // both are settled before the row lays out its trailing controls.
    auto room = noteRoom(width);
    // The form and the resting width come from the same `room`, so they cannot disagree within one
    // layout.
    if (note_)
        note_->setForm(blockedNoteForm(room));
    setRestingTrailingWidth(tavro::restingTrailingWidth(room));
    HoverRow::size_allocate_vfunc(width, height, baseline);
    // GTK leaves it to the parent widget to present an attached popover again on each allocation,
    // so that it follows the row. madeFor() is used because of() would make a menu for each row
    // laid out.
    if (auto* menu = TabMenuPopover::madeFor(*this))
        menu->present();
}

TabMenuPopover& TabRow::menu()
{
    return TabMenuPopover::of(*this);
}

} // namespace tavro

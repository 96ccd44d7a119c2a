/*
 * Builds the Library card once and then swaps the list inside it as the window's section changes.
 * A section picked on the bar or by a key goes to the window state first, and its change signal
 * brings it back to showSection, which makes the new list and empties the search. Text and keys
 * from the search field and from the other stops meet in setQuery and handleSearchKey, which pass
 * them on through the callbacks kept in list_. Those callbacks hold a plain pointer to the widget
 * stored beside them, so the two are replaced together. The sizing methods at the end centre the
 * card in the layer and keep the pointer to it.
 */
#include "library/LibraryPanel.h"

#include "design/GlassPanel.h"
#include "design/IconCatalogue.h"
#include "library/ClearDataConfirmation.h"
#include "library/LibraryArchiveList.h"
#include "library/LibraryBookmarkList.h"
#include "library/LibraryDownloadsList.h"
#include "library/LibraryFocusStop.h"
#include "library/LibraryHistoryList.h"
#include "library/LibrarySectionBar.h"
#include "store/BrowserStore.h"
#include "window/WindowState.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/image.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

namespace tavro {

LibraryPanel::LibraryPanel(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : Glib::ObjectBase("TavroLibraryPanel"), window_(std::move(window)), favicons_(std::move(favicons)),
      keyboard_(std::make_shared<LibraryKeyboard>()), content_(Gtk::Orientation::VERTICAL),
      searchRow_(Gtk::Orientation::HORIZONTAL, 6), listArea_(Gtk::Orientation::VERTICAL)
{
    add_css_class("library-layer");
    // Every stop shown inside the panel finds its router here.
    LibraryFocusStop::install(*this, keyboard_);
    keyboard_->isRenaming = [this] { return window_->editingBookmarkID.get().has_value(); };
    keyboard_->onAction = [this](const LibraryStopAction& action) { perform(action); };

    glass_ = Gtk::make_managed<GlassPanel>(16);
    glass_->add_css_class("library-panel");
    glass_->set_parent(*this);
    // A child attached with set_parent has to be unparented by hand before its parent is
    // finalized. This may run ahead of the destructor, so glass_ is set to null to keep the card
    // from being unparented twice.
    signal_destroy().connect([this] {
        for (auto& connection : connections_)
            connection.disconnect();
        if (glass_)
            glass_->unparent();
        glass_ = nullptr;
    });
    gtk_accessible_update_property(GTK_ACCESSIBLE(glass_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Library", -1);

    sectionBar_ = Gtk::make_managed<LibrarySectionBar>([this](LibrarySection section) {
        window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->presentLibrary(section, true, true); });
    });
    content_.append(*sectionBar_);

    searchRow_.add_css_class("library-search-row");
    auto* magnifier = Gtk::make_managed<Gtk::Image>();
    magnifier->set_from_icon_name(iconNameForSymbol("magnifyingglass"));
    magnifier->add_css_class("library-search-symbol");
    gtk_accessible_update_state(GTK_ACCESSIBLE(magnifier->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    searchRow_.append(*magnifier);
    search_.signal_changed().connect([this] { setQuery(search_.get_text()); });
    search_.onKey = [this](LibraryKey key) { handleSearchKey(key); };
    search_.onTab = [this](bool backward) {
        if (auto next = nextLibraryStop(LibraryFocus::search, backward, keyboard_->stops()))
            keyboard_->focus(*next);
    };
    // A click into the field moves the focus without any request to the router, so the holder is
    // recorded from the focus itself.
    auto searchFocus = Gtk::EventControllerFocus::create();
    searchFocus->signal_enter().connect([this] { keyboard_->setHolder(LibraryFocus::search); });
    search_.add_controller(searchFocus);
    searchRow_.append(search_);
    content_.append(searchRow_);
    content_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    listArea_.set_vexpand(true);
    listArea_.set_overflow(Gtk::Overflow::HIDDEN);
    content_.append(listArea_);
    glass_->setChild(&content_);

    // When the Library closes the value is empty and the card keeps its last section and list.
    connections_.push_back(window_->library.changed.connect([this] {
        if (auto section = window_->library.get())
            showSection(*section);
    }));
    connections_.push_back(window_->libraryFocusRequest.changed.connect([this] { search_.takeFocus(); }));
    // The search field is no LibraryFocusStop, so the panel answers requests for it; the other
    // stops answer their own.
    connections_.push_back(keyboard_->focusRequested.connect([this] {
        if (keyboard_->target() == LibraryFocus::search)
            search_.takeFocus();
    }));
    showSection(window_->library.get().value_or(LibrarySection::history));
    signal_map().connect([this] { search_.grab_focus(); });
}

LibraryPanel::~LibraryPanel()
{
    for (auto& connection : connections_)
        connection.disconnect();
    if (glass_)
        glass_->unparent();
}

Gtk::Widget& LibraryPanel::card()
{
    return *glass_;
}

// Steps through the enum's numeric values, so the sections must be consecutive, with history first
// and archived last. Forward from archived passes the upper bound and gives archived again, which
// perform reads as nothing to do.
LibrarySection LibraryPanel::adjacentSection(LibrarySection section, bool forward)
{
    int index = int(section) + (forward ? 1 : -1);
    return index < int(LibrarySection::history) || index > int(LibrarySection::archived) ? section : LibrarySection(index);
}

void LibraryPanel::showSection(LibrarySection section)
{
    // section_ starts as history, so without this test opening on history would count as unchanged
    // and no list would be made.
    bool first = !list_.widget;
    bool changed = first || section != section_;
    section_ = section;
    sectionBar_->setCurrent(section);
    search_.setPrompt(LibrarySectionBar::names(section).prompt);
    if (!changed)
        return;
    // Each section starts unfiltered; the field shows it without moving the
    // keyboard.
    if (!first) {
        // Cleared before the field, so that the change signal from set_text finds an equal query
        // and returns, and the list about to be removed is not filtered once more.
        query_.clear();
        if (!search_.get_text().empty())
            search_.set_text("");
    }
    while (auto* child = listArea_.get_first_child())
        listArea_.remove(*child);
    // The old list was managed by listArea_ and may be gone once removed. After makeList at most
    // one of these is set, and none for downloads; report() tells by them which list to describe.
    history_ = nullptr;
    bookmarks_ = nullptr;
    archive_ = nullptr;
    list_ = makeList(section);
    list_.widget->set_vexpand(true);
    list_.setQuery(query_);
    listArea_.append(*list_.widget);
}

// The one place that picks each section's list; the panel then only hands
// it the search text and the list keys.
LibraryPanel::SectionList LibraryPanel::makeList(LibrarySection section)
{
    switch (section) {
    case LibrarySection::history: {
        history_ = Gtk::make_managed<LibraryHistoryList>(window_, favicons_);
        // The window is looked up when the button is used, not when the list is made, as the list
        // is not yet in the panel at that point.
        history_->onClearHistory = [this] {
            auto* toplevel = dynamic_cast<Gtk::Window*>(get_root());
            ClearDataConfirmation::present(toplevel ? toplevel->gobj() : nullptr, window_->store());
        };
        // The callbacks capture this local pointer, not the member, which showSection resets and
        // fills anew.
        auto* list = history_;
        return { list, [list](const std::string& query) { list->setQuery(query); },
            [list](const LibraryKeyPress& press) { list->handleKey(press); } };
    }
    case LibrarySection::bookmarks: {
        auto* list = bookmarks_ = Gtk::make_managed<LibraryBookmarkList>(window_, favicons_);
        return { list, [list](const std::string& query) { list->setQuery(query); },
            [list](const LibraryKeyPress& press) { list->handleKey(press); } };
    }
    case LibrarySection::archived: {
        auto* list = archive_ = Gtk::make_managed<LibraryArchiveList>(window_, favicons_);
        return { list, [list](const std::string& query) { list->setQuery(query); },
            [list](const LibraryKeyPress& press) { list->handleKey(press); } };
    }
    case LibrarySection::downloads: {
        auto* list = Gtk::make_managed<LibraryDownloadsList>(window_->store()->downloads());
        return { list, [list](const std::string& query) { list->setQuery(query); },
            [list](const LibraryKeyPress& press) { list->handleKey(press); } };
    }
    }
    // Reached only by a value outside the enum. Its callbacks do nothing but are not empty, since
    // showSection calls setQuery without checking it.
    auto* empty = Gtk::make_managed<Gtk::Label>("Nothing here yet");
    empty->add_css_class("library-empty-state");
    return { empty, [](const std::string&) {}, [](const LibraryKeyPress&) {} };
}

// Serves both typing in the field and text added by perform. Query and field may each set off the
// other, and the comparison at the top ends that loop.
void LibraryPanel::setQuery(const std::string& query)
{
    if (query == query_)
        return;
    query_ = query;
    // Text typed in the field is already there; writing it again would disturb the cursor.
    if (search_.get_text().raw() != query_)
        search_.set_text(query_);
    if (list_.setQuery)
        list_.setQuery(query_);
}

void LibraryPanel::handleSearchKey(LibraryKey key)
{
    // Only bookmarks are renamed; the key is still the field's, not the menu's.
    if (key == LibraryKey::rename && section_ != LibrarySection::bookmarks)
        return;
    if (key == LibraryKey::escape) {
        window_->withAnimation(SharedAnimations::settleSpring, [this] { window_->closeLibrary(); });
        return;
    }
    // The serial grows with each press sent, so two presses of the same key still differ for the
    // list. It carries on across sections.
    if (list_.sendKey)
        list_.sendKey({ key, ++keySerial_ });
}

void LibraryPanel::perform(const LibraryStopAction& action)
{
    using Kind = LibraryStopAction::Kind;
    switch (action.kind) {
    case Kind::section: {
        auto target = adjacentSection(section_, action.forward);
        if (target == section_)
            return;
        // The keyboard stays on the bar.
        window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->presentLibrary(target, true, false); });
        break;
    }
    // With "ab" in the field, typing "c" at the list searches for "abc".
    case Kind::type:
        // Typing at the bar, the list or the footer goes on with the search.
        setQuery(query_ + action.text);
        keyboard_->focus(LibraryFocus::search);
        break;
    case Kind::close:
        window_->withAnimation(SharedAnimations::settleSpring, [this] { window_->closeLibrary(); });
        break;
    // Takes the search field's path, so that keys from every stop share one serial and the same
    // rule for renaming.
    case Kind::list:
        handleSearchKey(action.key);
        break;
    case Kind::tab:
    case Kind::activate:
    case Kind::nothing:
        break;
    }
}

Gtk::SizeRequestMode LibraryPanel::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LibraryPanel::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // The layer fills what the window offers; the card sizes itself inside.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void LibraryPanel::size_allocate_vfunc(int width, int height, int)
{
    // A layer of 1000 × 500 gives a card of 760 × 468 at 120, 16. A layer narrower than both
    // margins, say 20, would give -12 and is held at 0.
    int cardWidth = std::max(0, std::min(width - 2 * windowMargin, maximumWidth));
    int cardHeight = std::max(0, std::min(height - 2 * windowMargin, maximumHeight));
    // The card's content may ask for more than a small window leaves: it is
    // clipped, never pushed past the window.
    int minimumWidth = 0, naturalWidth = 0, minimumHeight = 0, naturalHeight = 0, ignored = 0;
    glass_->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored, ignored);
    glass_->measure(Gtk::Orientation::VERTICAL, cardWidth, minimumHeight, naturalHeight, ignored, ignored);
    // The place comes from the wanted size, not the minimum, so a card that needs more grows to
    // the right and down. In a layer 300 wide the card starts at 16 with 268 wanted; a minimum of
    // 320 widens it without moving its left edge.
    Gtk::Allocation allocation((width - cardWidth) / 2, (height - cardHeight) / 2, std::max(cardWidth, minimumWidth),
        std::max(cardHeight, minimumHeight));
    glass_->size_allocate(allocation, -1);
}

} // namespace tavro

namespace tavro {

// Maps the card's top left corner into the layer and tests its whole rectangle, rounded corners
// included. The right and bottom edges are outside: a card 760 wide at 120 takes x from 120 up to,
// but not including, 880. Without a card no point is inside.
bool LibraryPanel::contains_vfunc(double x, double y) const
{
    double left = 0, top = 0;
    if (!glass_ || !glass_->translate_coordinates(const_cast<LibraryPanel&>(*this), 0, 0, left, top))
        return false;
    return x >= left && y >= top && x < left + glass_->get_width() && y < top + glass_->get_height();
}

} // namespace tavro

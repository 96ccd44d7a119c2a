#include "library/LibraryPanel.h"

#include "design/GlassPanel.h"
#include "library/ClearDataConfirmation.h"
#include "library/LibraryArchiveList.h"
#include "library/LibraryBookmarkList.h"
#include "library/LibraryDownloadsList.h"
#include "library/LibraryHistoryList.h"
#include "store/BrowserStore.h"
#include "window/WindowState.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

namespace tavro {

namespace {

struct SectionNames {
    LibrarySection section;
    const char* barName;
    const char* icon;
    const char* prompt;
};

constexpr std::array<SectionNames, 4> sectionNames { {
    { LibrarySection::history, "History", "document-open-recent-symbolic", "Search history" },
    { LibrarySection::bookmarks, "Bookmarks", "starred-symbolic", "Search bookmarks" },
    { LibrarySection::downloads, "Downloads", "folder-download-symbolic", "Search downloads" },
    { LibrarySection::archived, "Archived", "drawer-symbolic", "Search archived tabs" },
} };

} // namespace

LibraryPanel::LibraryPanel(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : Glib::ObjectBase("TavroLibraryPanel"), window_(std::move(window)), favicons_(std::move(favicons)),
      content_(Gtk::Orientation::VERTICAL), sectionBar_(Gtk::Orientation::HORIZONTAL, 2),
      searchRow_(Gtk::Orientation::HORIZONTAL, 6), listArea_(Gtk::Orientation::VERTICAL)
{
    add_css_class("library-layer");
    glass_ = Gtk::make_managed<GlassPanel>(16);
    glass_->add_css_class("library-panel");
    glass_->set_parent(*this);
    signal_destroy().connect([this] {
        for (auto& connection : connections_)
            connection.disconnect();
        if (glass_)
            glass_->unparent();
        glass_ = nullptr;
    });
    gtk_accessible_update_property(GTK_ACCESSIBLE(glass_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Library", -1);

    sectionBar_.add_css_class("library-section-bar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(sectionBar_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sections", -1);
    for (size_t index = 0; index < sectionNames.size(); ++index) {
        auto& names = sectionNames[index];
        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(names.icon);
        label->append(*icon);
        // A narrow window shortens the names rather than widen the card.
        auto* name = Gtk::make_managed<Gtk::Label>(names.barName);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        label->append(*name);
        button->set_child(*label);
        button->add_css_class("flat");
        button->add_css_class("library-section-button");
        button->set_focus_on_click(false);
        button->signal_clicked().connect([this, section = names.section] {
            if (choosing_)
                return;
            if (section == section_) {
                // The current section's button stays pressed and does nothing.
                choosing_ = true;
                sectionButtons_[size_t(section)]->set_active(true);
                choosing_ = false;
                return;
            }
            window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->presentLibrary(section, true, true); });
        });
        sectionButtons_[index] = button;
        sectionBar_.append(*button);
    }
    content_.append(sectionBar_);

    searchRow_.add_css_class("library-search-row");
    auto* magnifier = Gtk::make_managed<Gtk::Image>();
    magnifier->set_from_icon_name("system-search-symbolic");
    searchRow_.append(*magnifier);
    // The window's Escape handling knows the field by this class.
    search_.add_css_class("library-search-field");
    search_.set_hexpand(true);
    search_.signal_search_changed().connect([this] {
        if (list_.setQuery)
            list_.setQuery(search_.get_text());
    });
    searchRow_.append(search_);
    content_.append(searchRow_);
    content_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    listArea_.set_vexpand(true);
    listArea_.set_overflow(Gtk::Overflow::HIDDEN);
    content_.append(listArea_);
    glass_->setChild(&content_);

    // Keys reach the list before the search field takes them as text.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &LibraryPanel::onKey), false);
    add_controller(keys);

    connections_.push_back(window_->library.changed.connect([this] {
        if (auto section = window_->library.get())
            showSection(*section);
    }));
    connections_.push_back(window_->libraryFocusRequest.changed.connect([this] { search_.grab_focus(); }));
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

void LibraryPanel::showSection(LibrarySection section)
{
    bool changed = !list_.widget || section != section_;
    section_ = section;
    choosing_ = true;
    for (size_t index = 0; index < sectionNames.size(); ++index)
        sectionButtons_[index]->set_active(sectionNames[index].section == section);
    choosing_ = false;
    g_object_set(search_.gobj(), "placeholder-text", sectionNames[size_t(section)].prompt, nullptr);
    if (!changed)
        return;
    while (auto* child = listArea_.get_first_child())
        listArea_.remove(*child);
    history_ = nullptr;
    bookmarks_ = nullptr;
    archive_ = nullptr;
    list_ = makeList(section);
    list_.widget->set_vexpand(true);
    list_.setQuery(search_.get_text());
    listArea_.append(*list_.widget);
}

// The one place that picks each section's list; the panel then only hands
// it the search text and the list keys.
LibraryPanel::SectionList LibraryPanel::makeList(LibrarySection section)
{
    switch (section) {
    case LibrarySection::history: {
        history_ = Gtk::make_managed<LibraryHistoryList>(window_, favicons_);
        history_->onClearHistory = [this] {
            auto* toplevel = dynamic_cast<Gtk::Window*>(get_root());
            ClearDataConfirmation::present(toplevel ? toplevel->gobj() : nullptr, window_->store());
        };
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
    auto* empty = Gtk::make_managed<Gtk::Label>("Nothing here yet");
    empty->add_css_class("library-empty-state");
    return { empty, [](const std::string&) {}, [](const LibraryKeyPress&) {} };
}

std::optional<LibraryKey> LibraryPanel::listKey(guint keyval, Gdk::ModifierType state, bool textFieldFocused)
{
    auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::ALT_MASK);
    bool none = mods == Gdk::ModifierType {};
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return none ? std::optional(LibraryKey::up) : std::nullopt;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return none ? std::optional(LibraryKey::down) : std::nullopt;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        if (none)
            return LibraryKey::open;
        if (mods == Gdk::ModifierType::CONTROL_MASK)
            return LibraryKey::openInBackground;
        return std::nullopt;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        // Shift+Delete removes anywhere; plain Delete only where it edits no text.
        if (mods == Gdk::ModifierType::SHIFT_MASK)
            return LibraryKey::remove;
        if (none && !textFieldFocused)
            return LibraryKey::remove;
        return std::nullopt;
    case GDK_KEY_Escape:
        return LibraryKey::escape;
    case GDK_KEY_r:
    case GDK_KEY_R:
        return mods == Gdk::ModifierType::CONTROL_MASK ? std::optional(LibraryKey::rename) : std::nullopt;
    default:
        // Ctrl+Backspace is the text field's "delete previous word".
        return std::nullopt;
    }
}

void LibraryPanel::sendKey(LibraryKey key)
{
    if (key == LibraryKey::escape) {
        window_->withAnimation(SharedAnimations::settleSpring, [this] { window_->closeLibrary(); });
        return;
    }
    if (list_.sendKey)
        list_.sendKey({ key, ++keySerial_ });
}

bool LibraryPanel::onKey(guint keyval, guint, Gdk::ModifierType state)
{
    // A bookmark's name field keeps every key while a name is typed.
    if (window_->editingBookmarkID.get())
        return false;
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    // A focused button (the footer's, a section's) takes Return and Space itself.
    for (auto* widget = focus; widget && widget != this; widget = widget->get_parent()) {
        if (dynamic_cast<Gtk::Button*>(widget))
            return false;
    }
    bool inText = focus && (dynamic_cast<Gtk::Text*>(focus) || GTK_IS_EDITABLE(focus->gobj()));
    auto key = listKey(keyval, state, inText);
    if (!key)
        return false;
    sendKey(*key);
    return true;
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
    int cardWidth = std::max(0, std::min(width - 2 * windowMargin, maximumWidth));
    int cardHeight = std::max(0, std::min(height - 2 * windowMargin, maximumHeight));
    // The card's content may ask for more than a small window leaves: it is
    // clipped, never pushed past the window.
    int minimumWidth = 0, naturalWidth = 0, minimumHeight = 0, naturalHeight = 0, ignored = 0;
    glass_->measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, ignored, ignored);
    glass_->measure(Gtk::Orientation::VERTICAL, cardWidth, minimumHeight, naturalHeight, ignored, ignored);
    Gtk::Allocation allocation((width - cardWidth) / 2, (height - cardHeight) / 2, std::max(cardWidth, minimumWidth),
        std::max(cardHeight, minimumHeight));
    glass_->size_allocate(allocation, -1);
}

} // namespace tavro

namespace tavro {

bool LibraryPanel::contains_vfunc(double x, double y) const
{
    double left = 0, top = 0;
    if (!glass_ || !glass_->translate_coordinates(const_cast<LibraryPanel&>(*this), 0, 0, left, top))
        return false;
    return x >= left && y >= top && x < left + glass_->get_width() && y < top + glass_->get_height();
}

} // namespace tavro

/*
 * Builds the guide window once and redraws its text whenever a section is chosen. The constructor
 * makes one button per section, the text view and its named tags, then calls render(), which needs
 * all three. A click on a button goes through choose() to render(), which marks the buttons,
 * empties the buffer and fills it from the blocks of shownSection(). While filling, it numbers the
 * links in a list that openLinkAt() later reads to turn a click into an address. present() and the
 * close handler share one pointer to the open window, and the window deletes itself after closing.
 */
#include "settings/GuideWindow.h"

#include "design/AccessibleState.h"
#include "design/SpaceBackdrop.h"
#include "platform/FileOpener.h"
#include "platform/GObjectRef.h"
#include "platform/Logger.h"
#include "settings/WindowCloseKeys.h"

#include <adwaita.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>

namespace tavro {

namespace {

// Set by present() and cleared when the window closes, so it is null while no guide is open.
GuideWindow* shownGuide = nullptr;
constexpr const char* linkIndexKey = "tavro-guide-link";

} // namespace

// The scheme alone decides, compared without regard to case: "HTTPS" passes, while "file" or an
// address without a scheme does not.
bool GuideWindow::opensLink(const std::string& address)
{
    gchar* scheme = g_uri_parse_scheme(address.c_str());
    std::string found = scheme ? scheme : "";
    g_free(scheme);
    for (auto& c : found)
        c = char(g_ascii_tolower(c));
    return found == "http" || found == "https";
}

GuideWindow* GuideWindow::shown()
{
    return shownGuide;
}

// `make` runs only when no guide is open, and must then return a window made with new, because
// closing the window ends in `delete this`. While one is open, its guide and selection stay as
// they are.
GuideWindow& GuideWindow::present(GtkApplication* application, const std::function<GuideWindow*()>& make)
{
    if (!shownGuide) {
        shownGuide = make();
        if (application)
            gtk_application_add_window(application, shownGuide->gobj());
    }
    // The class's own static present() hides the inherited one, so the base class has to be named.
    shownGuide->Gtk::Window::present();
    return *shownGuide;
}

GuideWindow::GuideWindow(TavroGuide guide, std::vector<GuideShortcutGroup> shortcuts, std::optional<std::string> selection)
    : guide_(std::move(guide))
    , shortcuts_(std::move(shortcuts))
    , selection_(std::move(selection))
{
    set_title("Tavro Guide");
    set_name("guide");
    add_css_class("guide-window");
    set_default_size(defaultWidth, defaultHeight);
    // The title bar is hidden: the backdrop reaches under the window
    // buttons, which stand in a bar of their own at the top of the content,
    // so the window is one dark surface in either desktop style.
    auto* hiddenTitleBar = Gtk::make_managed<Gtk::Box>();
    hiddenTitleBar->set_visible(false);
    set_titlebar(*hiddenTitleBar);
    auto* header = adw_header_bar_new();
    // Without a title widget the header bar would show the window's title, so an empty label takes
    // its place.
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), gtk_label_new(""));
    gtk_widget_add_css_class(header, "flat");
    gtk_widget_add_css_class(header, "guide-title-bar");
    set_hide_on_close(false);
    WindowCloseKeys::install(gobj());
    // The window goes when closed; the next Help opens a fresh one.
    signal_close_request().connect([this] {
        // Cleared at once rather than on deletion, so a present() that comes before the idle
        // callback makes a new window instead of raising this one.
        if (shownGuide == this)
            shownGuide = nullptr;
        set_visible(false);
        // The window can't be deleted inside its own signal, so that waits until the main loop is
        // idle. Returning true, from a handler connected ahead of the default one, keeps GTK from
        // also destroying the window.
        Glib::signal_idle().connect_once([this] { delete this; });
        return true;
    }, false);

    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // The backdrop is the overlay's main child, and the content added further down is drawn on top
    // of it.
    overlay->set_child(*Gtk::make_managed<SpaceBackdrop>(SpaceTheme { { SpaceColor::sunset }, 25 }));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);

    auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    listScroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    listScroll->set_size_request(200, -1);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    list->set_margin(12);
    for (auto& section : guide_.sections) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* label = Gtk::make_managed<Gtk::Label>(section.title);
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_lines(2);
        button->set_child(*label);
        button->add_css_class("flat");
        button->add_css_class("guide-section-row");
        button->signal_clicked().connect([this, id = section.id()] { choose(id); });
        list->append(*button);
        // rows_ keeps the order of guide_.sections, one button for each section, because render()
        // uses the same index for both.
        rows_.push_back(button);
    }
    listScroll->set_child(*list);
    row->append(*listScroll);
    row->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));

    auto* detail = Gtk::make_managed<Gtk::ScrolledWindow>();
    detail->set_hexpand(true);
    text_ = Gtk::make_managed<Gtk::TextView>();
    text_->set_editable(false);
    text_->set_cursor_visible(false);
    text_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    text_->set_left_margin(32);
    text_->set_right_margin(32);
    text_->set_top_margin(32);
    text_->set_bottom_margin(32);
    text_->add_css_class("guide-text");
    detail->set_child(*text_);
    row->append(*detail);
    row->set_vexpand(true);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->append(*Gtk::manage(Glib::wrap(header)));
    content->append(*row);
    overlay->add_overlay(*content);
    set_child(*overlay);

    auto buffer = text_->get_buffer();
    auto tags = buffer->get_tag_table();
    // render() applies these tags by name, so a name changed here must change there too, and the
    // tags must be in the table before the first render().
    auto tag = [&](const char* name, auto configure) {
        auto made = Gtk::TextTag::create(name);
        configure(made);
        tags->add(made);
    };
    tag("title", [](auto t) { t->property_scale() = 1.7; t->property_weight() = 600; t->property_pixels_below_lines() = 14; });
    tag("paragraph", [](auto t) { t->property_pixels_below_lines() = 14; t->property_pixels_inside_wrap() = 3; });
    // The negative indent makes a hanging indentation: wrapped lines of an item stand 14 pixels
    // further in than its first line.
    tag("bullet", [](auto t) { t->property_pixels_below_lines() = 7; t->property_left_margin() = 46; t->property_indent() = -14; });
    tag("strong", [](auto t) { t->property_weight() = 700; });
    tag("emphasis", [](auto t) { t->property_style() = Pango::Style::ITALIC; });
    tag("strikethrough", [](auto t) { t->property_strikethrough() = true; });
    tag("code", [](auto t) { t->property_family() = "monospace"; });
    tag("link", [](auto t) { t->property_underline() = Pango::Underline::SINGLE; });
    tag("caption", [](auto t) { t->property_scale() = 0.85; t->property_weight() = 600; t->property_pixels_above_lines() = 14; t->property_pixels_below_lines() = 6; });
    tag("shortcut", [](auto t) {
        t->property_pixels_below_lines() = 4;
        auto stops = Pango::TabArray(1, true);
        // One tab stop, in pixels, at 32 + 120 + 8 = 160. render() puts a tab between keys and
        // action, so the actions line up in a column as long as the keys end before it.
        stops.set_tab(0, Pango::TabAlign::LEFT, 32 + 120 + 8);
        t->property_tabs() = stops;
    });
    tag("keys", [](auto t) { t->property_weight() = 500; });

    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double x, double y) { openLinkAt(x, y); });
    text_->add_controller(click);
    render();
}

// An id that matches no section falls back to the first one, just as no choice does. The pointer
// leads into guide_ and is good only while the window lives.
const TavroGuide::Section* GuideWindow::shownSection() const
{
    if (guide_.sections.empty())
        return nullptr;
    if (selection_) {
        for (auto& section : guide_.sections)
            if (section.id() == *selection_)
                return &section;
    }
    return &guide_.sections.front();
}

void GuideWindow::choose(const std::string& sectionID)
{
    selection_ = sectionID;
    render();
}

void GuideWindow::render()
{
    auto* shown = shownSection();
    for (size_t index = 0; index < rows_.size(); ++index) {
        // Compared by id, so the marking relies on the sections having distinct slugs.
        bool selected = shown && guide_.sections[index].id() == shown->id();
        if (selected)
            rows_[index]->add_css_class("selected");
        else
            rows_[index]->remove_css_class("selected");
        // The CSS class changes only the look; this tells assistive technology which row is
        // selected. The -1 ends the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(rows_[index]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
    }
    auto buffer = text_->get_buffer();
    buffer->set_text("");
    // The link numbers start again with each text, so the list is emptied together with the
    // buffer.
    links_.clear();
    if (!shown)
        return;
    auto append = [&](const std::string& text, std::vector<Glib::ustring> tagNames) {
        // The end is asked for anew on each call, since inserting text invalidates earlier
        // iterators.
        buffer->insert_with_tags_by_name(buffer->end(), text, tagNames);
    };
    auto appendInline = [&](const std::string& text, const char* blockTag) {
        for (auto& run : TavroGuide::inlineText(text)) {
            std::vector<Glib::ustring> names { blockTag };
            if (run.strong)
                names.emplace_back("strong");
            if (run.emphasis)
                names.emplace_back("emphasis");
            if (run.strikethrough)
                names.emplace_back("strikethrough");
            if (run.code)
                names.emplace_back("code");
            if (run.link) {
                // Each link gets a tag of its own that remembers its address.
                auto linkTag = buffer->create_tag();
                // Stored one higher than the index, because a tag without this data reads as 0:
                // the first link stores 1 and is found at links_[0].
                g_object_set_data(G_OBJECT(linkTag->gobj()), linkIndexKey, GINT_TO_POINTER(int(links_.size()) + 1));
                links_.push_back(*run.link);
                names.emplace_back("link");
                // A mark survives the insertion, where an iterator would not. With left gravity it
                // stays before the new text, so it and the buffer's end enclose just this link.
                auto start = buffer->create_mark(buffer->end(), true);
                append(run.text, names);
                buffer->apply_tag(linkTag, buffer->get_iter_at_mark(start), buffer->end());
                buffer->delete_mark(start);
                continue;
            }
            append(run.text, names);
        }
        append("\n", { blockTag });
    };
    append(shown->title + "\n", { "title" });
    for (auto& block : shown->blocks) {
        if (auto* paragraph = std::get_if<TavroGuide::Paragraph>(&block)) {
            appendInline(paragraph->text, "paragraph");
        } else if (auto* bullets = std::get_if<TavroGuide::Bullets>(&block)) {
            for (auto& item : bullets->items) {
                append("\u2022\t", { "bullet" });
                appendInline(item, "bullet");
            }
        } else {
            // The remaining kind of block is Shortcuts; a new kind added to the variant would land
            // here too unless it gets a branch of its own.
            for (auto& group : shortcuts_) {
                append(Glib::ustring(group.title).uppercase() + "\n", { "caption" });
                for (auto& shortcut : group.shortcuts) {
                    append(shortcut.keysText, { "shortcut", "keys" });
                    append("\t" + shortcut.action + "\n", { "shortcut" });
                }
            }
        }
    }
}

void GuideWindow::openLinkAt(double x, double y)
{
    int bufferX = 0, bufferY = 0;
    // The click comes in widget coordinates; the buffer's differ from them by the scroll position
    // and margins.
    text_->window_to_buffer_coords(Gtk::TextWindowType::WIDGET, int(x), int(y), bufferX, bufferY);
    Gtk::TextIter iter;
    if (!text_->get_iter_at_location(iter, bufferX, bufferY))
        return;
    for (auto& tag : iter.get_tags()) {
        // Styling tags such as "strong" carry no number, read as 0 and are passed over.
        int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tag->gobj()), linkIndexKey));
        if (index <= 0 || size_t(index) > links_.size())
            continue;
        auto& address = links_[size_t(index) - 1];
        // A guide's link may only lead to the web, never to a file or a program.
        if (!opensLink(address))
            return;
        // The display returns a reference that the caller owns, so it is adopted, not added to.
        auto context = GRef<GAppLaunchContext>::adopt(
            G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(get_display()->gobj())));
        // The callback captures nothing, so it does not depend on the window still being open.
        launchDesktopDefault(address, context.get(), [](const std::optional<std::string>& error) {
            if (error)
                chromeLog().error("No app opened the guide's link: {}", *error);
        });
        return;
    }
}

} // namespace tavro

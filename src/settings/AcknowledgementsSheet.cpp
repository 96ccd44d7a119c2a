/*
 * Builds a modal window out of a list of acknowledgements and folds their licence texts in and
 * out. The constructor makes one block for each entry, and `entryBlock` records the toggle and
 * text of those with a notice in `notices_`. A click flips the entry's name in `openNotices_`, and
 * `showNotices` then sets each recorded pair from that set, so the set alone decides what is
 * unfolded. The window is made on the heap and deletes itself when hidden.
 */
#include "settings/AcknowledgementsSheet.h"

#include "settings/SettingsRow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/scrolledwindow.h>

namespace tavro {

namespace {

Gtk::LinkButton* link(const std::string& title, const Url& address)
{
    auto* button = Gtk::make_managed<Gtk::LinkButton>(address.string(), title);
    button->add_css_class("settings-detail");
    button->set_halign(Gtk::Align::START);
    return button;
}

} // namespace

AcknowledgementsSheet* AcknowledgementsSheet::open(Gtk::Window* parent, std::vector<Acknowledgement> list)
{
    auto* sheet = new AcknowledgementsSheet(std::move(list));
    if (parent)
        sheet->set_transient_for(*parent);
    // Nothing else owns the sheet, so the pointer returned here is good only until the window
    // hides.
    sheet->signal_hide().connect([sheet] { delete sheet; }, false);
    sheet->present();
    return sheet;
}

AcknowledgementsSheet::AcknowledgementsSheet(std::vector<Acknowledgement> list)
    : acknowledgements_(std::move(list))
{
    set_modal(true);
    set_title("Acknowledgements");
    set_resizable(false);
    add_css_class("settings-window");
    add_css_class("acknowledgements-sheet");

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    content->set_margin(20);
    // The margins take 20 on each side, so the content asks for 420 - 40 = 380.
    content->set_size_request(width - 40, -1);
    auto* title = Gtk::make_managed<Gtk::Label>("Acknowledgements");
    title->add_css_class("settings-sheet-title");
    title->set_xalign(0);
    content->append(*title);

    auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    for (auto& acknowledgement : acknowledgements_)
        entries->append(*entryBlock(acknowledgement));
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The list is as tall as its entries until they pass 360, and scrolls from there; sideways it
    // never scrolls, so long names have to wrap.
    scroller->set_propagate_natural_height(true);
    scroller->set_max_content_height(maximumListHeight);
    scroller->set_child(*entries);
    content->append(*scroller);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_margin_top(3);
    auto* done = Gtk::make_managed<Gtk::Button>("Done");
    done->set_name("done");
    done->set_halign(Gtk::Align::END);
    // Expanding gives the button the whole row to sit in, which lets the end alignment push it to
    // the far side.
    done->set_hexpand(true);
    done->add_css_class("suggested-action");
    done->signal_clicked().connect([this] { close(); });
    buttons->append(*done);
    content->append(*buttons);
    set_child(*content);
    set_default_widget(*done);
    done->grab_focus();

    // Escape closes it as Done does.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) {
        // Other keys are passed on, so that Tab and Return still reach the buttons.
        if (keyval != GDK_KEY_Escape)
            return false;
        close();
        return true;
    }, false);
    add_controller(keys);
    // The notices are still visible as built; with the set empty, this folds them.
    showNotices();
}

Gtk::Box* AcknowledgementsSheet::entryBlock(const Acknowledgement& acknowledgement)
{
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    block->add_css_class("acknowledgement");
    auto* name = Gtk::make_managed<Gtk::Label>(acknowledgement.name);
    name->add_css_class("settings-entry-name");
    name->set_wrap(true);
    name->set_xalign(0);
    block->append(*name);
    block->append(*SettingsRow::makeDetail(acknowledgement.use));
    block->append(*link("By " + acknowledgement.author, acknowledgement.authorURL));
    block->append(*link("Licence: " + acknowledgement.licence, acknowledgement.licenceURL));
    if (acknowledgement.notice) {
        auto* toggle = Gtk::make_managed<Gtk::Button>("Show Licence");
        toggle->add_css_class("flat");
        toggle->add_css_class("licence-toggle");
        toggle->add_css_class("settings-detail");
        toggle->set_halign(Gtk::Align::START);
        // The name is copied into the handler, which outlives this call's reference.
        toggle->signal_clicked().connect([this, name = acknowledgement.name] { toggleNotice(name); });
        auto* text = SettingsRow::makeDetail(*acknowledgement.notice);
        text->add_css_class("settings-notice");
        text->set_selectable(true);
        block->append(*toggle);
        block->append(*text);
        notices_.push_back({ acknowledgement.name, toggle, text });
    }
    return block;
}

void AcknowledgementsSheet::toggleNotice(const std::string& name)
{
    // `erase` gives the number removed: 0 for a folded name, which is then inserted, and 1 for an
    // unfolded one, which is thereby folded.
    if (!openNotices_.erase(name))
        openNotices_.insert(name);
    showNotices();
}

void AcknowledgementsSheet::showNotices()
{
    for (auto& views : notices_) {
        bool open = openNotices_.contains(views.name);
        views.toggle->set_label(open ? "Hide Licence" : "Show Licence");
        views.text->set_visible(open);
    }
}

} // namespace tavro

#include "sidebar/UnsavedSessionNotice.h"

#include "design/AccessibleState.h"

#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/PageNotice.h"

#include <gtkmm/grid.h>
#include <gtkmm/image.h>

namespace tavro {

UnsavedSessionNotice::UnsavedSessionNotice(std::function<void()> quit)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
{
    add_css_class("unsaved-session-notice");
    add_css_class(KitColor::Fill::rest);
    add_css_class(KitColor::hairlineBorder);

    auto* row = Gtk::make_managed<Gtk::Grid>();
    row->set_column_spacing(8);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(iconNameForSymbol("exclamationmark.triangle.fill"));
    symbol->add_css_class("unsaved-session-symbol");
    symbol->add_css_class(KitColor::Text::warning);
    // Held to the first line from the top: a box row beside a wrapping label
    // measured a pixel taller for a given width than for none, and GTK then
    // lays such a row out overlapping; a grid measures alike both ways. The
    // margin centres the symbol on a line of the small font.
    symbol->set_valign(Gtk::Align::START);
    symbol->set_margin_top(2);
    setHiddenFromAccessibility(*symbol, true);
    row->attach(*symbol, 0, 0);

    message_ = Gtk::make_managed<Gtk::Label>(message);
    message_->add_css_class(KitFont::small.cssClass);
    message_->add_css_class(KitColor::Text::primary);
    message_->set_wrap(true);
    message_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_->set_xalign(0);
    message_->set_hexpand(true);
    message_->set_valign(Gtk::Align::START);
    row->attach(*message_, 1, 0);
    append(*row);

    quit_ = PageNotice::makeButton("Quit", PageNotice::ButtonKind::primary, PageNotice::ButtonSize::regular,
        std::move(quit));
    quit_->set_halign(Gtk::Align::END);
    append(*quit_);
}

} // namespace tavro

#include "sidebar/UnsavedSessionNotice.h"

#include "design/AccessibleState.h"

#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/PageNotice.h"

#include <gtkmm/image.h>

namespace tavro {

UnsavedSessionNotice::UnsavedSessionNotice(std::function<void()> quit)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
{
    add_css_class("unsaved-session-notice");
    add_css_class(KitColor::Fill::rest);
    add_css_class(KitColor::hairlineBorder);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_baseline_position(Gtk::BaselinePosition::TOP);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(iconNameForSymbol("exclamationmark.triangle.fill"));
    symbol->add_css_class("unsaved-session-symbol");
    symbol->add_css_class(KitColor::Text::warning);
    symbol->set_valign(Gtk::Align::BASELINE);
    setHiddenFromAccessibility(*symbol, true);
    row->append(*symbol);

    message_ = Gtk::make_managed<Gtk::Label>(message);
    message_->add_css_class(KitFont::small.cssClass);
    message_->add_css_class(KitColor::Text::primary);
    message_->set_wrap(true);
    message_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_->set_xalign(0);
    message_->set_hexpand(true);
    message_->set_valign(Gtk::Align::BASELINE);
    row->append(*message_);
    append(*row);

    quit_ = PageNotice::makeButton("Quit", PageNotice::ButtonKind::primary, PageNotice::ButtonSize::regular,
        std::move(quit));
    quit_->set_halign(Gtk::Align::END);
    append(*quit_);
}

} // namespace tavro

/*
 * Builds a centred column of symbol, title and message, to which action rows are added through
 * column(). The widget itself fills its pane and carries the floor colour, while the column stays
 * in the middle. A subclass may name one button with setDefaultButton, and activateDefault then
 * presses it. makeButton returns buttons already connected to their action but not yet placed in a
 * row.
 */
#include "design/PageNotice.h"

#include "design/AccessibleState.h"

#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"

#include <adwaita.h>
#include <gtkmm/image.h>

namespace tavro {

namespace {

constexpr int symbolPixelSize = 30;
constexpr int messageMaximumWidth = 360;

} // namespace

PageNotice::PageNotice(const std::string& symbol, const std::string& title, const std::string& message)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , column_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12))
    , title_(Gtk::make_managed<Gtk::Label>(title))
    , message_(Gtk::make_managed<Gtk::Label>(message))
{
    add_css_class("page-notice");
    add_css_class(KitColor::Fill::pageFloor);
    set_hexpand(true);
    set_vexpand(true);

    column_->set_halign(Gtk::Align::CENTER);
    column_->set_valign(Gtk::Align::CENTER);
    // The outer box gives spare height only to children that expand. Without this the column would
    // sit at the top, since vertical centring works within the height a child is given.
    column_->set_vexpand(true);
    column_->set_margin(24);
    append(*column_);

    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconNameForSymbol(symbol));
    image->set_pixel_size(symbolPixelSize);
    image->add_css_class("page-notice-symbol");
    image->add_css_class(KitColor::Text::secondary);
    setHiddenFromAccessibility(*image, true);
    column_->append(*image);

    title_->add_css_class("page-notice-title");
    title_->add_css_class(KitColor::Text::primary);
    title_->set_wrap(true);
    title_->set_justify(Gtk::Justification::CENTER);
    column_->append(*title_);

    // The message wraps within its own width, centred line by line.
    message_->set_wrap(true);
    message_->set_justify(Gtk::Justification::CENTER);
    message_->add_css_class("page-notice-message");
    message_->add_css_class(KitFont::body.cssClass);
    message_->add_css_class(KitColor::Text::secondary);
    auto* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), messageMaximumWidth);
    // With the threshold equal to the maximum, the message takes the width offered up to 360 and
    // then stops growing: 300 offered gives 300, 500 gives 360.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), messageMaximumWidth);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(message_->gobj()));
    gtk_box_append(column_->gobj(), clamp);
}

PageNotice::~PageNotice() = default;

bool PageNotice::activateDefault()
{
    // An insensitive default button counts as none, because emitting the signal directly would run
    // its action even while it is disabled.
    if (!defaultButton_ || !defaultButton_->is_sensitive())
        return false;
    // Clicked at once: activating a button would press it only after a
    // visual delay, and only once it is on screen.
    g_signal_emit_by_name(defaultButton_->gobj(), "clicked");
    return true;
}

Gtk::Button* PageNotice::makeButton(const std::string& title, ButtonKind kind, ButtonSize size,
    std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("notice-button");
    button->add_css_class(kind == ButtonKind::primary ? "primary" : "secondary");
    button->add_css_class(size == ButtonSize::regular ? "regular" : "compact");
    button->signal_clicked().connect(std::move(action));
    return button;
}

} // namespace tavro

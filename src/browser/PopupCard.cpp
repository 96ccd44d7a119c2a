/*
 * Stacks a header, a divider and the given page in one vertical box. The two callbacks and later
 * addresses are passed on to the header, so the card keeps no copy of them itself.
 */
#include "browser/PopupCard.h"

#include "browser/PopupHeader.h"
#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "design/ThemeShadow.h"

namespace tavro {

PopupCard::PopupCard(const std::optional<Url>& url, std::function<void()> onMove, std::function<void()> onClose,
    Gtk::Widget& page)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    add_css_class("popup-card");
    add_css_class(KitColor::Fill::raisedFloor);
    add_css_class(KitColor::hairlineBorder);
    add_css_class(ThemeShadow::floating.cssClass());
    // The page's corners are cut to the card's.
    set_overflow(Gtk::Overflow::HIDDEN);

    header_ = Gtk::make_managed<PopupHeader>(url, std::move(onMove), std::move(onClose));
    append(*header_);
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->add_css_class("popup-card-divider");
    setHiddenFromAccessibility(*divider, true);
    append(*divider);
    // Expanding both ways gives the page the width of the card and the height left over once the
    // header and divider have theirs.
    page.set_hexpand(true);
    page.set_vexpand(true);
    append(page);
}

PopupCard::~PopupCard() = default;

void PopupCard::setURL(const std::optional<Url>& url)
{
    header_->setURL(url);
}

} // namespace tavro

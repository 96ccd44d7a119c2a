/*
 * Shows the selected page's address in a clickable pill and keeps it current. A change of the page
 * runs `refresh`, which rebuilds `content_`, passes it to the labels, the site button and the
 * accessible label, and ends in `refreshLook` for the colours. Hovering and pressing run
 * `refreshLook` alone, which works from the stored `content_`, so pointer movement does not work
 * the address out again.
 */
#include "sidebar/AddressPill.h"

#include "design/ControlSurface.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "design/PointerHover.h"
#include "design/ThemeShadow.h"
#include "engine/PageSession.h"
#include "sidebar/SelectedPage.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SiteButton.h"
#include "window/WindowState.h"

#include "design/AccessibleState.h"
namespace tavro {

namespace {

constexpr ThemeShadow noShadow { KitRGBA::black(0), 0, 0, 0 };

// Safe to repeat with the same value: GTK ignores adding a class that is there or removing one
// that is not.
void setClass(Gtk::Widget& widget, const char* name, bool on)
{
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

} // namespace

AddressPill::AddressPill(std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    add_css_class("address-pill-area");
    button_ = Gtk::make_managed<Gtk::Button>();
    texts_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    notice_ = Gtk::make_managed<Gtk::Label>("Not Encrypted");
    separator_ = Gtk::make_managed<Gtk::Label>("·");
    host_ = Gtk::make_managed<Gtk::Label>();
    surface_ = Gtk::make_managed<ControlSurface>(9, KitColor::Fill::rest, noShadow);
    surface_->add_css_class("address-pill-surface");
    button_->add_css_class("address-pill");
    button_->set_has_frame(false);
    // A click leaves the keyboard focus where it was.
    button_->set_focus_on_click(false);
    button_->set_size_request(-1, sidebarConstants::addressPillHeight);
    button_->set_tooltip_text("Open Location");
    setAccessibleDescription(*button_, "Edits the address");
    notice_->add_css_class("pill-notice");
    notice_->add_css_class(KitFont::bodyMedium.cssClass);
    notice_->add_css_class(KitColor::Text::secondary);
    separator_->add_css_class(KitFont::body.cssClass);
    host_->add_css_class("pill-host");
    host_->add_css_class(KitFont::body.cssClass);
    // A long host loses its middle, so both its start and its end stay readable.
    host_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    host_->set_single_line_mode(true);
    host_->set_xalign(0);
    host_->set_hexpand(true);
    texts_->append(*notice_);
    texts_->append(*separator_);
    texts_->append(*host_);
    texts_->set_margin_end(8);
    button_->set_child(*texts_);
    button_->signal_clicked().connect([this] { activate(); });
    // Pressing shows up as a state flag and not through `hover_`, so both signals are needed to
    // keep the look current.
    button_->signal_state_flags_changed().connect([this](Gtk::StateFlags) { refreshLook(); });
    surface_->setChild(button_);
    set_child(*surface_);

    // The site button is laid over the pill and is not a child of `button_`, so clicking it does
    // not also open the command bar.
    siteSlot_.add_css_class("site-button-slot");
    siteSlot_.set_halign(Gtk::Align::START);
    siteSlot_.set_valign(Gtk::Align::CENTER);
    siteSlot_.set_margin_start(4);
    siteButton_ = Gtk::make_managed<SiteButton>(window_);
    siteSlot_.append(*siteButton_);
    add_overlay(siteSlot_);

    // `refresh` reads `page_` and goes on to `refreshLook`, which reads `hover_`, so both must
    // exist before the call that ends the constructor.
    hover_ = std::make_unique<PointerHover>(*button_);
    hover_->hoverChanged.connect([this] { refreshLook(); });
    page_ = std::make_unique<SelectedPage>(window_, SelectedPage::Which::tab);
    page_->changed.connect([this] { refresh(); });
    refresh();
}

// Defined here because the header only declares the types held by `unique_ptr`, and deleting them
// needs their full definitions.
AddressPill::~AddressPill() = default;

void AddressPill::activate()
{
    // With a selected entry the command bar edits its address; without one it starts a new tab.
    window_->openCommandBar(window_->selectedEntry() ? CommandBarMode::editCurrent : CommandBarMode::newTab);
}

void AddressPill::refresh()
{
    auto session = page_->session();
    // Kept before `content_` is overwritten, for the comparison at the end.
    auto oldSitePage = content_.sitePage;
    // The session may be null; the facts are then empty and the pill falls back to its
    // placeholder.
    content_ = AddressPillContent::of(AddressPillFacts::of(session.get()));
    siteButton_->setPage(content_.sitePage);
    notice_->set_visible(content_.isNotEncrypted);
    separator_->set_visible(content_.isNotEncrypted);
    host_->set_text(content_.text());
    // The text starts at 30 when there is a site page and at 8 otherwise, which leaves the site
    // button its room.
    texts_->set_margin_start(int(content_.leadingPadding()));
    siteSlot_.set_visible(content_.sitePage.has_value());
    setAccessibleLabel(*button_, content_.accessibilityLabel());
    // The colours depend on whether there is a host, so they follow the new content.
    refreshLook();
    // A move to another site, a failure or a warning closes the menu the
    // button presents; a move within the site keeps it.
    if (content_.sitePage != oldSitePage)
        window_->closeSiteMenuIfSiteChanged(content_.sitePage);
}

void AddressPill::refreshLook()
{
    // The flags are a bit set, so ACTIVE is masked out before comparing.
    bool pressed = (button_->get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
    bool hovered = hover_->isHovered();
    setClass(*surface_, "pressed", pressed);
    // Pressed wins over hovered, so the surface does not carry both classes.
    setClass(*surface_, "hovered", hovered && !pressed);
    // The placeholder and the separator brighten while the pointer is over
    // the pill; a host always reads in the brighter ink.
    bool bright = hovered || pressed;
    // Each pair of conditions is opposite, so a label has exactly one of the two inks. The
    // placeholder at rest is tertiary and turns secondary under the pointer.
    setClass(*host_, KitColor::Text::secondary, content_.host || bright);
    setClass(*host_, KitColor::Text::tertiary, !(content_.host || bright));
    setClass(*separator_, KitColor::Text::secondary, bright);
    setClass(*separator_, KitColor::Text::tertiary, !bright);
}

} // namespace tavro

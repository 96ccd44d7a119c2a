/*
 * Turns an address into the texts, symbol and labels of a header strip and shows them. look()
 * computes a plain value from the address without touching a widget; refresh() copies the stored
 * look_ into the widgets. setURL() links the two: it compares the fresh look with look_, restarts
 * the fade of the texts that differ, then stores and shows the new one. The comparison has to come
 * before look_ is overwritten, or no change would be seen.
 */
#include "browser/PopupHeader.h"

#include "design/AccessibleState.h"
#include "design/IconButton.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "platform/Text.h"
#include "store/SharedAnimations.h"
#include "window/AddressDisplayParts.h"

namespace tavro {

namespace {

constexpr const char* encryptedSymbol = "smallcircle.filled.circle";
constexpr const char* plainSymbol = "lock.open";

// No help shows no tooltip at all, not an empty one.
void setHelp(Gtk::Widget& widget, const std::string& help)
{
    // Setting a text also turns the tooltip on in GTK, so the other branch needs no call of its
    // own to undo an earlier empty help.
    if (help.empty())
        widget.set_has_tooltip(false);
    else
        widget.set_tooltip_text(help);
}

// Counts graphemes, not bytes, so an accented letter or emoji is never split. For a host of 64
// characters, `after` is what follows the first 59, the last 5; taking its byte length off the end
// leaves those 59, and the ellipsis makes 60. A host of exactly 60 is returned whole.
std::string shortenedHost(const std::string& host)
{
    if (graphemeCount(host) <= PopupHeader::longestHost)
        return host;
    auto after = droppingGraphemes(host, PopupHeader::longestHost - 1);
    return host.substr(0, host.size() - after.size()) + "…";
}

} // namespace

PopupHeader::Look PopupHeader::look(const std::optional<Url>& url)
{
    // An https address gets the encrypted symbol and no help, an http one the open lock with its
    // help; for no address, another scheme or an empty host the symbol stays unset.
    Look look;
    // Only a web address with a host says anything about its encryption.
    if (url && url->isHTTPOrHTTPS() && url->host() && !url->host()->empty()) {
        look.symbol = url->scheme() == "https" ? encryptedSymbol : plainSymbol;
        if (look.symbol == plainSymbol)
            look.symbolHelp = "Not Encrypted";
    }
    auto parts = addressDisplayParts(url);
    look.host = shortenedHost(parts.host);
    look.rest = parts.rest;
    look.help = url ? url->string() : "";
    // Built from the full host, not the shortened one, so a screen reader is given the name uncut.
    look.accessibleLabel = parts.host.empty() ? "Pop-up" : "Pop-up from " + parts.host;
    return look;
}

// The opacity callbacks use child pointers that are still null while the springs are constructed,
// so no spring may be driven until the body has created symbol_, host_ and rest_.
PopupHeader::PopupHeader(const std::optional<Url>& url, std::function<void()> onMove, std::function<void()> onClose)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6)
    , symbolOpacity_(*this, 0, [this](double value) { symbol_->set_opacity(value); })
    , hostOpacity_(*this, 1, [this](double value) { host_->set_opacity(value); })
    , restOpacity_(*this, 1, [this](double value) { rest_->set_opacity(value); })
{
    add_css_class("popup-header");
    add_css_class(KitColor::Fill::raisedFloor);
    set_size_request(-1, height);

    address_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    address_->add_css_class("popup-address");
    address_->set_hexpand(true);
    symbol_ = Gtk::make_managed<Gtk::Image>();
    symbol_->add_css_class(KitColor::Text::secondary);
    symbol_->set_pixel_size(IconButton::iconPixelSize(KitFont::label));
    symbol_->set_opacity(0);
    host_ = Gtk::make_managed<Gtk::Label>();
    host_->add_css_class(KitFont::body.cssClass);
    host_->add_css_class(KitColor::Text::primary);
    host_->set_single_line_mode(true);
    // When space is short the host loses its beginning and the rest loses its end.
    host_->set_ellipsize(Pango::EllipsizeMode::START);
    rest_ = Gtk::make_managed<Gtk::Label>();
    rest_->add_css_class(KitFont::small.cssClass);
    rest_->add_css_class(KitColor::Text::secondary);
    rest_->set_single_line_mode(true);
    rest_->set_ellipsize(Pango::EllipsizeMode::END);
    rest_->set_xalign(0);
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*> { symbol_, host_, rest_ }) {
        // The group speaks for its parts as one element.
        setHiddenFromAccessibility(*part, true);
        address_->append(*part);
    }
    append(*address_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    buttons->add_css_class("popup-header-buttons");
    move_ = Gtk::make_managed<IconButton>("arrow.up.forward.app", "Move Pop-up to New Tab", "Move Pop-up to New Tab",
        true, 26, KitFont::bodyMedium, std::move(onMove));
    close_ = Gtk::make_managed<IconButton>("xmark", "Close Pop-up", "Close Pop-up", true, 26, KitFont::bodyMedium,
        std::move(onClose));
    buttons->append(*move_);
    buttons->append(*close_);
    append(*buttons);

    look_ = look(url);
    refresh();
    // refresh() has just set the symbol's spring moving; jumping to the same target makes a new
    // header start in its final state instead of fading in.
    symbolOpacity_.jumpTo(look_.symbol ? 1 : 0);
    hostOpacity_.jumpTo(1);
    restOpacity_.jumpTo(1);
}

PopupHeader::~PopupHeader() = default;

void PopupHeader::setURL(const std::optional<Url>& url)
{
    auto fresh = look(url);
    // An equal look returns here, so a repeated address does not restart a fade that is still
    // running.
    if (fresh == look_)
        return;
    // A new text comes in from transparent; an unchanged one stays put.
    auto fadeIn = [](SpringValue& opacity) {
        opacity.jumpTo(0);
        opacity.animateTo(1, SharedAnimations::settleSpring);
    };
    // Compares the texts as shown: two long hosts that shorten to the same 60 characters do not
    // fade.
    if (fresh.host != look_.host)
        fadeIn(hostOpacity_);
    if (fresh.rest != look_.rest)
        fadeIn(restOpacity_);
    look_ = std::move(fresh);
    refresh();
}

void PopupHeader::refresh()
{
    // Without a symbol its space stays, laid out as the encrypted one.
    symbol_->set_from_icon_name(iconNameForSymbol(look_.symbol.value_or(encryptedSymbol)));
    symbolOpacity_.animateTo(look_.symbol ? 1 : 0, SharedAnimations::settleSpring);
    setHelp(*symbol_, look_.symbolHelp);
    host_->set_text(look_.host);
    rest_->set_text(look_.rest);
    setHelp(*address_, look_.help);
    setAccessibleLabel(*address_, look_.accessibleLabel);
}

} // namespace tavro

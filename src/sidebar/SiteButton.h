// The small square button in the address pill that stands for the site of
// the page in front of the person: its symbol tells whether the page uses
// https, a click opens or closes the site menu, and it presents that menu in
// a popover hanging below it for as long as the window's site menu is open,
// whoever opened it. A menu that cannot be seen (the sidebar went away) is
// closed, so that it never holds anything open behind the person's back.
#pragma once

#include "design/QuietControl.h"
#include "platform/Connection.h"
#include "platform/Url.h"

#include <gtkmm/image.h>
#include <gtkmm/popover.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class FloatingFloorBackground;
class PointerHover;
class SiteMenu;
class WindowState;

class SiteButton : public QuietControl {
public:
    explicit SiteButton(std::shared_ptr<WindowState>);
    ~SiteButton() override;

    // The page the button stands for; the pill hands in its site page.
    void setPage(const std::optional<Url>&);
    const std::optional<Url>& page() const { return page_; }

    // Hovered, or any site menu of the window is open.
    bool isLit() const;
    const std::string& symbol() const { return symbol_; }
    Gtk::Popover& popover() { return *popover_; }
    // The menu shown now, if any.
    SiteMenu* menu() const { return menu_; }

    struct Look {
        const char* symbol;
        const char* accessibilityLabel;
    };
    static Look lookOf(const Url& page);

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void onClicked();
    void refreshLook();
    void followSiteMenu();
    void onPopoverClosed();
    bool sidebarIsShown() const;

    std::shared_ptr<WindowState> window_;
    std::optional<Url> page_;
    std::string symbol_;
    Gtk::Image image_;
    Gtk::Popover* popover_ = nullptr; // managed; parented to this button
    FloatingFloorBackground* background_ = nullptr; // managed
    SiteMenu* menu_ = nullptr; // managed; rebuilt for every opening
    std::optional<Url> menuPage_;
    bool isFollowing_ = false;
    std::unique_ptr<PointerHover> hover_;
    std::vector<Connection> connections_;
};

} // namespace tavro

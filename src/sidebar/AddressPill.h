// The wide rounded button under the controls row: it shows the selected
// page's host (or "Search or Enter URL"), marks a plain-HTTP page "Not
// Encrypted", and opens the command bar when clicked. The site button sits in
// its leading end while the page has a site whose settings can be shown.
#pragma once

#include "sidebar/AddressPillContent.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>

namespace tavro {

class ControlSurface;
class PointerHover;
class SelectedPage;
class SiteButton;
class WindowState;

class AddressPill : public Gtk::Overlay {
public:
    explicit AddressPill(std::shared_ptr<WindowState>);
    ~AddressPill() override;

    const AddressPillContent& content() const { return content_; }
    Gtk::Button& button() { return *button_; }
    const Gtk::Label& hostLabel() const { return *host_; }
    const Gtk::Label& noticeLabel() const { return *notice_; }
    // Where the site settings button goes; shown while the page has a site.
    Gtk::Box& siteButtonSlot() { return siteSlot_; }
    SiteButton& siteButton() { return *siteButton_; }
    void activate();

private:
    void refresh();
    void refreshLook();

    std::shared_ptr<WindowState> window_;
    std::unique_ptr<SelectedPage> page_;
    AddressPillContent content_;
    ControlSurface* surface_ = nullptr; // managed child
    Gtk::Button* button_ = nullptr; // managed
    Gtk::Box* texts_ = nullptr; // managed
    Gtk::Label* notice_ = nullptr; // managed
    Gtk::Label* separator_ = nullptr; // managed
    Gtk::Label* host_ = nullptr; // managed
    Gtk::Box siteSlot_;
    SiteButton* siteButton_ = nullptr; // managed, in the slot
    std::unique_ptr<PointerHover> hover_;
};

} // namespace tavro

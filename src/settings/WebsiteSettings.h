// The Websites pane: the sites with remembered answers, each with its icon,
// summary and a Remove button, and "Remove All…", which asks the settings
// window for its confirmation. The list is read again each time the pane
// appears.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>

namespace Gtk {
class Button;
}

namespace tavro {

class FaviconStore;
class WebsiteSettingsModel;

class WebsiteSettings : public Gtk::Box {
public:
    static constexpr int emptyHeight = 80;
    static constexpr int rowHeight = 40;
    static constexpr int maximumListHeight = 300;

    WebsiteSettings(std::shared_ptr<WebsiteSettingsModel>, std::shared_ptr<FaviconStore>,
        std::function<void()> askToRemoveAll);

    Gtk::Button& removeAllButton() { return *removeAll_; }
    // The list area's height for that many sites.
    static int listHeight(size_t sites);

private:
    void show();

    std::shared_ptr<WebsiteSettingsModel> model_;
    std::shared_ptr<FaviconStore> favicons_;
    std::function<void()> askToRemoveAll_;
    Gtk::Stack area_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_ { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Button* removeAll_ = nullptr;
    Connection sitesConnection_;
};

} // namespace tavro

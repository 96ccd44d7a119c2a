// Follows the live page of a window's selected entry (or the pop-up shown
// over it) for the views at the top of the sidebar, and tells them when that
// page or any of its shown state changes. It looks only at live pages: a
// selected tab without one has no page here, and none is made for it.
#pragma once

#include "platform/Connection.h"

#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <memory>
#include <vector>

namespace tavro {

class PageSession;
class Tab;
class WindowState;

class SelectedPage : public sigc::trackable {
public:
    enum class Which {
        tab, // the selected tab's own page
        front, // the pop-up shown over the selected tab, else its page
    };

    SelectedPage(std::shared_ptr<WindowState>, Which);
    ~SelectedPage();
    SelectedPage(const SelectedPage&) = delete;
    SelectedPage& operator=(const SelectedPage&) = delete;

    std::shared_ptr<PageSession> session() const { return session_.lock(); }
    // Told when the page changes or something it shows does.
    sigc::signal<void()> changed;

    // Looks again which page is selected.
    void refresh();

private:
    void bind(const std::shared_ptr<PageSession>&);

    std::shared_ptr<WindowState> window_;
    Which which_;
    std::weak_ptr<PageSession> session_;
    std::shared_ptr<Tab> tab_;
    Connection selectionConnection_;
    Connection popupsConnection_;
    Connection tabConnection_;
    std::vector<Connection> sessionConnections_;
};

} // namespace tavro

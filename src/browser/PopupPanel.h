// The card of the pop-up attached to a window's selected tab: the pop-up
// session's page (covered while the window's command bar or Library is
// open), its address as it changes, and the buttons that close the pop-up
// or move it into a tab of its own. A button does nothing once the window
// is closed, its selection changed or the pop-up went.
#pragma once

#include "browser/PopupCard.h"
#include "platform/Connection.h"

#include <memory>
#include <vector>

namespace tavro {

class PageSession;
class SessionPage;
class WindowState;

class PopupPanel : public PopupCard {
public:
    PopupPanel(std::shared_ptr<WindowState>, std::shared_ptr<PageSession> popup);
    ~PopupPanel() override;

    const std::shared_ptr<PageSession>& session() const { return session_; }
    SessionPage& page() const { return *page_; }

private:
    PopupPanel(std::shared_ptr<WindowState>, std::shared_ptr<PageSession>, SessionPage&);
    bool isCovered() const;

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<PageSession> session_;
    SessionPage* page_; // owned by GTK as the card's page
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro

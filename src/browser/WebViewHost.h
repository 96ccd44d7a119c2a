// Puts one page session's web view into the page pane: made for one session,
// one target (a tab or its attached pop-up) and one web-view generation, it
// decides which web view to show and keeps it in its container, lets it go
// while no browser window is left or nothing is to be shown, and hands the
// page the keyboard focus on each of the window's focus requests (taking it
// away while something covers the page). A raised generation makes the
// session page replace the host; an old host then changes nothing.
#pragma once

#include "platform/Connection.h"
#include "browser/PageHostTarget.h"
#include "browser/WebViewContainer.h"

#include <memory>
#include <vector>

namespace tavro {

class BrowserStore;
class LivePages;
class PageSession;
class TavroWebView;

class WebViewHost : public WebViewContainer {
public:
    WebViewHost(std::shared_ptr<PageSession>, std::shared_ptr<LivePages>, PageHostTarget, int focusRequest,
        bool isCovered);
    ~WebViewHost() override;

    const std::shared_ptr<PageSession>& session() const { return session_; }
    int webViewGeneration() const { return webViewGeneration_; }

    // The inputs that change during the host's life; each runs the update.
    void setFocusRequest(int);
    void setCovered(bool);
    bool isCovered() const { return isCovered_; }

    // Shows what is to be shown now. The owner runs it once the host sits in
    // its window (the focus it takes over depends on that); afterwards it
    // runs whenever anything it reads changes.
    void update();
    // The web view to show: for a tab, its current session's (made when
    // missing), or the old one kept on screen during a swap; for a pop-up,
    // its own while it is attached or leaving. None when nothing is.
    std::shared_ptr<TavroWebView> webViewToShow() const;

    // The focus request this host last acted on.
    int actedFocusRequest() const { return actedFocusRequest_; }

    // A page put on screen by a switch (of space or tab) whose web view was
    // let go: the web view is made after the first frame that shows the
    // switch, so that the frame waits for nothing the engine does; until
    // then the host paints the web view's blank canvas. Set before the first
    // update.
    void makeWebViewAfterFirstFrame() { waitsForFrame_ = true; }
    // Whether the making of the web view still waits for that frame.
    bool awaitsFirstFrame() const { return waitsForFrame_; }
    // Whether the host paints the web view's blank canvas in its stead.
    bool paintsCanvas() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;
    // Nothing reaches a covered page from the keyboard either.
    bool takesKeyboardFocus() const override { return !isCovered_ && WebViewContainer::takesKeyboardFocus(); }

private:
    void updateFocus();
    bool retiredHadFocus() const;
    // Whether the update leaves the web view for after the first frame, which
    // it then awaits.
    bool leavesWebViewForFrame(const std::shared_ptr<PageSession>& resolved);
    void stopAwaitingFrame();
    void endAwaiting();

    std::shared_ptr<PageSession> session_;
    std::shared_ptr<LivePages> livePages_;
    std::shared_ptr<BrowserStore> store_;
    PageHostTarget target_;
    int focusRequest_;
    bool isCovered_;
    int webViewGeneration_;
    int actedFocusRequest_ = 0;
    bool hasArrived_ = false;
    bool waitsForFrame_ = false;
    GdkFrameClock* awaitedClock_ = nullptr;
    gulong afterPaintHandler_ = 0;
    Connection afterFrame_;
    std::weak_ptr<PageSession> awaitingSession_;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro

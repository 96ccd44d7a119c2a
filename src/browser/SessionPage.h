// The layers of one page session in the page pane, back to front: the web
// view's host, the load-failure notice, the held-move banner, the
// insecure-site warning and the load line, each present as the session's
// state asks (SessionPageLayers). The notices' buttons act on the session;
// Return presses the default button of the topmost full-pane notice while the
// keyboard focus is in the page beneath it. A tab's page and the page of the
// pop-up attached to it each have one.
#pragma once

#include "platform/Connection.h"
#include "browser/PageHostTarget.h"
#include "window/SessionPageLayers.h"

#include <gtkmm/overlay.h>

#include <memory>
#include <vector>

namespace tavro {

class HeldMoveNotice;
class InsecureWarningView;
class LoadFailureView;
class LoadLine;
class PageSession;
class WebViewHost;
class WindowState;

class SessionPage : public Gtk::Overlay {
public:
    // With `webViewAfterFirstFrame`, a web view the page lacks is made only
    // after the first frame that shows the page (WebViewHost).
    SessionPage(std::shared_ptr<PageSession>, std::shared_ptr<WindowState>, PageHostTarget, bool isCovered,
        bool webViewAfterFirstFrame = false);
    ~SessionPage() override;

    const std::shared_ptr<PageSession>& session() const { return session_; }
    // Something of the window lies over the page (the command bar, the
    // Library, a pop-up card).
    void setCovered(bool);
    bool isCovered() const { return isCovered_; }

    std::vector<SessionPageLayers::Layer> layers() const;
    WebViewHost* host() const { return host_; }
    LoadFailureView* failureView() const { return failure_; }
    HeldMoveNotice* heldMoveNotice() const { return heldMove_; }
    InsecureWarningView* warningView() const { return warning_; }
    LoadLine* loadLine() const { return loadLine_; }

    // Presses the default button of the topmost full-pane notice; false
    // when none shows.
    bool activateDefaultNotice();

protected:
    void on_map() override;

private:
    void replaceHost();
    void refreshLayers();
    void refreshLineColor();
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType);

    std::shared_ptr<PageSession> session_;
    std::shared_ptr<WindowState> window_;
    PageHostTarget target_;
    bool isCovered_;
    // Whether the first host leaves the web view for after its first frame.
    bool webViewAfterFirstFrame_;
    // Owned by GTK as our children; null while absent.
    WebViewHost* host_ = nullptr;
    LoadFailureView* failure_ = nullptr;
    HeldMoveNotice* heldMove_ = nullptr;
    InsecureWarningView* warning_ = nullptr;
    LoadLine* loadLine_ = nullptr;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro

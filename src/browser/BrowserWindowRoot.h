// One browser window on screen: the toplevel (a libadwaita application
// window without a title bar of its own), the window state the registry
// makes for it from what the window recorded last time (its space and
// entry, its size, full screen), and the browser window view as its
// content. Closed, it leaves the screen and the application at once and is
// taken apart while the main loop is idle; it goes when the toplevel is
// destroyed.
#pragma once

#include "platform/Connection.h"
#include "platform/GObjectRef.h"
#include "window/WindowRecords.h"
#include "window/WindowState.h"

#include <memory>
#include <optional>
#include <vector>
#include <gtk/gtk.h>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace tavro {

class BrowserWindow;
class FaviconStore;
class WindowRegistry;

class BrowserWindowRoot {
public:
    // What a window opens with: none for a fresh window.
    struct Restore {
        std::optional<WindowState::SceneSelection> selection;
        std::optional<WindowRecords::Size> size;
        bool isFullScreen = false;

        static Restore from(const WindowRecords::Record&);
    };

    // Makes the window and registers its state; the window shows in the
    // next turn of the main loop. Its lists show site icons from `favicons`.
    // The root lives as long as the toplevel; the returned pointer is not
    // owned.
    static BrowserWindowRoot* open(GtkApplication*, const std::shared_ptr<WindowRegistry>&,
        const std::shared_ptr<FaviconStore>& favicons, const Restore&);
    // The root of a toplevel, if it is a browser window.
    static BrowserWindowRoot* of(GtkWindow*);

    GtkWindow* toplevel() const { return toplevel_; }
    const std::shared_ptr<WindowState>& window() const { return window_; }
    BrowserWindow& view() const { return *view_; }
    // Made, and not yet shown: it shows in a moment.
    bool isPresentPending() const { return presenting_.connected(); }
    // Closed, hidden, and taken apart a piece at a time.
    bool isClosing() const { return closing_ != 0; }

    // Takes apart at once every closed window still waiting for its pieces:
    // at quit, where no idle turn will come, so that what they hold goes too.
    static void finishClosing();

    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 760;

private:
    BrowserWindowRoot() = default;
    static void onDestroy(GtkWidget*, gpointer self);
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static gboolean takeDownPiece(gpointer self);
    void close();

    GtkWindow* toplevel_ = nullptr; // owned by the application's window list
    std::shared_ptr<WindowState> window_;
    BrowserWindow* view_ = nullptr; // owned by GTK as the window's content
    Connection presenting_;
    guint closing_ = 0; // the idle source taking the window apart
    // How far it has been taken apart, once closed.
    enum class ClosingStep { detach, lists, unrealize, unroot, dispose, destroy };
    ClosingStep closingStep_ = ClosingStep::detach;
    // The lists whose rows are still to go, innermost first.
    std::vector<GRef<GtkWidget>> closingLists_;
    // The content, out of the toplevel and not yet disposed.
    GRef<GtkWidget> closingContent_;
};

} // namespace tavro

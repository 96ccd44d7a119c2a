// One browser window on screen: the toplevel (a libadwaita application
// window without a title bar of its own), the window state the registry
// makes for it from what the window recorded last time (its space and
// entry, its size, full screen), and the browser window view as its
// content. It goes when the toplevel is destroyed.
#pragma once

#include "platform/Connection.h"
#include "window/WindowRecords.h"
#include "window/WindowState.h"

#include <memory>
#include <optional>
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

    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 760;

private:
    BrowserWindowRoot() = default;
    static void onDestroy(GtkWidget*, gpointer self);

    GtkWindow* toplevel_ = nullptr; // owned by the application's window list
    std::shared_ptr<WindowState> window_;
    BrowserWindow* view_ = nullptr; // owned by GTK as the window's content
    Connection presenting_;
};

} // namespace tavro

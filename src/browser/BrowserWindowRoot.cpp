#include "browser/BrowserWindowRoot.h"

#include "browser/BrowserWindow.h"
#include "window/WindowRegistry.h"

#include <adwaita.h>
#include <glibmm/main.h>

namespace tavro {

namespace {

constexpr const char* rootKey = "tavro-browser-window-root";
// After frames due and the main loop's own beat, before idle work.
constexpr int presentPriority = G_PRIORITY_HIGH_IDLE + 30;

} // namespace

BrowserWindowRoot::Restore BrowserWindowRoot::Restore::from(const WindowRecords::Record& record)
{
    return Restore { WindowState::SceneSelection { record.spaceID, record.entryID }, record.size, record.isFullScreen };
}

BrowserWindowRoot* BrowserWindowRoot::open(GtkApplication* application,
    const std::shared_ptr<WindowRegistry>& registry, const std::shared_ptr<FaviconStore>& favicons, const Restore& restore)
{
    auto* root = new BrowserWindowRoot();
    auto* toplevel = GTK_WINDOW(adw_application_window_new(application));
    root->toplevel_ = toplevel;
    gtk_window_set_title(toplevel, "Tavro");
    gtk_widget_add_css_class(GTK_WIDGET(toplevel), "browser");
    auto size = restore.size.value_or(WindowRecords::Size { defaultWidth, defaultHeight });
    gtk_window_set_default_size(toplevel, size.width, size.height);
    g_object_set_data_full(G_OBJECT(toplevel), rootKey, root, [](gpointer data) {
        delete static_cast<BrowserWindowRoot*>(data);
    });
    g_signal_connect(toplevel, "destroy", G_CALLBACK(onDestroy), root);

    root->window_ = registry->makeWindow(restore.selection);
    root->view_ = Gtk::make_managed<BrowserWindow>(root->window_, favicons);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(toplevel), GTK_WIDGET(root->view_->gobj()));
    root->view_->attach(toplevel);
    if (restore.isFullScreen)
        gtk_window_fullscreen(toplevel);
    // Shown in a turn of the main loop of its own: its first frame (realizing,
    // measuring and drawing every part) takes about as long as building it,
    // and the two in one turn would hold the loop for both. Frames due and
    // the loop's other work of a higher priority run between them; idle work
    // (rows made a piece at a time) waits for the frame.
    root->presenting_ = Glib::signal_idle().connect(
        [toplevel] {
            gtk_window_present(toplevel);
            return false;
        },
        presentPriority);
    return root;
}

BrowserWindowRoot* BrowserWindowRoot::of(GtkWindow* toplevel)
{
    return toplevel ? static_cast<BrowserWindowRoot*>(g_object_get_data(G_OBJECT(toplevel), rootKey)) : nullptr;
}

void BrowserWindowRoot::onDestroy(GtkWidget*, gpointer self)
{
    // The view lets go of the toplevel's controllers and signals before the
    // toplevel takes its content down.
    auto* root = static_cast<BrowserWindowRoot*>(self);
    root->presenting_.disconnect();
    if (root->view_)
        root->view_->detach();
    root->view_ = nullptr;
}

} // namespace tavro

#include "browser/BrowserWindowRoot.h"

#include "browser/BrowserWindow.h"
#include "sidebar/KeyedList.h"
#include "window/WindowRegistry.h"

#include <adwaita.h>
#include <glibmm/main.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavro {

namespace {

constexpr const char* rootKey = "tavro-browser-window-root";
// After frames due and the main loop's own beat, before idle work.
constexpr int presentPriority = G_PRIORITY_HIGH_IDLE + 30;
// A closed window is taken apart in pieces of at most this much main-thread
// time, so that the frames of the windows left keep their pace.
constexpr gint64 pieceBudget = 8 * 1000;
// Just above the rest of the idle work: GTK's own comes back after every
// frame of a window left open, and below it a closed window would wait for
// them all; beside it, a piece would share its turn of the main loop.
constexpr int closingPriority = G_PRIORITY_DEFAULT_IDLE - 10;

// The keyed lists under `widget`, those inside a list's rows before it.
void findLists(GtkWidget* widget, std::vector<GRef<GtkWidget>>& lists)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        findLists(child, lists);
    if (dynamic_cast<KeyedList*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget))))
        lists.push_back(GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref(widget))));
}

// Unrealizes the widgets under `widget`, children before their parent, until
// the piece's time runs out; true once all of them are. A widget whose
// children are all unrealized costs little to unrealize, where the same
// call on a realized tree of thousands holds the loop for all of them.
bool unrealizeSome(GtkWidget* widget, gint64 started, gint64& slowest)
{
    if (!gtk_widget_get_realized(widget))
        return true;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!unrealizeSome(child, started, slowest))
            return false;
    }
    gint64 before = g_get_monotonic_time();
    if (before - started + slowest > pieceBudget)
        return false;
    gtk_widget_unrealize(widget);
    slowest = std::max(slowest, g_get_monotonic_time() - before);
    return true;
}

// The closed windows still being taken apart.
std::vector<BrowserWindowRoot*>& closingRoots()
{
    static std::vector<BrowserWindowRoot*> roots;
    return roots;
}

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
    // After every other handler, the view's among them, which takes the
    // window off the registry: one that keeps the window open stops the
    // emission before this one, which keeps GTK from destroying the window
    // in the turn that closed it.
    g_signal_connect_after(toplevel, "close-request", G_CALLBACK(onCloseRequest), root);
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

gboolean BrowserWindowRoot::onCloseRequest(GtkWindow*, gpointer self)
{
    static_cast<BrowserWindowRoot*>(self)->close();
    return TRUE;
}

void BrowserWindowRoot::close()
{
    if (closing_)
        return;
    // Destroying a window on screen unroots its every widget as it goes,
    // which for a sidebar of a thousand rows holds the loop for several
    // frames. Hidden first, it is gone from the screen in this turn, and
    // what it held costs a fraction of that, later, while nothing else
    // waits. Leaving the application now keeps the reopen and the count of
    // windows from finding it meanwhile.
    presenting_.disconnect();
    gtk_widget_set_visible(GTK_WIDGET(toplevel_), false);
    gtk_window_set_application(toplevel_, nullptr);
    closingRoots().push_back(this);
    closing_ = g_idle_add_full(closingPriority, takeDownPiece, this, nullptr);
}

gboolean BrowserWindowRoot::takeDownPiece(gpointer self)
{
    // A piece per idle turn, so that the frames of the windows left and the
    // input they get come between them: the view lets go of the toplevel;
    // the long lists let go of their rows; the widgets are unrealized a part
    // at a time; the content leaves the toplevel, and then goes; and last
    // the toplevel itself.
    auto* root = static_cast<BrowserWindowRoot*>(self);
    auto* toplevel = GTK_WIDGET(root->toplevel_);
    gint64 started = g_get_monotonic_time();
    switch (root->closingStep_) {
    case ClosingStep::detach:
        if (root->view_)
            root->view_->detach();
        findLists(toplevel, root->closingLists_);
        root->closingStep_ = ClosingStep::lists;
        return G_SOURCE_CONTINUE;
    case ClosingStep::lists:
        while (!root->closingLists_.empty()) {
            auto* list = dynamic_cast<KeyedList*>(
                Glib::ObjectBase::_get_current_wrapper(G_OBJECT(root->closingLists_.front().get())));
            if (list && !list->letGoOfRowsUntil(started + pieceBudget))
                return G_SOURCE_CONTINUE;
            root->closingLists_.erase(root->closingLists_.begin());
        }
        root->closingStep_ = ClosingStep::unrealize;
        return G_SOURCE_CONTINUE;
    case ClosingStep::unrealize: {
        gint64 slowest = 0;
        for (auto* child = gtk_widget_get_first_child(toplevel); child; child = gtk_widget_get_next_sibling(child)) {
            if (!unrealizeSome(child, started, slowest))
                return G_SOURCE_CONTINUE;
        }
        root->closingStep_ = ClosingStep::unroot;
        return G_SOURCE_CONTINUE;
    }
    case ClosingStep::unroot:
        // Held here, the content is only unrooted as it leaves; it is
        // disposed, with all it holds, in the next piece.
        if (auto* content = adw_application_window_get_content(ADW_APPLICATION_WINDOW(toplevel))) {
            root->closingContent_ = GRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref(content)));
            adw_application_window_set_content(ADW_APPLICATION_WINDOW(toplevel), nullptr);
        }
        root->closingStep_ = ClosingStep::dispose;
        return G_SOURCE_CONTINUE;
    case ClosingStep::dispose:
        root->view_ = nullptr;
        root->closingContent_.reset();
        root->closingStep_ = ClosingStep::destroy;
        return G_SOURCE_CONTINUE;
    case ClosingStep::destroy:
        break;
    }
    root->closing_ = 0;
    std::erase(closingRoots(), root);
    gtk_window_destroy(root->toplevel_);
    return G_SOURCE_REMOVE;
}

void BrowserWindowRoot::finishClosing()
{
    // A toplevel someone else still holds is disposed only when they let
    // go: the list is taken first, so that this ends either way.
    for (auto* root : std::exchange(closingRoots(), {})) {
        if (auto source = std::exchange(root->closing_, 0))
            g_source_remove(source);
        gtk_window_destroy(root->toplevel_);
    }
}

void BrowserWindowRoot::onDestroy(GtkWidget*, gpointer self)
{
    // The view lets go of the toplevel's controllers and signals before the
    // toplevel takes its content down.
    auto* root = static_cast<BrowserWindowRoot*>(self);
    root->presenting_.disconnect();
    if (auto source = std::exchange(root->closing_, 0))
        g_source_remove(source);
    std::erase(closingRoots(), root);
    if (root->view_)
        root->view_->detach();
    root->view_ = nullptr;
    root->closingLists_.clear();
    root->closingContent_.reset();
}

} // namespace tavro

#include "app/WindowsReport.h"

#include "quicksearch/QuickSearchController.h"
#include "quicksearch/QuickSearchStage.h"
#include "quicksearch/QuickSearchView.h"

#include "commandbar/CommandBarField.h"
#include "commandbar/CommandBarPanel.h"
#include "commandbar/CommandBarView.h"
#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "platform/FileContents.h"
#include "host/LivePages.h"
#include "platform/Logger.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "settings/SetupOverlay.h"
#include "sidebar/BlockedNoteSlot.h"
#include "design/StrengthSlider.h"
#include "design/TavroSwitch.h"
#include "sidebar/SidebarControls.h"
#include "sidebar/SiteButton.h"
#include "sidebar/SiteMenu.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpaceSwitcher.h"
#include "sidebar/SpaceSymbol.h"
#include "sidebar/SpaceTitleRow.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/TabRow.h"
#include "store/Tab.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "browser/PagePane.h"
#include "browser/PopupHeader.h"
#include "browser/PopupPanel.h"
#include "design/IconButton.h"
#include "browser/SidebarFrame.h"
#include "library/LibraryPanel.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"
#include "sidebar/FolderRow.h"
#include "sidebar/KeyedList.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/SpacePage.h"
#include "design/HoverRow.h"
#include "window/SidebarDragSession.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <adwaita.h>
#include <glib.h>

// Xlib's macros (None, Bool, Status) clash with names of the headers above:
// the backends' headers come last.
#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

namespace tavro {

namespace {

// What a person typing sees changes without any state the report watches
// (the field, rows coming and going), so the report also looks every so
// often and writes only when something changed.
constexpr unsigned pollInterval = 100; // ms

// Whether a widget shows: it is mapped, and it is not one of the space
// pages the pager keeps mapped off screen.
bool isShown(GtkWidget* widget)
{
    if (!gtk_widget_get_mapped(widget))
        return false;
    auto* page = dynamic_cast<tavro::SpacePage*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
    return !page || page->isOnScreen();
}

// The first shown widget of type T under `widget`.
template <typename T>
T* findMapped(GtkWidget* widget)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (auto* found = dynamic_cast<T*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(child))))
            return found;
        if (auto* found = findMapped<T>(child))
            return found;
    }
    return nullptr;
}

// The first shown widget under `widget` with a CSS class.
GtkWidget* findMappedWithClass(GtkWidget* widget, const char* cssClass)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (gtk_widget_has_css_class(child, cssClass))
            return child;
        if (auto* found = findMappedWithClass(child, cssClass))
            return found;
    }
    return nullptr;
}

// Where the middle of a mapped widget lies in its window's surface, which
// is where input tools aim.
nlohmann::json centreInSurface(GtkWidget* widget)
{
    // A widget is mapped before its first allocation: until then it sits at
    // its native's corner, and a click aimed there would miss it.
    if (!widget || !gtk_widget_get_mapped(widget))
        return nullptr;
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* native = gtk_widget_get_native(widget);
    graphene_point_t middle = GRAPHENE_POINT_INIT(float(width) / 2, float(height) / 2);
    graphene_point_t inNative;
    if (!native || !gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &inNative))
        return nullptr;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);
    double x = inNative.x + shadowX, y = inNative.y + shadowY;
    // A popover's surface lies at its own place over its window's.
    if (auto* surface = gtk_native_get_surface(native); surface && GDK_IS_POPUP(surface)) {
        x += gdk_popup_get_position_x(GDK_POPUP(surface));
        y += gdk_popup_get_position_y(GDK_POPUP(surface));
    }
    return nlohmann::json::array({ int(x), int(y) });
}

nlohmann::json centreInSurface(Gtk::Widget* widget)
{
    return centreInSurface(widget ? widget->gobj() : nullptr);
}

// Where the pointer is over a window or one of its shown popovers, in the
// coordinates of the window's surface that the centres above use; null while
// it is elsewhere. On Wayland nothing else tells where a window lies on the
// screen, or whether the surface under the pointer is the one a click is
// meant for: a test finds both from this.
nlohmann::json pointerOver(GdkSurface* surface, double offsetX = 0, double offsetY = 0)
{
    auto* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!pointer || !gdk_surface_get_mapped(surface) || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return nullptr;
    return nlohmann::json::array({ int(x + offsetX), int(y + offsetY) });
}

nlohmann::json pointerInPopovers(GtkWidget* widget)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) {
            // The device's place is in the popover's surface already.
            auto* surface = gtk_native_get_surface(GTK_NATIVE(child));
            if (auto found = pointerOver(surface, gdk_popup_get_position_x(GDK_POPUP(surface)),
                    gdk_popup_get_position_y(GDK_POPUP(surface)));
                !found.is_null())
                return found;
        }
        if (auto found = pointerInPopovers(child); !found.is_null())
            return found;
    }
    return nullptr;
}

nlohmann::json pointerInWindow(GtkWindow* window)
{
    auto found = pointerOver(gtk_native_get_surface(GTK_NATIVE(window)));
    return found.is_null() ? pointerInPopovers(GTK_WIDGET(window)) : found;
}

// The windowing system the program draws through.
const char* backendName()
{
    auto* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display))
        return "wayland";
    if (display && GDK_IS_X11_DISPLAY(display))
        return "x11";
    return display ? G_OBJECT_TYPE_NAME(display) : "none";
}

// The tab rows on screen: their titles, and each one's title and centre.
void collectTabRows(GtkWidget* widget, nlohmann::json& titles, nlohmann::json& places)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        auto* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(child));
        if (auto* row = dynamic_cast<TabRow*>(wrapper)) {
            titles.push_back(row->title());
            if (auto centre = centreInSurface(row); !centre.is_null()) {
                places.push_back({ { "title", row->title() }, { "x", centre[0] }, { "y", centre[1] } });
                // Drag and drop: whether the row is dimmed as dragged, and
                // the insertion line it shows ("above", "below" or null).
                places.back()["lifted"] = row->has_css_class("sidebar-lifted");
                places.back()["line"] = row->has_css_class("sidebar-drop-line-above") ? nlohmann::json("above")
                    : row->has_css_class("sidebar-drop-line-below")                   ? nlohmann::json("below")
                                                                                      : nlohmann::json();
            }
            continue;
        }
        collectTabRows(child, titles, places);
    }
}

// The folder rows on screen: each one's name, its header's centre, whether
// the header is highlighted for a drop into it, and the titles of its rows.
void collectFolders(GtkWidget* widget, nlohmann::json& folders)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (auto* folder = dynamic_cast<FolderRow*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(child)))) {
            nlohmann::json titles = nlohmann::json::array(), places = nlohmann::json::array();
            collectTabRows(GTK_WIDGET(folder->rows().gobj()), titles, places);
            folders.push_back({ { "name", std::string(folder->nameLabel().get_text()) },
                { "header", centreInSurface(&folder->header()) },
                { "highlighted", folder->header().has_css_class("sidebar-drop-highlight") },
                { "lifted", folder->has_css_class("sidebar-lifted") }, { "rows", titles } });
            continue;
        }
        collectFolders(child, folders);
    }
}

// How many shown widgets still wear the toolkit's drop highlight.
int countDropHighlighted(GtkWidget* widget)
{
    int count = 0;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (gtk_widget_get_state_flags(child) & GTK_STATE_FLAG_DROP_ACTIVE)
            ++count;
        count += countDropHighlighted(child);
    }
    return count;
}

// How many shown widgets show themselves lifted as dragged.
int countLifted(GtkWidget* widget)
{
    int count = 0;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (gtk_widget_has_css_class(child, "sidebar-lifted"))
            ++count;
        count += countLifted(child);
    }
    return count;
}

// The items a menu shows now (a submenu's only once it is open): each one's
// label, whether it can be chosen, and its centre. A popover menu draws its
// items as buttons that carry their label as "text".
void collectMenuItems(GtkWidget* widget, nlohmann::json& items)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text")) {
            char* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            auto centre = centreInSurface(child);
            if (text && *text && !centre.is_null())
                items.push_back({ { "label", text }, { "enabled", bool(gtk_widget_is_sensitive(child)) },
                    { "x", centre[0] }, { "y", centre[1] } });
            g_free(text);
            continue;
        }
        collectMenuItems(child, items);
    }
}

// The pop-up card over the page, once it has grown in: its centre and those
// of its move and close buttons.
nlohmann::json describePopupCard(PagePane& pane)
{
    auto* card = pane.popupPanel();
    if (!card || !card->get_mapped() || card->get_opacity() < 0.999)
        return nullptr;
    auto centre = centreInSurface(card);
    auto move = centreInSurface(&card->header().moveButton());
    auto close = centreInSurface(&card->header().closeButton());
    if (centre.is_null() || move.is_null() || close.is_null())
        return nullptr;
    return { { "x", centre[0] }, { "y", centre[1] }, { "move", move }, { "close", close } };
}

// The pinned tiles on screen: each one's label, whether it is selected, and
// its centre in the window's surface, where input tools point.
// Every popover of a window, shown or not, with what it belongs to and
// whether its own surface is on screen: a popover's surface that stays mapped
// without its widget showing takes the pointer from the window.
void collectPopovers(GtkWidget* widget, nlohmann::json& popovers)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child)) {
            auto* surface = gtk_native_get_surface(GTK_NATIVE(child));
            auto* owner = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget));
            nlohmann::json of = G_OBJECT_TYPE_NAME(widget);
            if (auto* row = dynamic_cast<TabRow*>(owner))
                of = row->title();
            else if (auto* tile = dynamic_cast<PinnedTile*>(owner))
                of = tile->accessibleLabel();
            popovers.push_back({ { "kind", G_OBJECT_TYPE_NAME(child) }, { "of", of },
                { "visible", bool(gtk_widget_get_visible(child)) }, { "mapped", bool(gtk_widget_get_mapped(child)) },
                { "surfaceMapped", surface && gdk_surface_get_mapped(surface) } });
        }
        collectPopovers(child, popovers);
    }
}

// The windows shown over a window (its questions and confirmations), by
// their headings: a modal one takes every click meant for the window.
nlohmann::json dialogsOver(GtkWindow* window)
{
    auto dialogs = nlohmann::json::array();
    auto* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* other = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        if (gtk_window_get_transient_for(other) == window && gtk_widget_get_visible(GTK_WIDGET(other))) {
            const char* heading = ADW_IS_MESSAGE_DIALOG(other) ? adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(other))
                                                                : gtk_window_get_title(other);
            dialogs.push_back({ { "heading", heading ? heading : "" }, { "modal", bool(gtk_window_get_modal(other)) } });
        }
        g_object_unref(other);
    }
    return dialogs;
}

void collectPinnedTiles(GtkWidget* widget, nlohmann::json& tiles)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!isShown(child))
            continue;
        if (auto* tile = dynamic_cast<PinnedTile*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(child)))) {
            if (auto centre = centreInSurface(tile); !centre.is_null())
                tiles.push_back({ { "label", tile->accessibleLabel() }, { "selected", tile->isSelected() },
                    { "x", centre[0] }, { "y", centre[1] } });
            continue;
        }
        collectPinnedTiles(child, tiles);
    }
}

}

std::unique_ptr<WindowsReport> WindowsReport::fromEnvironment(std::shared_ptr<WindowRegistry> registry,
    FindRoot findRoot)
{
    const char* path = g_getenv(variable);
    if (!path || !*path)
        return nullptr;
    return std::make_unique<WindowsReport>(path, std::move(registry), std::move(findRoot));
}

nlohmann::json WindowsReport::describe(BrowserWindowRoot* root)
{
    nlohmann::json view { { "onScreen", false }, { "commandBar", nullptr }, { "rows", nlohmann::json::array() },
        { "rowPlaces", nlohmann::json::array() }, { "tiles", nlohmann::json::array() }, { "tabMenu", nullptr },
        { "popupCard", nullptr }, { "setup", nullptr } };
    if (!root)
        return view;
    if (auto* setup = SetupOverlay::shownOver(root->view())) {
        nlohmann::json chips = nlohmann::json::object();
        if (setup->words())
            for (auto& [name, chip] : setup->words()->chips())
                chips[name] = centreInSurface(chip);
        view["setup"] = { { "screen", int(setup->flow()->screen.get()) }, { "primary", centreInSurface(&setup->primaryButton()) },
            { "skip", centreInSurface(&setup->skipButton()) }, { "chips", chips }, { "strength", nullptr },
            { "strengthWidth", 0 }, { "tried", nullptr } };
        // The strength slider's centre and width, to press and drag it.
        if (auto* slider = setup->words() ? setup->words()->strengthSlider() : nullptr) {
            view["setup"]["strength"] = centreInSurface(&slider->scale());
            view["setup"]["strengthWidth"] = slider->scale().get_width();
        }
        if (auto& tried = setup->flow()->triedTheme.get())
            view["setup"]["tried"] = tried->text();
    }
    view["onScreen"] = bool(gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())));
    view["active"] = bool(gtk_window_is_active(root->toplevel()));
    view["pointer"] = pointerInWindow(root->toplevel());
    int width = 0, height = 0;
    gtk_window_get_default_size(root->toplevel(), &width, &height);
    view["size"] = nlohmann::json::array({ width, height });
    if (auto* panel = root->view().commandBarView().panel()) {
        auto& field = panel->field();
        int start = 0, end = 0;
        if (!field.get_selection_bounds(start, end))
            start = end = field.get_position();
        view["commandBar"] = { { "text", std::string(field.get_text()) }, { "selectionStart", start },
            { "selectionEnd", end } };
    }
    auto* sidebar = GTK_WIDGET(root->view().sidebarFrame().gobj());
    collectTabRows(sidebar, view["rows"], view["rowPlaces"]);
    auto* siteButton = findMapped<SiteButton>(sidebar);
    view["siteButton"] = centreInSurface(siteButton);
    auto* controls = findMapped<SidebarControls>(sidebar);
    view["backButton"] = controls ? centreInSurface(&controls->backButton()) : nullptr;
    auto* menu = siteButton && siteButton->popover().get_mapped() ? siteButton->menu() : nullptr;
    view["siteMenuShown"] = menu != nullptr;
    view["blockingSwitch"] = menu ? centreInSurface(&menu->blockingSwitch()) : nullptr;
    view["downloadsPicker"] = menu ? centreInSurface(&menu->picker(SitePermissions::Kind::downloads)) : nullptr;
    view["blockedNote"] = centreInSurface(findMapped<BlockedNoteSlot>(sidebar));
    collectPinnedTiles(sidebar, view["tiles"]);
    // The open menu of a row or a tile.
    view["tabMenuOf"] = nullptr;
    if (auto* tabMenu = findMapped<TabMenuPopover>(sidebar)) {
        view["tabMenu"] = nlohmann::json::array();
        collectMenuItems(GTK_WIDGET(tabMenu->gobj()), view["tabMenu"]);
        auto* owner = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(gtk_widget_get_parent(GTK_WIDGET(tabMenu->gobj()))));
        if (auto* row = dynamic_cast<TabRow*>(owner))
            view["tabMenuOf"] = row->title();
        else if (auto* tile = dynamic_cast<PinnedTile*>(owner))
            view["tabMenuOf"] = tile->accessibleLabel();
    }
    view["popupCard"] = describePopupCard(root->view().pagePane());
    auto* library = root->view().libraryPanel();
    view["library"] = library && library->get_mapped() ? library->report() : nlohmann::json();
    // Drag and drop: the folders, how many views show themselves dragged,
    // whether this process has a sidebar drag going, where the shown page's
    // list lies and how far it is scrolled, and where the pinned grid lies and how tall it stands.
    view["folders"] = nlohmann::json::array();
    collectFolders(sidebar, view["folders"]);
    view["lifted"] = countLifted(sidebar);
    view["dropHighlighted"] = countDropHighlighted(sidebar);
    view["dragging"] = SidebarDragSession::shared().dragged.get().has_value();
    auto* page = findMapped<SpacePage>(sidebar);
    view["page"] = nullptr;
    if (auto centre = centreInSurface(page ? &page->scroller() : nullptr); !centre.is_null()) {
        int half = page->scroller().get_height() / 2;
        view["page"] = { { "x", centre[0] }, { "top", centre[1].get<int>() - half },
            { "bottom", centre[1].get<int>() + half }, { "scroll", page->scroller().get_vadjustment()->get_value() } };
    }
    auto* grid = findMapped<PinnedGrid>(sidebar);
    view["pinnedGrid"] = grid ? nlohmann::json { { "centre", centreInSurface(grid) }, { "height", grid->get_height() } }
                              : nlohmann::json();
    // The space pager: which page is on screen (a fraction while it slides),
    // the title of the page there and its "Space Options" button, and the
    // items of an open space menu.
    auto* pager = findMapped<SpacePager>(sidebar);
    view["pagerPosition"] = pager ? nlohmann::json(pager->position()) : nlohmann::json();
    auto* title = pager ? findMapped<SpaceTitleRow>(GTK_WIDGET(pager->gobj())) : nullptr;
    view["spaceTitle"] = centreInSurface(title);
    // The button takes clicks only while the pointer is over the title.
    view["spaceOptions"] = title && title->optionsButton().get_can_target() ? centreInSurface(&title->optionsButton()) : nullptr;
    view["spaceMenu"] = nullptr;
    if (auto* spaceMenu = findMappedWithClass(sidebar, "space-menu")) {
        view["spaceMenu"] = nlohmann::json::array();
        collectMenuItems(spaceMenu, view["spaceMenu"]);
    }
    // The switcher's symbols in its order: each one's space, where it
    // stands, whether it shows itself dragged, whether a drop would go into
    // it and the edge its insertion line stands at (null without one).
    view["switcher"] = nlohmann::json::array();
    if (auto* switcher = findMapped<SpaceSwitcher>(sidebar)) {
        for (auto* symbol : switcher->symbols()) {
            auto edge = symbol->lineEdge();
            nlohmann::json line = edge == SwitcherLayout::LineEdge::leading ? nlohmann::json("leading")
                : edge == SwitcherLayout::LineEdge::trailing                ? nlohmann::json("trailing")
                                                                            : nlohmann::json(nullptr);
            view["switcher"].push_back({ { "space", symbol->space()->name() }, { "centre", centreInSurface(symbol) },
                { "lifted", symbol->has_css_class("sidebar-lifted") }, { "dropTarget", symbol->isDropTarget() },
                { "line", line } });
        }
    }
    view["popovers"] = nlohmann::json::array();
    collectPopovers(GTK_WIDGET(root->toplevel()), view["popovers"]);
    view["dialogs"] = dialogsOver(root->toplevel());
    return view;
}

void WindowsReport::watchQuickSearch(std::shared_ptr<QuickSearchController> controller)
{
    quickSearch_ = std::move(controller);
    auto changed = [this] { refresh(); };
    connections_.emplace_back(quickSearch_->isShown.changed.connect(changed));
    connections_.emplace_back(quickSearch_->registration.changed.connect(changed));
    refresh();
}

nlohmann::json WindowsReport::describe(QuickSearchController& controller)
{
    static const char* registrations[] = { "failed", "registered", "taken" };
    nlohmann::json card { { "shown", controller.isShown.get() }, { "onScreen", false }, { "active", false },
        { "registration", registrations[controller.registration.get().kind] },
        { "registrationReason", controller.registration.get().reason }, { "panelFrame", nullptr },
        { "text", nullptr }, { "fieldFocused", false }, { "field", nullptr }, { "results", nullptr } };
    if (auto& placement = controller.placement.get()) {
        auto& frame = placement->panelFrame;
        card["panelFrame"] = { frame.x, frame.y, frame.width, frame.height };
    }
    auto* panel = controller.panel();
    auto* stage = panel ? dynamic_cast<QuickSearchStage*>(panel->get_child()) : nullptr;
    if (!stage)
        return card;
    card["onScreen"] = panel->get_mapped();
    card["active"] = panel->is_active();
    auto& field = stage->card().field();
    int start = 0, end = 0;
    if (!field.get_selection_bounds(start, end))
        start = end = field.get_position();
    card["text"] = std::string(field.get_text());
    card["selectionStart"] = start;
    card["selectionEnd"] = end;
    auto* focus = gtk_window_get_focus(panel->gobj());
    card["fieldFocused"] = panel->is_active() && focus
        && (focus == GTK_WIDGET(field.gobj()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(field.gobj())));
    card["field"] = centreInSurface(&field);
    // The results page: where it lies in the card, what it shows and how far it came.
    auto* page = stage->card().resultsHost().hosted();
    card["results"] = centreInSurface(page);
    card["resultsURL"] = nullptr;
    card["loadState"] = nullptr;
    if (auto& results = controller.resultsWebView()) {
        static const char* states[] = { "failed", "idle", "loading", "loaded" };
        card["loadState"] = states[int(results->loadState().kind)];
        if (auto url = results->webView() ? results->webView()->url() : std::nullopt)
            card["resultsURL"] = url->string();
    }
    return card;
}

WindowsReport::WindowsReport(std::filesystem::path file, std::shared_ptr<WindowRegistry> registry, FindRoot findRoot)
    : file_(std::move(file))
    , registry_(std::move(registry))
    , findRoot_(std::move(findRoot))
{
    connections_.emplace_back(registry_->windowsChanged.connect([this] {
        watchWindows();
        refresh();
    }));
    connections_.emplace_back(registry_->store()->entriesChanged.connect([this] { refresh(); }));
    watchWindows();
    refresh();
    pollSource_ = g_timeout_add(pollInterval, +[](gpointer self) -> gboolean {
        static_cast<WindowsReport*>(self)->refresh();
        return G_SOURCE_CONTINUE;
    }, this);
}

WindowsReport::~WindowsReport()
{
    if (pollSource_)
        g_source_remove(pollSource_);
}

void WindowsReport::watchWindows()
{
    windowConnections_.clear();
    auto changed = [this] { refresh(); };
    for (auto& window : registry_->windows()) {
        // Every switch is counted, also one undone before the next look.
        if (!spaceSwitchCounts_.contains(window.get())) {
            auto* counted = window.get();
            spaceSwitchCounts_[counted] = window->currentSpaceID.changed.connect([this, counted] {
                auto& count = times_[counted].spaceSwitches;
                count = count.value_or(0) + 1;
            });
        }
        windowConnections_.emplace_back(window->currentSpaceID.changed.connect(changed));
        windowConnections_.emplace_back(window->selectedEntryID.changed.connect(changed));
        windowConnections_.emplace_back(window->siteMenu.changed.connect(changed));
        if (auto entry = window->selectedEntry()) {
            if (auto session = registry_->livePages()->existingSession(*entry)) {
                windowConnections_.emplace_back(session->isAwaitingFirstPaint.changed.connect(changed));
                windowConnections_.emplace_back(session->committedPage.changed.connect(changed));
                windowConnections_.emplace_back(session->url.changed.connect(changed));
                windowConnections_.emplace_back(session->failure.changed.connect(changed));
                windowConnections_.emplace_back(session->insecureWarning.changed.connect(changed));
                windowConnections_.emplace_back(session->pageNotes.changed.connect(changed));
            }
        }
    }
}

nlohmann::json WindowsReport::snapshot()
{
    auto windows = nlohmann::json::array();
    int64_t now = g_get_monotonic_time();
    for (auto& window : registry_->windows()) {
        auto& times = times_[window.get()];
        nlohmann::json item;
        item["space"] = window->currentSpaceID.get().string();
        auto entry = window->selectedEntry();
        item["entry"] = entry ? nlohmann::json(entry->id().string()) : nlohmann::json();
        auto tab = entry ? registry_->store()->tab(*entry) : nullptr;
        item["url"] = tab && tab->url() ? nlohmann::json(tab->url()->string()) : nlohmann::json();
        auto* root = findRoot_ ? findRoot_(*window) : nullptr;
        auto view = describe(root);
        bool onScreen = view["onScreen"];
        item.update(view);
        if (onScreen && !times.shownAt)
            times.shownAt = now;
        auto session = entry ? registry_->livePages()->existingSession(*entry) : nullptr;
        bool painted = session && session->committedPage.get() && !session->isAwaitingFirstPaint.get();
        if (onScreen && painted && !times.paintedAt)
            times.paintedAt = now;
        // Whether the keyboard goes to the tab's page.
        auto* focus = root ? gtk_window_get_focus(root->toplevel()) : nullptr;
        auto* page = session && session->webView() ? session->webView()->widget() : nullptr;
        item["pageFocused"] = focus && page && (focus == page || gtk_widget_is_ancestor(focus, page));
        item["focus"] = focus ? nlohmann::json(G_OBJECT_TYPE_NAME(focus)) : nlohmann::json();
        item["failure"] = bool(session && session->failure.get());
        item["failureMessage"] = session && session->failure.get() ? nlohmann::json(session->failure.get()->message)
                                                                   : nlohmann::json();
        item["canGoBack"] = bool(session && session->canGoBack.get());
        item["title"] = session ? nlohmann::json(session->title.get()) : nlohmann::json();
        item["insecureWarning"] = bool(session && session->insecureWarning.get());
        item["heldMove"] = bool(session && session->pageNotes.get().heldMove);
        // The pop-up attached to the tab, by the page it shows (null: none).
        auto popup = entry ? registry_->livePages()->attachedPopup(*entry) : std::nullopt;
        auto popupPage = popup ? popup->session->committedPage.get() : std::nullopt;
        item["popup"] = popup ? nlohmann::json(popupPage ? popupPage->string() : "") : nlohmann::json();
        item["blocked"] = session ? int(session->pageNotes.get().blocked.size()) : 0;
        auto siteMenu = window->siteMenu.get();
        item["siteMenu"] = siteMenu ? nlohmann::json(siteMenu->string()) : nlohmann::json();
        item["sidebarPeeking"] = window->isSidebarPeeking.get();
        item["peekHeld"] = window->isPeekHeld();
        auto spaces = nlohmann::json::array();
        for (auto& space : registry_->store()->spaces())
            spaces.push_back(space->id().string());
        item["spaces"] = spaces;
        item["spaceSwitches"] = times.spaceSwitches ? *times.spaceSwitches : 0;
        item["spacePendingDeletion"] = window->spacePendingDeletion.get() != nullptr;
        item["shownAt"] = times.shownAt ? nlohmann::json(*times.shownAt) : nlohmann::json();
        item["paintedAt"] = times.paintedAt ? nlohmann::json(*times.paintedAt) : nlohmann::json();
        windows.push_back(item);
    }
    auto spaces = nlohmann::json::array();
    auto spaceThemes = nlohmann::json::array();
    for (auto& space : registry_->store()->spaces()) {
        spaces.push_back(space->name());
        spaceThemes.push_back(space->colorName());
    }
    nlohmann::json report { { "backend", backendName() }, { "windows", windows }, { "spaces", spaces },
        { "spaceThemes", spaceThemes } };
    if (quickSearch_)
        report["quickSearch"] = describe(*quickSearch_);
    return report;
}

void WindowsReport::refresh()
{
    // A selection change re-enters through the signals it fires.
    if (isWriting_)
        return;
    isWriting_ = true;
    watchWindows();
    auto text = snapshot().dump(2);
    if (text != written_)
        write(text);
    isWriting_ = false;
}

void WindowsReport::write(const std::string& text)
{
    // Remembered only once written: a failed write is tried again at the
    // next look, and never leaves a short file where the last report was.
    std::string error;
    if (!replaceFileContents(file_, text, 0600, &error)) {
        chromeLog().error("The windows report could not be written: {}", error);
        return;
    }
    written_ = text;
}

} // namespace tavro

/*
 * Joins the sidebar's widgets to the shared drag session in two directions. Towards the session,
 * drop areas are given callbacks that measure the live rows or tiles when asked and hand plain
 * numbers to the placement rules, which answer with a target or none. Back from it, rows and the
 * pinned grid listen for hover changes and show a line, a highlight or a gap when this window's
 * hovered target is theirs. The page and grid callbacks hold the window weakly and give no target
 * once it is gone; widgets are held by plain pointers, so a callback must not outlive its widget.
 */
#include "sidebar/SidebarDropHooks.h"

#include "sidebar/FolderRow.h"
#include "sidebar/KeyedList.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/SelectionFillLayer.h"
#include "sidebar/SidebarDropArea.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabRow.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace tavro {

namespace {

using Kind = SidebarDropTarget::Kind;

// Gives the top and bottom edge of `widget` in the coordinates of `within`: a widget 32 high whose
// top lies at 40 gives (40, 72). A hidden widget, one without height or one whose bounds cannot be
// computed against `within` gives none, so it makes no zone.
std::optional<std::pair<double, double>> verticalSpan(Gtk::Widget& widget, Gtk::Widget& within)
{
    graphene_rect_t bounds;
    // The height is tested last because `bounds` is filled in only once the call before it has
    // succeeded.
    if (!widget.get_visible() || !gtk_widget_compute_bounds(widget.gobj(), within.gobj(), &bounds) || bounds.size.height <= 0)
        return std::nullopt;
    return std::pair(double(bounds.origin.y), double(bounds.origin.y + bounds.size.height));
}

// The page's rows as they stand, in the content's coordinates (those of the
// layer the scroller moves, so independent of the scroll offset). Rows that
// are leaving are no longer the list's, so only the newest view of a row
// counts.
std::vector<SidebarDropZone> pageZones(SpacePage& page)
{
    std::vector<SidebarDropZone> zones;
    auto& content = page.fillLayer();
    auto add = [&](SidebarDropZone::Kind kind, const Uuid& id, Gtk::Widget* widget) {
        if (!widget)
            return;
        // Measured against the fill layer, whatever the row's own parent is, so rows inside
        // folders and rows of the page share one scale.
        if (auto span = verticalSpan(*widget, content))
            zones.push_back({ kind, id, span->first, span->second });
    };
    auto& list = page.list();
    for (auto& key : list.keys()) {
        auto* row = list.row(key);
        // The New Tab row is known by its key, not by its type, and its zone carries the space's
        // id because the target made from it names a space.
        if (key == SpacePage::newTabKey) {
            add(SidebarDropZone::Kind::newTab, page.space()->id(), row);
        } else if (auto* folder = dynamic_cast<FolderRow*>(row)) {
            // Just the header stands for the folder. The whole folder row would also cover the
            // tabs within it, and a pointer over one of those would then hit two zones.
            add(SidebarDropZone::Kind::folder, key, &folder->header());
            for (auto& entryID : folder->rows().keys())
                add(SidebarDropZone::Kind::tab, entryID, folder->tabRow(entryID));
        } else if (dynamic_cast<TabRow*>(row)) {
            add(SidebarDropZone::Kind::tab, key, row);
        }
    }
    return zones;
}

// Setting a class that is already there, or removing one that is not, changes nothing, so callers
// can repeat the call on every hover change.
void toggleClass(Gtk::Widget& widget, const char* name, bool on)
{
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

} // namespace

void SidebarDropHooks::attachToPage(SpacePage& page, std::shared_ptr<WindowState> window)
{
    SidebarDropArea::Options options;
    // These are the six kinds that the target callback below can return through the two page
    // rules. A new kind returned there has to be added here too.
    options.owns = [](const SidebarDropTarget& target) {
        switch (target.kind) {
        case Kind::beforeEntry:
        case Kind::afterEntry:
        case Kind::intoFolder:
        case Kind::todayTop:
        case Kind::beforeFolder:
        case Kind::afterFolder:
            return true;
        default:
            return false;
        }
    };
    // Not owned: the area lives on the page's scroller, inside the page.
    auto* host = &page;
    std::weak_ptr<WindowState> weakWindow = window;
    options.target = [host, weakWindow](SidebarDropPoint point, SidebarDropKind kind) -> std::optional<SidebarDropTarget> {
        auto window = weakWindow.lock();
        if (!window)
            return std::nullopt;
        // The pointer comes in the coordinates of the visible part, the zones in those of the
        // content. With the page scrolled by 300, a pointer at 120 is compared with the rows at
        // 420.
        double y = point.y + host->scroller().get_vadjustment()->get_value();
        // Measured again on every call, so rows that were added, removed or moved during the drag
        // are taken where they stand now.
        auto zones = pageZones(*host);
        auto spaceID = host->space()->id();
        switch (kind) {
        case SidebarDropKind::entry:
        case SidebarDropKind::link: {
            // The last loose entry is where a drop below all rows goes. Without loose entries it
            // stays empty, and the rule falls back to the top of the space.
            auto loose = window->store()->looseEntries(spaceID);
            std::optional<Uuid> last = loose.empty() ? std::nullopt : std::optional(loose.back()->id());
            return entryDropTarget(zones, spaceID, last, y);
        }
        case SidebarDropKind::folder:
            return folderDropTarget(zones, y);
        case SidebarDropKind::space:
            return std::nullopt;
        }
        return std::nullopt;
    };
    // Value, page size and upper end are read from the adjustment at each call, since the
    // content's height can change between autoscroll steps.
    options.readScroll = [host] {
        auto shown = host->scroller().get_vadjustment();
        return ListScroll { shown->get_value(), shown->get_page_size(), shown->get_upper() };
    };
    options.scrollTo = [host](double y) { host->scrollTo(y, false); };
    SidebarDropArea::attach(page.scroller(), window, std::move(options));
}

// Gives a place only while this window's own hover is on the pinned grid; a hover in another
// window opens no gap here.
std::optional<int> SidebarDropHooks::pinnedGridGap(const WindowState& window, int tileCount)
{
    auto hovered = SidebarDragSession::shared().hoverTarget(window.id());
    if (!hovered || hovered->kind != Kind::pinnedGrid)
        return std::nullopt;
    // The index was worked out from the number of pinned entries at the time of the hover, which
    // may differ from `tileCount`. Index 5 among 3 tiles becomes 3, a gap after the last tile.
    // `tileCount` must not be negative.
    return std::clamp(hovered->index, 0, tileCount);
}

void SidebarDropHooks::attachToPinnedGrid(PinnedGrid& grid, std::shared_ptr<WindowState> window)
{
    // The grid and the strip beneath it take drops alike, across the grid's
    // width; the strip counts the grid without its top margin (it shows no
    // tiles then).
    auto* host = &grid; // not owned: the areas live on the grid
    // Makes one area for the grid and one for the strip. Both answer with the same kind of target
    // and use the grid's width, so a given x falls into the same column in either.
    auto attach = [&](Gtk::Widget& area, bool marginWithTiles) {
        SidebarDropArea::Options options;
        options.owns = [](const SidebarDropTarget& target) { return target.kind == Kind::pinnedGrid; };
        std::weak_ptr<WindowState> weakWindow = window;
        options.target = [host, weakWindow, marginWithTiles](
                             SidebarDropPoint point, SidebarDropKind kind) -> std::optional<SidebarDropTarget> {
            auto window = weakWindow.lock();
            if (!window)
                return std::nullopt;
            int count = int(window->store()->pinnedEntries().size());
            // The top margin is counted only for the grid itself and only with at least one pinned
            // entry.
            return pinnedGridDropTarget(kind, marginWithTiles && count > 0, count, point.x, point.y, host->get_width());
        };
        SidebarDropArea::attach(area, window, std::move(options));
    };
    attach(grid, true);
    attach(grid.dropStrip(), false);
    // The gap opens and closes with the hover.
    SidebarDragSession::shared().hover.changed.connect(sigc::track_obj([host] { host->queue_resize(); }, grid));
}

void SidebarDropHooks::attachToSwitcher(
    Gtk::Widget& area, std::shared_ptr<WindowState> window, std::function<std::vector<SwitcherSlot>()> slots)
{
    SidebarDropArea::Options options;
    options.owns = [](const SidebarDropTarget& target) {
        return target.kind == Kind::space || target.kind == Kind::beforeSpace || target.kind == Kind::afterSpace;
    };
    options.target = [slots = std::move(slots)](SidebarDropPoint point, SidebarDropKind kind) {
        // The slots are asked for at each call, so they follow the symbols as they move. Only the
        // x of the pointer matters here.
        return switcherDropTarget(slots(), kind, point.x);
    };
    SidebarDropArea::attach(area, std::move(window), std::move(options));
}

void SidebarDropHooks::attachIndicator(Gtk::Widget& row, std::shared_ptr<WindowState> window,
    std::function<Indicator(const SidebarDropTarget&)> indicatorFor)
{
    // Works out the row's look from the present hover alone. If the window is gone or nothing is
    // hovered, the indicator is none and all three classes come off.
    auto refresh = [&row, weakWindow = std::weak_ptr<WindowState>(window), indicatorFor] {
        auto window = weakWindow.lock();
        auto hovered = window ? SidebarDragSession::shared().hoverTarget(window->id()) : std::nullopt;
        auto shown = hovered ? indicatorFor(*hovered) : Indicator::none;
        // All three classes are set on every run, not just the one shown, so that moving from the
        // upper to the lower half of a row takes the first line away again.
        toggleClass(row, "sidebar-drop-line-above", shown == Indicator::lineAbove);
        toggleClass(row, "sidebar-drop-line-below", shown == Indicator::lineBelow);
        toggleClass(row, "sidebar-drop-highlight", shown == Indicator::highlight);
    };
    // The session outlives every row: the connection goes with the row.
    SidebarDragSession::shared().hover.changed.connect(sigc::track_obj(refresh, row));
    // The signal reports later changes only, so a row created in the middle of a drag needs this
    // first run to show the present hover.
    refresh();
}

void SidebarDropHooks::attachEntryIndicator(Gtk::Widget& row, std::shared_ptr<WindowState> window, const Uuid& entryID)
{
    attachIndicator(row, std::move(window), [entryID](const SidebarDropTarget& target) {
        // Every row's callback runs on each hover change, and the id picks out the row concerned.
        if (target.id != entryID)
            return Indicator::none;
        if (target.kind == Kind::beforeEntry)
            return Indicator::lineAbove;
        if (target.kind == Kind::afterEntry)
            return Indicator::lineBelow;
        return Indicator::none;
    });
}

void SidebarDropHooks::attachFolderIndicators(
    Gtk::Widget& row, Gtk::Widget& header, std::shared_ptr<WindowState> window, const Uuid& folderID)
{
    // The window is copied here and moved in the second call, so the two calls cannot simply
    // change places.
    attachIndicator(row, window, [folderID](const SidebarDropTarget& target) {
        if (target.id != folderID)
            return Indicator::none;
        if (target.kind == Kind::beforeFolder)
            return Indicator::lineAbove;
        if (target.kind == Kind::afterFolder)
            return Indicator::lineBelow;
        return Indicator::none;
    });
    // The highlight sits on the header because that is the zone which yields this target; the
    // lines above belong to the folder with all its rows.
    attachIndicator(header, std::move(window), [folderID](const SidebarDropTarget& target) {
        return target.kind == Kind::intoFolder && target.id == folderID ? Indicator::highlight : Indicator::none;
    });
}

void SidebarDropHooks::attachNewTabIndicator(Gtk::Widget& row, std::shared_ptr<WindowState> window, const Uuid& spaceID)
{
    attachIndicator(row, std::move(window), [spaceID](const SidebarDropTarget& target) {
        // The top of the space lies directly beneath the New Tab row, hence a line below it. The
        // id compared is the space's.
        return target.kind == Kind::todayTop && target.id == spaceID ? Indicator::lineBelow : Indicator::none;
    });
}

} // namespace tavro

#include "sidebar/PinnedGrid.h"

#include "design/AccessibleState.h"
#include "design/ChildWidgets.h"
#include "design/Springs.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SidebarDropArea.h"
#include "sidebar/SidebarDropHooks.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SpaceTheme.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

#include <gtkmm/box.h>

#include <cmath>

namespace tavro {

PinnedGrid::PinnedGrid(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , favicons_(std::move(favicons))
{
    add_css_class("pinned-grid");
    set_hexpand(true);
    gap_ = Gtk::make_managed<Gtk::Box>();
    gap_->add_css_class("pinned-gap");
    gap_->set_can_target(false);
    setHiddenFromAccessibility(*gap_, true);
    gap_->set_parent(*this);
    gap_->set_child_visible(false);
    dropStrip_ = Gtk::make_managed<Gtk::Box>();
    dropStrip_->add_css_class("pinned-drop-strip");
    setHiddenFromAccessibility(*dropStrip_, true);
    dropStrip_->set_parent(*this);
    dropStrip_->set_child_visible(false);
    auto addMark = [this](const char* cssClass) {
        auto* mark = Gtk::make_managed<Gtk::Box>();
        mark->add_css_class(cssClass);
        mark->set_can_target(false);
        setHiddenFromAccessibility(*mark, true);
        mark->set_parent(*this);
        mark->set_child_visible(false);
        return mark;
    };
    dropMarker_ = addMark("pinned-drop-marker");
    dropLine_ = addMark("pinned-drop-line");
    auto& store = *window_->store();
    connections_.emplace_back(store.entriesChanged.connect([this] { refreshTiles(); }));
    auto accent = [this] { refreshAccent(); };
    connections_.emplace_back(store.spacesChanged.connect(accent));
    connections_.emplace_back(window_->currentSpaceID.changed.connect(accent));
    connections_.emplace_back(window_->themePreview.changed.connect(accent));
    destroyConnection_ = signal_destroy().connect([this] {
        tiles_.clear();
        ChildWidgets::unparentChildren(*this);
    });
    connections_.emplace_back(SidebarDragSession::shared().dragged.changed.connect([this] { refreshDropStrip(); }));
    refreshTiles();
    refreshAccent();
    SidebarDropHooks::attachToPinnedGrid(*this, window_);

    // The strip takes drops as the grid does, the grid counted without its
    // top margin (it shows no tiles then).
    SidebarDropArea::Options options;
    options.owns = [](const SidebarDropTarget& target) { return target.kind == SidebarDropTarget::Kind::pinnedGrid; };
    std::weak_ptr<WindowState> weakWindow = window_;
    options.target = [this, weakWindow](SidebarDropPoint point, SidebarDropKind kind) -> std::optional<SidebarDropTarget> {
        auto window = weakWindow.lock();
        if (!window)
            return std::nullopt;
        int count = int(window->store()->pinnedEntries().size());
        return pinnedGridDropTarget(kind, false, count, point.x, point.y, get_width());
    };
    SidebarDropArea::attach(*dropStrip_, window_, std::move(options));
}

PinnedGrid::~PinnedGrid()
{
    connections_.clear();
    tiles_.clear();
    ChildWidgets::unparentChildren(*this);
}

PinnedTile* PinnedGrid::tile(const Uuid& entryID) const
{
    for (auto* tile : tiles_) {
        if (tile->entry()->id() == entryID)
            return tile;
    }
    return nullptr;
}

void PinnedGrid::refreshTiles()
{
    auto entries = window_->store()->pinnedEntries();
    std::map<Uuid, PinnedTile*> kept;
    for (auto* tile : tiles_)
        kept[tile->entry()->id()] = tile;
    std::vector<PinnedTile*> tiles;
    for (auto& entry : entries) {
        auto found = kept.find(entry->id());
        if (found != kept.end()) {
            tiles.push_back(found->second);
            kept.erase(found);
            continue;
        }
        auto* tile = Gtk::make_managed<PinnedTile>(entry, window_, favicons_);
        tile->set_parent(*this);
        tiles.push_back(tile);
    }
    for (auto& [id, gone] : kept)
        gone->unparent();
    if (tiles == tiles_)
        return;
    bool wasEmpty = tiles_.empty();
    // Children in the tiles' order, so that keyboard focus walks them so,
    // ahead of the gap and the strip.
    for (auto* tile : tiles)
        gtk_widget_insert_before(GTK_WIDGET(tile->gobj()), gobj(), gap_->gobj());
    tiles_ = std::move(tiles);
    if (wasEmpty != tiles_.empty())
        refreshDropStrip();
    queue_resize();
}

void PinnedGrid::refreshDropStrip()
{
    bool shows = SidebarDragSession::shared().dragged.get() && tiles_.empty();
    if (shows == dropStrip_->get_child_visible())
        return;
    dropStrip_->set_child_visible(shows);
    queue_allocate();
}

std::optional<int> PinnedGrid::gapIndex() const
{
    if (reduceMotion(const_cast<PinnedGrid&>(*this)))
        return std::nullopt;
    return SidebarDropHooks::pinnedGridGap(*window_, int(tiles_.size()));
}

void PinnedGrid::refreshAccent()
{
    auto theme = window_->currentTheme();
    std::string accent = theme.colors.empty() ? "" : "accent-" + std::string(theme.colors.front().rawValue());
    if (accent == accentClass_)
        return;
    if (!accentClass_.empty())
        remove_css_class(accentClass_);
    accentClass_ = accent;
    if (!accentClass_.empty())
        add_css_class(accentClass_);
}

void PinnedGrid::placeDropMarks(int width)
{
    // Only under Reduce Motion, which opens no gap.
    std::optional<int> hovered;
    if (reduceMotion(*this))
        hovered = SidebarDropHooks::pinnedGridGap(*window_, int(tiles_.size()));
    auto place = [](Gtk::Widget& mark, std::optional<PinnedTileFrame> frame) {
        mark.set_child_visible(bool(frame));
        if (!frame)
            return;
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        mark.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        int x = int(std::lround(frame->x)), y = int(std::lround(frame->y));
        mark.size_allocate(Gtk::Allocation(x, y, std::max(int(std::lround(frame->x + frame->width)) - x, 1),
                               std::max(int(std::lround(frame->height)), 1)),
            -1);
    };
    bool empty = tiles_.empty();
    place(*dropMarker_, hovered && !empty ? pinnedGrid::dropMarkerFrame(*hovered, int(tiles_.size()), width) : std::nullopt);
    place(*dropLine_, hovered && empty ? std::optional(pinnedGrid::dropLineFrame(width)) : std::nullopt);
}

Gtk::SizeRequestMode PinnedGrid::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PinnedGrid::measure_vfunc(
    Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Any width will do: the tiles share what the sidebar gives.
        minimum = natural = 0;
        return;
    }
    int cells = int(tiles_.size()) + (gapIndex() ? 1 : 0);
    minimum = natural = int(std::ceil(pinnedGrid::areaHeight(cells)));
}

void PinnedGrid::size_allocate_vfunc(int width, int, int)
{
    // Whole pixels, with each tile ending where the next one's spacing
    // begins, so rounding never changes the gaps between them. Children are
    // measured first, as GTK asks of every allocated child.
    auto place = [width](Gtk::Widget& child, int cell) {
        auto frame = pinnedGrid::tileFrame(cell, width);
        int x = int(std::lround(frame.x));
        int right = int(std::lround(frame.x + frame.width));
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        child.size_allocate(Gtk::Allocation(x, int(std::lround(frame.y)), std::max(right - x, 1), int(frame.height)), -1);
    };
    // A drop hovering over the grid opens a gap where it would land.
    auto gap = gapIndex();
    for (size_t index = 0; index < tiles_.size(); ++index)
        place(*tiles_[index], int(index) + (gap && int(index) >= *gap ? 1 : 0));
    gap_->set_child_visible(bool(gap));
    if (gap)
        place(*gap_, *gap);
    placeDropMarks(width);
    if (dropStrip_->get_child_visible()) {
        // Over the bottom edge of the empty area, reaching above it. It keeps
        // that place when the gap it opened grows the area, so the pointer
        // resting on it stays over a drop area.
        int top = int(std::lround(pinnedGrid::areaHeight(0) - pinnedGrid::dropStripHeight));
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        dropStrip_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        dropStrip_->size_allocate(Gtk::Allocation(0, top, width, int(pinnedGrid::dropStripHeight)), -1);
    }
}

} // namespace tavro

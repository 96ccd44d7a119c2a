/*
 * Shows the pinned entries as child tiles and moves them by repeated allocation. A change in the
 * store rebuilds the tile list and queues a resize; the allocation then gives each tile a cell,
 * leaves one free for a hovering drop, and draws every cell somewhere between its old and its new
 * place. The two springs only queue the next allocation, so the maps, the widths and the spring
 * values that one pass leaves behind are the starting point of the next. The gap, strip, marker
 * and line are made once and then shown or hidden by child visibility.
 */
#include "sidebar/PinnedGrid.h"

#include "design/AccessibleState.h"
#include "design/ChildWidgets.h"
#include "design/Springs.h"
#include "design/StyleClassSwap.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SidebarDropHooks.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SpaceTheme.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

namespace tavro {

PinnedGrid::PinnedGrid(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , favicons_(std::move(favicons))
    , moves_(gobj(), [this](double) {
        // placeCells() starts the springs from inside an allocation; the flag keeps a value they
        // report at that moment from queueing another one.
        if (!allocating_)
            queue_allocate();
    })
    , gapEntrance_(gobj(), [this](double) {
        if (!allocating_)
            queue_allocate();
    })
{
    // Both motions begin at their end, so the first cells stand in their places until something
    // moves.
    moves_.jump(1);
    gapEntrance_.jump(1);
    add_css_class("pinned-grid");
    set_hexpand(true);
    // The drop's parts: hidden until a drag needs them, and never read out;
    // only the strip takes the pointer (drops).
    auto addPart = [this](const char* cssClass, bool takesPointer) {
        auto* part = Gtk::make_managed<Gtk::Box>();
        part->add_css_class(cssClass);
        part->set_can_target(takesPointer);
        setHiddenFromAccessibility(*part, true);
        part->set_parent(*this);
        part->set_child_visible(false);
        return part;
    };
    // The gap has to exist before the first refreshTiles(), which inserts the tiles ahead of it.
    gap_ = addPart("pinned-gap", false);
    dropStrip_ = addPart("pinned-drop-strip", true);
    dropMarker_ = addPart("pinned-drop-marker", false);
    dropLine_ = addPart("pinned-drop-line", false);
    auto& store = *window_->store();
    connections_.emplace_back(store.entriesChanged.connect([this] { refreshTiles(); }));
    auto accent = [this] { refreshAccent(); };
    connections_.emplace_back(store.spacesChanged.connect(accent));
    connections_.emplace_back(window_->currentSpaceID.changed.connect(accent));
    connections_.emplace_back(window_->themePreview.changed.connect(accent));
    // The list is emptied before the children go, so no pointer in it outlives its tile.
    destroyConnection_ = signal_destroy().connect([this] {
        tiles_.clear();
        ChildWidgets::unparentChildren(*this);
    });
    connections_.emplace_back(SidebarDragSession::shared().dragged.changed.connect([this] { refreshDropStrip(); }));
    refreshTiles();
    refreshAccent();
    SidebarDropHooks::attachToPinnedGrid(*this, window_);
}

// Signals are cut first, so none can rebuild tiles while the children are being unparented.
PinnedGrid::~PinnedGrid()
{
    connections_.clear();
    tiles_.clear();
    ChildWidgets::unparentChildren(*this);
}

// Null when the entry has no tile here. The pointer stays the grid's and is good only until the
// entry is unpinned.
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
    // Starts with all present tiles; those still pinned are taken out, and what is left over is
    // gone. With tiles A, B, C and the store's order C, A, D, the tiles C and A are reused, D is
    // made and B is unparented.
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
    // The lists hold pointers, so a tile that came, went or changed places makes them differ.
    // Returning here therefore never leaves an unparented tile in tiles_.
    if (tiles == tiles_)
        return;
    bool wasEmpty = tiles_.empty();
    // Children in the tiles' order, so that keyboard focus walks them so,
    // ahead of the gap and the strip.
    for (auto* tile : tiles)
        gtk_widget_insert_before(GTK_WIDGET(tile->gobj()), gobj(), gap_->gobj());
    tiles_ = std::move(tiles);
    // The strip depends only on whether there are tiles, not on how many.
    if (wasEmpty != tiles_.empty())
        refreshDropStrip();
    // A resize and not just an allocation, because another row changes the height.
    queue_resize();
}

// Needs a drag under way and an empty grid. The strip gets its frame in size_allocate_vfunc() only
// while it is child-visible, hence the new allocation after a change.
void PinnedGrid::refreshDropStrip()
{
    bool shows = SidebarDragSession::shared().dragged.get() && tiles_.empty();
    if (shows == dropStrip_->get_child_visible())
        return;
    dropStrip_->set_child_visible(shows);
    queue_allocate();
}

// Measuring and allocating both ask here, so the height and the cells agree on whether there is
// one cell more than tiles.
std::optional<int> PinnedGrid::gapIndex() const
{
    if (reduceMotion(const_cast<PinnedGrid&>(*this)))
        return std::nullopt;
    return SidebarDropHooks::pinnedGridGap(*window_, int(tiles_.size()));
}

void PinnedGrid::refreshAccent()
{
    auto theme = window_->currentTheme();
    swapStyleClass(*this, accentClass_, theme.colors.empty() ? "" : "accent-" + std::string(theme.colors.front().rawValue()));
}

// At most one mark shows, since the marker needs tiles and the line needs none. With motion
// allowed `hovered` stays empty, which hides both.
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
    // The height follows from the number of cells alone, so GTK need not measure it for a width.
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
    // Four tiles fill one row and ask for 58; a gap makes five cells, so a second row opens and
    // the height becomes 102.
    int cells = int(tiles_.size()) + (gapIndex() ? 1 : 0);
    minimum = natural = int(std::ceil(pinnedGrid::areaHeight(cells)));
}

void PinnedGrid::size_allocate_vfunc(int width, int, int)
{
    allocating_ = true;
    // A drop hovering over the grid opens a gap where it would land.
    auto gap = gapIndex();
    std::vector<std::pair<Gtk::Widget*, PinnedTileFrame>> cells;
    for (size_t index = 0; index < tiles_.size(); ++index) {
        // Tiles from the gap's place onwards move up one cell. With a gap at 1 among three tiles,
        // they take cells 0, 2 and 3.
        int cell = int(index) + (gap && int(index) >= *gap ? 1 : 0);
        cells.emplace_back(tiles_[index], pinnedGrid::tileFrame(cell, width));
    }
    gap_->set_child_visible(bool(gap));
    if (gap)
        cells.emplace_back(gap_, pinnedGrid::tileFrame(*gap, width));
    placeCells(cells, width);
    placeDropMarks(width);
    // The empty area is 10 high and the strip 25, so it runs from -15 to 10. areaHeight(0) is used
    // even while a gap is open, which is what keeps the strip still.
    if (dropStrip_->get_child_visible()) {
        // Over the bottom edge of the empty area, reaching above it. It keeps
        // that place when the gap it opened grows the area, so the pointer
        // resting on it stays over a drop area.
        int top = int(std::lround(pinnedGrid::areaHeight(0) - pinnedGrid::dropStripHeight));
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        dropStrip_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        dropStrip_->size_allocate(Gtk::Allocation(0, top, width, int(pinnedGrid::dropStripHeight)), -1);
    }
    allocating_ = false;
}

// `to_` holds the targets of the last pass and `from_` where each cell set out. New targets
// restart the slide from where the cells are seen now; unchanged ones only draw the next step of
// it.
void PinnedGrid::placeCells(const std::vector<std::pair<Gtk::Widget*, PinnedTileFrame>>& cells, int width)
{
    auto between = [](const PinnedTileFrame& a, const PinnedTileFrame& b, double t) {
        auto mix = [t](double from, double to) { return from + (to - from) * t; };
        return PinnedTileFrame { mix(a.x, b.x), mix(a.y, b.y), mix(a.width, b.width), mix(a.height, b.height) };
    };
    // Cells slide only within one width: a resized sidebar puts them at once.
    bool slides = width == placedWidth_ && !reduceMotion(*this) && get_mapped();
    // Stored after the comparison above, which needs the last pass's width. It starts at -1, so
    // the first pass never slides.
    placedWidth_ = width;
    // The sizes are compared because the loop sees only cells that are present and would miss one
    // that left.
    bool moved = cells.size() != to_.size();
    for (auto& [widget, frame] : cells) {
        auto found = to_.find(widget);
        moved = moved || found == to_.end() || !(found->second == frame);
    }
    if (moved) {
        // Built apart because the loop still reads the old maps. A tile halfway from x 0 to 56
        // that is now sent to 112 sets out from 28, so it does not jump.
        std::map<Gtk::Widget*, PinnedTileFrame> from, to;
        for (auto& [widget, frame] : cells) {
            auto was = to_.find(widget);
            // A cell that has just come starts where it belongs.
            from[widget] = slides && was != to_.end() ? between(from_[widget], was->second, moves_.value()) : frame;
            to[widget] = frame;
        }
        from_ = std::move(from);
        to_ = std::move(to);
        // Restarted only now: the loop above needed the value of the slide that is being replaced.
        moves_.moveTo(0, 1, SharedAnimations::quickSpring, slides);
    }
    // The entrance plays when the gap turns up, not when it moves to another place, where it
    // slides like a tile.
    bool gapShown = to_.contains(gap_);
    bool gapCame = gapShown && !gapWasShown_;
    gapWasShown_ = gapShown;
    if (gapCame)
        gapEntrance_.moveTo(0, 1, SharedAnimations::settleSpring, slides);

    // Whole pixels, with each tile ending where the next one's spacing
    // begins, so rounding never changes the gaps between them. Children are
    // measured first, as GTK asks of every allocated child.
    double t = moves_.value();
    for (auto& [widget, frame] : cells) {
        auto shown = between(from_[widget], frame, t);
        int x = int(std::lround(shown.x));
        int y = int(std::lround(shown.y));
        // The width comes from the rounded right edge. In an area 220 wide the tiles are 50.5
        // wide: the first covers 0 to 51 and the second 57 to 107, six pixels apart.
        int cellWidth = std::max(int(std::lround(shown.x + shown.width)) - x, 1);
        int cellHeight = int(std::lround(shown.height));
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        widget->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        if (widget != gap_) {
            widget->size_allocate(Gtk::Allocation(x, y, cellWidth, cellHeight), -1);
            continue;
        }
        // The gap fades in and grows from nine tenths about its centre.
        double entrance = std::clamp(gapEntrance_.value(), 0.0, 1.0);
        // Halfway in, the gap is half opaque and drawn at 0.95 of its size.
        double scale = 0.9 + 0.1 * entrance;
        graphene_point_t centre = GRAPHENE_POINT_INIT(float(x + cellWidth / 2.0), float(y + cellHeight / 2.0));
        graphene_point_t back = GRAPHENE_POINT_INIT(float(-cellWidth / 2.0), float(-cellHeight / 2.0));
        // Read from the last step: the cell is shifted so its centre is at the origin, scaled
        // there, then moved to its place. Each call takes over the transform it is given.
        auto* transform = gsk_transform_translate(nullptr, &centre);
        transform = gsk_transform_scale(transform, float(scale), float(scale));
        transform = gsk_transform_translate(transform, &back);
        gap_->set_opacity(entrance);
        // The allocation takes ownership of the transform, so it is not released here. The
        // position is in the transform, as this call has no x and y.
        gtk_widget_allocate(GTK_WIDGET(gap_->gobj()), cellWidth, cellHeight, -1, transform);
    }
}

} // namespace tavro

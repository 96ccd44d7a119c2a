#include "sidebar/PinnedGrid.h"

#include "design/ChildWidgets.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SidebarDropHooks.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <cmath>

namespace tavro {

PinnedGrid::PinnedGrid(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , favicons_(std::move(favicons))
{
    add_css_class("pinned-grid");
    set_hexpand(true);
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
    refreshTiles();
    refreshAccent();
    SidebarDropHooks::attachToPinnedGrid(*this, window_);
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
    // Children in the tiles' order, so that keyboard focus walks them so.
    for (auto* tile : tiles)
        gtk_widget_insert_before(GTK_WIDGET(tile->gobj()), gobj(), nullptr);
    tiles_ = std::move(tiles);
    queue_resize();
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
    int cells = int(tiles_.size()) + (SidebarDropHooks::pinnedGridGap(*window_, int(tiles_.size())) ? 1 : 0);
    minimum = natural = int(std::ceil(pinnedGrid::areaHeight(cells)));
}

void PinnedGrid::size_allocate_vfunc(int width, int, int)
{
    // A drop hovering over the grid opens a gap where it would land.
    auto gap = SidebarDropHooks::pinnedGridGap(*window_, int(tiles_.size()));
    for (size_t index = 0; index < tiles_.size(); ++index) {
        int cell = int(index) + (gap && int(index) >= *gap ? 1 : 0);
        auto frame = pinnedGrid::tileFrame(cell, width);
        // Whole pixels, with each tile ending where the next one's spacing
        // begins, so rounding never changes the gaps between them.
        int x = int(std::lround(frame.x));
        int right = int(std::lround(frame.x + frame.width));
        Gtk::Allocation allocation(x, int(std::lround(frame.y)), std::max(right - x, 1), int(frame.height));
        // Measured first, as GTK asks of every allocated child.
        int minimum = 0, natural = 0, b1 = -1, b2 = -1;
        tiles_[index]->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        tiles_[index]->size_allocate(allocation, -1);
    }
}

} // namespace tavro

/*
 * Turns one space of the store into a scrolling list of keyed rows and keeps it current. Store and
 * folder changes lead to rebuild, which compares a fresh shape with the last one and gives the
 * list new items only where the outline calls for it; the list then asks makeRow for the widgets.
 * Selection and popup changes reach the rows through the shared feed while the page is shown;
 * otherwise a flag holds them until catchUp. A selection change also updates the fill layer and
 * scrolls the row into view from an idle callback. The widgets nest as page, edge fade, scroller,
 * fill layer, list.
 */
#include "sidebar/SpacePage.h"

#include "design/ChildWidgets.h"
#include "design/KitEnvironment.h"
#include "design/Springs.h"
#include "sidebar/FolderRow.h"
#include "sidebar/KeyedList.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/ScrollReveal.h"
#include "sidebar/SelectionFillLayer.h"
#include "sidebar/SelectionRows.h"
#include "sidebar/SidebarDropHooks.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SpacePageFeed.h"
#include "sidebar/SpaceTitleRow.h"
#include "sidebar/TabRow.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>

namespace tavro {

// These keys share the list with folder and entry ids, so they must never equal one of those. The
// parse results are dereferenced unchecked, so the texts must stay valid UUIDs.
const Uuid SpacePage::titleKey = *Uuid::parse("00000000-0000-0000-0000-0000000000A1");
const Uuid SpacePage::dividerKey = *Uuid::parse("00000000-0000-0000-0000-0000000000A2");
const Uuid SpacePage::newTabKey = *Uuid::parse("00000000-0000-0000-0000-0000000000A3");

// scrollMotion_ writes through scroller_, which is set only in the body, so no motion may start
// before the scroller exists.
SpacePage::SpacePage(
    std::shared_ptr<WindowState> window, std::shared_ptr<Space> space, std::shared_ptr<FaviconStore> favicons)
    : window_(std::move(window))
    , space_(std::move(space))
    , favicons_(std::move(favicons))
    , selectionRows_(std::make_shared<SelectionRows>())
    , feed_(std::make_shared<SpacePageFeed>())
    , scrollMotion_(gobj(), [this](double y) { scroller_->get_vadjustment()->set_value(y); })
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("space-page");
    list_ = Gtk::make_managed<KeyedList>(sidebarConstants::rowSpacing);
    list_->add_css_class("space-page-list");
    layer_ = Gtk::make_managed<SelectionFillLayer>(*list_, selectionRows_);
    layer_->add_css_class("space-page-content");
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Scrolls with the wheel and the touchpad; no scroll bar is ever shown.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_->set_overlay_scrolling(true);
    scroller_->set_child(*layer_);
    fade_ = Gtk::make_managed<ScrollEdgeFade>(*scroller_, sidebarConstants::scrollFadeLength);
    fade_->set_vexpand(true);
    fade_->set_parent(*this);
    // fade_ is parented by hand, and GTK expects such children to be unparented before their
    // parent is finalised. This handler covers disposal by GTK, the destructor covers deletion
    // from C++.
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });

    auto adjustment = scroller_->get_vadjustment();
    // The list draws only its rows in view; scrolling brings others in.
    list_->setVisibleSpan([this]() -> std::optional<std::pair<double, double>> {
        // The page size is 0 until the scroller is first laid out, so there is no span to give
        // yet. Later an offset of 200 with a page size of 600 gives 200 to 800.
        auto shown = scroller_->get_vadjustment();
        if (shown->get_page_size() <= 0)
            return std::nullopt;
        return std::pair(shown->get_value(), shown->get_value() + shown->get_page_size());
    });
    adjustment->signal_value_changed().connect([this] {
        // Rows coming into view are made before the redraw is queued, so that it can include them.
        list_->makeRowsInView();
        list_->queue_draw();
        scrollGeometryChanged();
    });
    // A resize or a change in the content's length can cut off an end without moving the offset,
    // so value changes alone would leave the fade out of date.
    adjustment->signal_changed().connect([this] { scrollGeometryChanged(); });
    layer_->drawRuleChanged.connect([this] { applyFillByLayer(); });
    layer_->followLift(window_->store());

    auto& store = *window_->store();
    // The handlers are not told which space changed, so changes elsewhere arrive here too; rebuild
    // then finds an equal shape and leaves the list alone.
    foldersConnection_ = store.foldersChanged.connect([this] { rebuild(); });
    entriesConnection_ = store.entriesChanged.connect([this] { rebuild(); });
    selectionConnection_ = window_->selectedEntryID.changed.connect([this] { selectionMoved(); });
    popupsConnection_ = window_->livePages()->popupsChanged.connect([this] { popupsChanged(); });
    currentSpaceConnection_ = window_->currentSpaceID.changed.connect([this] {
        if (window_->currentSpaceID.get() == space_->id())
            catchUp();
    });
    // Covers a page that its pager already counts as on screen but that was not mapped at that
    // time.
    mapConnection_ = signal_map().connect([this] {
        if (onScreen_)
            catchUp();
    });
    // The first fill needs list_ and layer_ in place, as it sets the items and then updates the
    // selection fill.
    rebuild();
    SidebarDropHooks::attachToPage(*this, window_);
}

SpacePage::~SpacePage()
{
    // The signals go first, so that none of them can start a rebuild while the children are being
    // taken away.
    foldersConnection_.disconnect();
    entriesConnection_.disconnect();
    selectionConnection_.disconnect();
    popupsConnection_.disconnect();
    currentSpaceConnection_.disconnect();
    mapConnection_.disconnect();
    folderConnections_.clear();
    ChildWidgets::unparentChildren(*this);
}

Gtk::Widget* SpacePage::makeRow(const Uuid& key)
{
    // The list gets its widgets through here, so a row of whatever kind is also entered in
    // restyle_.
    auto* row = makeRowWidget(key);
    restyle_.add(*row);
    return row;
}

Gtk::Widget* SpacePage::makeRowWidget(const Uuid& key)
{
    SidebarRowContext context { selectionRows_, favicons_, feed_ };
    // The fixed keys are sorted out first, then folders; what remains is taken for an entry id.
    // Keys must therefore come from the items that rebuild lists.
    if (key == titleKey)
        return Gtk::make_managed<SpaceTitleRow>(window_, space_);
    if (key == newTabKey) {
        auto* row = Gtk::make_managed<NewTabRow>(window_);
        SidebarDropHooks::attachNewTabIndicator(*row, window_, space_->id());
        return row;
    }
    if (key == dividerKey) {
        auto* divider = Gtk::make_managed<Gtk::Box>();
        divider->add_css_class("sidebar-divider");
        return divider;
    }
    auto& store = *window_->store();
    if (auto folder = store.folder(key))
        return Gtk::make_managed<FolderRow>(folder, window_, true, context);
    return Gtk::make_managed<TabRow>(store.entry(key), window_, true, context);
}

void SpacePage::rebuild()
{
    auto& store = *window_->store();
    // A folder opening or closing changes the page's rows; the folder row
    // itself redraws its own part.
    folderConnections_.clear();
    // Watches only this space's folders, and anew on each rebuild, since folders may have come or
    // gone.
    for (auto& folder : store.folders(space_->id()))
        folderConnections_.emplace_back(folder->changed.connect([this] { rebuild(); }));

    auto shape = SpacePageShape::of(store, space_->id());
    // The sizes are compared first because std::equal reads as many elements from the second range
    // as the first one has. Only ids count here: a folder that differs in other ways keeps its
    // place and its row.
    bool folderListChanged = !hasShape_ || shape.folders.size() != shape_.folders.size()
        || !std::equal(shape.folders.begin(), shape.folders.end(), shape_.folders.begin(),
            [](auto& a, auto& b) { return a.id == b.id; });
    bool tabsChanged = !hasShape_ || shape.tabs != shape_.tabs;
    bool changed = !hasShape_ || shape != shape_;
    bool isFirst = !hasShape_;
    // The flags above must be worked out before this line, which replaces the old shape.
    shape_ = std::move(shape);
    hasShape_ = true;
    if (changed)
        presentKeys_ = shape_.presentKeys();
    // Under Reduce Motion no row moves: any change of the outline (a folder
    // opened or closed included) replaces the whole list in a cross-fade.
    bool whole = changed && !isFirst && reduceMotion(*this);
    // If only the inside of a folder changed and motion is not reduced, the items stay as they
    // are.
    if (folderListChanged || tabsChanged || whole) {
        std::vector<KeyedList::Item> items;
        // Two folders and three loose tabs give eight items: title, two folders, divider, New Tab,
        // three tabs. Without folders the divider is left out.
        items.push_back({ titleKey, KeyedList::Transition::fade });
        for (auto& folder : shape_.folders)
            items.push_back({ folder.id, KeyedList::Transition::fade });
        if (!shape_.folders.empty())
            items.push_back({ dividerKey, KeyedList::Transition::fade });
        items.push_back({ newTabKey, KeyedList::Transition::fade });
        // Tab rows are all of one height, so a long list makes them as they
        // come near the part that shows, and the rest while the loop idles.
        for (auto& id : shape_.tabs)
            items.push_back({ id, KeyedList::Transition::reveal, double(sidebarConstants::rowHeight) });
        list_->setItems(items, [this](const Uuid& key) { return makeRow(key); },
            whole ? KeyedList::Change::whole : KeyedList::Change::byRow);
    }
    // Comes after setItems, because it asks the list for the selected row, which may have just
    // been added.
    if (changed)
        refreshSelection();
}

bool SpacePage::isShown() const
{
    // The current space's page counts as shown even before it is mapped. Another page, such as one
    // sliding past, must be both on screen for its pager and mapped.
    return window_->currentSpaceID.get() == space_->id() || (onScreen_ && get_mapped());
}

void SpacePage::setOnScreen(bool onScreen)
{
    if (onScreen == onScreen_)
        return;
    onScreen_ = onScreen;
    // A page not mapped yet keeps its held changes; the map handler brings them in.
    if (onScreen_ && get_mapped())
        catchUp();
}

void SpacePage::selectionMoved()
{
    if (!isShown()) {
        // Only the fact of a change is kept, not the id: ten moves while hidden become one update,
        // which reads the selection of that moment.
        selectionHeld_ = true;
        return;
    }
    selectionHeld_ = false;
    refreshSelection();
    // The reveal follows refreshSelection, which has the list make the selected row if it is a
    // loose one still missing.
    scheduleReveal();
    feed_->selectionChanged.emit();
}

void SpacePage::popupsChanged()
{
    if (!isShown()) {
        popupsHeld_ = true;
        return;
    }
    popupsHeld_ = false;
    feed_->popupsChanged.emit();
}

void SpacePage::catchUp()
{
    // Each call passes its own isShown test again, so if the page is still hidden the flag stays
    // set and the change goes on waiting.
    if (selectionHeld_)
        selectionMoved();
    if (popupsHeld_)
        popupsChanged();
}

std::optional<SelectionFillKey> SpacePage::selectedKey() const
{
    return shape_.selectedKey(window_->selectedEntryID.get());
}

void SpacePage::refreshSelection()
{
    // The fill needs the selected row itself, also one not made yet.
    if (auto key = selectedKey(); key && !key->list)
        list_->row(key->id);
    // The update may change whether the layer draws the fill, so the rows are told after it, not
    // before.
    layer_->update(selectedKey(), presentKeys_, reduceMotion(*this));
    applyFillByLayer();
}

void SpacePage::applyFillByLayer()
{
    // Every row of the list reads it, also rows made while the layer draws.
    bool byLayer = layer_->drawsFill();
    // Compared first, so that a selection move that leaves the answer the same writes nothing.
    if (KitEnvironment::selectionFillByLayer(*list_) != byLayer)
        KitEnvironment::setSelectionFillByLayer(*list_, byLayer);
}

// The callback reads the selection when it runs, so several quick moves all scroll to the last
// one. track_obj drops the callback if the page goes first.
void SpacePage::scheduleReveal()
{
    // After the update that changed the selection, so the rows it brought
    // in are in their places.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { revealSelection(window_->selectedEntryID.get()); }, *this));
}

std::optional<std::pair<double, double>> SpacePage::revealSpan(const Uuid& entryID) const
{
    // Gives the span in the list's coordinates, or nothing for an entry that is gone or belongs to
    // another space.
    auto entry = window_->store()->entry(entryID);
    if (!entry || entry->spaceID() != std::optional(space_->id()))
        return std::nullopt;
    // A loose tab has its own row in the list; without one, the entry is looked for inside its
    // folder.
    if (auto span = list_->settledSpan(entryID))
        return span;
    if (!entry->folderID())
        return std::nullopt;
    auto folderSpan = list_->settledSpan(*entry->folderID());
    auto* folder = folderRow(*entry->folderID());
    if (!folderSpan || !folder)
        return std::nullopt;
    // The folder measures from its own top, so its place in the list is added: a folder at 120
    // with the entry at 36 to 72 inside it gives 156 to 192.
    if (auto inner = folder->settledSpanOfEntry(entryID))
        return std::pair(folderSpan->first + inner->first, folderSpan->first + inner->second);
    // Hidden in a closed folder: the folder's own row shows instead.
    return std::pair(folderSpan->first, folderSpan->first + folder->headerHeight());
}

void SpacePage::revealSelection(const std::optional<Uuid>& entryID)
{
    // This can run from an idle callback, after the window has closed or moved to another space,
    // so the conditions are tested here and not when the reveal is scheduled.
    if (window_->isClosed() || window_->store()->isHibernating() || window_->currentSpaceID.get() != space_->id()
        || !entryID)
        return;
    auto span = revealSpan(*entryID);
    if (!span)
        return;
    // While rows are still moving, the adjustment may have the old length. With an upper of 900, a
    // settled height of 1184 and a padding of 16, the target is worked out against 1200.
    ListScroll scroll = listScroll();
    // The content's length once the change that brought the row has ended.
    scroll.content = std::max(scroll.content, list_->settledHeight() + sidebarConstants::pagePadding);
    // Without a target the page stays where it is.
    if (auto target = revealScrollOffset(span->first, span->second, scroll))
        scrollTo(*target, !reduceMotion(*this));
}

void SpacePage::scrollTo(double y, bool animated)
{
    auto adjustment = scroller_->get_vadjustment();
    // Starts from the present offset, so a new target during a scroll carries on from where the
    // page is. Each step sets the adjustment, whose signal then makes the rows and updates the
    // fades as a wheel scroll does.
    scrollMotion_.moveTo(adjustment->get_value(), y, SharedAnimations::quickSpring, animated);
}

ListScroll SpacePage::listScroll() const
{
    auto adjustment = scroller_->get_vadjustment();
    return ListScroll { adjustment->get_value(), adjustment->get_page_size(), adjustment->get_upper() };
}

void SpacePage::scrollGeometryChanged()
{
    ListScroll now = listScroll();
    // The adjustment's two signals both lead here, so one change may arrive twice; the second
    // finds the same geometry and stops.
    if (now == scroll_)
        return;
    scroll_ = now;
    // Written only when an end's flag changes: scrolling in the middle of a
    // long list redraws nothing.
    auto overflow = ScrollOverflow::of(now);
    if (overflow != overflow_) {
        overflow_ = overflow;
        fade_->setOverflow(overflow);
    }
}

SpaceTitleRow* SpacePage::titleRow() const
{
    return dynamic_cast<SpaceTitleRow*>(list_->row(titleKey));
}

NewTabRow* SpacePage::newTabRow() const
{
    return dynamic_cast<NewTabRow*>(list_->row(newTabKey));
}

FolderRow* SpacePage::folderRow(const Uuid& folderID) const
{
    // Gives null both when the list has no row for the key and when the row is of another kind,
    // such as a loose tab. Callers must check.
    return dynamic_cast<FolderRow*>(list_->row(folderID));
}

TabRow* SpacePage::tabRow(const Uuid& entryID) const
{
    // Tabs inside folders are not items of this list, so a miss here leads on through the entry's
    // folder to the folder row. The result is null if the entry, its folder or the folder's row is
    // missing.
    if (auto* row = dynamic_cast<TabRow*>(list_->row(entryID)))
        return row;
    auto entry = window_->store()->entry(entryID);
    if (!entry || !entry->folderID())
        return nullptr;
    auto* folder = folderRow(*entry->folderID());
    return folder ? folder->tabRow(entryID) : nullptr;
}

} // namespace tavro

// One space of the sidebar: its title, its folders with their
// tabs, a divider when it has folders, the "New Tab" row and its loose tabs,
// in a list that scrolls on its own and fades at a cut-off end; under Reduce
// Motion a change of its rows replaces the whole list in a cross-fade. The page
// hosts the selection fill that slides between its rows and scrolls a newly
// selected row into view. It changes nothing itself: its rows act through the
// window state.
#pragma once

#include "platform/Connection.h"
#include "sidebar/SpacePageRestyle.h"
#include "platform/Uuid.h"
#include "store/ListScroll.h"
#include "sidebar/ScrollOverflow.h"
#include "sidebar/SelectionFillKey.h"
#include "sidebar/SpacePageShape.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavro {

class FaviconStore;
class FolderRow;
class KeyedList;
class NewTabRow;
class ScrollEdgeFade;
class SelectionFillLayer;
class SelectionRows;
class Space;
class SpaceTitleRow;
struct SpacePageFeed;
class TabRow;
class WindowState;

class SpacePage : public Gtk::Widget {
public:
    // Its rows show site icons from `favicons`.
    SpacePage(std::shared_ptr<WindowState>, std::shared_ptr<Space>, std::shared_ptr<FaviconStore> favicons);
    ~SpacePage() override;

    const std::shared_ptr<Space>& space() const { return space_; }
    const SpacePageShape& shape() const { return shape_; }
    std::optional<SelectionFillKey> selectedKey() const;

    // The page's reaction to a new selection: scrolls the selected row (or
    // the folder row that hides it) into view with a margin, when this page
    // shows the window's current space.
    void revealSelection(const std::optional<Uuid>& entryID);
    // Scrolls so that the content's offset becomes y.
    void scrollTo(double y, bool animated);
    ListScroll listScroll() const;
    bool isScrolling() const { return scrollMotion_.isRunning(); }
    ScrollOverflow overflow() const { return overflow_; }

    // Whether the page is on screen; a page its pager keeps off screen holds
    // the window's changes back until it shows.
    void setOnScreen(bool);
    bool isOnScreen() const { return onScreen_; }

    KeyedList& list() { return *list_; }
    SelectionFillLayer& fillLayer() { return *layer_; }
    ScrollEdgeFade& edgeFade() { return *fade_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    SpaceTitleRow* titleRow() const;
    NewTabRow* newTabRow() const;
    FolderRow* folderRow(const Uuid& folderID) const;
    // The tab row of an entry, loose or inside an open folder.
    TabRow* tabRow(const Uuid& entryID) const;

    // The fixed keys of the rows that are not entries or folders.
    static const Uuid titleKey;
    static const Uuid dividerKey;
    static const Uuid newTabKey;

private:
    void rebuild();
    // Whether the page passes the window's changes on to its rows now: while
    // its space is the current one or it is on screen.
    bool isShown() const;
    void selectionMoved();
    void popupsChanged();
    // Brings a page that held changes back up to date as it shows.
    void catchUp();
    void refreshSelection();
    void applyFillByLayer();
    void scrollGeometryChanged();
    void scheduleReveal();
    std::optional<std::pair<double, double>> revealSpan(const Uuid& entryID) const;
    Gtk::Widget* makeRow(const Uuid& key);
    Gtk::Widget* makeRowWidget(const Uuid& key);

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<Space> space_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<SelectionRows> selectionRows_;
    std::shared_ptr<SpacePageFeed> feed_;
    bool selectionHeld_ = false;
    bool popupsHeld_ = false;
    bool onScreen_ = true;

    KeyedList* list_ = nullptr; // managed, inside the layer
    SelectionFillLayer* layer_ = nullptr; // managed, the scroller's content
    Gtk::ScrolledWindow* scroller_ = nullptr; // managed, inside the fade
    ScrollEdgeFade* fade_ = nullptr; // managed, the page's child

    SpacePageShape shape_;
    // The shape's rows as the selection fill knows them, made once per shape
    // rather than at each move of the selection over a thousand rows.
    std::set<SelectionFillKey> presentKeys_;
    bool hasShape_ = false;
    ListScroll scroll_;
    ScrollOverflow overflow_;
    SpringMotion scrollMotion_;
    SpacePageRestyle restyle_ { *this };

    Connection foldersConnection_;
    Connection entriesConnection_;
    Connection selectionConnection_;
    Connection popupsConnection_;
    Connection currentSpaceConnection_;
    Connection mapConnection_;
    std::vector<Connection> folderConnections_;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro

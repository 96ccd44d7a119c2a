/*
 * Shows the store's bookmarks as recycled rows and carries a row's clicks, keys and renames back
 * to the window and the store. Rows flow one way: the store's revision reloads the model, the
 * model's rowsChanged leads to refreshRows, and the recycling list binds cells to the items built
 * there. An edit makes a round trip: editBookmark sets the window's editingBookmarkID, its change
 * comes back through refreshEditing and opens the name field in the matching cell, and
 * finishRename writes the name and clears the id again. Cells come and go with scrolling, so
 * lasting state belongs in the items, the model or the window.
 */
#include "library/LibraryBookmarkList.h"
#include "library/LibraryListCells.h"
#include "library/LibraryScrollList.h"

#include "design/Tooltip.h"
#include "favicon/FaviconView.h"
#include "library/LibraryCount.h"
#include "library/LibraryRecyclingList.h"
#include "library/LibraryRenameDraft.h"
#include "store/BrowserStore.h"
#include "store/LibraryListLayout.h"
#include "window/WindowState.h"

#include <glibmm/main.h>

#include <algorithm>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace tavro {

// Holds one row's bookmark apart from the cell that shows it. refreshRows can replace the bookmark
// inside and have the bound cells read it again, without a new item or a new binding.
class LibraryBookmarkList::Item : public Glib::Object {
public:
    // The constructor leaves bookmark_ empty and bookmark() dereferences it unchecked, so it must
    // be filled here before the item is handed out.
    static Glib::RefPtr<Item> make(LibraryBookmark bookmark)
    {
        auto item = Glib::make_refptr_for_instance<Item>(new Item());
        item->bookmark_ = std::move(bookmark);
        return item;
    }
    const LibraryBookmark& bookmark() const { return *bookmark_; }
    void setBookmark(LibraryBookmark bookmark) { bookmark_ = std::move(bookmark); }

protected:
    Item() : Glib::ObjectBase(typeid(Item)) {}

private:
    std::optional<LibraryBookmark> bookmark_;
};

namespace {

// Also the text a rename starts from: a bookmark without a title opens its field with the host in
// it.
std::string shownName(const LibraryBookmark& bookmark)
{
    return bookmark.title.empty() ? bookmark.host : bookmark.title;
}

} // namespace

// One row of the list: the plain face (icon, name, host, pencil and remove
// buttons) or, while the window edits this bookmark, the name field.
class LibraryBookmarkList::Cell : public Gtk::Box {
public:
    // Both faces are built once and swapped by visibility. The cell serves many bookmarks in its
    // life, so the handlers connected here read bookmark_ when they fire, and do nothing while the
    // cell is unbound.
    explicit Cell(LibraryBookmarkList& list)
        : Gtk::Box(Gtk::Orientation::VERTICAL), list_(list), row_(Gtk::Orientation::HORIZONTAL, 8),
          texts_(Gtk::Orientation::VERTICAL), editRow_(Gtk::Orientation::HORIZONTAL, 8)
    {
        row_.add_css_class("library-row");
        icon_ = Gtk::make_managed<FaviconView>(list.favicons_, std::nullopt, 16);
        icon_->set_valign(Gtk::Align::CENTER);
        row_.append(*icon_);
        title_.set_xalign(0);
        title_.set_ellipsize(Pango::EllipsizeMode::END);
        title_.add_css_class("library-row-title");
        detail_.set_xalign(0);
        detail_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        detail_.add_css_class("library-row-detail");
        texts_.append(title_);
        texts_.append(detail_);
        texts_.set_hexpand(true);
        texts_.set_valign(Gtk::Align::CENTER);
        row_.append(texts_);
        rename_.set_icon_name("document-edit-symbolic");
        setTooltipText(rename_, "Rename");
        remove_.set_icon_name("window-close-symbolic");
        setTooltipText(remove_, "Remove Bookmark");
        for (auto* button : { &rename_, &remove_ }) {
            button->add_css_class("flat");
            button->add_css_class("library-remove-button");
            button->set_valign(Gtk::Align::CENTER);
            // The list holds the keyboard, never the controls in its rows.
            button->set_focusable(false);
            // Transparent and not hidden: the buttons keep their width, so the name and host do
            // not shift when the pointer enters the row.
            button->set_opacity(0);
            row_.append(*button);
        }
        rename_.signal_clicked().connect([this] {
            if (bookmark_)
                list_.startRename(*bookmark_);
        });
        remove_.signal_clicked().connect([this] {
            if (bookmark_)
                list_.remove(*bookmark_);
        });
        append(row_);

        editRow_.add_css_class("library-row");
        editRow_.add_css_class("library-row-editing");
        editIcon_ = Gtk::make_managed<FaviconView>(list.favicons_, std::nullopt, 16);
        editIcon_->set_valign(Gtk::Align::CENTER);
        editRow_.append(*editIcon_);
        field_.add_css_class("library-rename-field");
        field_.set_placeholder_text("Bookmark Name");
        field_.set_hexpand(true);
        field_.set_valign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(field_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Bookmark Name", -1);
        editRow_.append(field_);
        editHost_.add_css_class("library-row-detail");
        editHost_.set_ellipsize(Pango::EllipsizeMode::END);
        editRow_.append(editHost_);
        editRow_.set_visible(false);
        append(editRow_);

        // set_text() in setEditing fires this too; as the draft then holds the same name, that
        // changes nothing.
        field_.signal_changed().connect([this] {
            if (draft_)
                draft_->text = field_.get_text();
        });
        field_.signal_activate().connect([this] { endEdit(false); });
        auto keys = Gtk::EventControllerKey::create();
        // Connected to run before the default handling, and a handled Escape returns true so that
        // it goes no further than the field.
        keys->signal_key_pressed().connect(
            [this](guint keyval, guint, Gdk::ModifierType) {
                if (keyval != GDK_KEY_Escape)
                    return false;
                endEdit(true);
                return true;
            },
            false);
        field_.add_controller(keys);
        auto focus = Gtk::EventControllerFocus::create();
        // Losing the keyboard commits like Enter does; only Escape cancels.
        focus->signal_leave().connect([this] { endEdit(false); });
        field_.add_controller(focus);

        auto motion = Gtk::EventControllerMotion::create();
        // Hovering moves the model's highlight as well, so the keys act on the row under the
        // pointer. Leaving takes back the hover look but not the highlight, which stays on the
        // last row entered.
        motion->signal_enter().connect([this](double, double) {
            if (!bookmark_)
                return;
            row_.add_css_class("hovered");
            if (list_.canEdit()) {
                rename_.set_opacity(1);
                remove_.set_opacity(1);
            }
            list_.model_->highlight(bookmark_->id);
        });
        motion->signal_leave().connect([this] {
            row_.remove_css_class("hovered");
            rename_.set_opacity(0);
            remove_.set_opacity(0);
        });
        row_.add_controller(motion);
        auto click = Gtk::GestureClick::create();
        // The gesture is captured as a plain pointer: a counted reference inside its own handler
        // would keep it alive for good.
        click->signal_released().connect([this, click = click.get()](int, double, double) {
            if (!bookmark_)
                return;
            bool background = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType {};
            // Copied, since opening a tab can lead to this cell being rebound or unbound while
            // open() still reads the bookmark.
            auto bookmark = *bookmark_;
            list_.window_->withAnimation(SharedAnimations::quickSpring, [&] { list_.open(bookmark, background); });
        });
        // On the texts and not the whole row, so a click on the pencil or the remove button does
        // not open the bookmark too.
        texts_.add_controller(click);
    }

    void bind(const Glib::RefPtr<Item>& item)
    {
        // Taken before anything else, so that a rebind() set off by the commit below already goes
        // to the new item.
        item_ = item;
        const auto& bookmark = item->bookmark();
        // A field still open for another bookmark commits before the cell
        // shows this one.
        if (bookmark_ && bookmark_->id != bookmark.id)
            setEditing(false);
        // Must follow the commit above, which reports the rename under bookmark_->id: replaced any
        // earlier, the old row's text would be given to the new row's bookmark.
        bookmark_ = bookmark;
        title_.set_text(shownName(bookmark));
        detail_.set_text(bookmark.host);
        icon_->setUrl(bookmark.url);
        editIcon_->setUrl(bookmark.url);
        editHost_.set_text(bookmark.host);
        rename_.set_visible(list_.canEdit());
        remove_.set_visible(list_.canEdit());
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title_.get_text().c_str(), -1);
        // Opens the field when the edited bookmark scrolls into view or is bound to another cell.
        // When the same bookmark is bound again during its edit, nothing changes here and the
        // typed text stays.
        refreshEditing();
    }

    // Shows what setBookmark() put into the item since the last bind.
    void rebind()
    {
        if (item_)
            bind(item_);
    }

    // The edit ends first, because setEditing needs bookmark_ to say whose name was typed. A row
    // scrolled away in the middle of an edit therefore keeps its new name.
    void unbind()
    {
        setEditing(false);
        bookmark_.reset();
        item_.reset();
    }

    std::optional<int64_t> bookmarkID() const { return bookmark_ ? std::optional(bookmark_->id) : std::nullopt; }

    void setHighlighted(bool highlighted)
    {
        if (highlighted)
            row_.add_css_class("highlighted");
        else
            row_.remove_css_class("highlighted");
    }

    void refreshEditing()
    {
        auto editing = list_.window_->editingBookmarkID.get();
        // With no edit in the window the optional is empty and equals no id, so the plain face
        // returns.
        setEditing(bookmark_ && editing == bookmark_->id);
    }

    bool isEditing() const { return draft_.has_value(); }
    Gtk::Entry& field() { return field_; }

private:
    // Swaps the two faces. Opening needs a bound bookmark, which refreshEditing checks. A call
    // that changes nothing returns at once, since running the opening part again would overwrite
    // what was typed so far.
    void setEditing(bool editing)
    {
        if (editing == isEditing())
            return;
        if (!editing) {
            // The field leaves the screen: what was typed is kept. The cell
            // is done with before the store hears of it, as the list may
            // rebind it then.
            auto draft = std::move(*draft_);
            draft_.reset();
            row_.set_visible(true);
            editRow_.set_visible(false);
            if (auto outcome = draft.end(false); outcome && bookmark_)
                list_.finishRename(bookmark_->id, *outcome);
            return;
        }
        auto name = shownName(*bookmark_);
        draft_ = LibraryRenameDraft { name, name, false };
        field_.set_text(name);
        row_.set_visible(false);
        editRow_.set_visible(true);
        // The field is only focusable once it is shown and laid out.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this] {
                // The edit may be over by the time the idle call runs, so it is checked again;
                // track_obj drops the call if the cell is gone. The whole name is selected, so
                // typing replaces it.
                if (isEditing() && !draft_->hasEnded) {
                    field_.grab_focus();
                    field_.select_region(0, -1);
                }
            },
            *this));
    }

    // Ends the draft but leaves the field on screen. The face changes once finishRename clears the
    // window's id and that change comes back through refreshEditing to setEditing(false).
    void endEdit(bool cancelled)
    {
        if (!draft_ || !bookmark_)
            return;
        if (auto outcome = draft_->end(cancelled))
            list_.finishRename(bookmark_->id, *outcome);
    }

    LibraryBookmarkList& list_;
    Glib::RefPtr<Item> item_;
    std::optional<LibraryBookmark> bookmark_;
    // Set exactly while the name field shows; isEditing() reads nothing else.
    std::optional<LibraryRenameDraft> draft_;
    Gtk::Box row_;
    Gtk::Box texts_;
    FaviconView* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::Button rename_;
    Gtk::Button remove_;
    Gtk::Box editRow_;
    FaviconView* editIcon_ = nullptr;
    Gtk::Entry field_;
    Gtk::Label editHost_;
};

LibraryBookmarkList::LibraryBookmarkList(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : Gtk::Box(Gtk::Orientation::VERTICAL), window_(std::move(window)), favicons_(std::move(favicons)),
      footer_(Gtk::Orientation::HORIZONTAL, 8)
{
    add_css_class("library-bookmark-list");
    model_ = window_->store()->bookmarkListModel();

    // Cells only for the rows in view, as a long list opens with the few a
    // card shows.
    list_ = Gtk::make_managed<LibraryRecyclingList>(
        LibraryRecyclingList::Cells::of<Cell>([this] { return Gtk::make_managed<Cell>(*this); },
            [this](Cell& cell, size_t index) { cell.bind(items_.at(index)); },
            [this](Cell* cell, bool bound) { cellBound(cell, bound); }),
        int(libraryListGeometry::topInset));
    list_->add_css_class("library-list");
    scrollList_ = LibraryScrollList::over(*list_);
    scrollList_->reveal = [this](const ListScroll& scroll) { return revealOffset(scroll); };
    append(*scrollList_);

    empty_.add_css_class("library-empty-state");
    empty_.set_vexpand(true);
    append(empty_);

    summary_.set_hexpand(true);
    summary_.set_xalign(0);
    summary_.add_css_class("library-footer-summary");
    footer_.append(summary_);
    footer_.add_css_class("library-footer");
    append(footer_);

    // The model, the store and the window state each report changes here; the two calls after
    // these connections show the state that was there before them.
    connections_.push_back(model_->rowsChanged.connect([this] { refreshRows(); }));
    connections_.push_back(model_->highlightedChanged.connect([this] { refreshHighlight(); }));
    connections_.push_back(model_->revealRequestChanged.connect([this] { scrollList_->revealHighlighted(); }));
    connections_.push_back(window_->store()->bookmarksRevisionChanged.connect([this] {
        window_->withAnimation(SharedAnimations::quickSpring, [this] { model_->reloadIfNeeded(); });
    }));
    connections_.push_back(window_->editingBookmarkID.changed.connect([this] { refreshEditing(); }));
    refreshRows();
    refreshEditing();
}

LibraryBookmarkList::~LibraryBookmarkList()
{
    // The window state, store and model are shared and can outlive this widget, while the handlers
    // hold a plain `this`.
    for (auto& connection : connections_)
        connection.disconnect();
}

// Asked again by each action and not just when a cell hides its buttons, since the remove and
// rename keys do not go through the buttons.
bool LibraryBookmarkList::canEdit() const
{
    return !window_->store()->launchReadFailed();
}

void LibraryBookmarkList::setQuery(const std::string& query)
{
    if (model_->query() == query)
        return;
    window_->withAnimation(SharedAnimations::settleSpring, [&] {
        model_->setQuery(query);
        model_->refilter(true);
    });
    // The empty text names the query even when the rows did not change.
    refreshRows();
}

void LibraryBookmarkList::handleKey(const LibraryKeyPress& press)
{
    // No action comes back for a key that asks nothing of the list.
    auto action = model_->handle(press.key);
    if (!action)
        return;
    using Kind = LibraryListAction<LibraryBookmark>::Kind;
    switch (action->kind) {
    case Kind::open:
        window_->withAnimation(SharedAnimations::quickSpring, [&] { open(action->element, action->inBackground); });
        break;
    case Kind::remove:
        remove(action->element);
        // The removal has run by now, so this scrolls to whichever row holds the highlight
        // afterwards.
        model_->requestReveal();
        break;
    case Kind::rename:
        if (canEdit())
            window_->editBookmark(action->element.id);
        break;
    }
}

// Does not animate by itself; the click and the key handler both wrap it in the quick spring.
void LibraryBookmarkList::open(const LibraryBookmark& bookmark, bool inBackground)
{
    if (window_->isClosed())
        return;
    auto& store = window_->store();
    auto entry = store->openNewTab(bookmark.url, window_->validCurrentSpaceID());
    // A tab opened in front is selected only if it was created and the store still has it; one
    // opened behind leaves the selection alone.
    if (!inBackground && entry && store->hasEntry(*entry))
        window_->select(entry);
}

void LibraryBookmarkList::remove(const LibraryBookmark& bookmark)
{
    // Changes after a failed launch read are never saved: rather than lose
    // them silently, nothing is offered.
    if (!canEdit())
        return;
    // The row holds a copy that may be out of date, so the store's own bookmark is looked up by
    // id. One that is already gone is left at that.
    auto stored = window_->store()->bookmarkWithID(bookmark.id);
    if (!stored)
        return;
    window_->withAnimation(SharedAnimations::quickSpring, [&] {
        window_->store()->removeBookmark(stored);
        // Reloaded inside the animation, so the row leaves with the spring and the rows are up to
        // date when handleKey asks for a reveal.
        model_->reloadIfNeeded();
    });
}

void LibraryBookmarkList::finishRename(int64_t bookmarkID, const LibraryRenameDraft::Outcome& outcome)
{
    if (outcome.kind == LibraryRenameDraft::Outcome::Kind::rename && canEdit()) {
        // The bookmark may have been removed while its name was being typed; then there is nothing
        // to rename, but the edit below still ends.
        if (auto stored = window_->store()->bookmarkWithID(bookmarkID))
            window_->store()->renameBookmark(stored, outcome.text);
    }
    // The window may have moved on. With 7 being edited, the pencil on 9 sets the id to 9, which
    // closes 7's field and brings 7 here; as 9 is not 7, the new edit stays open.
    if (window_->editingBookmarkID.get() == bookmarkID)
        window_->endBookmarkEdit();
}

void LibraryBookmarkList::startRename(const LibraryBookmark& bookmark)
{
    if (canEdit())
        window_->editBookmark(bookmark.id);
}

std::string LibraryBookmarkList::footerSummary(size_t count)
{
    if (count == 0)
        return {};
    return libraryCount(count) + (count == 1 ? " bookmark" : " bookmarks");
}

// Has three cases: equal rows touch only the texts around the list, the same ids in the same order
// update the items in place, and anything else rebuilds the items. With ids 3, 2, 1, a new title
// for 2 updates in place, while removing 2 rebuilds.
void LibraryBookmarkList::refreshRows()
{
    auto sameIDs = [](const std::vector<LibraryBookmark>& a, const std::vector<LibraryBookmark>& b) {
        // Compares length and order too, so index n means the same bookmark in items_, the old
        // rows and the new ones. The in-place update relies on that.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto& x, auto& y) { return x.id == y.id; });
    };
    if (model_->rows() != shown_ && sameIDs(model_->rows(), shown_)) {
        // A rename changes one row's text: the rows stay, so a cell whose
        // name field is open is never rebuilt under it.
        shown_ = model_->rows();
        for (size_t index = 0; index < items_.size(); ++index)
            items_[index]->setBookmark(shown_[index]);
        for (auto* cell : boundCells_)
            cell->rebind();
    } else if (model_->rows() != shown_) {
        shown_ = model_->rows();
        items_.clear();
        items_.reserve(shown_.size());
        for (auto& bookmark : shown_)
            items_.push_back(Item::make(bookmark));
        // Comes after items_ is filled, because the list binds its cells through items_.at(index).
        // There is one height for each item, with the gap between rows counted in.
        list_->setHeights(std::vector<int>(items_.size(), int(libraryListGeometry::rowHeight + libraryListGeometry::rowSpacing)));
    }
    bool empty = shown_.empty();
    scrollList_->set_visible(!empty);
    empty_.set_visible(empty);
    // With no bookmarks at all, typing a query changes this text although the rows stay empty,
    // which is why setQuery calls refreshRows itself.
    empty_.set_text(model_->query().empty() ? "No bookmarks yet" : "No matches");
    // No rows give an empty summary, and that hides the footer along with the list.
    auto summary = footerSummary(shown_.size());
    summary_.set_text(summary);
    footer_.set_visible(!summary.empty());
    refreshHighlight();
}

void LibraryBookmarkList::refreshEditing()
{
    // The edited row takes the highlight, so keys act on it after the edit.
    if (auto editing = window_->editingBookmarkID.get()) {
        // An edited bookmark that the search has filtered out has no row, so the highlight stays
        // where it is.
        for (auto& bookmark : model_->rows()) {
            if (bookmark.id == *editing) {
                model_->highlight(*editing);
                break;
            }
        }
    }
    // Copied: ending an edit may rebind cells.
    auto cells = boundCells_;
    for (auto* cell : cells) {
        // An earlier cell's commit may have unbound this one, or even destroyed it, so the pointer
        // is looked up in the live set before it is used.
        if (boundCells_.count(cell))
            cell->refreshEditing();
    }
}

// Called by the recycling list as a cell gains or loses its row. The refresh methods reach cells
// through boundCells_ alone, so a cell missing from it would show stale text, highlight or edit
// state.
void LibraryBookmarkList::cellBound(Cell* cell, bool bound)
{
    lightBoundCell(boundCells_, cell, bound, model_->highlighted(), [](Cell* cell) { return cell->bookmarkID(); });
}

void LibraryBookmarkList::refreshHighlight()
{
    lightBoundCells(boundCells_, model_->highlighted(), [](Cell* cell) { return cell->bookmarkID(); });
}

Gtk::ScrolledWindow& LibraryBookmarkList::scroller()
{
    return scrollList_->scroller();
}

// Worked out from the model's rows and not from widgets, since the row to reveal may be out of
// view and have no cell. The layout is built anew at each call, in the order of the rows; without
// a highlight there is nowhere to scroll.
std::optional<double> LibraryBookmarkList::revealOffset(const ListScroll& scroll) const
{
    auto highlighted = model_->highlighted();
    if (!highlighted)
        return std::nullopt;
    LibraryListLayout<int64_t> layout;
    for (auto& bookmark : model_->rows())
        layout.items.push_back(LibraryListLayout<int64_t>::Item::rowItem(bookmark.id));
    return layout.revealOffset(*highlighted, scroll);
}

} // namespace tavro

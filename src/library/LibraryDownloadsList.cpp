/*
 * Shows the store's downloads as a searchable list with a footer, and passes mouse and keyboard
 * choices back to the store. A store revision runs storeChanged(), which refreshes listed_ and the
 * model; reload() then copies the model's rows into items_, from which the list view binds its
 * reusable row widgets. boundRows_ holds the widgets bound at the moment, and highlight, width and
 * time updates go to those alone. The footer is built from listed_, the unfiltered downloads, so a
 * search does not change its counts.
 */
#include "library/LibraryDownloadsList.h"
#include "library/LibraryListCells.h"
#include "library/LibraryScrollList.h"

#include "platform/NumberText.h"
#include "store/LibraryListLayout.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <climits>

namespace tavro {

namespace {

bool isInProgress(const DownloadStore::Item& item)
{
    return item.state.isInProgress();
}

} // namespace

LibraryDownloadsList::LibraryDownloadsList(std::shared_ptr<DownloadStore> store, DateSupplier now)
    : Glib::ObjectBase("TavroLibraryDownloadsList"), Gtk::Box(Gtk::Orientation::VERTICAL), store_(std::move(store)), now_(std::move(now)),
      items_(Gio::ListStore<LibraryDownloadItem>::create()), footer_(Gtk::Orientation::HORIZONTAL, 8),
      clearButton_("Clear Finished", [this] {
          if (store_)
              store_->clearFinished();
      })
{
    add_css_class("library-downloads-list");
    // The model's readers hold the store weakly, so the model does not keep it alive. If the store
    // is gone they answer with an empty list and revision 0.
    std::weak_ptr<DownloadStore> weakStore = store_;
    model_ = Model::make(
        [weakStore] {
            auto store = weakStore.lock();
            return store ? store->items.get() : std::vector<DownloadStore::Item>();
        },
        [weakStore] {
            auto store = weakStore.lock();
            return store ? int64_t(store->rowsRevision.get()) : int64_t(0);
        },
        Model::Fields([](const DownloadStore::Item& item) {
            return std::vector<std::string> { item.filename, item.sourceHost.value_or("") };
        }),
        SIZE_MAX);
    // The starting point that the first storeChanged() compares against.
    listed_ = model_->all();

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup builds an empty row that is reused for many items, so nothing about a particular
    // download may be set here; that belongs in the bind handler.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        auto* row = Gtk::make_managed<LibraryDownloadRow>([this](const DownloadAction& action) { perform(action); },
            [this](const Uuid& id) { model_->highlight(id); }, now_);
        listItem->set_child(*row);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* row = dynamic_cast<LibraryDownloadRow*>(listItem->get_child());
        auto item = std::dynamic_pointer_cast<LibraryDownloadItem>(listItem->get_item());
        if (!row || !item)
            return;
        // The budget and highlight are handed over at each bind, because later changes reach only
        // rows already in boundRows_. A row scrolled into view would otherwise show what its
        // previous item left behind.
        row->bind(item->item(), store_, titleBudget(listWidth_));
        row->setHighlighted(item->item().id == model_->highlighted());
        boundRows_.insert(row);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* row = dynamic_cast<LibraryDownloadRow*>(listItem->get_child())) {
            row->unbind();
            row->setHighlighted(false);
            // The set holds plain pointers, and the timer, width and highlight updates walk it.
            // Erasing at unbind keeps them away from rows that show nothing.
            boundRows_.erase(row);
        }
    });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(items_), factory);
    list_->add_css_class("library-list");
    list_->set_margin_top(int(libraryListGeometry::topInset));
    scrollList_ = Gtk::make_managed<LibraryScrollList>(*list_);
    scrollList_->reveal = [this](const ListScroll& scroll) { return revealOffset(scroll); };
    append(*scrollList_);
    // The list's width comes with each layout as the horizontal page.
    auto horizontal = scrollList_->scroller().get_hadjustment();
    // The raw pointer is captured on purpose: a counted reference inside the adjustment's own
    // signal handler would make the adjustment keep itself alive.
    connections_.push_back(horizontal->signal_changed().connect(
        [this, horizontal = horizontal.get()] { widthMeasured(horizontal->get_page_size()); }));

    empty_.add_css_class("library-empty-state");
    empty_.set_vexpand(true);
    append(empty_);

    summary_.set_hexpand(true);
    summary_.set_xalign(0);
    summary_.add_css_class("library-footer-summary");
    footer_.append(summary_);
    footer_.append(clearButton_);
    footer_.add_css_class("library-footer");
    append(footer_);

    connections_.push_back(model_->rowsChanged.connect([this] { reload(); }));
    connections_.push_back(model_->highlightedChanged.connect([this] { refreshHighlight(); }));
    connections_.push_back(model_->revealRequestChanged.connect([this] { scrollList_->revealHighlighted(); }));
    if (store_) {
        connections_.push_back(store_->rowsRevision.changed.connect([this] { storeChanged(); }));
        // A download finishing while the list shows is seen at once (the
        // store adds it to the unseen ones after counting it finished).
        connections_.push_back(store_->unseenFinishedIDs.changed.connect([this] {
            if (get_mapped())
                markSeen();
        }));
    }
    // The relative times move on; once a minute is enough for them.
    connections_.push_back(Glib::signal_timeout().connect_seconds(
        [this] {
            for (auto* row : boundRows_)
                row->refresh();
            return true;
        },
        60));
    signal_map().connect([this] { markSeen(); });
    reload();
}

LibraryDownloadsList::~LibraryDownloadsList()
{
    // The timer, a waiting idle call and the store's signals can outlast this widget, and their
    // handlers capture it, so each connection must be cut here.
    for (auto& connection : connections_)
        connection.disconnect();
}

void LibraryDownloadsList::setQuery(const std::string& query)
{
    if (model_->query() == query)
        return;
    // The query must be set before the rows are filtered by it, and the rows filtered before
    // reload() copies them.
    model_->setQuery(query);
    model_->refilter(true);
    reload();
}

void LibraryDownloadsList::storeChanged()
{
    if (!store_)
        return;
    auto now = store_->items.get();
    // The comparison needs the old list, so it comes before the replacement. The replacement in
    // turn comes before reload(), whose footer counts listed_.
    lastChange_ = change(listed_, now);
    listed_ = std::move(now);
    model_->reloadIfNeeded();
    reload();
}

void LibraryDownloadsList::markSeen()
{
    // Written only when there is something to clear, so no one hears of a
    // change that is none.
    if (store_ && !store_->unseenFinishedIDs.get().empty())
        store_->unseenFinishedIDs.set({});
}

void LibraryDownloadsList::reload()
{
    const auto& rows = model_->rows();
    // Rows are compared by position, and the loop ends at the first difference. When nothing
    // differs the list model is left alone, so no row is bound again and repeated calls cost only
    // the comparison.
    bool same = rows.size() == items_->get_n_items();
    for (size_t index = 0; same && index < rows.size(); ++index)
        same = items_->get_item(guint(index))->item() == rows[index];
    if (!same) {
        std::vector<Glib::RefPtr<LibraryDownloadItem>> items;
        items.reserve(rows.size());
        for (const auto& row : rows)
            items.push_back(LibraryDownloadItem::create(row));
        // One splice swaps the whole content, so the view hears of a single change and never sees
        // a half-filled list.
        items_->splice(0, items_->get_n_items(), items);
    }
    bool empty = rows.empty();
    scrollList_->set_visible(!empty);
    empty_.set_visible(empty);
    empty_.set_text(model_->query().empty() ? "No downloads" : "No matches");
    refreshFooter();
    refreshHighlight();
}

void LibraryDownloadsList::refreshFooter()
{
    auto text = summary(listed_);
    summary_.set_text(text);
    footer_.set_visible(!text.empty());
    clearButton_.set_visible(hasClearable(listed_));
}

void LibraryDownloadsList::refreshHighlight()
{
    auto highlighted = model_->highlighted();
    for (auto* row : boundRows_)
        row->setHighlighted(row->listed() && row->listed()->id == highlighted);
}

Gtk::ScrolledWindow& LibraryDownloadsList::scroller()
{
    return scrollList_->scroller();
}

std::optional<double> LibraryDownloadsList::revealOffset(const ListScroll& scroll) const
{
    auto highlighted = model_->highlighted();
    if (!highlighted)
        return std::nullopt;
    LibraryListLayout<Uuid> layout;
    // The layout is built from the model's rows and not from widgets, because the highlighted row
    // may be out of view and have no widget bound to it.
    for (const auto& row : model_->rows())
        layout.items.push_back(LibraryListLayout<Uuid>::Item::rowItem(row.id));
    return layout.revealOffset(*highlighted, scroll);
}

void LibraryDownloadsList::handleKey(const LibraryKeyPress& press)
{
    // The model interprets the key first, and its answer may still map to no download action, such
    // as opening one that has not finished. Both cases end without touching the store.
    auto answer = model_->handle(press.key);
    if (!answer)
        return;
    auto action = downloadAction(*answer);
    if (!action)
        return;
    perform(*action);
    // After a removal the list asks for the highlighted row to be scrolled into view; the request
    // returns through revealRequestChanged. Cancelling makes no such request.
    if (action->kind == DownloadAction::Kind::remove)
        model_->requestReveal();
}

void LibraryDownloadsList::perform(const DownloadAction& action)
{
    // Downloads are not part of the stored model: every action is offered
    // whatever became of the launch read.
    if (store_)
        action.perform(*store_);
}

std::vector<LibraryDownloadRow*> LibraryDownloadsList::rows() const
{
    std::vector<LibraryDownloadRow*> rows(boundRows_.begin(), boundRows_.end());
    auto position = [this](LibraryDownloadRow* row) {
        const auto& all = model_->rows();
        // A bound row whose item has left the model is not found, which gives it the position
        // all.size() and sorts it after the others.
        auto found = std::find_if(all.begin(), all.end(), [&](auto& item) { return row->listed() && item.id == row->listed()->id; });
        return found - all.begin();
    };
    std::sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return position(a) < position(b); });
    return rows;
}

void LibraryDownloadsList::widthMeasured(double width)
{
    // The adjustment signals for more than width changes, so an unchanged width stops here, as
    // does the zero width before the first layout.
    if (width <= 0 || width == listWidth_)
        return;
    listWidth_ = width;
    // Rows relabel after this layout, not inside it.
    connections_.push_back(Glib::signal_idle().connect([this, budget = titleBudget(listWidth_)] {
        for (auto* row : boundRows_)
            row->setBudget(budget);
        return false;
    }));
}

LibraryDownloadsList::Change LibraryDownloadsList::change(
    const std::vector<DownloadStore::Item>& listed, const std::vector<DownloadStore::Item>& now)
{
    if (listed.size() != now.size())
        return Change::ids;
    // All ids are checked before any state, since comparing states by index means something only
    // when both lists hold the same downloads in the same order. A reordering therefore counts as
    // a change of ids, even if states changed too.
    for (size_t index = 0; index < now.size(); ++index) {
        if (listed[index].id != now[index].id)
            return Change::ids;
    }
    for (size_t index = 0; index < now.size(); ++index) {
        if (listed[index].state != now[index].state)
            return Change::states;
    }
    return Change::details;
}

std::string LibraryDownloadsList::summary(const std::vector<DownloadStore::Item>& items)
{
    if (items.empty())
        return {};
    auto running = size_t(std::count_if(items.begin(), items.end(), isInProgress));
    std::string text = formattedInteger(int64_t(items.size())) + (items.size() == 1 ? " download" : " downloads");
    // The second part appears only while something runs: three items with one running give "3
    // downloads · 1 in progress".
    if (running > 0)
        text += " · " + formattedInteger(int64_t(running)) + " in progress";
    return text;
}

// Cancelled and failed downloads count as well as finished ones; only a list with nothing but
// running downloads, or an empty one, gives false.
bool LibraryDownloadsList::hasClearable(const std::vector<DownloadStore::Item>& items)
{
    return std::any_of(items.begin(), items.end(), [](auto& item) { return !isInProgress(item); });
}

std::optional<DownloadAction> LibraryDownloadsList::downloadAction(const LibraryListAction<DownloadStore::Item>& action)
{
    using Kind = LibraryListAction<DownloadStore::Item>::Kind;
    const auto& item = action.element;
    switch (action.kind) {
    case Kind::open:
        // Opening needs a finished download, and the background variant shows the file in its
        // folder instead of opening it.
        if (item.state.kind != DownloadStore::State::Kind::finished)
            return std::nullopt;
        return DownloadAction { action.inBackground ? DownloadAction::Kind::reveal : DownloadAction::Kind::open, item.id };
    case Kind::remove:
        // One remove key serves both cases: a running download is cancelled, and one that has
        // ended is taken off the list.
        return DownloadAction { isInProgress(item) ? DownloadAction::Kind::cancel : DownloadAction::Kind::remove, item.id };
    case Kind::rename:
        return std::nullopt;
    }
    return std::nullopt;
}

// The result is rounded down, so a width of 610 gives 366 points for the name and 48.8 characters,
// which becomes 48. Before the first layout the width is not known, and no budget means that names
// are not shortened in advance.
std::optional<int> LibraryDownloadsList::titleBudget(double listWidth)
{
    if (listWidth <= 0)
        return std::nullopt;
    // Sixty per cent of the width, at 7.5 points a character.
    return int(listWidth * 0.6 / 7.5);
}

} // namespace tavro

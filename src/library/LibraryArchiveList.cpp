/*
 * Shows the archived tabs as a searchable list whose row widgets are reused, and lets the person
 * restore or delete them. The model holds the query, the rows and the highlight; its signals make
 * this widget copy the rows into shown_, from which cells are bound by index. Clicks and keys end
 * in the same restore and remove methods, which change the store and then have the model reload.
 * The dialog for deleting everything follows a flag on the window, so it is opened and closed by
 * changing that flag, not directly.
 */
#include "library/LibraryArchiveList.h"
#include "library/LibraryListCells.h"
#include "library/LibraryScrollList.h"

#include "design/Tooltip.h"
#include "favicon/FaviconView.h"
#include "library/LibraryCount.h"
#include "library/LibraryFooterButton.h"
#include "library/LibraryRecyclingList.h"
#include "store/BrowserStore.h"
#include "store/LibraryListLayout.h"
#include "window/WindowState.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/window.h>

namespace tavro {

// One reusable row. Its widgets and handlers are made once, and bind fills them for one tab after
// another. The handlers read tab_ when an event arrives, so they act on the tab shown at that
// moment and do nothing while the cell is unbound.
class LibraryArchiveList::Cell : public Gtk::Box {
public:
    explicit Cell(LibraryArchiveList& list)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), list_(list), texts_(Gtk::Orientation::VERTICAL)
    {
        add_css_class("library-row");
        icon_ = Gtk::make_managed<FaviconView>(list.favicons_, std::nullopt, 16);
        icon_->set_valign(Gtk::Align::CENTER);
        append(*icon_);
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
        append(texts_);
        date_.add_css_class("library-row-trailing");
        append(date_);
        remove_.set_icon_name("window-close-symbolic");
        remove_.add_css_class("flat");
        remove_.add_css_class("library-remove-button");
        setTooltipText(remove_, "Delete Archived Tab");
        remove_.set_valign(Gtk::Align::CENTER);
        // The list holds the keyboard, never the controls in its rows.
        remove_.set_focusable(false);
        // Transparent rather than hidden, so the button keeps its space and the date does not
        // shift when the pointer enters.
        remove_.set_opacity(0);
        remove_.signal_clicked().connect([this] {
            if (tab_)
                list_.remove(tab_->id);
        });
        append(remove_);

        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this](double, double) {
            if (!tab_)
                return;
            add_css_class("hovered");
            remove_.set_opacity(1);
            // The pointer moves the same highlight the keyboard uses, so a key pressed next acts
            // on the row under the pointer.
            list_.model_->highlight(tab_->id);
        });
        // Does not look at tab_: a cell unbound while hovered must still lose its hover look
        // before it shows another tab. The highlight stays where it was.
        motion->signal_leave().connect([this] {
            remove_css_class("hovered");
            remove_.set_opacity(0);
        });
        add_controller(motion);
        auto click = Gtk::GestureClick::create();
        // Captures the plain pointer: a counted reference held by the gesture's own handler would
        // form a cycle and keep the gesture alive forever.
        click->signal_released().connect([this, click = click.get()](int, double, double) {
            if (!tab_)
                return;
            bool background = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType {};
            // Copied because restoring reloads the rows, and bind or unbind may then replace tab_.
            auto id = tab_->id;
            list_.window_->withAnimation(SharedAnimations::quickSpring, [&] { list_.restore(id, background); });
        });
        // On the texts only, so a click on the remove button does not also restore the tab.
        texts_.add_controller(click);
    }

    // Overwrites what the previous tab left in the widgets. A host equal to the title, or an empty
    // one, hides the second line instead of repeating or leaving a gap.
    void bind(const LibraryArchivedTab& tab, Date now)
    {
        tab_ = tab;
        title_.set_text(tab.title);
        detail_.set_text(tab.host == tab.title ? "" : tab.host);
        detail_.set_visible(!detail_.get_text().empty());
        date_.set_text(archivedDateText(tab.archivedAt, now));
        icon_->setUrl(tab.url);
        remove_.set_visible(list_.canDelete());
        // Screen readers get title and date as one phrase, since the row is a plain box without a
        // text of its own.
        auto label = tab.title + ", " + date_.get_text();
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    }

    // Only the tab is dropped. The texts stay until the next bind, but the handlers and tabID
    // already treat the cell as empty.
    void unbind() { tab_.reset(); }

    std::optional<Uuid> tabID() const { return tab_ ? std::optional(tab_->id) : std::nullopt; }
    void setHighlighted(bool highlighted)
    {
        if (highlighted)
            add_css_class("highlighted");
        else
            remove_css_class("highlighted");
    }

private:
    LibraryArchiveList& list_;
    // A copy, not a pointer into shown_, which refreshRows replaces while cells may still be
    // bound.
    std::optional<LibraryArchivedTab> tab_;
    Gtk::Box texts_;
    FaviconView* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::Label date_;
    Gtk::Button remove_;
};

LibraryArchiveList::LibraryArchiveList(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : Gtk::Box(Gtk::Orientation::VERTICAL), window_(std::move(window)), favicons_(std::move(favicons)),
      footer_(Gtk::Orientation::HORIZONTAL, 8)
{
    add_css_class("library-archive-list");
    model_ = window_->store()->archivedTabListModel();

    // Cells only for the rows in view, as a long list opens with the few a
    // card shows.
    list_ = Gtk::make_managed<LibraryRecyclingList>(
        LibraryRecyclingList::Cells::of<Cell>([this] { return Gtk::make_managed<Cell>(*this); },
            [this](Cell& cell, size_t index) { cell.bind(shown_.at(index), window_->store()->now()); },
            [this](Cell* cell, bool bound) { cellBound(cell, bound); }),
        int(libraryListGeometry::topInset));
    list_->add_css_class("library-list");
    scrollList_ = LibraryScrollList::over(*list_);
    // The scroller knows nothing of rows, so it asks here for the offset that brings the
    // highlighted one into view.
    scrollList_->reveal = [this](const ListScroll& scroll) { return revealOffset(scroll); };
    append(*scrollList_);

    empty_.add_css_class("library-empty-state");
    empty_.set_vexpand(true);
    append(empty_);

    summary_.set_hexpand(true);
    summary_.set_xalign(0);
    summary_.add_css_class("library-footer-summary");
    footer_.append(summary_);
    // After a failed launch read nothing could be deleted for good: no button.
    if (canDelete()) {
        deleteAll_ = Gtk::make_managed<LibraryFooterButton>("Delete All…", [this] { window_->askToDeleteArchive(); });
        footer_.append(*deleteAll_);
    }
    footer_.add_css_class("library-footer");
    append(footer_);

    // Kept so the destructor can disconnect them: the handlers capture this, while the window and
    // store are shared and may live longer.
    connections_.push_back(model_->rowsChanged.connect([this] { refreshRows(); }));
    connections_.push_back(model_->highlightedChanged.connect([this] { refreshHighlight(); }));
    connections_.push_back(model_->revealRequestChanged.connect([this] { scrollList_->revealHighlighted(); }));
    connections_.push_back(window_->store()->archiveRevisionChanged.connect([this] {
        window_->withAnimation(SharedAnimations::quickSpring, [this] { model_->reloadIfNeeded(); });
    }));
    connections_.push_back(window_->isConfirmingArchiveDeletion.changed.connect([this] { refreshConfirmation(); }));
    // A dialog asked for while this list was not mapped is not opened then; mapping the list
    // checks the flag again.
    signal_map().connect([this] { refreshConfirmation(); });
    // Last, because it touches the list, the empty text and the footer built above.
    refreshRows();
}

LibraryArchiveList::~LibraryArchiveList()
{
    for (auto& connection : connections_)
        connection.disconnect();
    // The dialog is a window of its own and would not go with this widget, yet its handler points
    // here. The member is cleared first, so a response sent during the destruction is ignored.
    if (confirmation_) {
        auto* dialog = confirmation_;
        confirmation_ = nullptr;
        gtk_window_destroy(GTK_WINDOW(dialog));
    }
}

bool LibraryArchiveList::canDelete() const
{
    return !window_->store()->launchReadFailed();
}

void LibraryArchiveList::setQuery(const std::string& query)
{
    if (model_->query() == query)
        return;
    window_->withAnimation(SharedAnimations::settleSpring, [&] {
        model_->setQuery(query);
        // Must follow setQuery, as it filters by the query just stored.
        model_->refilter(true);
    });
    // The empty text names the query even when the rows did not change.
    refreshRows();
}

void LibraryArchiveList::handleKey(const LibraryKeyPress& press)
{
    // The model interprets the key; moving the highlight, for example, needs no action here and
    // returns nothing.
    auto action = model_->handle(press.key);
    if (!action)
        return;
    using Kind = LibraryListAction<LibraryArchivedTab>::Kind;
    switch (action->kind) {
    case Kind::open:
        window_->withAnimation(SharedAnimations::quickSpring, [&] { restore(action->element.id, action->inBackground); });
        break;
    case Kind::remove:
        remove(action->element.id);
        // Asked after remove has reloaded the model, so the list scrolls to the highlight as it
        // stands among the remaining rows.
        model_->requestReveal();
        break;
    case Kind::rename:
        break; // archived tabs keep their titles
    }
}

// Puts the tab back into the window's current space and selects it unless it was opened in the
// background. A closed window, or a tab no longer archived, restores nothing.
void LibraryArchiveList::restore(const Uuid& tabID, bool inBackground)
{
    if (!window_->isClosed()) {
        auto& store = window_->store();
        if (auto tab = store->archivedTab(tabID)) {
            auto entry = store->restoreArchivedTab(tab, window_->validCurrentSpaceID());
            if (entry && !inBackground)
                window_->select(entry);
        }
    }
    // Runs in every case, so a row whose tab has already left the archive disappears too.
    model_->reloadIfNeeded();
}

void LibraryArchiveList::remove(const Uuid& tabID)
{
    // Checked again although the button is hidden, because the keyboard reaches this method as
    // well.
    if (!canDelete())
        return;
    auto tab = window_->store()->archivedTab(tabID);
    if (!tab)
        return;
    // The deletion and the reload share one animation, so the rows below close the gap smoothly.
    window_->withAnimation(SharedAnimations::quickSpring, [&] {
        window_->store()->deleteArchivedTab(tab);
        model_->reloadIfNeeded();
    });
}

// An empty text for no rows is also the signal by which refreshRows hides the whole footer,
// including its button.
std::string LibraryArchiveList::footerSummary(size_t count)
{
    if (count == 0)
        return {};
    return libraryCount(count) + (count == 1 ? " archived tab" : " archived tabs");
}

// Warns when a search hides part of what will be deleted. With total 12 and shown 3 the text says
// all 12 go, not only the 3 that match; with 12 of 12 shown, or without a search, the plain
// sentence is enough.
std::string LibraryArchiveList::deletionMessage(size_t total, size_t shown, bool searching)
{
    if (!searching || shown >= total)
        return "Every archived tab is deleted for good. This can’t be undone.";
    std::string all = total == 1 ? "The archived tab is" : "All " + libraryCount(total) + " archived tabs are";
    std::string matching = shown == 1 ? "the one that matches" : "the " + libraryCount(shown) + " that match";
    return all + " deleted for good, not only " + matching + " the search. This can’t be undone.";
}

void LibraryArchiveList::refreshRows()
{
    // Unchanged rows skip the new heights, so repeated calls only refresh the texts and the
    // highlight.
    if (model_->rows() != shown_) {
        // Before setHeights: cells are bound by index into shown_, so it must already hold as many
        // rows as there are heights.
        shown_ = model_->rows();
        list_->setHeights(std::vector<int>(shown_.size(), int(libraryListGeometry::rowHeight + libraryListGeometry::rowSpacing)));
    }
    bool empty = shown_.empty();
    scrollList_->set_visible(!empty);
    empty_.set_visible(empty);
    empty_.set_text(model_->query().empty() ? "No archived tabs" : "No matches");
    auto summary = footerSummary(shown_.size());
    summary_.set_text(summary);
    footer_.set_visible(!summary.empty());
    refreshHighlight();
}

// Brings the dialog in line with the window's flag and may be called at any time: an open dialog
// is not doubled, and a missing one is not closed twice. The message is composed once, on opening.
void LibraryArchiveList::refreshConfirmation()
{
    bool asked = window_->isConfirmingArchiveDeletion.get();
    if (!asked) {
        if (confirmation_) {
            auto* dialog = confirmation_;
            // Cleared before the window is destroyed, so the response handler no longer recognises
            // this dialog and leaves the flag alone.
            confirmation_ = nullptr;
            gtk_window_destroy(GTK_WINDOW(dialog));
        }
        return;
    }
    if (confirmation_ || !get_mapped())
        return;
    auto* toplevel = dynamic_cast<Gtk::Window*>(get_root());
    // The count comes from the store, not the list: the search may hide some.
    size_t total = window_->store()->archivedTabs("").size();
    auto message = deletionMessage(total, model_->rows().size(), !model_->query().empty());
    confirmation_ = ADW_MESSAGE_DIALOG(
        adw_message_dialog_new(toplevel ? toplevel->gobj() : nullptr, "Delete All Archived Tabs?", message.c_str()));
    gtk_widget_add_css_class(GTK_WIDGET(confirmation_), "archive-deletion-confirmation");
    adw_message_dialog_add_responses(confirmation_, "cancel", "Cancel", "delete", "Delete All", nullptr);
    adw_message_dialog_set_response_appearance(confirmation_, "delete", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(confirmation_, "cancel");
    adw_message_dialog_set_close_response(confirmation_, "cancel");
    g_signal_connect(confirmation_, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        auto* list = static_cast<LibraryArchiveList*>(data);
        // Only the current dialog may answer; one already dropped by refreshConfirmation or the
        // destructor is ignored.
        if (list->confirmation_ != dialog)
            return;
        // The dialog closes itself after answering.
        list->confirmation_ = nullptr;
        if (g_strcmp0(response, "delete") == 0)
            list->window_->withAnimation(SharedAnimations::quickSpring, [list] { list->window_->confirmArchiveDeletion(); });
        else
            list->window_->setIsConfirmingArchiveDeletion(false);
    }), this);
    gtk_window_present(GTK_WINDOW(confirmation_));
}

// Lights a cell as soon as it is bound, since a highlighted row scrolled into view causes no
// highlight change that would do it.
void LibraryArchiveList::cellBound(Cell* cell, bool bound)
{
    lightBoundCell(boundCells_, cell, bound, model_->highlighted(), [](Cell* cell) { return cell->tabID(); });
}

// Touches only the bound cells; rows out of view are handled by cellBound when they get a cell.
void LibraryArchiveList::refreshHighlight()
{
    lightBoundCells(boundCells_, model_->highlighted(), [](Cell* cell) { return cell->tabID(); });
}

std::optional<double> LibraryArchiveList::revealOffset(const ListScroll& scroll) const
{
    auto highlighted = model_->highlighted();
    if (!highlighted)
        return std::nullopt;
    // Built from all rows instead of the cells, because the highlighted row may be out of view and
    // have no cell to measure. Without a highlight there is nothing to scroll to.
    LibraryListLayout<Uuid> layout;
    for (auto& tab : model_->rows())
        layout.items.push_back(LibraryListLayout<Uuid>::Item::rowItem(tab.id));
    return layout.revealOffset(*highlighted, scroll);
}

} // namespace tavro

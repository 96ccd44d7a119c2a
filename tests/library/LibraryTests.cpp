// The Library over a browser window: the panel's place, its keys and search,
// the History list's days, rows, footer and opening, and "Clear History…".
#include "../browser/UiFixture.h"

#include "browser/BrowserWindow.h"
#include "favicon/FaviconStore.h"
#include "library/ClearDataConfirmation.h"
#include "library/LibraryHistoryList.h"
#include "library/LibraryKeyboard.h"
#include "library/LibraryPanel.h"
#include "library/LibrarySearchField.h"
#include "library/LibraryStopAction.h"
#include "library/LibraryRecyclingList.h"
#include "library/LibraryScrollList.h"
#include "store/Calendar.h"
#include "store/HistoryEntry.h"
#include "store/LibraryListModel.h"

#include <adwaita.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <functional>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Checks the Library at two depths: its history list, key rules and clear dialog over the
// fixture's store, and, through LibraryWindowTest, the panel inside a whole browser window. Tests
// with history insert visits, save the store, then make the list or window that reads them, so the
// order matters. Keys and queries go in through the list or the search field; results are read
// back from the model, from the list's items, or from the labels in its cells. Changes that reach
// the screen through the main loop are waited for before they are read.
class LibraryTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();

    // Inserts without saving, so a test can add many visits and save once before it makes the
    // list.
    std::shared_ptr<HistoryEntry> visit(const char* address, Date when, const char* title = "Page")
    {
        auto entry = std::make_shared<HistoryEntry>(url(address), title, when);
        store->modelContext()->insert(entry);
        return entry;
    }

    // Reads the list's items and model rather than its widgets, so rows without a cell count too
    // and no layout is needed. A row gives its host, a header its text after "# ".
    std::vector<std::string> itemTexts(const LibraryHistoryList& list)
    {
        std::vector<std::string> texts;
        // item.row holds an index into the model's rows and is tested for being there, not for its
        // value: row 0 is a row, and an item without an index is a header.
        for (auto& item : list.items())
            texts.push_back(item.row ? list.model()->rows()[*item.row].host : "# " + list.itemText(item));
        return texts;
    }

    size_t entryCount() { return store->allEntries().size(); }

    // What the list's cells show, top to bottom: day headers marked "# ",
    // rows by their title, a lit row marked "* ".
    static std::vector<std::string> shownTexts(Gtk::Widget& list)
    {
        // Cells are handed from row to row, so their order as children says nothing of where they
        // lie. Each text is kept with its height in the list and sorted by it afterwards.
        std::vector<std::pair<double, std::string>> found;
        std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
            // Cells kept but not shown still hold old text; leaving out hidden widgets, with their
            // children, keeps that out of the result.
            if (!widget.get_visible() || !widget.get_child_visible())
                return;
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
                bool header = label->has_css_class("library-day-header");
                if (header || label->has_css_class("library-row-title")) {
                    graphene_point_t origin { 0, 0 }, at;
                    // The point is taken relative to the list passed in, so heights from different
                    // cells can be compared. It fails when the two widgets share no common
                    // ancestor, and the label is then left out.
                    if (!gtk_widget_compute_point(GTK_WIDGET(label->gobj()), list.gobj(), &origin, &at))
                        return;
                    // The highlight class sits on the row, two levels above its title label, so a
                    // change in how rows are nested has to be followed here. Headers are not
                    // looked up.
                    bool lit = !header && label->get_parent()->get_parent()->has_css_class("highlighted");
                    found.emplace_back(at.y, (header ? "# " : lit ? "* " : "") + std::string(label->get_text()));
                }
                return;
            }
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                visit(*child);
        };
        visit(list);
        std::sort(found.begin(), found.end());
        std::vector<std::string> texts;
        for (auto& [y, text] : found)
            texts.push_back(text);
        return texts;
    }
};

// Adds a real BrowserWindow for tests of the panel's place, focus and search. The view stays null
// until open() is called, which tests do after saving the visits they need.
class LibraryWindowTest : public LibraryTest {
protected:
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void open(int width, int height)
    {
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, width, height);
        // The view needs the native window, which exists once show() has put it in one; settle()
        // then lets the first layout finish before a test measures anything.
        view->attach(toplevel->gobj());
        settle();
    }

    void TearDown() override
    {
        // A test that ended before open() has no view to detach. Detaching comes before the base
        // teardown, while the fixture's window and store are still in place.
        if (view)
            view->detach();
        UiFixture::TearDown();
    }
};

} // namespace

TEST_F(LibraryTest, DayTitlesAndFooterSummaries)
{
    auto calendar = Calendar::current();
    Date now = clock;
    EXPECT_EQ(LibraryHistoryList::dayTitle(now - 1min, now, calendar), "Today");
    EXPECT_EQ(LibraryHistoryList::dayTitle(*calendar.addingDays(-1, now), now, calendar), "Yesterday");
    auto earlier = LibraryHistoryList::dayTitle(*calendar.addingDays(-3, now), now, calendar);
    auto lastYear = LibraryHistoryList::dayTitle(*calendar.addingDays(-40, now), now, calendar);
    // These two lines rest on the fixture's clock standing early in 2027: three days back is still
    // that year and the title leaves the year out, while forty days back falls in 2026 and the
    // title names it.
    EXPECT_EQ(earlier.find("2027"), std::string::npos) << earlier;
    EXPECT_NE(lastYear.find("2026"), std::string::npos) << lastYear;

    // The wording turns on whether the rows shown are the whole of the matches: 230 of 230 is a
    // plain count, 12 of 300 becomes "Latest 12 visits". One visit takes the singular, and none
    // gives no text.
    struct Case {
        size_t shown, matches;
        const char* summary;
    } cases[] = { { 0, 0, "" }, { 1, 1, "1 visit" }, { 230, 230, "230 visits" }, { 12, 300, "Latest 12 visits" } };
    for (auto& c : cases)
        EXPECT_EQ(LibraryHistoryList::footerSummary(c.shown, c.matches), c.summary);
}

TEST_F(LibraryTest, HistoryGroupsByDayAndOpensInFrontOrBehind)
{
    visit("https://today.example/", clock - 1min);
    visit("https://earlier.example/", clock - 2min);
    visit("https://yesterday.example/", *Calendar::current().addingDays(-1, clock));
    store->save();
    // The Library is presented in the window state first, because the checks below tell the two
    // ways of opening apart by whether it is still there afterwards.
    window->presentLibrary(LibrarySection::history, true, false);
    auto* list = Gtk::make_managed<LibraryHistoryList>(window, FaviconStore::inMemory());
    show(*list);

    EXPECT_EQ(itemTexts(*list),
        (std::vector<std::string> { "# Today", "today.example", "earlier.example", "# Yesterday", "yesterday.example" }));
    EXPECT_EQ(list->footerLabel().get_text(), "3 visits");
    EXPECT_TRUE(list->clearButton().get_sensitive());
    EXPECT_EQ(list->model()->highlightedItem()->host, "today.example");

    // Ctrl+Return opens one tab behind and leaves the Library as it was.
    auto before = entryCount();
    // The highlight starts on row 0, so one step down reaches earlier.example. Both opens below
    // act on that row, since opening behind does not move the highlight.
    list->handleKey({ LibraryKey::down, 1 });
    list->handleKey({ LibraryKey::openInBackground, 2 });
    EXPECT_EQ(entryCount(), before + 1);
    EXPECT_EQ(window->library.get(), LibrarySection::history);
    EXPECT_EQ(list->model()->highlightedItem()->host, "earlier.example");

    // Return opens in front, which selects the tab and closes the Library.
    list->handleKey({ LibraryKey::open, 3 });
    EXPECT_EQ(entryCount(), before + 2);
    EXPECT_FALSE(window->library.get());
    auto selected = window->selectedEntry();
    ASSERT_TRUE(selected);
    // Both new tabs have the same address, so the count above shows that a second one was made and
    // this shows that the one in front has the right page.
    EXPECT_EQ(store->tab(*selected)->url(), url("https://earlier.example/"));
}

TEST_F(LibraryTest, SearchingAndRemovingKeepTheHighlightNear)
{
    visit("https://a.example/", clock - 1min, "Crème brûlée");
    visit("https://b.example/", clock - 2min, "Other");
    visit("https://c.example/", clock - 3min, "CREME again");
    store->save();
    auto* list = Gtk::make_managed<LibraryHistoryList>(window, FaviconStore::inMemory());
    show(*list);

    // Case and accents are folded on both sides: "creme" finds "Crème brûlée" and "CREME again",
    // and leaves out "Other".
    list->setQuery("creme");
    EXPECT_EQ(itemTexts(*list), (std::vector<std::string> { "# Today", "a.example", "c.example" }));
    EXPECT_EQ(list->footerLabel().get_text(), "2 visits");

    // The highlight is on a.example, the first match. Removing it passes the highlight to the row
    // that takes its place, so another press would go on from there.
    list->handleKey({ LibraryKey::remove, 1 });
    EXPECT_EQ(itemTexts(*list), (std::vector<std::string> { "# Today", "c.example" }));
    EXPECT_EQ(list->model()->highlightedItem()->host, "c.example");
    // Three visits less the one removed: b.example is hidden by the search but still in the store.
    EXPECT_EQ(store->visitRows(10).size(), 2u);

    list->setQuery("nothing");
    EXPECT_TRUE(list->emptyLabel().get_visible());
    EXPECT_EQ(list->emptyLabel().get_text(), "No matches");
    EXPECT_FALSE(list->footerLabel().get_parent()->get_visible()) << "no matches, no footer";
}

// Over thousands of visits the list shows its first rows before the rest are
// read, and a search shows its newest matches first: what is left waits for
// the main loop's idle time, and ends with the rows and count of one whole
// read and filter.
TEST_F(LibraryTest, ALongHistoryIsReadAndSearchedInPiecesToTheSameRows)
{
    // Visits lie a minute apart with Visit 0 the newest, so a smaller number means a row nearer
    // the top. Forty hosts repeat, but each path differs, so no two visits share an address.
    for (int index = 0; index < 3000; ++index)
        visit(("https://site" + std::to_string(index % 40) + ".example/" + std::to_string(index)).c_str(),
            clock - std::chrono::minutes(index + 1), ("Visit " + std::to_string(index)).c_str());
    store->save();
    auto* list = Gtk::make_managed<LibraryHistoryList>(window, FaviconStore::inMemory());
    auto& model = *list->model();
    // The main loop has not run since the list was made, so these rows were read during its
    // construction. The checks up to show() depend on that: once the loop runs, further pieces may
    // come in.
    EXPECT_FALSE(model.rows().empty());
    EXPECT_LT(model.rows().size(), BrowserStore::historyListDisplayLimit);
    EXPECT_FALSE(model.isComplete());
    EXPECT_TRUE(model.hasPendingPiece());
    EXPECT_TRUE(list->footerLabel().get_parent()->get_visible()) << "the footer keeps its place from the start";
    EXPECT_EQ(list->footerLabel().get_text(), "") << "no count before every visit was read";
    show(*list, 760, 540);
    ASSERT_TRUE(runMainLoopUntil([&] { return model.isComplete(); }, 60s));
    settle();
    // A second model, read from the store in one go, is the measure for the one filled in pieces.
    auto whole = store->historyListModel({});
    EXPECT_EQ(model.rows(), whole->rows());
    // Of the 3000 visits the list holds the newest 1500, so the footer reads "Latest 1500 visits".
    auto allShown = LibraryHistoryList::footerSummary(1500, 3000);
    EXPECT_EQ(std::string(list->footerLabel().get_text()), allShown);

    // The first matches are there as soon as the query is set, again without the main loop. Visit
    // 0 lacks the text, so the newest match is Visit 1. Titles holding it are 1, 10 to 19, 100 to
    // 199 and 1000 to 1999, 1111 in number.
    list->setQuery("VISIT 1");
    EXPECT_FALSE(model.isComplete());
    EXPECT_TRUE(model.hasPendingPiece());
    ASSERT_FALSE(model.rows().empty());
    EXPECT_EQ(model.rows().front().title, "Visit 1");
    EXPECT_EQ(std::string(list->footerLabel().get_text()), allShown) << "the count of a search waits for its end";
    ASSERT_TRUE(runMainLoopUntil([&] { return model.isComplete(); }, 60s));
    settle();
    whole->setQuery("VISIT 1");
    // The reference filters here and is compared at once, with no main loop in between. Rows,
    // highlight and match count must agree, so the pieces may neither drop nor repeat a match at
    // their joins.
    whole->refilter(true);
    EXPECT_EQ(model.rows(), whole->rows());
    EXPECT_EQ(model.highlighted(), whole->highlighted());
    EXPECT_LT(whole->matchCount(), 3000u);
    EXPECT_EQ(std::string(list->footerLabel().get_text()),
        LibraryHistoryList::footerSummary(whole->rows().size(), whole->matchCount()));
    // Index 0 is the day header, so the first row, which is lit, is at 1.
    EXPECT_EQ(shownTexts(*list).at(1), "* Visit 1");
}

// The list's items keep their places as a search changes the rows: the cells
// already made show the new rows, headers and highlight.
TEST_F(LibraryTest, CellsShowTheRowsOfEachSearch)
{
    visit("https://a.example/", clock - 1min, "Alpha");
    visit("https://b.example/", clock - 2min, "Beta");
    visit("https://c.example/", *Calendar::current().addingDays(-1, clock), "Gamma");
    store->save();
    auto* list = Gtk::make_managed<LibraryHistoryList>(window, FaviconStore::inMemory());
    show(*list);
    settle();
    EXPECT_EQ(shownTexts(*list), (std::vector<std::string> { "# Today", "* Alpha", "Beta", "# Yesterday", "Gamma" }));

    // With one match left, the "Yesterday" header and Gamma move up to the places "Today" and
    // Alpha had. A cell still showing its old text or highlight would turn up in this comparison.
    list->setQuery("gamma");
    settle();
    EXPECT_EQ(shownTexts(*list), (std::vector<std::string> { "# Yesterday", "* Gamma" }));

    // The letter is in all three titles, so the full list returns. A new query puts the highlight
    // on the first row: one step down from Alpha is Beta, which a highlight left on Gamma would
    // not give.
    list->setQuery("a");
    settle();
    list->handleKey({ LibraryKey::down, 1 });
    settle();
    EXPECT_EQ(shownTexts(*list), (std::vector<std::string> { "# Today", "Alpha", "* Beta", "# Yesterday", "Gamma" }));
}

// Far down a long list the keys still bring the highlighted row into view,
// lit, in a cell of the few the list makes.
TEST_F(LibraryTest, KeysRevealRowsFarDownTheList)
{
    for (int index = 0; index < 300; ++index)
        visit(("https://site" + std::to_string(index) + ".example/").c_str(), clock - std::chrono::seconds(index + 1),
            ("Visit " + std::to_string(index)).c_str());
    store->save();
    auto* list = Gtk::make_managed<LibraryHistoryList>(window, FaviconStore::inMemory());
    show(*list, 760, 540);
    // The number of cells follows the height of the view, not the 300 rows. The same bound is
    // checked again after the long move, so cells passed on the way must have been reused or let
    // go.
    EXPECT_LT(list->rows().boundCells().size(), 20u);

    // The highlight begins on Visit 0, so 120 presses end on Visit 120, far below the first view.
    for (int press = 1; press <= 120; ++press)
        list->handleKey({ LibraryKey::down, press });
    // The list glides there with a spring.
    auto adjustment = list->scroller().get_vadjustment();
    // Both halves are needed: before the glide starts the list is not gliding either, and once it
    // has started the offset is above zero long before the row is in place.
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() > 0 && !list->scrollList().isGliding(); }, 60s));
    settle();
    auto lit = withClass(*list, "highlighted");
    // Exactly one lit row: a cell handed on from a row that was highlighted must have dropped the
    // class.
    ASSERT_EQ(lit.size(), 1u);
    auto* title = withClass(*Glib::wrap(lit.front()), "library-row-title").front();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Visit 120");
    auto row = boundsInWindow(*Glib::wrap(lit.front()));
    auto view = boundsInWindow(list->scroller());
    // Of the bounds, index 1 is the top and index 3 the height, so these two lines ask for the
    // whole row inside the scroller, not just a part of it.
    EXPECT_GE(row[1], view[1]);
    EXPECT_LE(row[1] + row[3], view[1] + view[3]);
    EXPECT_LT(list->rows().boundCells().size(), 20u);
}

TEST_F(LibraryTest, KeysThatRemoveNeverTakeTheTextFieldsOwn)
{
    using M = Gdk::ModifierType;
    // In the search field.
    struct Case {
        guint key;
        M state;
        // No value means the list does not claim the key and the text field keeps it. Shift+Delete
        // removes a row while plain Delete edits the text, so the modifiers decide as much as the
        // key does.
        std::optional<LibraryKey> listKey;
    } cases[] = {
        { GDK_KEY_Delete, M::SHIFT_MASK, LibraryKey::remove },
        { GDK_KEY_Delete, M {}, std::nullopt }, // deletes the next character
        { GDK_KEY_BackSpace, M::CONTROL_MASK, std::nullopt }, // deletes the previous word
        { GDK_KEY_Return, M {}, LibraryKey::open },
        { GDK_KEY_Return, M::CONTROL_MASK, LibraryKey::openInBackground },
        { GDK_KEY_Down, M {}, LibraryKey::down },
        { GDK_KEY_Up, M::SHIFT_MASK, std::nullopt }, // extends the text selection
        { GDK_KEY_r, M::CONTROL_MASK, LibraryKey::rename },
        { GDK_KEY_Escape, M {}, LibraryKey::escape }, // the window's handler leaves it to the field
        { GDK_KEY_R, M::CONTROL_MASK | M::SHIFT_MASK, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(LibrarySearchField::listKey(c.key, c.state), c.listKey) << c.key << " " << int(c.state);

    // At the list, where no text is edited.
    auto atList = [](guint key, GdkModifierType state) {
        auto action = libraryStopAction(LibraryFocus::list, key, state, true, false);
        return action && action->kind == LibraryStopAction::Kind::list ? std::optional(action->key) : std::nullopt;
    };
    EXPECT_EQ(atList(GDK_KEY_Delete, GdkModifierType(0)), LibraryKey::remove);
    EXPECT_EQ(atList(GDK_KEY_BackSpace, GDK_CONTROL_MASK), std::nullopt);
}

TEST_F(LibraryTest, EachStopTurnsItsKeysIntoOneAction)
{
    using A = LibraryStopAction;
    using F = LibraryFocus;
    auto none = GdkModifierType(0);
    struct Case {
        const char* name;
        F stop;
        guint key;
        GdkModifierType state;
        bool focused, renaming;
        // No value lets the key go on to other handlers. That differs from the action of kind
        // nothing, which Space at the bar gives: there the key is taken and has no effect.
        std::optional<A> action;
    } cases[] = {
        { "Tab", F::sections, GDK_KEY_Tab, none, true, false, A::tab(false) },
        { "Shift+Tab comes as a back tab", F::list, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, true, false, A::tab(true) },
        { "a back tab without Shift", F::footer, GDK_KEY_ISO_Left_Tab, none, true, false, A::tab(true) },
        { "Ctrl+Tab is the desktop's", F::list, GDK_KEY_Tab, GDK_CONTROL_MASK, true, false, std::nullopt },
        { "Escape closes anywhere", F::footer, GDK_KEY_Escape, GDK_SHIFT_MASK, true, false, A::simple(A::Kind::close) },
        { "Left at the bar", F::sections, GDK_KEY_Left, none, true, false, A::section(false) },
        { "Right at the bar", F::sections, GDK_KEY_Right, none, true, false, A::section(true) },
        { "Space at the bar", F::sections, GDK_KEY_space, none, true, false, A::simple(A::Kind::nothing) },
        { "Right at the list types nothing", F::list, GDK_KEY_Right, none, true, false, std::nullopt },
        { "arrows ignore modifiers", F::list, GDK_KEY_Up, GDK_CONTROL_MASK, true, false, A::list(LibraryKey::up) },
        { "Shift+Return opens", F::list, GDK_KEY_Return, GDK_SHIFT_MASK, true, false, A::list(LibraryKey::open) },
        { "Ctrl+Return opens behind", F::list, GDK_KEY_Return, GDK_CONTROL_MASK, true, false,
            A::list(LibraryKey::openInBackground) },
        { "Ctrl+R renames", F::list, GDK_KEY_r, GDK_CONTROL_MASK, true, false, A::list(LibraryKey::rename) },
        { "Return runs the footer", F::footer, GDK_KEY_Return, none, true, false, A::simple(A::Kind::activate) },
        { "a letter continues the search", F::list, GDK_KEY_k, none, true, false, A::type("k") },
        { "Shift types capitals", F::sections, GDK_KEY_K, GDK_SHIFT_MASK, true, false, A::type("K") },
        { "Ctrl+letter is a shortcut", F::footer, GDK_KEY_k, GDK_CONTROL_MASK, true, false, std::nullopt },
        { "not focused", F::list, GDK_KEY_Down, none, false, false, std::nullopt },
        { "a name being typed keeps Escape", F::list, GDK_KEY_Escape, none, true, true, std::nullopt },
        { "a name being typed keeps Tab", F::sections, GDK_KEY_Tab, none, true, true, std::nullopt },
    };
    // The trace puts the case's name in a failure, which would otherwise not say which key it was.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libraryStopAction(c.stop, c.key, c.state, c.focused, c.renaming), c.action);
    }

    // Tab walks the stops shown now and wraps; a lone stop keeps the keyboard.
    EXPECT_EQ(nextLibraryStop(F::search, false, { F::sections, F::search }), F::sections);
    EXPECT_EQ(nextLibraryStop(F::sections, false, { F::sections, F::search }), F::search);
    // Going backwards from the first stop leads to the last one in the set: the footer when all
    // four are shown, the list when the footer is missing.
    EXPECT_EQ(nextLibraryStop(F::sections, true, { F::sections, F::search, F::list, F::footer }), F::footer);
    EXPECT_EQ(nextLibraryStop(F::sections, true, { F::sections, F::search, F::list }), F::list);
    EXPECT_EQ(nextLibraryStop(F::list, false, { F::sections, F::search, F::list }), F::sections);
}

TEST_F(LibraryTest, AStopThatGoesWhileItHoldsTheKeyboardHandsItToTheSearch)
{
    LibraryKeyboard keyboard;
    std::vector<LibraryFocus> asked;
    // The target is read when the signal comes, so the list holds the requests in order and shows
    // any that is doubled or missing.
    keyboard.focusRequested.connect([&] { asked.push_back(keyboard.target()); });
    // Two views show the list; one going keeps the stop.
    keyboard.registerStop(LibraryFocus::list);
    // Registrations are counted: two views make two, the first to go leaves one, and the stop with
    // its hold on the keyboard ends with the second.
    keyboard.registerStop(LibraryFocus::list);
    keyboard.focus(LibraryFocus::list);
    keyboard.unregisterStop(LibraryFocus::list);
    EXPECT_TRUE(keyboard.stops().contains(LibraryFocus::list));
    EXPECT_EQ(keyboard.holder(), LibraryFocus::list);
    keyboard.unregisterStop(LibraryFocus::list);
    EXPECT_FALSE(keyboard.stops().contains(LibraryFocus::list));
    // The search takes over although it was not registered here, so the fallback does not depend
    // on the set of stops. The request is signalled as well, so that a view can move the real
    // focus.
    EXPECT_EQ(keyboard.holder(), LibraryFocus::search);
    EXPECT_EQ(asked, (std::vector { LibraryFocus::list, LibraryFocus::search }));
    // A stop that does not hold the keyboard goes quietly.
    keyboard.registerStop(LibraryFocus::footer);
    keyboard.unregisterStop(LibraryFocus::footer);
    // One more removal than there were registrations must change nothing: the footer does not hold
    // the keyboard, and the count of requests stays at two.
    keyboard.unregisterStop(LibraryFocus::footer);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(LibraryWindowTest, ThePanelComesWithTheLibraryAndFitsTheWindow)
{
    open(1200, 760);
    EXPECT_FALSE(view->libraryPanel());
    window->toggleLibrary(LibrarySection::history);
    settle();
    auto* panel = view->libraryPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->historyList());
    auto card = boundsInWindow(panel->card());
    auto area = boundsInWindow(*panel);
    // Index 2 is the width and 3 the height. The window has room for the card's full 760 by 540,
    // and the next check has it centred: half of the width left over lies to its left.
    EXPECT_EQ(card[2], 760);
    EXPECT_EQ(card[3], 540);
    EXPECT_EQ(card[0] - area[0], (area[2] - 760) / 2);
    auto* focus = toplevel->get_focus();
    // The focus may sit on the text widget inside the search field rather than on the field
    // itself, so a descendant counts too.
    EXPECT_TRUE(focus && (focus == &panel->searchField() || focus->is_ancestor(panel->searchField())))
        << "the search field takes the keys";

    // A smaller window leaves 16 around the card.
    toplevel->set_default_size(600, 420);
    // A new default size takes effect through the main loop. The panel was wider than 700 before,
    // so dropping below that shows the smaller layout has arrived and can be measured.
    runMainLoopUntil([&] { return panel->get_width() < 700; });
    settle();
    card = boundsInWindow(panel->card());
    area = boundsInWindow(*panel);
    // Sixteen on either side makes 32: a panel 600 wide would hold a card of 568.
    EXPECT_EQ(card[2], area[2] - 32);
    EXPECT_EQ(card[3], area[3] - 32);

    // Toggling the section on show closes the Library, and toggling from closed opens the one
    // named. The bookmarks section has no history list, so that pointer is null there and callers
    // must check it.
    window->toggleLibrary(LibrarySection::history);
    settle();
    EXPECT_FALSE(view->libraryPanel());
    window->toggleLibrary(LibrarySection::bookmarks);
    settle();
    ASSERT_TRUE(view->libraryPanel());
    EXPECT_NE(view->libraryPanel(), panel) << "each opening makes a fresh panel";
    EXPECT_FALSE(view->libraryPanel()->historyList());
}

TEST_F(LibraryWindowTest, TheSearchFieldFiltersTheList)
{
    visit("https://odd.example/", clock - 1min, "Odd");
    visit("https://even.example/", clock - 2min, "Even");
    store->save();
    open(1200, 760);
    window->toggleLibrary(LibrarySection::history);
    settle();
    auto* panel = view->libraryPanel();
    ASSERT_TRUE(panel);
    panel->searchField().set_text("ÓDD");
    // The typed text may reach the model by way of the main loop, so the test waits for the rows
    // to go from two to one. "ÓDD" finds "Odd" by the same folding as in the list's own search.
    ASSERT_TRUE(runMainLoopUntil([&] { return panel->historyList()->model()->rows().size() == 1; }));
    EXPECT_EQ(panel->historyList()->model()->rows().front().host, "odd.example");
}

TEST_F(LibraryWindowTest, ClearHistoryConfirmsAndClearsTheChosenRange)
{
    visit("https://recent.example/", clock - 10min);
    visit("https://older.example/", clock - 3h);
    store->save();
    open(1200, 760);
    window->toggleLibrary(LibrarySection::history);
    settle();
    auto* list = view->libraryPanel()->historyList();
    ASSERT_TRUE(list);

    std::optional<ClearResult> outcome;
    // The callback writes to a local variable by reference, so the clearing has to end before this
    // test returns; the wait below sees to that.
    auto* dialog = ClearDataConfirmation::present(toplevel->gobj(), store, [&](ClearRange, ClearResult result) { outcome = result; });
    // The last hour is chosen at the start and not changed here. The visit of ten minutes ago
    // falls inside it, the one of three hours ago does not.
    EXPECT_EQ(ClearDataConfirmation::chosenRange(dialog), ClearRange::lastHour);
    // Answers the dialog by its response name, with no button pressed. The clearing reports back
    // later, so the outcome is waited for instead of read at once.
    adw_message_dialog_response(dialog, "clear");
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, ClearResult::cleared);
    ASSERT_EQ(store->visitRows(10).size(), 1u);
    EXPECT_EQ(store->visitRows(10).front().host, "older.example");
    EXPECT_EQ(itemTexts(*list), (std::vector<std::string> { "# Today", "older.example" })) << "the list follows the store";
}

TEST_F(LibraryTest, TheClearSheetSaysWhatEachRangeTakesAndLeaves)
{
    // No parent and no callback: this dialog is just read, not answered, which is why it is
    // destroyed by hand at the end.
    auto* dialog = ClearDataConfirmation::present(nullptr, store);
    // Whether the sheet shows a paragraph that starts with the text.
    auto shows = [&](std::string_view start) {
        bool shown = false;
        std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
            // Matching the start alone leaves the rest of a paragraph free to change. Should
            // several labels match, the one visited last decides; with no match the answer is no.
            if (GTK_IS_LABEL(widget) && std::string_view(gtk_label_get_text(GTK_LABEL(widget))).starts_with(start))
                shown = gtk_widget_get_visible(widget);
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                visit(child);
        };
        visit(adw_message_dialog_get_extra_child(dialog));
        return shown;
    };
    for (auto range : allClearRanges) {
        SCOPED_TRACE(std::string(rawValue(range)));
        // Choosing a range changes which paragraphs are visible in the same dialog, so one dialog
        // serves the whole loop and a paragraph left over from the range before would fail the
        // next checks.
        ClearDataConfirmation::choose(dialog, range);
        bool allTime = range == ClearRange::allTime;
        EXPECT_TRUE(shows("History, cookies and other website data in that time."));
        // A range keeps the cookies of the sites not visited in it, and says so.
        EXPECT_EQ(shows("Every site visited in that time loses all its cookies"), !allTime);
        EXPECT_EQ(shows("All Time also deletes archived tabs"), allTime);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
}

TEST_F(LibraryTest, AfterAFailedLaunchReadClearingAndRemovingAreOff)
{
    visit("https://kept.example/", clock - 1min);
    store->save();
    // The bookmark read is made to fail just while the second store is built, then the failure is
    // lifted. What stays switched off below therefore comes from the store remembering its failed
    // launch, not from reads that still fail.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failedStore = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failedStore->launchReadFailed());
    // Pages, registry and window are built again around the failed store, because the fixture's
    // own belong to a store whose read went well.
    auto failedPages = makeLivePages(failedStore);
    auto failedRegistry = WindowRegistry::make(failedStore, failedPages, defaults, false, nullptr, registryEnvironment());
    auto failedWindow = failedRegistry->makeWindow(WindowState::SceneSelection { failedStore->spaces()[0]->id(), std::nullopt });
    auto* list = Gtk::make_managed<LibraryHistoryList>(failedWindow, FaviconStore::inMemory());
    auto& shown = show(*list);

    EXPECT_FALSE(list->clearButton().get_sensitive());
    int reveals = 0;
    // Connected after the list is shown, so requests made while it was being set up are not
    // counted and the one expected comes from the key.
    list->model()->revealRequestChanged.connect([&] { ++reveals; });
    list->handleKey({ LibraryKey::remove, 1 });
    // The visit itself was read, so it is listed and highlighted. The key reaches it and still
    // leaves it in the store.
    EXPECT_EQ(failedStore->visitRows(10).size(), 1u);
    EXPECT_EQ(reveals, 1) << "the remove key still brings the row into view";

    bool finished = false;
    auto* dialog = ClearDataConfirmation::present(shown.gobj(), failedStore, [&](ClearRange, ClearResult) { finished = true; });
    // The dialog can still be opened over a failed store, but its "clear" answer is disabled,
    // matching the list's own button.
    EXPECT_FALSE(adw_message_dialog_get_response_enabled(dialog, "clear"));
    gtk_window_destroy(GTK_WINDOW(dialog));
}

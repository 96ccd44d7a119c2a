// The Library's Downloads section: the texts a download row shows, the row's
// look and controls by state, and the list over a real download store: its
// footer, search, live progress without reloads, keys, clicks, dragging out
// and marking finished downloads seen.
#include "LibraryDownloadsFixture.h"

#include "library/LibraryDownloadProgressBar.h"
#include "library/LibraryDownloadRow.h"
#include "library/LibraryDownloadsList.h"

#include <gtkmm/settings.h>
#include <unicode/locid.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

using Item = DownloadStore::Item;
using State = DownloadStore::State;

// The locale ICU formats counts in, for one scope.
class DefaultLocale {
public:
    // The member initialiser copies the current default before the body replaces it, so the old
    // locale is already saved when the new one takes effect. One process-wide default is changed,
    // so two of these must end in the reverse order of their making, as nested scopes do.
    explicit DefaultLocale(const char* name) : saved_(icu::Locale::getDefault())
    {
        // ICU calls return at once when the status passed in already holds an error, so it has to
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    // Held by value, so it stays usable whatever default is set in the meantime.
    icu::Locale saved_;
};

// Builds an item that belongs to no store. The random id makes each call a different download, so
// a test that needs the same download twice copies the item instead of calling again. finishedAt
// and fileURL are not set here.
Item item(State state, std::optional<double> fraction = std::nullopt, std::optional<int64_t> total = std::nullopt,
    std::optional<std::string> host = std::nullopt)
{
    Item made;
    made.id = Uuid::random();
    made.filename = "report.pdf";
    made.state = std::move(state);
    made.fractionCompleted = fraction;
    made.totalBytes = total;
    made.sourceHost = std::move(host);
    // A fixed instant, the same one the look test uses as its present, so ages in the texts do not
    // depend on when the tests run.
    made.startedAt = Date(std::chrono::seconds(1'800'000'000));
    return made;
}

} // namespace

TEST(LibraryDownloadTexts, NamesShortenInTheMiddleKeepingTheirExtension)
{
    // In the cut names, what the extension and the "…" leave of the budget goes two thirds to the
    // front, rounded up, and the rest to the end. For "longname.tar.gz" in 8 that is 8 - 3 - 1 =
    // 4, split into "lon" and "r". A name exactly as long as its budget stays whole. The budget is
    // not a hard limit: ".ab123" alone is longer than 5, yet it is kept and the result has 7
    // characters.
    struct Case {
        const char* name;
        int budget;
        const char* shown;
    } cases[] = {
        { "report.pdf", 10, "report.pdf" },
        { "report.pdf", 40, "report.pdf" },
        // 25-character stem, 4-character extension, budget 20: 10, "…", 5.
        { "abcdefghijklmnopqrstuvwxy.pdf", 20, "abcdefghij…uvwxy.pdf" },
        { "abcdefghijklmnop", 1, "…" },
        { "abcdefghijklmnop", 2, "a…" },
        { "abcdefghijklmnop", 12, "abcdefgh…nop" },
        { "longname.tar.gz", 8, "lon…r.gz" },
        { "abcdefgh.ab123", 5, "….ab123" },
        // A dot that starts or ends the name is no extension.
        { ".hiddenconfigfile", 8, ".hidd…le" },
        { "trailingdotname.", 8, "trail…e." },
        // A long extension is itself cut to 13 characters, dot included.
        { "a.abcdefghijklmnopqrstuv", 16, "a.abcdefgh…tuv" },
        { "ab.abcdefghijklmnopqrstuv", 14, "….abcdefgh…tuv" },
        // Characters, not bytes: each accented letter counts once.
        { "ééééééééééé.txt", 9, "ééé…é.txt" },
    };
    for (auto& c : cases)
        EXPECT_EQ(shortenedFileName(c.name, c.budget), c.shown) << c.name << " in " << c.budget;
}

TEST(LibraryDownloadTexts, DetailTrailingAndByteCounts)
{
    // Units step by 1000, not 1024. Kilobytes show no decimals (12,400 is "12 kB"), megabytes up
    // to one and gigabytes up to two, with trailing zeros dropped, so 2,000,000 is "2 MB" and not
    // "2.0 MB".
    struct Bytes {
        int64_t count;
        const char* text;
    } bytes[] = { { 0, "0 bytes" }, { 1, "1 byte" }, { 999, "999 bytes" }, { 1000, "1 kB" }, { 12'400, "12 kB" },
        { 1'500'000, "1.5 MB" }, { 2'000'000, "2 MB" }, { 3'250'000'000, "3.25 GB" } };
    for (auto& b : bytes)
        EXPECT_EQ(downloadByteCount(b.count), b.text) << b.count;
    // A missing part and an empty one are both left out together with their separator, so no " · "
    // stands next to nothing.
    EXPECT_EQ(joinedDownloadParts({ std::string("a"), std::nullopt, std::string(), std::string("b") }), "a · b");

    // With a size and a share known, the detail is their product: 0.125 of 2,000,000 is 250,000,
    // "250 kB of 2 MB", and 12.5% rounds up to "13%". A share without a size still gives a
    // percentage. Failure messages lose the white space around them, and one that is blank after
    // that adds no colon.
    struct Detail {
        const char* what;
        Item item;
        const char* detail;
        const char* trailing;
    } details[] = {
        { "unknown size", item(State::inProgress(), std::nullopt, std::nullopt, "files.example"),
            "Downloading… · files.example", "" },
        { "unknown size, no host", item(State::inProgress()), "Downloading…", "" },
        { "known size", item(State::inProgress(), 0.125, 2'000'000), "250 kB of 2 MB", "13%" },
        { "a share but no size", item(State::inProgress(), 0.5), "Downloading…", "50%" },
        { "finished", item(State::finished(), 1.0, 1'500'000, "files.example"), "1.5 MB · files.example", "just now" },
        { "finished, nothing known", item(State::finished()), "Finished", "just now" },
        { "cancelled", item(State::cancelled()), "Cancelled", "just now" },
        { "failed", item(State::failed("  \n Disk full \t")), "Failed: Disk full", "just now" },
        { "failed, blank message", item(State::failed("   \n")), "Failed", "just now" },
    };
    for (auto& d : details) {
        // None of these items has a finishedAt, so the start is the only time an age can be
        // counted from. 59 seconds later is the last whole second that still reads "just now".
        auto event = d.item.startedAt;
        EXPECT_EQ(downloadDetailText(d.item), d.detail) << d.what;
        EXPECT_EQ(downloadTrailingText(d.item, event + 59s), d.trailing) << d.what;
    }
    // A minute after the event the time reads relative, from the event the
    // state names.
    auto done = item(State::finished());
    // The ten minutes keep the two times apart: counted from the start, the first text below would
    // speak of minutes instead of "just now".
    done.finishedAt = done.startedAt + 10min;
    EXPECT_EQ(downloadTrailingText(done, *done.finishedAt + 59s), "just now");
    EXPECT_EQ(downloadTrailingText(done, *done.finishedAt + 60s), "1 minute ago");
    EXPECT_EQ(downloadTrailingText(done, *done.finishedAt + 5min), "5 minutes ago");
    EXPECT_EQ(downloadTrailingText(done, *done.finishedAt + 25h), "yesterday");
}

TEST(LibraryDownloadTexts, TheLookByStateAndTheFootersSummary)
{
    // Equal to the startedAt that item() sets, so the items here have an age of zero.
    Date now = Date(std::chrono::seconds(1'800'000'000));
    auto running = item(State::inProgress());
    // No share is known, so the bar travels instead of filling. The last argument asks for reduced
    // motion; the same item with true gets a bar that stands still.
    auto travelling = DownloadRowLook::make(running, nullptr, now, std::nullopt, false);
    EXPECT_EQ(travelling.bar, DownloadBarLook::travelling());
    EXPECT_EQ(travelling.controls, DownloadRowLook::Controls::cancel);
    EXPECT_EQ(DownloadRowLook::make(running, nullptr, now, std::nullopt, true).bar, DownloadBarLook::still())
        << "no motion asked for";

    // The live progress wins over the listed copy while the download runs.
    DownloadProgress live;
    // The listed item has neither a share nor a size, so the texts below can come only from here:
    // 0.4 of 1000 is "400 bytes of 1 kB" and "40%".
    live.update(0.4, 1000);
    auto withProgress = DownloadRowLook::make(running, &live, now, std::nullopt, false);
    EXPECT_EQ(withProgress.bar, DownloadBarLook::of(0.4));
    EXPECT_EQ(withProgress.detail, "400 bytes of 1 kB");
    EXPECT_EQ(withProgress.trailing, "40%");

    // The live progress is passed on purpose: once the download has failed it must no longer bring
    // up a bar. A budget of 6 less ".pdf" and the "…" leaves one character, hence "r….pdf", while
    // the accessibility title keeps the whole name.
    auto failed = DownloadRowLook::make(item(State::failed("No space")), &live, now, 6, false);
    EXPECT_TRUE(failed.isWarning);
    EXPECT_FALSE(failed.bar);
    EXPECT_EQ(failed.controls, DownloadRowLook::Controls::remove);
    EXPECT_EQ(failed.title, "r….pdf");
    EXPECT_EQ(failed.accessibilityTitle, "report.pdf");
    EXPECT_EQ(DownloadRowLook::make(item(State::finished()), nullptr, now, std::nullopt, false).controls,
        DownloadRowLook::Controls::revealAndRemove);

    EXPECT_EQ(LibraryDownloadsList::summary({}), "");
    // The part about progress is left out when nothing runs, rather than reading "0 in progress".
    EXPECT_EQ(LibraryDownloadsList::summary({ item(State::finished()) }), "1 download");
    EXPECT_EQ(LibraryDownloadsList::summary({ item(State::inProgress()), item(State::inProgress()) }),
        "2 downloads · 2 in progress");
    // One download that has ended is enough to offer clearing, and a cancelled one counts as
    // ended.
    EXPECT_FALSE(LibraryDownloadsList::hasClearable({ item(State::inProgress()) }));
    EXPECT_TRUE(LibraryDownloadsList::hasClearable({ item(State::inProgress()), item(State::cancelled()) }));
    // Copies of one item, all with the same id: the summary counts entries, not distinct ids. Over
    // a thousand are needed for a grouping separator to appear.
    std::vector<Item> many(1024, item(State::finished()));
    {
        // The block ends the English locale before the German one is set, so each puts back the
        // default it found.
        DefaultLocale english("en_US");
        EXPECT_EQ(LibraryDownloadsList::summary(many), "1,024 downloads");
    }
    DefaultLocale german("de_DE");
    EXPECT_EQ(LibraryDownloadsList::summary(many), "1.024 downloads") << "counts in the person's digits";

    EXPECT_EQ(LibraryDownloadsList::titleBudget(0), std::nullopt) << "not measured: names whole";
    EXPECT_EQ(LibraryDownloadsList::titleBudget(500), 40);
}

TEST(LibraryDownloadTexts, ListKeysBecomeDownloadActionsByState)
{
    using ListAction = LibraryListAction<Item>;
    using Kind = DownloadAction::Kind;
    auto finished = item(State::finished());
    auto running = item(State::inProgress());
    auto failed = item(State::failed("x"));
    // The third value of an action asks for the background form, which for a finished file means
    // showing it in its folder instead of opening it. Removing depends on the state: a running
    // download is cancelled, an ended one leaves the list. An empty expectation means the key does
    // nothing.
    struct Case {
        ListAction action;
        std::optional<DownloadAction> expected;
    } cases[] = {
        { { ListAction::Kind::open, finished, false }, DownloadAction { Kind::open, finished.id } },
        { { ListAction::Kind::open, finished, true }, DownloadAction { Kind::reveal, finished.id } },
        { { ListAction::Kind::open, running, false }, std::nullopt },
        { { ListAction::Kind::open, failed, true }, std::nullopt },
        { { ListAction::Kind::remove, running }, DownloadAction { Kind::cancel, running.id } },
        { { ListAction::Kind::remove, failed }, DownloadAction { Kind::remove, failed.id } },
        { { ListAction::Kind::rename, finished }, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(LibraryDownloadsList::downloadAction(c.action), c.expected);

    // Which changes of the store's rows the list sees as which.
    auto a = item(State::inProgress()), b = item(State::finished());
    // Copies keep the id, so the comparison sees the same download in a new state or with a new
    // share, not another download.
    auto aDone = a;
    aDone.state = State::finished();
    auto aFurther = a;
    aFurther.fractionCompleted = 0.5;
    // The order counts as well as the set: the same two ids swapped are already a change of ids.
    // When ids and order agree, a differing state outranks mere details such as the share.
    EXPECT_EQ(LibraryDownloadsList::change({ a, b }, { b, a }), LibraryDownloadsList::Change::ids);
    EXPECT_EQ(LibraryDownloadsList::change({ a, b }, { b }), LibraryDownloadsList::Change::ids);
    EXPECT_EQ(LibraryDownloadsList::change({ a, b }, { aDone, b }), LibraryDownloadsList::Change::states);
    EXPECT_EQ(LibraryDownloadsList::change({ a, b }, { aFurther, b }), LibraryDownloadsList::Change::details);
}

TEST_F(LibraryDownloadsTest, TheListShowsTheStoresDownloadsNewestFirstAndSearchesNameAndHost)
{
    // Without a store the list must still build and show its empty text.
    auto* list = Gtk::make_managed<LibraryDownloadsList>(nullptr);
    show(*list);
    EXPECT_TRUE(list->emptyLabel().get_visible());
    EXPECT_EQ(list->emptyLabel().get_text(), "No downloads");
    EXPECT_FALSE(list->footerLabel().get_parent()->get_visible()) << "no downloads, no footer";

    // The order of these starts matters, since the list shows the newest first and the expected
    // texts below are in reverse. No size is ever reported for this one, so its detail is the host
    // alone.
    auto report = start("Crème-Report.pdf", "files.example");
    finish(report);
    auto photo = start("photo.jpg", "pictures.test");
    progress(photo, 0.25, 4000);
    failed("setup.bin", "The site refused the download");
    // The list is handed a function that reads the fixture's clock at each call, not a copy of its
    // present value.
    auto* full = Gtk::make_managed<LibraryDownloadsList>(downloads, [this] { return clock; });
    show(*full);

    EXPECT_EQ(shown(*full), (std::vector<std::string> { "setup.bin | Failed: The site refused the download",
                                "photo.jpg | 1 kB of 4 kB", "Crème-Report.pdf | files.example" }));
    EXPECT_EQ(full->footerLabel().get_text(), "3 downloads · 1 in progress");
    EXPECT_TRUE(full->clearButton().get_visible());

    // "CREME" finds "Crème", so case and accents are ignored. "photo files" finds nothing because
    // its two terms match different downloads.
    struct Search {
        const char* query;
        std::vector<std::string> names;
    } searches[] = {
        { "CREME", { "Crème-Report.pdf" } },
        { "pictures", { "photo.jpg" } },
        // Every term must match, each in either field.
        { "photo pictures", { "photo.jpg" } },
        { "photo files", {} },
    };
    // The last search matches nothing, and the checks after the loop rely on the list being left
    // in that state.
    for (auto& s : searches) {
        full->setQuery(s.query);
        std::vector<std::string> names;
        for (auto& row : full->model()->rows())
            names.push_back(row.filename);
        EXPECT_EQ(names, s.names) << s.query;
    }
    EXPECT_TRUE(full->emptyLabel().get_visible());
    EXPECT_EQ(full->emptyLabel().get_text(), "No matches");
    EXPECT_EQ(full->footerLabel().get_text(), "3 downloads · 1 in progress") << "the footer counts every download";
    EXPECT_TRUE(full->clearButton().get_visible());

    // "Clear Finished" keeps only what still runs.
    full->setQuery("");
    // Emitting the signal runs the button's handler directly, with no pointer or window focus
    // needed.
    g_signal_emit_by_name(full->clearButton().gobj(), "clicked");
    settle();
    EXPECT_EQ(shown(*full), (std::vector<std::string> { "photo.jpg | 1 kB of 4 kB" }));
    EXPECT_EQ(full->footerLabel().get_text(), "1 download · 1 in progress");
    EXPECT_FALSE(full->clearButton().get_visible());
}

TEST_F(LibraryDownloadsTest, ProgressRedrawsItsRowWithoutReloadingTheList)
{
    auto id = start("movie.mkv");
    auto* list = Gtk::make_managed<LibraryDownloadsList>(downloads, [this] { return clock; });
    show(*list);
    ASSERT_EQ(list->rows().size(), 1u);
    auto* row = list->rows()[0];
    EXPECT_EQ(row->bar().look(), DownloadBarLook::travelling());
    EXPECT_TRUE(row->bar().get_visible());
    // The item object itself is kept, so the comparison after the progress tells a row updated in
    // place from one replaced by an equal copy.
    auto before = list->items()->get_item(0);
    auto loaded = list->model()->loadedRevision();

    progress(id, 0.5, 2'000'000);
    EXPECT_EQ(row->look().detail, "1 MB of 2 MB");
    EXPECT_EQ(row->look().trailing, "50%");
    EXPECT_EQ(row->bar().look(), DownloadBarLook::of(0.5)) << "the size became known: the bar fills";
    EXPECT_EQ(list->items()->get_item(0), before) << "progress never reloads the list";
    EXPECT_EQ(list->model()->loadedRevision(), loaded);

    // The fill never drops below a stub and reaches the end at the end.
    progress(id, 0.0, 2'000'000);
    EXPECT_TRUE(runMainLoopUntil([&] { return !row->bar().drawnFillWidth() || row->bar().drawnFillWidth() == 4; }));
    EXPECT_EQ(row->bar().drawnFillWidth(), LibraryDownloadProgressBar::minimumFill);

    finish(id);
    settle();
    ASSERT_EQ(list->rows().size(), 1u);
    // Fetched again, because only progress is shown to leave the list's items alone; a change of
    // state may give the download another row widget, and the old pointer must not be used after
    // it.
    row = list->rows()[0];
    EXPECT_EQ(list->lastChange(), LibraryDownloadsList::Change::states);
    EXPECT_FALSE(row->bar().get_visible()) << "a finished row has no bar";
    EXPECT_EQ(row->look().detail, "2 MB · files.example") << "the size the download reported";
    // Collected in the order of the controls, so the comparison checks their order as well as
    // their number.
    std::vector<std::string> tips;
    for (auto* button : row->controls())
        tips.push_back(button->get_tooltip_text());
    EXPECT_EQ(tips, (std::vector<std::string> { "Show in Folder", "Remove from the List" }));
}

TEST_F(LibraryDownloadsTest, KeysCancelThenRemoveAndOpenOnlyFinishedFiles)
{
    auto done = start("notes.txt");
    finish(done);
    auto running = start("big.iso");
    auto* list = Gtk::make_managed<LibraryDownloadsList>(downloads, [this] { return clock; });
    show(*list);
    int serial = 0;
    // Each press carries a new serial, so two presses of the same key are still different values.
    // Settling afterwards lets the list catch up with the store before the next check.
    auto key = [&](LibraryKey k) {
        list->handleKey({ k, ++serial });
        settle();
    };

    // The running download started last, so it is the top row and has the highlight without anyone
    // choosing it. The keys below act on it.
    ASSERT_EQ(list->model()->highlightedItem()->id, running);
    key(LibraryKey::open);
    key(LibraryKey::openInBackground);
    key(LibraryKey::rename);
    EXPECT_TRUE(opened.empty() && revealed.empty()) << "nothing opens a file still downloading";

    // The remove key cancels a running download and keeps its row; again, it
    // removes the row and the highlight moves to the next one.
    auto reveals = list->model()->revealRequest();
    key(LibraryKey::remove);
    EXPECT_EQ(itemOf(running).state, State::cancelled());
    EXPECT_EQ(list->model()->revealRequest(), reveals) << "a cancel asks no reveal";
    EXPECT_EQ(shown(*list).front(), "big.iso | Cancelled");
    key(LibraryKey::remove);
    EXPECT_EQ(shown(*list), (std::vector<std::string> { "notes.txt | files.example" }));
    EXPECT_EQ(list->model()->highlightedItem()->id, done);
    EXPECT_EQ(list->model()->revealRequest(), reveals + 1);

    key(LibraryKey::open);
    key(LibraryKey::openInBackground);
    // One entry in each proves that opening did not also reveal, nor revealing open. The sizes are
    // asserted first because the lines below index into both.
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(opened[0], *itemOf(done).fileURL);
    EXPECT_EQ(revealed[0], *itemOf(done).fileURL);
}

TEST_F(LibraryDownloadsTest, ClicksDragsAndTheSeenMark)
{
    auto running = start("stream.bin");
    auto done = start("paper.pdf");
    finish(done);
    // Checked before a list exists; otherwise the empty set after showing one would prove nothing.
    EXPECT_FALSE(downloads->unseenFinishedIDs.get().empty());
    auto* list = Gtk::make_managed<LibraryDownloadsList>(downloads, [this] { return clock; });
    show(*list);
    EXPECT_TRUE(downloads->unseenFinishedIDs.get().empty()) << "showing the list counts as seeing";

    // A download finishing while the list shows is seen at once.
    finish(running);
    settle();
    EXPECT_TRUE(downloads->unseenFinishedIDs.get().empty());

    auto another = start("later.zip");
    settle();
    auto rows = list->rows();
    ASSERT_EQ(rows.size(), 3u);
    // Newest first, the rows are later.zip, paper.pdf and stream.bin. The running row is therefore
    // the download just started, not the one called running above, which has finished by now.
    auto* runningRow = rows[0];
    auto* doneRow = rows[1];
    ASSERT_EQ(runningRow->listed()->id, another);

    // A single click highlights; a double click opens only a finished file.
    doneRow->clicked(1);
    EXPECT_EQ(list->model()->highlighted(), done);
    EXPECT_TRUE(opened.empty());
    // A double click on a running download still moves the highlight to its row, although it opens
    // nothing.
    runningRow->clicked(2);
    EXPECT_EQ(list->model()->highlighted(), another);
    EXPECT_TRUE(opened.empty());
    doneRow->clicked(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], *itemOf(done).fileURL);

    // Dragging out offers the finished file as a file list and as an address.
    EXPECT_FALSE(runningRow->dragContent()) << "a running download cannot be dragged";
    auto content = doneRow->dragContent();
    ASSERT_TRUE(content);
    auto formats = content->ref_formats();
    EXPECT_TRUE(formats->contain_gtype(GDK_TYPE_FILE_LIST));
    // The content offers GObject types; the MIME types appear only once GTK's serializers for them
    // are added. The call takes over the reference it is given, so an extra one is taken to leave
    // the wrapper's own intact, and the result is released below.
    auto* serialized = gdk_content_formats_union_serialize_mime_types(gdk_content_formats_ref(formats->gobj()));
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(serialized, "text/uri-list"));
    gdk_content_formats_unref(serialized);
    // A GValue has to be zeroed before g_value_init, and its type tells the provider which form to
    // deliver, here a single file.
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_FILE);
    ASSERT_TRUE(gdk_content_provider_get_value(content->gobj(), &value, nullptr));
    // The value still owns this file, so the path is read before the value is unset. The path is a
    // fresh string and has to be freed separately.
    auto* file = G_FILE(g_value_get_object(&value));
    char* path = g_file_get_path(file);
    EXPECT_EQ(std::string(path), itemOf(done).fileURL->string());
    g_free(path);
    g_value_unset(&value);

    // The row's icon follows the file's type.
    EXPECT_EQ(doneRow->iconName(), "paper.pdf");
    EXPECT_EQ(doneRow->icon().get_storage_type(), Gtk::Image::Type::GICON);
}

TEST_F(LibraryDownloadsTest, NamesShortenToTheListsWidthAndStillProgressUnderReducedMotion)
{
    // 64 characters with the extension, well over the 40 that the list's width allows, so the name
    // is certain to be cut.
    std::string name = std::string(60, 'n') + ".pdf";
    start(name);
    auto settings = Gtk::Settings::get_default();
    // The settings object is shared by the whole process, so the old value is kept and put back on
    // the last line for the tests that follow.
    bool animations = settings->property_gtk_enable_animations().get_value();
    // Set before the list is made, so that its row is built under reduced motion from the start.
    settings->property_gtk_enable_animations() = false;
    auto* list = Gtk::make_managed<LibraryDownloadsList>(downloads, [this] { return clock; });
    show(*list, 500, 400);

    // A list 500 wide gives its rows 40 characters, measured after layout.
    ASSERT_TRUE(runMainLoopUntil([&] { return !list->rows().empty() && list->rows()[0]->look().title != name; }, 60s));
    EXPECT_EQ(list->rows()[0]->look().title, shortenedFileName(name, 40));
    EXPECT_EQ(list->rows()[0]->look().accessibilityTitle, name);
    // The download has reported no size, so with animations on this bar would be travelling.
    EXPECT_EQ(list->rows()[0]->bar().look(), DownloadBarLook::still()) << "nothing moves under reduced motion";
    EXPECT_FALSE(list->rows()[0]->bar().isTravelling());
    settings->property_gtk_enable_animations() = animations;
}

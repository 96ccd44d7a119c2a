// The Library button at the head of the sidebar's bottom row: what a click
// opens or closes, the ring that follows the running downloads, the pulse and
// the dot of a finished one, the divider, and what it reads out.
#include "SidebarFixture.h"

#include "../store/DownloadStoreFixture.h"
#include "favicon/FaviconStore.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/LibraryButtonFace.h"
#include "sidebar/ProgressRing.h"
#include "sidebar/SidebarView.h"
#include "store/DownloadStore.h"
#include "store/ModelContainer.h"

#include <gtkmm/settings.h>
#include <unicode/locid.h>

#include <cmath>
#include <map>

namespace tavro::testing {
namespace {

using Overall = DownloadStore::OverallProgress;

// Sets ICU's default locale for the scope of a test.
class DefaultLocale {
public:
    // The old default is copied in the initialiser, before the body replaces it.
    explicit DefaultLocale(const char* name) : saved_(icu::Locale::getDefault())
    {
        // ICU calls do nothing when the status they receive already holds an error, so it has to
        // start at zero.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Guards in one scope undo themselves in reverse order: a second one restores the first one's
    // locale, and the first then restores the locale from before the test.
    ~DefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

// Tests the rule on plain facts without a widget. No progress means no ring, an unknown share
// depends on Reduce Motion, and a known share is clamped to 0 to 1 whatever that setting is.
TEST(LibraryButtonRules, RingLookFollowsTheOverallProgress)
{
    struct Row {
        const char* name;
        std::optional<Overall> progress;
        bool reduceMotion;
        std::optional<ProgressLook> expected;
    } rows[] = {
        { "nothing runs", std::nullopt, false, std::nullopt },
        { "an unknown share travels", Overall::indeterminate(), false, ProgressLook::travelling() },
        { "under Reduce Motion it stands still", Overall::indeterminate(), true, ProgressLook::still() },
        { "a known share", Overall::of(0.456), false, ProgressLook::of(0.456) },
        { "the share ignores Reduce Motion", Overall::of(0.456), true, ProgressLook::of(0.456) },
        { "below 0 counts as 0", Overall::of(-0.2), false, ProgressLook::of(0) },
        { "above 1 counts as 1", Overall::of(1.7), false, ProgressLook::of(1) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LibraryButtonFacts facts;
        // Keeps the facts consistent: a download counts as running exactly when the row gives a
        // progress.
        facts.activeCount = row.progress ? 1 : 0;
        facts.overallProgress = row.progress;
        facts.reduceMotion = row.reduceMotion;
        EXPECT_EQ(libraryRingLook(facts), row.expected);
    }
}

// The second argument is the section to fall back on, and it comes back unchanged while nothing
// runs and nothing is unseen.
TEST(LibraryButtonRules, OpeningSectionIsDownloadsWhileAnyRunOrWaitUnseen)
{
    LibraryButtonFacts facts;
    EXPECT_EQ(libraryOpeningSection(facts, LibrarySection::history), LibrarySection::history);
    EXPECT_EQ(libraryOpeningSection(facts, LibrarySection::archived), LibrarySection::archived);
    facts.activeCount = 1;
    EXPECT_EQ(libraryOpeningSection(facts, LibrarySection::history), LibrarySection::downloads);
    // Cleared first, so that the unseen count alone has to lead to Downloads.
    facts.activeCount = 0;
    facts.unseenCount = 1;
    EXPECT_EQ(libraryOpeningSection(facts, LibrarySection::bookmarks), LibrarySection::downloads);
}

TEST(LibraryButtonRules, TextsCountRunningAndUnseenDownloadsInTheLocalesDigits)
{
    DefaultLocale english("en_US");
    struct Row {
        const char* name;
        int active;
        std::optional<Overall> progress;
        int unseen;
        const char* help;
        const char* value;
    } rows[] = {
        { "nothing to tell", 0, std::nullopt, 0, "Library", "" },
        { "one unseen", 0, std::nullopt, 1, "Library, 1 finished download", "1 finished download" },
        { "grouped digits", 0, std::nullopt, 1234, "Library, 1,234 finished downloads", "1,234 finished downloads" },
        { "one running at 45.6 %", 1, Overall::of(0.456), 0, "1 download in progress",
            "1 download in progress, 46 percent" },
        { "a half percent rounds up", 1, Overall::of(0.005), 0, "1 download in progress",
            "1 download in progress, 1 percent" },
        { "0.4 % rounds down", 1, Overall::of(0.004), 0, "1 download in progress",
            "1 download in progress, 0 percent" },
        { "an out-of-range share reads 100", 1, Overall::of(1.3), 0, "1 download in progress",
            "1 download in progress, 100 percent" },
        { "running ones win over unseen ones, no percent when unknown", 2, Overall::indeterminate(), 3,
            "2 downloads in progress", "2 downloads in progress" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LibraryButtonFacts facts;
        facts.activeCount = row.active;
        facts.overallProgress = row.progress;
        facts.unseenCount = row.unseen;
        EXPECT_EQ(libraryHelpText(facts), row.help);
        EXPECT_EQ(libraryAccessibilityValueText(facts), row.value);
    }
    EXPECT_EQ(downloadsInProgressText(1), "1 download in progress");
    EXPECT_EQ(downloadsInProgressText(12345), "12,345 downloads in progress");

    // Takes over from the English guard for the rest of the scope. Only the grouping of the digits
    // changes; the words stay English.
    DefaultLocale german("de_DE");
    EXPECT_EQ(downloadsInProgressText(1234), "1.234 downloads in progress");
}

// A window whose browser store holds a download store, as the program's do,
// and downloads the test runs through that store as the engine would.
class LibraryButtonTest : public SidebarFixture {
protected:
    // Initialised before the constructor's body runs, which hands it to the new browser store.
    std::shared_ptr<DownloadStore> downloads = DownloadStore::forTesting();

    // Replaces the base fixture's store with one that knows the download store. What was built on
    // the old store is let go before the store itself, and the new objects are then made in the
    // opposite order, the window last.
    LibraryButtonTest()
    {
        window.reset();
        registry.reset();
        keepAsleep.disconnect();
        pages.reset();
        store.reset();
        container = ModelContainer::inMemory();
        store = BrowserStore::make(container, defaults, downloads, environment());
        store->setWindows(windows);
        pages = makeLivePages(store);
        keepAsleep = keepStoreAsleep();
        registry = makeRegistry();
        // Read again, because an id taken from the replaced store would not belong to this one.
        space = store->spaces()[0]->id();
        window = openWindow();
    }

    Uuid startDownload(const char* name = "report.pdf")
    {
        DownloadStore::Start facts;
        facts.requestURL = Url::parse(std::string("https://files.example/") + name);
        facts.sourceHost = "files.example";
        auto id = downloads->track(std::make_shared<HandleDouble>(), facts);
        staged_[id] = downloads->decideDestination(id, {}, name);
        // A missing destination fails the test here, but the id is still returned and the test
        // goes on.
        EXPECT_TRUE(staged_[id]);
        return id;
    }

    // Puts a file at the staged path before reporting the finish, in the order a real transfer
    // has. An id without a staged path gets no file and is only reported.
    void finishDownload(const Uuid& id)
    {
        if (staged_[id])
            writeFile(*staged_[id], "payload");
        downloads->didFinish(id);
    }

    // Waits until the overall progress is a known share, not until it equals this one, so a call
    // made while a share is already known may return before the new value arrives. A second
    // running download without a share keeps the whole unknown, and the wait then fails.
    void setFraction(const Uuid& id, double fraction)
    {
        downloads->queueProgress(id, fraction, 1000);
        // Progress reaches the rows at most ten times a second.
        EXPECT_TRUE(waitFor([&] {
            auto overall = downloads->overallProgress.get();
            return overall && overall->kind == Overall::Kind::fraction;
        }));
    }

    // Returns nothing when the property matches, otherwise GTK's text for the mismatch. The
    // expected value is passed on as a C string, so this suits only properties that hold text.
    static std::optional<std::string> accessibleMismatch(Gtk::Widget& widget, GtkAccessibleProperty property,
        const std::string& expected)
    {
        char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property, expected.c_str());
        if (!mismatch)
            return std::nullopt;
        // Copied before the release, because GTK allocates the text and the caller has to free it.
        std::string text = mismatch;
        g_free(mismatch);
        return text;
    }

private:
    // Where each started download's file belongs, by download id; empty when no destination was
    // given.
    std::map<Uuid, std::optional<std::filesystem::path>> staged_;
};

TEST_F(LibraryButtonTest, ClickOpensTheRightSectionWithoutRememberingItAndClosesAnOpenLibrary)
{
    LibraryButton button(window);
    auto shown = show(button);
    window->setLastLibrarySection(LibrarySection::bookmarks);
    // Kept as a starting value, so that the check below counts only the request made by the click.
    int focusRequests = window->libraryFocusRequest.get();

    click(button);
    EXPECT_EQ(window->library.get(), LibrarySection::bookmarks);
    EXPECT_EQ(window->libraryFocusRequest.get(), focusRequests + 1) << "the Library takes the keyboard";
    EXPECT_TRUE(button.face().isHighlighted()) << "lit while the Library shows";
    click(button);
    EXPECT_FALSE(window->library.get());
    EXPECT_FALSE(button.face().isHighlighted());

    auto running = startDownload();
    // A running download overrides the remembered bookmarks section.
    EXPECT_EQ(button.openingSection(), LibrarySection::downloads);
    click(button);
    EXPECT_EQ(window->library.get(), LibrarySection::downloads);
    click(button);

    // Finished while the Library is closed: unseen, so Downloads again.
    finishDownload(running);
    EXPECT_EQ(downloads->activeCount.get(), 0);
    EXPECT_EQ(button.openingSection(), LibrarySection::downloads);
    // Opening Downloads marks the finished one as seen, so after the closing click below the
    // button goes back to the remembered section.
    click(button);
    EXPECT_EQ(window->library.get(), LibrarySection::downloads);
    click(button);
    EXPECT_EQ(button.openingSection(), LibrarySection::bookmarks) << "seen now";
    EXPECT_EQ(window->lastLibrarySection.get(), LibrarySection::bookmarks) << "the button's openings are not remembered";

    window->markClosed();
    click(button);
    EXPECT_FALSE(window->library.get()) << "a closed window's button does nothing";
}

TEST_F(LibraryButtonTest, RingFollowsTheRunningDownloads)
{
    LibraryButton button(window);
    auto shown = show(button);
    auto& face = button.face();
    // Read from the button instead of assumed, so the expectations below hold whichever way the
    // desktop is set.
    bool reduceMotion = button.facts().reduceMotion;
    EXPECT_FALSE(face.ring());
    EXPECT_EQ(face.ringOpacityTarget(), 0);

    auto first = startDownload("first.zip");
    auto indeterminate = reduceMotion ? ProgressLook::still() : ProgressLook::travelling();
    EXPECT_EQ(face.ring(), indeterminate) << "no share known yet";
    EXPECT_EQ(face.ringOpacityTarget(), 1);
    // The arc turns only for an unknown share, and not even then under Reduce Motion.
    EXPECT_EQ(face.ringView().isSpinning(), !reduceMotion);

    setFraction(first, 0.456);
    EXPECT_EQ(face.ring(), ProgressLook::of(0.456));
    // The look changes at once, but the travelling arc fades and the drawn share moves to its
    // value over time, so both are waited for.
    EXPECT_TRUE(waitFor([&] { return !face.ringView().isSpinning(); })) << "the arc stops once it has faded";
    EXPECT_TRUE(waitFor([&] { return std::abs(face.ringView().drawnFraction() - 0.456) < 1e-9; }));
    EXPECT_EQ(button.helpText(), "1 download in progress");
    EXPECT_EQ(button.accessibilityValueText(), "1 download in progress, 46 percent");
    EXPECT_EQ(accessibleMismatch(button, GTK_ACCESSIBLE_PROPERTY_LABEL, "Library"), std::nullopt);
    EXPECT_EQ(accessibleMismatch(button, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "1 download in progress, 46 percent"),
        std::nullopt);
    EXPECT_EQ(button.get_tooltip_text(), "1 download in progress");

    // A second one without a known share makes the whole unknown.
    auto second = startDownload("second.zip");
    EXPECT_EQ(face.ring(), indeterminate);
    EXPECT_EQ(button.accessibilityValueText(), "2 downloads in progress");
    EXPECT_EQ(face.ringView().isSpinning(), !reduceMotion);

    // Both go without finishing, so no unseen download is left and the tooltip returns to plain
    // "Library".
    downloads->cancel(first);
    downloads->cancel(second);
    EXPECT_FALSE(face.ring());
    EXPECT_EQ(face.ringOpacityTarget(), 0);
    // The target is 0 at once, while the drawn opacity gets there by fading; the arc must have
    // stopped by then too.
    EXPECT_TRUE(waitFor([&] { return face.ringOpacity() == 0 && !face.ringView().isSpinning(); }));
    EXPECT_EQ(button.get_tooltip_text(), "Library");
    EXPECT_EQ(accessibleMismatch(button, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, ""), std::nullopt);
}

TEST_F(LibraryButtonTest, UnderReduceMotionAnUnknownShareStandsStill)
{
    auto settings = Gtk::Settings::get_default();
    // The setting is shared by the whole process, so its value is kept and put back at the end for
    // the tests that follow.
    bool animations = settings->property_gtk_enable_animations().get_value();
    settings->property_gtk_enable_animations() = false;
    {
        // The inner scope destroys the button before the setting is restored, so it only ever
        // lives under the reduced setting.
        LibraryButton button(window);
        auto shown = show(button);
        startDownload();
        EXPECT_EQ(button.face().ring(), ProgressLook::still());
        EXPECT_FALSE(button.face().ringView().isSpinning());
    }
    settings->property_gtk_enable_animations() = animations;
}

TEST_F(LibraryButtonTest, AFinishPulsesAndShowsTheDotUntilTheDownloadsSectionShows)
{
    LibraryButton button(window);
    auto shown = show(button);
    auto& face = button.face();
    EXPECT_FALSE(button.showsUnseenDot());

    auto id = startDownload();
    finishDownload(id);
    // Makes sure the store took the finish before the button's reaction is judged.
    ASSERT_EQ(downloads->finishedCount.get(), 1);
    EXPECT_TRUE(button.showsUnseenDot());
    EXPECT_TRUE(face.isPulsing());
    EXPECT_TRUE(waitFor([&] { return !face.isPulsing(); }));
    // The pulse rises and falls back, so its end value alone would not show that it ran; the face
    // remembers having reached the top.
    EXPECT_TRUE(face.pulseReachedOn());
    EXPECT_EQ(face.pulseValue(), 0) << "and left again";
    EXPECT_TRUE(waitFor([&] { return button.unseenDotOpacity() == 1; }));
    EXPECT_EQ(button.get_tooltip_text(), "Library, 1 finished download");

    // Another section leaves it unseen; the Downloads section sees it.
    window->toggleLibrary(LibrarySection::history);
    EXPECT_TRUE(button.showsUnseenDot());
    window->toggleLibrary(LibrarySection::downloads);
    EXPECT_TRUE(downloads->unseenFinishedIDs.get().empty());
    EXPECT_FALSE(button.showsUnseenDot());
    // The dot is logically gone at once but fades on screen, hence the wait.
    EXPECT_TRUE(waitFor([&] { return button.unseenDotOpacity() == 0; }));
    EXPECT_EQ(button.get_tooltip_text(), "Library");
}

// The button is never shown here: its texts and the dot's state follow the store without being
// drawn. Removing one of two unseen downloads lowers the count, and the dot goes only with the
// last.
TEST_F(LibraryButtonTest, RemovedFinishedDownloadsTakeTheDotWithThem)
{
    LibraryButton button(window);
    auto first = startDownload("a.txt");
    auto second = startDownload("b.txt");
    finishDownload(first);
    finishDownload(second);
    EXPECT_EQ(button.helpText(), "Library, 2 finished downloads");
    downloads->remove(first);
    EXPECT_EQ(button.helpText(), "Library, 1 finished download");
    EXPECT_TRUE(button.showsUnseenDot());
    downloads->clearFinished();
    EXPECT_FALSE(button.showsUnseenDot());
}

// The divider needs both conditions: spaces that reach the button and no ring. The targets are
// read instead of the drawn opacities, so the test need not wait for a fade.
TEST_F(LibraryButtonTest, DividerShowsWhenSpacesReachItAndNoRingShows)
{
    LibraryButton button(window);
    EXPECT_EQ(button.dividerOpacityTarget(), 0);
    button.setSpacesReachIt(true);
    EXPECT_EQ(button.dividerOpacityTarget(), 1);
    auto id = startDownload();
    EXPECT_EQ(button.dividerOpacityTarget(), 0) << "the ring takes the divider's place";
    // Cancelled and not finished, so the ring goes and the divider comes back while the spaces
    // still reach the button.
    downloads->cancel(id);
    EXPECT_EQ(button.dividerOpacityTarget(), 1);
    button.setSpacesReachIt(false);
    EXPECT_EQ(button.dividerOpacityTarget(), 0);
}

TEST_F(LibraryButtonTest, TheSidebarsBottomRowLeadsWithTheButton)
{
    SidebarView view(window, FaviconStore::inMemory());
    auto shown = show(view);
    auto& button = view.libraryButton();
    // Pins the layout by position: the button's parent is the last child of the view, and the
    // button is the first child of that row.
    EXPECT_EQ(button.get_parent(), view.get_last_child()) << "the row at the bottom of the column";
    EXPECT_EQ(button.get_parent()->get_first_child(), &button);
    // The sizes are real only because the view has been shown and laid out. The button is a
    // square, and its row is 36 high.
    EXPECT_EQ(button.get_width(), int(LibraryButtonFace::side));
    EXPECT_EQ(button.get_height(), int(LibraryButtonFace::side));
    EXPECT_EQ(button.get_parent()->get_height(), 36);
}

} // namespace
} // namespace tavro::testing

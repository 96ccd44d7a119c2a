// The Quick Search model's rules: what Return opens or searches, how edits
// offer and drop an inline completion, how long a search survives between
// showings, and when Ctrl+Return's Deep Search starts, stops and stays.
#include "quicksearch/QuickSearchModel.h"
#include "deepsearch/LocalModelServer.h"
#include "platform/Text.h"
#include "store/HistoryEntry.h"
#include "store/StoreFixture.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>

namespace tavro {

// Lets GoogleTest print an outcome in a failure message. It finds the function by
// argument-dependent lookup, so it has to be in the type's own namespace, outside the testing one.
inline void PrintTo(const QuickSearchModel::SubmitOutcome& outcome, std::ostream* out)
{
    // Indexed by the numeric value of kind, so the names must keep the order of the enum, and a
    // new case needs a name here.
    static const char* names[] = { "none", "openInTab", "showResults" };
    *out << names[int(outcome.kind)] << " " << outcome.url.string();
}

} // namespace tavro

namespace tavro::testing {
namespace {

using namespace std::chrono_literals;
using Outcome = QuickSearchModel::SubmitOutcome;
using Content = QuickSearchModel::Content;

// The address a search for these words is expected to have. The result is dereferenced unchecked,
// so pass only words that make a search address.
Url googleSearch(const char* words)
{
    return *searchURL(words, SearchEngine::google);
}

// The model reaches the outside through lambdas that read these members at each call. A test can
// therefore move the clock or change the pages between two calls, without waiting or building a
// new model.
class QuickSearchModelTests : public ::testing::Test {
protected:
    // Declared before pages, whose visit times are computed from it; members are initialised in
    // order of declaration.
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    SearchEngine engine = SearchEngine::google;
    // Listed newest first. A test that adds a later visit inserts it at the front.
    std::vector<InlineCompletionIndex::Page> pages = {
        { url("https://example.com/"), "Example", clock - 1h },
        { url("https://news.example.org/today"), "News", clock - 2h },
    };
    // Counts how often the model asks for an index, which shows when it keeps one and when it
    // drops it.
    int indexesMade = 0;
    // Only the first three collaborators are given. Those for Deep Search are set in the fixture
    // further down.
    QuickSearchModel model { QuickSearchModel::Collaborators {
        [this] { return engine; },
        [this] { return clock; },
        [this] {
            ++indexesMade;
            return InlineCompletionIndex(pages, clock);
        },
    } };

    // Types the text one character at a time at the end, as the field reports it.
    void type(std::string_view characters)
    {
        // model.text holds the typed part without the offered suffix. After "e" the field shows
        // "example.com" but the text is still "e", so the next character makes "ex".
        for (char c : characters)
            model.edit(model.text.get() + c, true);
    }
};

TEST_F(QuickSearchModelTests, ReturnOpensAddressesSearchesWordsAndRefusesTheRest)
{
    struct Row {
        const char* name;
        const char* text;
        // The three outcomes: none leaves a blank, a file path, a script or a file address neither
        // opened nor searched; showResults has the search address; openInTab has the page's.
        Outcome outcome;
    } rows[] = {
        { "empty", "", Outcome::none() },
        { "blanks and line breaks", "  \n\t ", Outcome::none() },
        { "words", "  cheap flights  ", Outcome::showResults(googleSearch("cheap flights")) },
        { "one word", "weather", Outcome::showResults(googleSearch("weather")) },
        { "an address", "example.com/a", Outcome::openInTab(*navigableURL("example.com/a", SearchEngine::google)) },
        { "a full address", " https://example.org/x?y=1 ", Outcome::openInTab(url("https://example.org/x?y=1")) },
        { "a file path", "/etc/passwd", Outcome::none() },
        { "a script", "javascript:alert(1)", Outcome::none() },
        { "another program's scheme", "file:///etc/passwd", Outcome::none() },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the search of the row before, whose results would otherwise still be the content
        // when a row expects it empty.
        model.reset();
        // Completions are not allowed here, so submit judges the text alone.
        model.edit(row.text, false);
        EXPECT_EQ(model.submit(), row.outcome);
        bool searched = row.outcome.kind == Outcome::Case::showResults;
        // Only a search is remembered and shown, under the trimmed words.
        EXPECT_EQ(model.content.get(),
            searched ? Content::results(std::string(trimmingWhitespace(row.text)), row.outcome.url) : Content::empty());
        // The time of the search is what its expiry is measured from, so opening an address must
        // not set it.
        EXPECT_EQ(model.searchedAt(), searched ? std::optional(clock) : std::nullopt);
        // Compared with the untrimmed text: for "  cheap flights  " the results are under "cheap
        // flights", while the field keeps its blanks.
        EXPECT_EQ(model.text.get(), row.text) << "Return leaves the field as it is";
    }
}

TEST_F(QuickSearchModelTests, ACompletionOnScreenIsWhatReturnOpens)
{
    type("exa");
    ASSERT_TRUE(model.completion.get());
    // Three characters are typed and the suffix "mple.com" has eight, hence a selection that
    // starts at 3 with length 8.
    EXPECT_EQ(model.fieldText(), (CompletingFieldText { "example.com", CompletingFieldText::Selection { 3, 8 } }));
    EXPECT_TRUE(model.showsCompletion());
    // "exa" alone would be search words.
    EXPECT_EQ(model.submit(), Outcome::openInTab(url("https://example.com/")));
    // Opening a page in a tab is not a search, so the card has nothing to show.
    EXPECT_EQ(model.content.get(), Content::empty());

    // Accepted, it is typed text and still opens its address.
    model.acceptCompletion();
    EXPECT_EQ(model.text.get(), "example.com");
    EXPECT_FALSE(model.showsCompletion()) << "Escape has no suffix left to remove";
    EXPECT_EQ(model.fieldText(), (CompletingFieldText { "example.com", std::nullopt }));
    // The accepted completion is still held, though no longer shown as an offer, and Return opens
    // the address it came from.
    EXPECT_EQ(model.submit(), Outcome::openInTab(url("https://example.com/")));

    // Escape's first step drops the offer and keeps the typed text.
    model.edit("new", true);
    // "new" is completed from news.example.org. An offer must be present here, or the next call
    // would have nothing to clear.
    ASSERT_TRUE(model.showsCompletion());
    model.clearCompletion();
    EXPECT_EQ(model.fieldText(), (CompletingFieldText { "new", std::nullopt }));
    // With the offer gone, the same three letters are plain search words again.
    EXPECT_EQ(model.submit(), Outcome::showResults(googleSearch("new")));
}

TEST_F(QuickSearchModelTests, EachEditDropsTheOldOfferAndLooksUpANewOneOnlyWhenAllowed)
{
    // The rows run in order on one model with no reset between them, so each one also checks that
    // the offer of the row before is gone.
    struct Row {
        const char* name;
        const char* text;
        bool allowsCompletion;
        const char* suffix; // none: no completion
    } rows[] = {
        { "typing at the end", "e", true, "xample.com" },
        { "typing on", "ex", true, "ample.com" },
        { "deleting", "e", false, nullptr },
        { "typing after a deletion", "ex", true, "ample.com" },
        { "a page address", "news.example.org/t", true, "oday" },
        { "nothing known", "zz", true, nullptr },
        { "words with a blank", "ex a", true, nullptr },
        { "emptied", "", true, nullptr },
    };
    // "news.example.org/t" has gone past the host, so the offer continues into the path with
    // "oday". "e" gives an offer in the first row and none in the third, where only the flag
    // differs.
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        model.edit(row.text, row.allowsCompletion);
        EXPECT_EQ(model.text.get(), row.text);
        // Must stop the test on failure, because the lines below dereference the completion.
        ASSERT_EQ(model.completion.get().has_value(), row.suffix != nullptr);
        if (row.suffix) {
            EXPECT_EQ(model.completion.get()->typed, row.text);
            EXPECT_EQ(model.completion.get()->suffix, row.suffix);
        }
    }
    // Eight edits, one index: it is made for the first allowed edit and then reused, whether or
    // not later edits find anything.
    EXPECT_EQ(indexesMade, 1) << "one index per showing";

    // An accepted completion goes as soon as the text differs from it.
    model.edit("exa", true);
    model.acceptCompletion();
    ASSERT_TRUE(model.completion.get());
    // Accepting twice must not append the suffix a second time.
    model.acceptCompletion();
    EXPECT_EQ(model.text.get(), "example.com") << "nothing left to accept";
    // One character shorter than the accepted text, and no new lookup allowed. Were the old
    // completion kept, Return would open an address the text no longer names.
    model.edit("example.co", false);
    EXPECT_FALSE(model.completion.get());
}

TEST_F(QuickSearchModelTests, EachShowingCompletesFromTheStoreAsItIsThen)
{
    type("ne");
    EXPECT_EQ(model.completion.get()->suffix, "ws.example.org");
    // Changes only what the next index is made from. The one made for "n" stays in use.
    pages.insert(pages.begin(), { url("https://netflix.example/"), "Films", clock - 1min });
    type("t");
    EXPECT_FALSE(model.completion.get()) << "the showing's index predates the visit";

    // Ends the life of the index and the offer. No search was made, so nothing has expired and the
    // text is kept.
    model.prepareForShow();
    EXPECT_FALSE(model.completion.get()) << "a new showing offers nothing before an edit";
    EXPECT_EQ(model.text.get(), "net") << "the text survives";
    EXPECT_EQ(indexesMade, 1) << "built at the first edit, not at the show";
    // The text is already "net", yet the edit still looks for a completion, now in a new index
    // that has the visit.
    model.edit("net", true);
    ASSERT_TRUE(model.completion.get());
    EXPECT_EQ(model.completion.get()->suffix, "flix.example");
    EXPECT_EQ(indexesMade, 2);
    // A change of text without a lookup, then back again: neither edit makes the model ask for
    // another index.
    model.edit("neT", false);
    model.edit("net", true);
    EXPECT_EQ(indexesMade, 2);

    // A hide keeps what is on screen for the next show, not the index.
    model.leave();
    EXPECT_EQ(model.completion.get()->suffix, "flix.example");
    model.prepareForShow();
    model.edit("ne", true);
    EXPECT_EQ(indexesMade, 3);
}

TEST_F(QuickSearchModelTests, AnIndexMadeWhileTheStoreWasStillBeingReadIsAskedForAgainAtTheNextEdit)
{
    // Both locals are captured by reference, so setting read to true changes what the next request
    // for an index returns.
    bool read = false;
    int made = 0;
    QuickSearchModel early { QuickSearchModel::Collaborators {
        [this] { return engine; },
        [this] { return clock; },
        [&] {
            ++made;
            // Until the store is read the index has no pages and carries the mark. The mark tells
            // "nothing known yet" from "nothing matches"; without it the model would keep the
            // empty index for the whole showing.
            InlineCompletionIndex index(read ? pages : std::vector<InlineCompletionIndex::Page>(), clock);
            if (!read)
                index.markAwaitingRead();
            return index;
        },
    } };
    early.edit("e", true);
    EXPECT_FALSE(early.completion.get());
    read = true;
    // The marked index is not reused, so this edit asks again and finds example.com. The third
    // edit asks no more, which leaves two requests.
    early.edit("ex", true);
    ASSERT_TRUE(early.completion.get());
    EXPECT_EQ(early.completion.get()->suffix, "ample.com");
    early.edit("exa", true);
    EXPECT_EQ(made, 2) << "an index that knows the store is kept for the showing";
}

TEST_F(QuickSearchModelTests, ASearchSurvivesTenMinutesBetweenShowings)
{
    struct Row {
        const char* name;
        // Time between the search and the next show. The limit is exclusive: at 600 seconds the
        // search is kept, at 601 it is dropped.
        std::chrono::seconds after;
        bool kept;
    } rows[] = {
        { "599 s", 599s, true },
        { "600 s is not more than ten minutes", 600s, true },
        { "601 s", 601s, false },
    };
    Date searched = clock;
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before moved the clock ahead, so it is put back: each search is made at the same
        // moment.
        clock = searched;
        model.reset();
        model.edit("rain", false);
        ASSERT_EQ(model.submit().kind, Outcome::Case::showResults);
        model.leave();
        clock = searched + row.after;
        // The age is judged at the show. An expired search takes the text with it, so the card
        // starts empty rather than with old words and no results.
        model.prepareForShow();
        EXPECT_EQ(model.content.get(), row.kept ? Content::results("rain", googleSearch("rain")) : Content::empty());
        EXPECT_EQ(model.text.get(), row.kept ? "rain" : "");
        EXPECT_EQ(model.results().has_value(), row.kept);
    }

    // Nothing searched: nothing to forget, the text stays.
    model.reset();
    model.edit("draft", false);
    // Six times the limit, but searchedAt is empty after the reset, so there is no age to compare
    // and the draft is kept.
    clock += 1h;
    model.prepareForShow();
    EXPECT_EQ(model.text.get(), "draft");
}

TEST_F(QuickSearchModelTests, ResetEmptiesEverythingAndTellsEachObserverOnce)
{
    // A search and then an offer give text, content and completion each something to lose. With
    // one of them already empty, its signal would not be expected.
    model.edit("snow", false);
    ASSERT_EQ(model.submit().kind, Outcome::Case::showResults);
    model.edit("exa", true);
    ASSERT_TRUE(model.completion.get());
    int textChanges = 0, contentChanges = 0, completionChanges = 0;
    // Connected only now, so the changes made while setting up are not counted.
    model.text.changed.connect([&] { ++textChanges; });
    model.content.changed.connect([&] { ++contentChanges; });
    model.completion.changed.connect([&] { ++completionChanges; });

    model.reset();
    EXPECT_EQ(model.text.get(), "");
    EXPECT_FALSE(model.completion.get());
    EXPECT_EQ(model.content.get(), Content::empty());
    EXPECT_FALSE(model.results());
    EXPECT_FALSE(model.searchedAt());
    // One signal each: an observer that redraws does so once and sees no value in between.
    EXPECT_EQ(std::tuple(textChanges, contentChanges, completionChanges), std::tuple(1, 1, 1));

    // Equal values are stored silently.
    model.reset();
    model.edit("", false);
    EXPECT_EQ(std::tuple(textChanges, contentChanges, completionChanges), std::tuple(1, 1, 1));

    // A new index at the next edit after a reset.
    int before = indexesMade;
    type("e");
    EXPECT_EQ(indexesMade, before + 1);
}

// Results that come only when the test hands them over, so a Deep Search
// stays in its search until then.
class HeldResults final : public SearchResultsProvider {
public:
    // Keeps the handler instead of calling it, so the search stays running until the test answers
    // or cancels. Only the latest handler is kept. Outcome is the provider's own type here, found
    // in the base class before the alias for SubmitOutcome above.
    CancelFunction results(const std::string& query, std::function<void(Outcome)> handler) override
    {
        queries.push_back(query);
        pending = std::move(handler);
        return [this] {
            // Counted on each call, so a test can tell that a search was stopped exactly once.
            ++cancels;
            pending = nullptr;
        };
    }
    std::vector<std::string> queries;
    std::function<void(Outcome)> pending;
    int cancels = 0;
};

// Answers at once that the page has no content, before it returns. Nothing is left to stop, hence
// the empty cancel function.
class NoPages final : public DeepSearchPageReader {
public:
    CancelFunction read(const std::string&, std::function<void(std::optional<PageContent>)> handler) override
    {
        handler(std::nullopt);
        return [] {};
    }
};

using Kind = DeepSearchModel::Phase::Kind;

// Adds the two Deep Search collaborators: whether it is available, and how to make one. The
// provider, reader and server come before the model because members are destroyed in reverse
// order, so the model goes first, along with a search it still holds.
class QuickSearchDeepSearchTests : public ::testing::Test {
protected:
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    // Read at each call, so a test can take the local model away and bring it back.
    bool available = true;
    HeldResults provider;
    NoPages reader;
    LocalModelServer server;
    // Weak, so the list does not keep a search alive. With shared pointers, expired() could not
    // show that the model has let go.
    std::vector<std::weak_ptr<DeepSearchModel>> made;
    QuickSearchModel model { QuickSearchModel::Collaborators {
        [] { return SearchEngine(SearchEngine::google); },
        [this] { return clock; },
        [this] { return InlineCompletionIndex({ { url("https://glaciers.example/"), "Ice", clock } }, clock); },
        [this] { return available; },
        [this](const std::string& query) {
            auto search = std::make_shared<DeepSearchModel>(
                query, provider, reader, server, [] { return std::optional<std::string>(); }, "Google");
            made.push_back(search);
            return search;
        },
    } };

    // Ctrl+Return as the card sends it. The query is not passed along: startDeepSearch takes it
    // from the text that the edit has just set.
    void deepSearch(const char* words)
    {
        model.edit(words, false);
        model.startDeepSearch();
    }
    // The search fails: the engine found nothing.
    void findNothing()
    {
        ASSERT_TRUE(provider.pending);
        // The handler is moved out before it is called, so pending is empty while it runs and a
        // query started from inside it would not be wiped afterwards.
        std::exchange(provider.pending, nullptr)({ {}, SearchResultsError::noResults, false });
    }
};

TEST_F(QuickSearchDeepSearchTests, OfferedAtEachShowCtrlReturnAnswersTheTrimmedWordsBackReturnsToTheirResults)
{
    // available is true from the start, but the offer is worked out at a show. Until then
    // startDeepSearch does nothing, and the content stays empty.
    EXPECT_FALSE(model.isDeepSearchOffered.get()) << "nothing offered before the first show";
    deepSearch("glacier retreat");
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::empty());

    model.prepareForShow();
    EXPECT_TRUE(model.isDeepSearchOffered.get());
    // Puts an offer on screen so that the next step can show it being dropped.
    model.edit("g", true);
    ASSERT_TRUE(model.showsCompletion());
    // Each step changes the content once: an answer never shows without
    // its search, nor the card empties on the way.
    std::vector<Content> contents;
    // Runs at each change of content, and so checks the order inside startDeepSearch: the search
    // must be set before the content names it, or an observer would find none to draw.
    model.content.changed.connect([&] {
        contents.push_back(model.content.get());
        if (model.content.get().kind == Content::Case::deepSearch)
            EXPECT_TRUE(model.deepSearch.get());
    });
    deepSearch("  glacier retreat \n");
    EXPECT_FALSE(model.completion.get());
    ASSERT_TRUE(model.deepSearch.get());
    EXPECT_EQ(model.deepSearch.get()->query(), "glacier retreat");
    EXPECT_TRUE(model.deepSearch.get()->isRunning());
    // The query reaches the provider at once and trimmed, without the blanks and the line break
    // that were typed.
    EXPECT_EQ(provider.queries, std::vector<std::string> { "glacier retreat" });
    EXPECT_EQ(model.content.get(), Content::deepSearch("glacier retreat"));
    // Back and Escape have the engine's results for the same words to go to.
    EXPECT_EQ(model.results(), (QuickSearchModel::Search { "glacier retreat", googleSearch("glacier retreat") }));

    // A second Ctrl+Return replaces the first, which stops.
    deepSearch("glacier melt");
    // Replacing a search has to cancel it as well as release it; otherwise the old query would go
    // on with no one to show its answer.
    EXPECT_EQ(provider.cancels, 1);
    EXPECT_TRUE(made.front().expired()) << "the first search is let go of";
    EXPECT_EQ(model.content.get(), Content::deepSearch("glacier melt"));

    model.backToResults();
    // Three steps, three changes. An empty card or a results page between the first answer and the
    // second would appear here as a further entry.
    EXPECT_EQ(contents, (std::vector { Content::deepSearch("glacier retreat"), Content::deepSearch("glacier melt"),
                            Content::results("glacier melt", googleSearch("glacier melt")) }));
    // The second search was still running, so going back to the results cancels that one too.
    EXPECT_EQ(provider.cancels, 2);
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::results("glacier melt", googleSearch("glacier melt")));
}

TEST_F(QuickSearchDeepSearchTests, CtrlReturnDoesNothingWithoutTheOfferOrWordsAndAGoneModelWithdrawsTheOffer)
{
    model.prepareForShow();
    // Blanks trim to nothing, so no search starts. The offer stays, since the fault is in the
    // words and not in the model.
    deepSearch("   ");
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::empty());
    EXPECT_TRUE(model.isDeepSearchOffered.get());

    int offerChanges = 0;
    model.isDeepSearchOffered.changed.connect([&] { ++offerChanges; });
    // The card was shown while the model was there. startDeepSearch asks again before it starts,
    // finds it gone and withdraws the offer, with a single signal.
    available = false;
    deepSearch("glacier retreat");
    EXPECT_FALSE(model.isDeepSearchOffered.get());
    EXPECT_EQ(offerChanges, 1);
    EXPECT_FALSE(model.deepSearch.get());
    // Nothing was sent to the search engine either: availability is checked before the query goes
    // out.
    EXPECT_TRUE(provider.queries.empty());
    EXPECT_EQ(model.content.get(), Content::empty()) << "not even the results";

    // Back on its feet: the offer returns at the next show, not before.
    available = true;
    // Availability alone is not enough, because the offer withdrawn above is still false. Only
    // prepareForShow asks anew and restores it.
    deepSearch("glacier retreat");
    EXPECT_FALSE(model.deepSearch.get());
    model.prepareForShow();
    deepSearch("glacier retreat");
    EXPECT_TRUE(model.deepSearch.get());
}

TEST_F(QuickSearchDeepSearchTests, AHideStopsARunningAnswerAndKeepsAFinishedOne)
{
    model.prepareForShow();
    deepSearch("glacier retreat");
    // Nobody would see the rest of a running answer, so it is cancelled. The content falls back to
    // the engine's results for the same words, and the card is not empty at the next show.
    model.leave();
    EXPECT_EQ(provider.cancels, 1);
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::results("glacier retreat", googleSearch("glacier retreat")));

    // A failed (or finished) answer is there again at the next show.
    model.prepareForShow();
    deepSearch("glacier retreat");
    // A failure counts as finished: nothing is running any more, so leave has no reason to drop
    // the answer.
    findNothing();
    ASSERT_EQ(model.deepSearch.get()->phase().kind, Kind::failed);
    model.leave();
    model.prepareForShow();
    // The clock has not moved, so the ten-minute limit plays no part: the answer lasts because it
    // had ended.
    EXPECT_EQ(model.content.get(), Content::deepSearch("glacier retreat"));
    EXPECT_TRUE(model.deepSearch.get());

    // Shown when the model has gone: the results instead.
    model.leave();
    available = false;
    // The finished answer was kept by leave. It is this show that drops it, on finding the model
    // unavailable, and puts the results for the same words in its place.
    model.prepareForShow();
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::results("glacier retreat", googleSearch("glacier retreat")));
}

TEST_F(QuickSearchDeepSearchTests, ReturnOnWordsAndClearingBrowsingDataStopTheAnswer)
{
    model.prepareForShow();
    deepSearch("glacier retreat");
    model.edit("glacier melt", false);
    // A new search takes over the content, so the answer it replaces is cancelled and released.
    ASSERT_EQ(model.submit().kind, Outcome::Case::showResults);
    EXPECT_EQ(provider.cancels, 1);
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::results("glacier melt", googleSearch("glacier melt")));

    // An address opens in a tab: the answer stays under the field.
    deepSearch("glacier retreat");
    model.edit("example.com", false);
    // This outcome leaves the content alone, so the search is neither cancelled nor released: the
    // next cancel counted is the one from the reset.
    ASSERT_EQ(model.submit().kind, Outcome::Case::openInTab);
    EXPECT_TRUE(model.deepSearch.get());

    model.reset();
    // One cancel from the Return on words and one from this reset, for the two searches started.
    EXPECT_EQ(provider.cancels, 2);
    EXPECT_FALSE(model.deepSearch.get());
    EXPECT_EQ(model.content.get(), Content::empty());
    // Neither search may live on after a reset, since each holds the words it was asked.
    for (auto& search : made)
        EXPECT_TRUE(search.expired());
}

// Adds nothing to StoreFixture; it gives these tests a suite name of their own.
class QuickSearchKeptCompletionsTests : public StoreFixture { };

TEST_F(QuickSearchKeptCompletionsTests, EachShowingOffersTheVisitsMadeSinceTheLast)
{
    auto store = makeStore();
    store->modelContext()->insert(std::make_shared<HistoryEntry>(url("https://news.example.org/"), "News", clock - 2h));
    // Uses the supplier from keptCompletions in place of a lambda that reads the whole store for
    // each index.
    QuickSearchModel model({ [] { return SearchEngine(SearchEngine::google); }, [this] { return clock; },
        QuickSearchModel::keptCompletions(store) });
    model.edit("n", true);
    ASSERT_TRUE(model.completion.get());
    EXPECT_EQ(model.completion.get()->suffix, "ews.example.org");

    // Two visits to one address, both later than the visit to news.example.org. The supplier has
    // already been used once and must take in visits recorded since then.
    store->modelContext()->insert(std::make_shared<HistoryEntry>(url("https://netflix.example/"), "Films", clock - 1min));
    store->modelContext()->insert(std::make_shared<HistoryEntry>(url("https://netflix.example/"), "Films", clock));
    model.prepareForShow();
    model.edit("n", true);
    ASSERT_TRUE(model.completion.get());
    EXPECT_EQ(model.completion.get()->suffix, "etflix.example");
    // Whatever the supplier keeps between showings has to give the same completion as an index
    // built from scratch at the same time.
    EXPECT_EQ(model.completion.get(), InlineCompletionIndex::fromStore(*store, clock).completion("n"))
        << "the same offer as an index read from the store now";

    // A store that is gone completes nothing.
    auto lone = makeStore();
    auto supplier = QuickSearchModel::keptCompletions(lone);
    // Lets go of the test's own pointer before the supplier is called. The supplier must still
    // return a usable index, one with no offer for "n".
    lone.reset();
    EXPECT_FALSE(supplier().completion("n"));
}

} // namespace
} // namespace tavro::testing

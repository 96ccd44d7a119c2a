// Deep Search: one answer to a query, written on this computer from the
// pages behind the query's top results. The pipeline checks that the local
// language model can be used, asks the results provider for addresses, reads
// the first five pages at once and keeps the first three that come back with
// enough text, cuts each down to the few sentences that best cover the query
// (within a character budget shared among the pages), and streams the
// model's answer, cleaned line by line; when the model's context is
// exceeded it tries once more with shorter passages. Character counts and
// cuts are by grapheme cluster. Everything runs on the main loop.
#pragma once

#include "deepsearch/LocalModelServer.h"
#include "deepsearch/PageContent.h"
#include "deepsearch/SummaryEngine.h"
#include "platform/Scheduler.h"
#include "platform/Uuid.h"

#include <sigc++/signal.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavro {

// Where the result addresses come from: the engine's order, best first. The
// handler is called at most once, never after the returned function has
// cancelled the search.
class SearchResultsProvider {
public:
    struct Outcome {
        std::vector<std::string> addresses;
        std::optional<SearchResultsError> error;
        bool failed = false; // the search did not go through (no connection, a time-out)
    };
    virtual ~SearchResultsProvider() = default;
    virtual CancelFunction results(const std::string& query, std::function<void(Outcome)>) = 0;
};

// Reads one page off-screen. The handler is called at most once, with none
// when the page cannot be read, and never after the returned function has
// cancelled the read.
class DeepSearchPageReader {
public:
    virtual ~DeepSearchPageReader() = default;
    virtual CancelFunction read(const std::string& address, std::function<void(std::optional<PageContent>)>) = 0;
};

class DeepSearchModel {
public:
    struct Phase {
        enum class Kind { searching, reading, writing, done, failed };
        Kind kind = Kind::searching;
        int found = 0; // reading: pages read so far, 0 to 3
        std::string message; // failed: what the person reads
        bool operator==(const Phase&) const = default;
    };

    struct Source {
        Uuid id;
        std::string url;
        std::string title;
        std::string site;
        bool operator==(const Source&) const = default;
    };

    using UnavailableReason = std::function<std::optional<std::string>()>;

    DeepSearchModel(std::string query, SearchResultsProvider&, DeepSearchPageReader&, LocalModelServer&,
        UnavailableReason, std::string engineName);
    ~DeepSearchModel();
    DeepSearchModel(const DeepSearchModel&) = delete;
    DeepSearchModel& operator=(const DeepSearchModel&) = delete;

    const std::string& query() const { return query_; }
    const Phase& phase() const { return phase_; }
    const std::string& answer() const { return answer_; }
    const std::vector<Source>& sources() const { return sources_; }
    const std::vector<SummaryEngine::Passage>& passages() const { return passages_; }
    sigc::signal<void()> changed;

    // Runs the pipeline once; does nothing while it runs or after it ended.
    void run();
    // Whether the pipeline is running.
    bool isRunning() const { return running_; }
    // Stops the pipeline where it stands: reads, search and answer are
    // cancelled, and nothing of the model changes any more.
    void cancel();

    // The reason the server's availability gives, for `UnavailableReason`.
    static UnavailableReason standardUnavailableReason(const LocalModelServer&);

    // The answer as GTK label markup: its inline Markdown styled (emphasis,
    // strong, code, links to http and https addresses), everything else as
    // written and escaped.
    static std::string styledAnswer(std::string_view answer);

    struct Excerpt {
        std::string text; // the chosen sentences of one page
        double coverage = 0; // weighted share of the query's terms found on the page, 0 to 1
        bool operator==(const Excerpt&) const = default;
    };

    // Budgets for all pages together, in characters: the first attempt, and
    // the retry after the model's context was exceeded. One page gets at
    // most `maximumShare`.
    static constexpr std::size_t firstBudget = 6600;
    static constexpr std::size_t retryBudget = 3960;
    static constexpr std::size_t maximumShare = 3600;

    // The passages (whole page texts) cut to their excerpts; pages that say
    // nothing of the query are left out when others do.
    static std::vector<SummaryEngine::Passage> choosePassages(
        const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget);
    static std::vector<Excerpt> excerpts(
        const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget);
    static Excerpt excerpt(std::string_view text, std::string_view title, std::string_view query, std::size_t budget);

    // The page's cleaned sentences, in order, each at most once.
    static std::vector<std::string> sentences(std::string_view text);
    // The stems of the text's words, in order, repeats kept.
    static std::vector<std::string> terms(std::string_view text);
    // The query's stems that are not stop words.
    static std::vector<std::string> queryTerms(std::string_view query);
    static std::string stem(std::string_view word);
    static bool matches(std::string_view term, const std::set<std::string>& stems);

private:
    struct Page {
        int rank;
        Source source;
        PageContent content;
    };
    void perform();
    void searched(SearchResultsProvider::Outcome);
    void readPages(std::vector<std::string> addresses);
    void pageRead(std::size_t rank, const std::string& address, std::optional<PageContent>);
    void readsEnded();
    void writeAnswer(bool retry);
    void answerEnded(std::optional<LocalModelServer::Failure>, bool retry);
    void fail(std::string message);
    void setPhase(Phase);
    std::string failureMessage(const SearchResultsProvider::Outcome&) const;
    static std::optional<Page> makePage(std::size_t rank, const std::string& address, PageContent);
    // A handler that runs at most once, and only while the pipeline runs.
    template <typename Arg>
    std::function<void(Arg)> guarded(std::type_identity_t<std::function<void(Arg)>>);

    std::string query_;
    Phase phase_;
    std::string answer_;
    std::vector<Source> sources_;
    std::vector<SummaryEngine::Passage> passages_;
    SearchResultsProvider& resultsProvider_;
    DeepSearchPageReader& pageReader_;
    LocalModelServer& modelServer_;
    UnavailableReason unavailableReason_;
    std::string engineName_;

    bool running_ = false;
    bool cancelled_ = false;
    CancelFunction cancelSearch_;
    std::vector<CancelFunction> cancelReads_;
    std::size_t readsLeft_ = 0;
    bool readsOver_ = false;
    std::vector<Page> pages_;
    std::vector<SummaryEngine::Passage> rawPassages_;
    std::shared_ptr<LocalModelServer::Answer> answerRequest_;
    std::string lastSnapshot_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavro

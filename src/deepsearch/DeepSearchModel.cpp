/*
 * Takes one query through search, page reading and a streamed answer, and emits a signal as the
 * visible state changes. Control passes from callback to callback: run starts the search, its
 * outcome starts the page reads, the last needed read chooses the passages, and these go to the
 * model server, once more with shorter ones if they were too long. The running and cancelled flags
 * and a shared alive flag decide whether a late callback still counts. Listeners may cancel during
 * a signal, so code that goes on after one checks the running flag again.
 */
#include "deepsearch/DeepSearchModel.h"

#include "platform/Logger.h"
#include "platform/Text.h"
#include "platform/Url.h"
#include "store/OrderKey.h"

#include <algorithm>

namespace tavro {

namespace {

// Up to five pages are asked for at once, and the first three usable ones to arrive end the
// reading, whatever their rank.
constexpr std::size_t pagesToRead = 5;
constexpr std::size_t pagesToUse = 3;
// A page needs more text than this to be worth reading.
constexpr std::size_t shortestPage = 200;

const char* const noResultsMessage = "No search results came back for this.";
const char* const nothingReadMessage = "Tavro couldn't read any of the top results.";
const char* const answerFailedMessage = "The answer couldn't be written. You can still open the sources below.";

std::string failureName(LocalModelServer::Failure failure)
{
    switch (failure) {
    case LocalModelServer::Failure::contextExceeded:
        return "LocalModelServer.contextExceeded";
    case LocalModelServer::Failure::notReady:
        return "LocalModelServer.notReady";
    case LocalModelServer::Failure::failed:
        break;
    }
    return "LocalModelServer.failed";
}

// The search goes on at the same position because the erased part has closed up. The part must not
// be empty: it would be found at the same place forever.
std::string removingAll(std::string text, std::string_view part)
{
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

} // namespace

// The provider, the page reader and the server are kept as references, so they must outlive the
// model.
DeepSearchModel::DeepSearchModel(std::string query, SearchResultsProvider& resultsProvider, DeepSearchPageReader& pageReader,
    LocalModelServer& modelServer, UnavailableReason unavailableReason, std::string engineName)
    : query_(std::move(query))
    , resultsProvider_(resultsProvider)
    , pageReader_(pageReader)
    , modelServer_(modelServer)
    , unavailableReason_(std::move(unavailableReason))
    , engineName_(std::move(engineName))
{
}

// Cancelling comes first, while the members are still whole; clearing the flag then turns away
// callbacks that arrive later.
DeepSearchModel::~DeepSearchModel()
{
    cancel();
    *alive_ = false;
}

// The returned function holds a reference to the server and asks it anew at each call.
DeepSearchModel::UnavailableReason DeepSearchModel::standardUnavailableReason(const LocalModelServer& server)
{
    return [&server] { return SummaryEngine::unavailableReason(server.availability()); };
}

// Wraps a handler so that it runs at most once, and only while the model lives and its pipeline
// runs. The identity type keeps Arg from being deduced, so callers name it and can pass a plain
// lambda.
template <typename Arg>
std::function<void(Arg)> DeepSearchModel::guarded(std::type_identity_t<std::function<void(Arg)>> handler)
{
    // Shared, because copies of a std::function must agree on whether the handler was called.
    auto called = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    return [this, alive, called, handler = std::move(handler)](Arg arg) {
        auto living = alive.lock();
        // The alive checks stand before cancelled_ and running_, which are members and can't be
        // read once the model is gone.
        if (*called || !living || !*living || cancelled_ || !running_)
            return;
        *called = true;
        handler(std::forward<Arg>(arg));
    };
}

void DeepSearchModel::run()
{
    if (running_)
        return;
    // A pipeline cancelled before it left the search starts again; any other runs once.
    if (phase_.kind != Phase::Kind::searching || !answer_.empty())
        return;
    cancelled_ = false;
    // Set before the work starts, because guarded drops an answer that arrives while this is
    // false, even one given within the call.
    running_ = true;
    perform();
}

// Stops whatever is in flight. The phase stays as it is and no signal is sent from here.
void DeepSearchModel::cancel()
{
    if (!running_)
        return;
    // The flags change before the cancel functions are called, so callbacks these set off are
    // dropped. Each function is moved out of its member first, so a nested call finds nothing left
    // to cancel.
    cancelled_ = true;
    running_ = false;
    if (auto cancelSearch = std::exchange(cancelSearch_, nullptr))
        cancelSearch();
    for (auto& cancelRead : std::exchange(cancelReads_, {})) {
        if (cancelRead)
            cancelRead();
    }
    if (auto request = std::exchange(answerRequest_, nullptr))
        request->cancel();
}

// Signals real changes only. A listener may cancel the model before this returns.
void DeepSearchModel::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = std::move(phase);
    changed.emit();
}

// The pipeline counts as over before listeners hear of the failure.
void DeepSearchModel::fail(std::string message)
{
    running_ = false;
    setPhase({ Phase::Kind::failed, 0, std::move(message) });
}

void DeepSearchModel::perform()
{
    // An empty function means there is nothing to ask, and the search goes ahead.
    if (auto reason = unavailableReason_ ? unavailableReason_() : std::nullopt) {
        fail(*reason);
        return;
    }
    pageReader_.prepare();
    cancelSearch_ = resultsProvider_.results(query_,
        guarded<SearchResultsProvider::Outcome>([this](SearchResultsProvider::Outcome outcome) { searched(std::move(outcome)); }));
}

std::string DeepSearchModel::failureMessage(const SearchResultsProvider::Outcome& outcome) const
{
    if (outcome.error == SearchResultsError::refused)
        return engineName_ + " didn't return results right now. Try again later.";
    if (outcome.error == SearchResultsError::noResults)
        return noResultsMessage;
    return "The search didn't go through. Check your connection and try again.";
}

void DeepSearchModel::searched(SearchResultsProvider::Outcome outcome)
{
    // The search is over, so a later cancel must not call its cancel function.
    cancelSearch_ = nullptr;
    if (outcome.error || outcome.failed) {
        // The log gets the kind of failure only, not the query.
        std::string summary = outcome.error == SearchResultsError::refused ? "SearchResultsError.refused"
            : outcome.error                                               ? "SearchResultsError.noResults"
                                                                          : "search request failed";
        aiLog().error("deep-search search failed: {}", summary);
        fail(failureMessage(outcome));
        return;
    }
    if (outcome.addresses.empty()) {
        fail(noResultsMessage);
        return;
    }
    // If a listener cancels here, readPages still resets its state, but its loop starts no read.
    setPhase({ Phase::Kind::reading, 0, {} });
    if (outcome.addresses.size() > pagesToRead)
        outcome.addresses.resize(pagesToRead);
    readPages(std::move(outcome.addresses));
}

// Starts all reads side by side and counts them down in pageRead.
void DeepSearchModel::readPages(std::vector<std::string> addresses)
{
    readsLeft_ = addresses.size();
    readsOver_ = false;
    pages_.clear();
    // Sized before the first read starts, since a read that answers at once clears its own slot.
    cancelReads_.assign(addresses.size(), nullptr);
    // Stops early when reads that answered at once have already given enough pages or the model
    // was cancelled.
    for (std::size_t rank = 0; rank < addresses.size() && running_ && !readsOver_; ++rank) {
        const std::string& address = addresses[rank];
        // Rank and address are captured by value, because the list is gone by the time most
        // answers arrive.
        auto cancelRead = pageReader_.read(address,
            guarded<std::optional<PageContent>>([this, rank, address](std::optional<PageContent> content) {
                pageRead(rank, address, std::move(content));
            }));
        // A read that answered at once has already been counted.
        if (running_ && !readsOver_ && rank < cancelReads_.size())
            cancelReads_[rank] = std::move(cancelRead);
    }
}

std::optional<DeepSearchModel::Page> DeepSearchModel::makePage(std::size_t rank, const std::string& address, PageContent content)
{
    if (graphemeCount(content.text) <= shortestPage)
        return std::nullopt;
    std::string pageAddress = content.url.value_or(address);
    std::optional<std::string> site = content.siteName ? trimmedName(*content.siteName) : std::nullopt;
    if (!site) {
        auto url = Url::parse(pageAddress);
        if (url && url->host() && !url->host()->empty())
            site = removingAll(*url->host(), "www.");
        else
            site = url ? url->string() : pageAddress;
    }
    // Settled before the site is moved into the source, since it may be a copy of it.
    std::string title = trimmedName(content.title).value_or(*site);
    Source source { Uuid::random(), std::move(pageAddress), std::move(title), std::move(*site) };
    return Page { static_cast<int>(rank), std::move(source), std::move(content) };
}

void DeepSearchModel::pageRead(std::size_t rank, const std::string& address, std::optional<PageContent> content)
{
    // The model is still running while the answer is written, so guarded lets a late read through;
    // this check stops it.
    if (readsOver_)
        return;
    if (rank < cancelReads_.size())
        cancelReads_[rank] = nullptr;
    // Failed and too short pages count as well, otherwise the reading would not end when too few
    // pages are usable.
    --readsLeft_;
    if (content) {
        if (auto page = makePage(rank, address, std::move(*content))) {
            pages_.push_back(std::move(*page));
            // Reads finish in any order; sorting by rank keeps the sources in the order of the
            // search results.
            std::sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.rank < b.rank; });
            sources_.clear();
            for (const auto& collected : pages_)
                sources_.push_back(collected.source);
            phase_ = { Phase::Kind::reading, static_cast<int>(pages_.size()), {} };
            changed.emit();
            // A listener may have cancelled during the signal.
            if (!running_)
                return;
        }
    }
    if (pages_.size() >= pagesToUse || readsLeft_ == 0)
        readsEnded();
}

void DeepSearchModel::readsEnded()
{
    // Set before the cancel functions are called, so that an answer one of them sets off is
    // ignored by pageRead.
    readsOver_ = true;
    // The reads still running are not needed.
    for (auto& cancelRead : std::exchange(cancelReads_, {})) {
        if (cancelRead)
            cancelRead();
    }
    if (pages_.empty()) {
        fail(nothingReadMessage);
        return;
    }
    setPhase({ Phase::Kind::writing, 0, {} });
    if (!running_)
        return;
    // The full texts are kept, because a retry cuts them again with a smaller budget.
    rawPassages_.clear();
    for (const auto& page : pages_)
        rawPassages_.push_back({ page.source.site, page.source.title, page.content.text });
    passages_ = choosePassages(rawPassages_, query_, firstBudget);
    if (passages_.empty()) {
        fail(nothingReadMessage);
        return;
    }
    // Only pages whose text made it into the passages stay listed as sources. Site and title
    // identify them, as choosePassages changes nothing but the text.
    std::vector<Source> used;
    for (const auto& page : pages_) {
        bool hasPassage = std::any_of(passages_.begin(), passages_.end(), [&](const SummaryEngine::Passage& passage) {
            return passage.source == page.source.site && passage.title == page.source.title;
        });
        if (hasPassage)
            used.push_back(page.source);
    }
    sources_ = std::move(used);
    changed.emit();
    if (running_)
        writeAnswer(false);
}

// Clears what an earlier attempt wrote, so a retry begins with an empty answer.
void DeepSearchModel::writeAnswer(bool retry)
{
    answer_.clear();
    lastSnapshot_.clear();
    changed.emit();
    if (!running_)
        return;
    std::vector<std::string> names;
    for (const auto& passage : passages_)
        names.push_back(passage.source);
    std::weak_ptr<bool> alive = alive_;
    // Repeats the checks of guarded instead of using it, because a snapshot may come many times
    // and guarded lets only one call through.
    auto snapshot = [this, alive, names](const std::string& text) {
        auto living = alive.lock();
        if (!living || !*living || cancelled_ || !running_)
            return;
        // Each snapshot replaces the one before; the raw text is kept because the final cleaning
        // starts from it, not from the text shown so far.
        lastSnapshot_ = text;
        std::string shown = SummaryEngine::cleanAnswer(text, names, false);
        if (shown != answer_) {
            answer_ = std::move(shown);
            changed.emit();
        }
    };
    answerRequest_ = modelServer_.stream(query_, passages_, std::move(snapshot),
        guarded<std::optional<LocalModelServer::Failure>>(
            [this, names, retry](std::optional<LocalModelServer::Failure> failure) {
                answerRequest_ = nullptr;
                if (!failure)
                    answer_ = SummaryEngine::cleanAnswer(lastSnapshot_, names, true);
                answerEnded(failure, retry);
            }));
    // No request while the model still runs means the stream didn't start, which is handled like a
    // failed answer.
    if (!answerRequest_ && running_)
        answerEnded(LocalModelServer::Failure::failed, retry);
}

void DeepSearchModel::answerEnded(std::optional<LocalModelServer::Failure> failure, bool retry)
{
    if (!failure) {
        running_ = false;
        // Set directly, not through setPhase, so that the last cleaned text and the new phase
        // reach listeners in one signal.
        phase_ = { Phase::Kind::done, 0, {} };
        changed.emit();
        return;
    }
    // Only the first attempt gets here. If the shorter passages are too long as well, retry is
    // true and the failure is reported below.
    if (*failure == LocalModelServer::Failure::contextExceeded && !retry) {
        aiLog().info("deep-search context exceeded; retrying with shorter passages");
        passages_ = choosePassages(rawPassages_, query_, retryBudget);
        writeAnswer(true);
        return;
    }
    aiLog().error("deep-search answer failed: {}", failureName(*failure));
    fail(answerFailedMessage);
    // The server may have gone or be loading again: ask it afresh for the next search.
    modelServer_.refreshAvailability();
}

} // namespace tavro

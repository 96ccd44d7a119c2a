#include "quicksearch/QuickSearchModel.h"

#include "commandbar/CommandBarSources.h"
#include "platform/Text.h"
#include "store/TypedText.h"

namespace tavro {

QuickSearchModel::QuickSearchModel(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

std::function<InlineCompletionIndex()> QuickSearchModel::keptCompletions(const std::shared_ptr<BrowserStore>& store)
{
    return [weakStore = std::weak_ptr<BrowserStore>(store)] {
        auto store = weakStore.lock();
        return store ? CommandBarSources::of(store)->completions() : InlineCompletionIndex();
    };
}

CompletingFieldText QuickSearchModel::fieldText() const
{
    if (auto& offered = completion.get())
        return offered->fieldText();
    return { text.get(), std::nullopt };
}

bool QuickSearchModel::showsCompletion() const
{
    return completion.get() && !completion.get()->suffix.empty();
}

// Every path that changes the text drops a completion made for other text.
void QuickSearchModel::setText(std::string value)
{
    if (completion.get() && completion.get()->typed != value)
        completion.set(std::nullopt);
    text.set(std::move(value));
}

void QuickSearchModel::edit(std::string value, bool allowsCompletion)
{
    setText(std::move(value));
    if (!allowsCompletion) {
        completion.set(std::nullopt);
        return;
    }
    // An index made while the store was still being read is asked for again.
    if (!completions_ || completions_->awaitsRead())
        completions_ = collaborators_.makeCompletions ? collaborators_.makeCompletions() : InlineCompletionIndex();
    completion.set(completions_->completion(text.get()));
}

void QuickSearchModel::acceptCompletion()
{
    if (!showsCompletion())
        return;
    InlineCompletion accepted = *completion.get();
    accepted.typed += accepted.suffix;
    accepted.suffix.clear();
    // The completion first: it already matches the new text, so the text's
    // rule keeps it, and Return still opens its address.
    std::string whole = accepted.typed;
    completion.set(std::move(accepted));
    setText(std::move(whole));
}

void QuickSearchModel::clearCompletion()
{
    completion.set(std::nullopt);
}

QuickSearchModel::SubmitOutcome QuickSearchModel::submit()
{
    std::string trimmed(trimmingWhitespace(text.get()));
    if (trimmed.empty())
        return SubmitOutcome::none();
    if (auto& offered = completion.get())
        return SubmitOutcome::openInTab(offered->url);
    SearchEngine engine = collaborators_.engine ? collaborators_.engine() : SearchEngine(SearchEngine::google);
    // None for file paths and schemes that are not for the web: Return then
    // does nothing at all.
    auto address = navigableURL(trimmed, engine);
    if (!address)
        return SubmitOutcome::none();
    if (address == searchURL(trimmed, engine)) {
        auto stopped = stopDeepSearch();
        rememberResults(trimmed, *address);
        deepSearch.set(nullptr);
        return SubmitOutcome::showResults(*address);
    }
    return SubmitOutcome::openInTab(*address);
}

void QuickSearchModel::rememberResults(std::string query, Url url)
{
    results_ = Search { query, url };
    content.set(Content::results(std::move(query), std::move(url)));
    searchedAt_ = collaborators_.now ? collaborators_.now() : std::chrono::system_clock::now();
}

bool QuickSearchModel::isDeepSearchAvailable() const
{
    return collaborators_.deepSearchAvailable && collaborators_.makeDeepSearch && collaborators_.deepSearchAvailable();
}

void QuickSearchModel::refreshDeepSearchOffer()
{
    bool offered = isDeepSearchAvailable();
    std::optional<std::string> reason;
    if (!offered && collaborators_.makeDeepSearch && collaborators_.deepSearchUnavailableReason)
        reason = collaborators_.deepSearchUnavailableReason();
    // The reason first: an observer of the offer sees the reason that goes
    // with it.
    deepSearchUnavailable.set(std::move(reason));
    isDeepSearchOffered.set(offered);
}

void QuickSearchModel::startDeepSearch()
{
    std::string trimmed(trimmingWhitespace(text.get()));
    if (!isDeepSearchOffered.get())
        return;
    // The model may have gone since the card was shown: the offer goes with it.
    refreshDeepSearchOffer();
    if (!isDeepSearchOffered.get() || trimmed.empty())
        return;
    SearchEngine engine = collaborators_.engine ? collaborators_.engine() : SearchEngine(SearchEngine::google);
    auto address = searchURL(trimmed, engine);
    if (!address)
        return;
    completion.set(std::nullopt);
    auto stopped = stopDeepSearch();
    auto search = collaborators_.makeDeepSearch(trimmed);
    // Back and Escape return to the engine's results for the same words.
    // The content changes once, straight to the answer: observers never see
    // the results (or nothing) for a moment in between.
    results_ = Search { trimmed, *address };
    searchedAt_ = collaborators_.now ? collaborators_.now() : std::chrono::system_clock::now();
    deepSearch.set(search);
    content.set(search ? Content::deepSearch(trimmed) : Content::results(trimmed, *address));
    // Last: an observer may have replaced the search in the meantime.
    if (search && deepSearch.get() == search)
        search->run();
}

// The search stops at once; it stays in `deepSearch` (held by the caller)
// until the content has moved on, so that no observer sees an answer
// without its search.
std::shared_ptr<DeepSearchModel> QuickSearchModel::stopDeepSearch()
{
    auto search = deepSearch.get();
    if (search)
        search->cancel();
    return search;
}

void QuickSearchModel::backToResults()
{
    auto stopped = stopDeepSearch();
    content.set(results_ ? Content::results(results_->query, results_->url) : Content::empty());
    deepSearch.set(nullptr);
}

void QuickSearchModel::prepareForShow()
{
    completion.set(std::nullopt);
    completions_.reset();
    refreshDeepSearchOffer();
    if (!isDeepSearchOffered.get() && deepSearch.get())
        backToResults();
    if (!searchedAt_)
        return;
    Date now = collaborators_.now ? collaborators_.now() : std::chrono::system_clock::now();
    if (now - *searchedAt_ > searchLifetime)
        reset();
}

void QuickSearchModel::leave()
{
    completions_.reset();
    // A finished or failed answer is kept for the next show; one still
    // being made is not left reading pages behind a hidden card.
    using Kind = DeepSearchModel::Phase::Kind;
    if (auto& search = deepSearch.get()) {
        auto kind = search->phase().kind;
        if (kind == Kind::searching || kind == Kind::reading || kind == Kind::writing)
            backToResults();
    }
}

void QuickSearchModel::reset()
{
    auto stopped = stopDeepSearch();
    completion.set(std::nullopt);
    completions_.reset();
    setText("");
    content.set(Content::empty());
    results_.reset();
    searchedAt_.reset();
    deepSearch.set(nullptr);
}

} // namespace tavro

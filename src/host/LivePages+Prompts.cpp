// A page's questions to the person, asked on the window that shows the page
// and, where the flow takes one, in that window's prompt turn so that one page
// prompt shows at a time per window. A question nobody can see (the tab is
// hidden, its window closed) gets the negative answer.
#include "host/LivePages.h"

#include "engine/PageSession.h"
#include "host/CaptureAnswers.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include "store/BrowserStore.h"

namespace tavro {

std::optional<Uuid> LivePages::pageWindow(const PageSession& page) const
{
    auto owner = entryOwning(page);
    if (!owner)
        return std::nullopt;
    return windowIDShowing(owner->id());
}

template <typename T>
Task<std::optional<T>> LivePages::promptInTurn(std::weak_ptr<PageSession> weakPage,
    std::function<Task<std::optional<T>>(std::optional<Uuid>)> prompt)
{
    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    auto owningEntry = [weakSelf, weakPage]() -> std::shared_ptr<SidebarEntry> {
        auto self = weakSelf.lock();
        auto page = weakPage.lock();
        return self && page ? self->entryOwning(*page) : nullptr;
    };
    PromptTurns::Page flow;
    flow.isShown = [weakSelf, owningEntry] {
        auto self = weakSelf.lock();
        auto entry = owningEntry();
        return self && entry && self->store_->shownEntryIDs().contains(entry->id());
    };
    flow.turnKey = [weakSelf, owningEntry]() -> std::optional<Uuid> {
        auto self = weakSelf.lock();
        auto entry = owningEntry();
        return self && entry ? self->windowIDShowing(entry->id()) : std::nullopt;
    };
    flow.window = [weakSelf, weakPage]() -> std::optional<Uuid> {
        auto self = weakSelf.lock();
        auto page = weakPage.lock();
        if (!self || !page)
            return std::nullopt;
        if (auto window = self->pageWindow(*page))
            return window;
        if (auto opener = page->popupOpener())
            return self->pageWindow(*opener);
        return std::nullopt;
    };
    flow.hasEntry = [owningEntry] { return owningEntry() != nullptr; };
    auto answer = co_await promptTurns_.runInTurn<T>(std::move(flow), std::move(prompt));
    co_return answer;
}

// The other files of the live pages ask yes-or-no questions in turn too.
template Task<std::optional<bool>> LivePages::promptInTurn<bool>(std::weak_ptr<PageSession>,
    std::function<Task<std::optional<bool>>(std::optional<Uuid>)>);

Task<std::pair<PageDialogResult, bool>> LivePages::showPageDialog(std::weak_ptr<PageSession> weakPage, PageDialog dialog,
    bool offerStop)
{
    using Answer = std::pair<PageDialogResult, bool>;
    auto page = weakPage.lock();
    auto asking = sheets();
    if (!page || !asking)
        co_return Answer { PageDialogResult::cancel(), false };
    if (!isAttachedPopup(*page)) {
        auto window = pageWindow(*page);
        page.reset();
        co_return co_await asking->runPageDialog(dialog, offerStop, window);
    }
    page.reset();
    asking.reset();
    auto prompt = promptThrough<Answer>(&PageSheets::runPageDialog, dialog, offerStop);
    auto answer = co_await promptInTurn<Answer>(weakPage, std::move(prompt));
    co_return answer.value_or(Answer { PageDialogResult::cancel(), false });
}

Task<std::optional<std::vector<Url>>> LivePages::askToChooseFiles(std::weak_ptr<PageSession> weakPage, FileChoice choice)
{
    using Files = std::vector<Url>;
    auto prompt = promptThrough<Files>(&PageSheets::chooseFiles, choice);
    co_return co_await promptInTurn<Files>(weakPage, std::move(prompt));
}

Task<std::optional<Credential>> LivePages::askToSignIn(std::weak_ptr<PageSession> weakPage, SignInChallenge challenge)
{
    auto prompt = promptThrough<Credential>(&PageSheets::signIn, challenge);
    co_return co_await promptInTurn<Credential>(weakPage, std::move(prompt));
}

Task<bool> LivePages::askAboutCapture(std::weak_ptr<PageSession> weakPage, CaptureRequest request)
{
    // A known frame of no host (an opaque origin) may not capture; an
    // unknown frame is asked about.
    auto page = weakPage.lock();
    if (!page || (request.originIsKnown && request.originHost.empty()))
        co_return false;
    auto owner = entryOwning(*page);
    if (!owner || !store_->shownEntryIDs().contains(owner->id()))
        co_return false;
    bool isPrivate = page->isPrivate();
    page.reset();
    owner.reset();
    bool crossSite = isCrossSiteRequest(request);
    // An unknown frame has no site whose answers could decide.
    auto key = request.originIsKnown ? SiteSettings::storageHost(*sitePermissions_, request.originHost) : std::string();
    // A same-site request follows the site's stored answer; for a frame of
    // another site only a stored deny decides.
    auto decided = [crossSite, isPrivate, key, kind = request.kind](const SitePermissionStore& permissions)
        -> std::optional<bool> {
        if (isPrivate || key.empty())
            return std::nullopt;
        auto stored = storedCaptureAnswer(permissions, kind, key);
        if (stored == StoredCapture::deny)
            return false;
        if (stored == StoredCapture::allow && !crossSite)
            return true;
        return std::nullopt;
    };
    if (auto stored = decided(*sitePermissions_))
        co_return *stored;

    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    auto sheet = promptThrough<bool>(&PageSheets::askToCapture, request);
    // Another question of the same site may have stored an answer while
    // this one waited for its turn.
    auto prompt = [weakSelf, decided, sheet](std::optional<Uuid> window) -> Task<std::optional<bool>> {
        if (auto self = weakSelf.lock()) {
            if (auto stored = decided(*self->sitePermissions_))
                co_return stored;
        }
        co_return co_await sheet(window);
    };
    auto answer = co_await promptInTurn<bool>(weakPage, std::move(prompt));
    if (!answer)
        co_return false;
    auto self = weakSelf.lock();
    if (!self)
        co_return false;
    if (!isPrivate && !crossSite && !key.empty())
        self->sitePermissions_->setDecision(*answer, request.kind, key);
    page = weakPage.lock();
    auto stillOwner = page ? self->entryOwning(*page) : nullptr;
    co_return *answer && stillOwner && self->store_->shownEntryIDs().contains(stillOwner->id());
}

} // namespace tavro

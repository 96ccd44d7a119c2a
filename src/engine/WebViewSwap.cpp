/*
 * Moves web view pointers and page flags between a current set of fields and a retired set. A swap
 * opens with retire(), which copies the current state aside, and closes either in reveal() or
 * through takeBackRetired(), attach(), noteReturned() and restoreRetiredPage(), in that order. The
 * settling questions at the end only read this state; the caller acts on the answer.
 */
#include "engine/WebViewSwap.h"

#include <utility>

namespace tavro {

void WebViewSwap::clearPageState()
{
    showedAPageBefore_ = false;
    restoreIsPending_ = false;
    hasCommitted_ = false;
    itemOnScreen_.reset();
}

std::shared_ptr<TavroWebView> WebViewSwap::takeCurrent()
{
    return std::exchange(current_, nullptr);
}

bool WebViewSwap::retire(std::shared_ptr<TavroWebView> old)
{
    // Read before anything changes, since keeping the old view is what makes isInProgress() true.
    bool goesAtOnce = isInProgress();
    if (!goesAtOnce) {
        retiredWasMadeForAnOpener_ = wasMadeForAnOpener_;
        retiredDeclaredIcon_ = declaredIcon_;
        retiredItemOnScreen_ = itemOnScreen_;
        retiredUntilRevealed_ = old;
    }
    // During a running swap this still names the view kept first, not the one passed in.
    retired_ = retiredUntilRevealed_;
    if (current_ == old)
        current_.reset();
    return goesAtOnce;
}

void WebViewSwap::noteCarried(bool showedAPageBefore)
{
    showedAPageBefore_ = showedAPageBefore;
    ++carried_;
}

std::shared_ptr<TavroWebView> WebViewSwap::reveal()
{
    auto old = std::exchange(retiredUntilRevealed_, nullptr);
    if (old) {
        retiredDeclaredIcon_.reset();
        retiredItemOnScreen_.reset();
    }
    return old;
}

void WebViewSwap::noteGenerationShown(int generation)
{
    if (awaitedGeneration_ == generation)
        awaitedGeneration_.reset();
}

WebViewSwap::Return WebViewSwap::takeBackRetired()
{
    // The retired icon and item stay stored, unlike in reveal(), because restoreRetiredPage()
    // collects them later.
    Return back { std::exchange(current_, nullptr), std::exchange(retiredUntilRevealed_, nullptr) };
    retired_.reset();
    return back;
}

void WebViewSwap::noteReturned(bool hasCommitted)
{
    wasMadeForAnOpener_ = retiredWasMadeForAnOpener_;
    hasCommitted_ = hasCommitted;
    showedAPageBefore_ = false;
    restoreIsPending_ = false;
}

void WebViewSwap::restoreRetiredPage()
{
    // Must follow any clearPageState(), which would wipe the item again.
    declaredIcon_ = std::exchange(retiredDeclaredIcon_, std::nullopt);
    itemOnScreen_ = std::exchange(retiredItemOnScreen_, std::nullopt);
}

void WebViewSwap::noteCommitted(std::optional<BackForwardItem> itemOnScreen)
{
    hasCommitted_ = true;
    restoreIsPending_ = false;
    itemOnScreen_ = std::move(itemOnScreen);
}

WebViewSwap::Settling WebViewSwap::whenWatchEnds(bool personsLoadIsWatching) const
{
    if (!isInProgress() || personsLoadIsWatching)
        return Settling::none;
    return forCommand();
}

WebViewSwap::Settling WebViewSwap::forCommand() const
{
    if (!isInProgress())
        return Settling::none;
    // A fresh view that has committed has a page to show; before that, only the retired one has.
    return hasCommitted_ ? Settling::reveal : Settling::returnToRetired;
}

bool WebViewSwap::revealsWhenFirstPaintIsOverdue(bool personsLoadIsWatching) const
{
    return hasCommitted_ || personsLoadIsWatching;
}

} // namespace tavro

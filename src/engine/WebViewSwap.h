// A session's web view and its swap. When the person's load must go on in a
// fresh web view, the one on screen is retired but kept, silenced, until the
// fresh page commits or paints; the swap then reveals the fresh one, or, when
// the fresh one never showed anything, returns to the retired one with the
// state it had. Only the web view on screen before the first swap is kept
// for a return: one retired while a swap is in progress goes at once.
//
// This object keeps the bookkeeping; the session does what the engine must
// be told (delegates, receivers, media, taking widgets down).
#pragma once

#include "engine/BackForwardItem.h"
#include "platform/Url.h"

#include <memory>
#include <optional>

namespace tavro {

class TavroWebView;

class WebViewSwap {
public:
    // What a swap in progress does next.
    enum class Settling { none, reveal, returnToRetired };

    const std::shared_ptr<TavroWebView>& current() const { return current_; }
    // The web view retired last while it is still alive somewhere.
    const std::weak_ptr<TavroWebView>& retired() const { return retired_; }
    // Set exactly while a swap is in progress.
    const std::shared_ptr<TavroWebView>& retiredUntilRevealed() const { return retiredUntilRevealed_; }
    bool isInProgress() const { return bool(retiredUntilRevealed_); }
    // How many times the session carried its load into a fresh web view.
    int carried() const { return carried_; }
    // The generation the page pane has yet to show.
    const std::optional<int>& awaitedGeneration() const { return awaitedGeneration_; }

    // The current web view's own state.
    bool wasMadeForAnOpener() const { return wasMadeForAnOpener_; }
    bool hasCommitted() const { return hasCommitted_; }
    // A web view before it had a page of its own still counts as showing the
    // page the swap left.
    bool showedAPageBefore() const { return showedAPageBefore_; }
    bool restoreIsPending() const { return restoreIsPending_; }
    const std::optional<BackForwardItem>& itemOnScreen() const { return itemOnScreen_; }
    const std::optional<Url>& declaredIcon() const { return declaredIcon_; }
    // The engine does not say which web view an asking frame belongs to; the
    // first load of a web view made for a page's new window was asked for by
    // the opener's page.
    bool isInSessionsWebView() const { return !(wasMadeForAnOpener_ && !hasCommitted_); }
    // The restored history's current item is still to be gone to.
    bool awaitsRestore() const { return restoreIsPending_ && !hasCommitted_ && !wasMadeForAnOpener_; }

    // A web view becomes the current one.
    void attach(std::shared_ptr<TavroWebView> view) { current_ = std::move(view); }
    void setMadeForAnOpener(bool made) { wasMadeForAnOpener_ = made; }
    // The current web view's page state starts over (its declared icon is
    // forgotten on its own, before the page state's observers are told).
    void clearPageState();
    // The session's web view is gone without a swap: returns it.
    std::shared_ptr<TavroWebView> takeCurrent();
    // The retired web view is no longer kept for a return.
    void dropRetired() { retiredUntilRevealed_.reset(); }

    // Retires a web view, normally the current one. True when it goes at
    // once (a swap is already in progress); otherwise it is kept for a
    // return with the current web view's state.
    bool retire(std::shared_ptr<TavroWebView>);
    // The load was carried into a fresh web view made after the retirement.
    void noteCarried(bool showedAPageBefore);
    // The fresh web view restored a history whose current item is still to
    // be gone to.
    void noteRestorePending(bool pending) { restoreIsPending_ = pending; }
    // Ends the swap in the fresh web view's favour: returns the retired web
    // view, to be let go once the reveal is told. Nothing when no swap is in
    // progress.
    std::shared_ptr<TavroWebView> reveal();
    void awaitGeneration(int generation) { awaitedGeneration_ = generation; }
    void noteGenerationShown(int generation);
    struct Return {
        std::shared_ptr<TavroWebView> fresh;
        std::shared_ptr<TavroWebView> retired;
    };
    // Ends the swap in the retired web view's favour: the fresh one leaves
    // and no web view is current until the retired one is attached again.
    Return takeBackRetired();
    // The retired web view is current again, with its own state; whether it
    // committed is what it shows now.
    void noteReturned(bool hasCommitted);
    // Its page's icon and item on screen, once the page state settled again.
    void restoreRetiredPage();

    void noteCommitted(std::optional<BackForwardItem> itemOnScreen);
    void noteRestoreSettled() { restoreIsPending_ = false; }
    void noteDeclaredIcon(const Url& icon) { declaredIcon_ = icon; }
    void forgetDeclaredIcon() { declaredIcon_.reset(); }

    // What a swap in progress does once the watch of the fresh web view ends
    // (nothing while the person's load is still watched), when the person
    // gives a command, and when the first paint is overdue.
    Settling whenWatchEnds(bool personsLoadIsWatching) const;
    Settling forCommand() const;
    bool revealsWhenFirstPaintIsOverdue(bool personsLoadIsWatching) const;

private:
    std::shared_ptr<TavroWebView> current_;
    bool wasMadeForAnOpener_ = false;
    bool hasCommitted_ = false;
    bool showedAPageBefore_ = false;
    bool restoreIsPending_ = false;
    std::optional<BackForwardItem> itemOnScreen_;
    std::optional<Url> declaredIcon_;

    std::weak_ptr<TavroWebView> retired_;
    std::shared_ptr<TavroWebView> retiredUntilRevealed_;
    bool retiredWasMadeForAnOpener_ = false;
    std::optional<Url> retiredDeclaredIcon_;
    std::optional<BackForwardItem> retiredItemOnScreen_;

    int carried_ = 0;
    std::optional<int> awaitedGeneration_;
};

} // namespace tavro

// The one way tests reach inside a page session: the state its rules keep,
// the seams that stand in for the engine or the person, and the observed
// values a view test sets as the session would.
#pragma once

#include "engine/PageSession.h"

namespace tavro {

class PageSessionTesting {
public:
    // Writes an observed value as the session would: observers are told when
    // it changes.
    template <typename T, typename Value>
    static void set(ObservedField<T, PageSession>& field, Value&& value)
    {
        PageSession::setObserved(field, T(std::forward<Value>(value)));
    }
    // The same, telling observers even when the value is equal.
    template <typename T, typename Value>
    static void assign(ObservedField<T, PageSession>& field, Value&& value)
    {
        PageSession::assignObserved(field, T(std::forward<Value>(value)));
    }
    // Capture state normally comes from the web view's camera and microphone.
    static void setIsCapturing(PageSession& session, PageSession::Capturing capturing)
    {
        session.setIsCapturing(capturing);
    }

    // The state the rules keep.
    static const PersonsLoad& personsLoad(const PageSession& session) { return session.personsLoad_; }
    static const PageActivity& activity(const PageSession& session) { return session.activity_; }
    static const std::optional<NamedAddress>& namedAddress(const PageSession& session) { return session.namedLoad_.address(); }
    static const std::optional<Url>& restoreMark(const PageSession& session) { return session.restoreMark_; }
    static int loadGeneration(const PageSession& session) { return session.namedLoad_.generation(); }
    static const DialogLimit& dialogLimit(const PageSession& session) { return session.dialogLimit_; }
    static bool needsReloadAfterTermination(const PageSession& session)
    {
        return session.needsReloadAfterTermination_;
    }

    // A pop-up's session as the engine's new window would make it, without
    // the page asking.
    static std::shared_ptr<PageSession> makePopup(PageSession& opener) { return PageSession::makePopup(opener); }

    // Lists a blocked item as the session's move and window rules would.
    static void noteBlocked(PageSession& session, BlockedItem::Kind kind, const Url& address)
    {
        session.noteBlocked(kind, address);
    }

    // Steps the engine's own timing would take.
    static void carryIntoFreshWebView(PageSession& session, bool keepingHistory)
    {
        session.carryIntoFreshWebView(keepingHistory);
    }

    // Seams.
    // The test stands in for the person (as the other platform's test scheme
    // handlers do): the page's requests count as unscripted and its site may
    // open windows. Pop-ups it opens inherit this.
    static void standInForThePerson(PageSession& session) { session.seams_.standsInForThePerson = true; }
    // The next navigation decision continues the move in flight.
    static void continueNextDecisionInFlight(PageSession& session)
    {
        session.seams_.nextDecisionContinuesInFlight = true;
    }
    // The next `count` main-frame responses are treated as never sent.
    static void dropMainFrameResponses(PageSession& session, int count) { session.seams_.missingResponses = count; }
    // Replaces the HTTPS form of a plain-HTTP address that is tried first.
    static void upgradeWith(PageSession& session, std::function<Url(const Url&)> upgrade)
    {
        session.seams_.httpsUpgrade = std::move(upgrade);
    }
    // Every named load waits for this instead of the content rule lists.
    static void waitBeforeNamedLoads(PageSession& session, std::function<Task<void>()> wait)
    {
        session.seams_.contentRulesWait = std::move(wait);
    }
    // Content blocking is told here for which host it would apply the lists.
    static void watchContentBlocking(PageSession& session, std::function<void(const std::optional<std::string>&)> watch)
    {
        session.seams_.contentBlocking = std::move(watch);
    }
};

} // namespace tavro

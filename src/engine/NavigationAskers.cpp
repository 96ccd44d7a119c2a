/*
 * Works out who asked for a main-frame navigation, from what was noted when loads were issued or
 * restored. askerFor weighs the issued load, the recorded one and the unfinished frame's load
 * against each other, and recordedAsker answers for what follows. The methods here read record and
 * clear its isInFlight flag, but do not fill it, nor do they clear unfinished; both are left to
 * the owner of the struct.
 */
#include "engine/NavigationAskers.h"

#include "engine/ComparableAddress.h"
#include "platform/Text.h"
#include "store/HostRules.h"

namespace tavro {

namespace {

bool isPersonOrPage(const std::optional<DownloadAsker>& asker)
{
    return asker && (asker->kind == DownloadAsker::Kind::person || asker->kind == DownloadAsker::Kind::page);
}

// A frame's load, or one whose asker is not known: these outrank the
// person's and the page's own loads, and are kept as unfinished.
bool isFrameOrNone(const std::optional<DownloadAsker>& asker)
{
    return !isPersonOrPage(asker);
}

} // namespace

void NavigationAskers::noteIssued(const std::optional<Url>& address, const std::optional<DownloadAsker>& asker)
{
    // With no address there is nothing to match later. A person's or page's earlier entry is
    // dropped as stale, while a frame's or unknown one stays.
    if (!address) {
        if (issued && isPersonOrPage(issued->asker))
            issued.reset();
        return;
    }
    issued = Issued { *address, asker };
    if (isFrameOrNone(asker))
        unfinished = Unfinished { asker };
}

void NavigationAskers::noteRestored(const std::optional<Url>& address, const std::optional<DownloadAsker>& asker)
{
    if (isPersonOrPage(asker)) {
        noteIssued(address, asker);
        return;
    }
    // A restored frame's load is kept only as unfinished, so askerFor can use it without an
    // address to match.
    issued.reset();
    unfinished = Unfinished { asker };
}

std::optional<DownloadAsker> NavigationAskers::askerFor(const Url& address, bool fromPageFrame,
    const std::optional<std::string>& sourceHost, bool isBackForward)
{
    // A copy, because issued may be reset just below while the later branches still need its
    // asker.
    const std::optional<Issued> issuedOnEntry = issued;
    bool matches = fromPageFrame && issuedOnEntry && isSameComparableAddress(issuedOnEntry->url, address);
    // The person's or page's entry is used up by whichever navigation comes next, matching or not;
    // a frame's or unknown one only by a match.
    if (issuedOnEntry && (matches || isPersonOrPage(issuedOnEntry->asker)))
        issued.reset();

    bool frameLoadInFlight = record && record->isInFlight && isFrameOrNone(record->asker);
    if (matches) {
        if (isFrameOrNone(issuedOnEntry->asker))
            return issuedOnEntry->asker;
        if (frameLoadInFlight)
            return record->asker;
        // The asker is present here, since an absent one returned above. A page's own history step
        // falls through and is answered as a frame without a host.
        bool pagesOwnHistoryStep = isBackForward && issuedOnEntry->asker->kind == DownloadAsker::Kind::page;
        if (!pagesOwnHistoryStep)
            return issuedOnEntry->asker;
    }
    if (isBackForward)
        return DownloadAsker::frame(std::nullopt);
    if (fromPageFrame) {
        if (issuedOnEntry && isFrameOrNone(issuedOnEntry->asker))
            return issuedOnEntry->asker;
        if (frameLoadInFlight)
            return record->asker;
        // The test is on the entry, not its asker: an entry with an absent asker returns nothing
        // rather than page.
        if (unfinished)
            return unfinished->asker;
        return DownloadAsker::page();
    }
    if (!sourceHost || sourceHost->empty())
        return DownloadAsker::frame(std::nullopt);
    return DownloadAsker::frame(asciiLowercased(*sourceHost));
}

std::optional<DownloadAsker> NavigationAskers::recordedAsker(const std::optional<Url>& address) const
{
    if (!record)
        return std::nullopt;
    auto recordedHost = record->url ? record->url->lowercasedHost() : std::nullopt;
    auto host = address ? address->lowercasedHost() : std::nullopt;
    // Two addresses without a host match each other; one with a host and one without do not.
    bool match = (!recordedHost && !host) || (recordedHost && host && hostsAreRelated(*recordedHost, *host));
    return match ? record->asker : std::nullopt;
}

void NavigationAskers::noteFinished(const std::optional<Url>& address)
{
    if (issued && isPersonOrPage(issued->asker))
        issued.reset();
    // Without an address the method ends here and the record stays in flight.
    if (!address || !record || !record->url)
        return;
    if (isSameComparableAddress(*address, *record->url))
        record->isInFlight = false;
}

} // namespace tavro

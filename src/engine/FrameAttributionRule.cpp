#include "engine/FrameAttributionRule.h"

#include "engine/ComparableAddress.h"
#include "engine/HTTPSUpgrade.h"

namespace tavro {

namespace {

using Basis = FrameAttributionResult::Basis;
using Target = FrameReport::Target;

FrameAttributionResult from(bool sourceIsMainFrame, bool targetIsMainFrame, std::optional<std::string> sourceHost,
    Basis basis)
{
    return { sourceIsMainFrame, targetIsMainFrame, std::move(sourceHost), basis };
}

std::optional<std::string> referrerHost(const FrameAttributionFacts& facts)
{
    return facts.referrer ? comparableHost(*facts.referrer) : std::nullopt;
}

std::optional<std::string> pageHost(const FrameAttributionFacts& facts)
{
    if (facts.topDocument)
        return facts.topDocument->host;
    return facts.shownHost;
}

// The asking frame when all we have is the Referer: the page when it names
// the page's host (or nothing), a frame of its host otherwise.
FrameAttributionResult askedByReferrer(const FrameAttributionFacts& facts, bool targetIsMainFrame, Basis basis)
{
    auto host = referrerHost(facts);
    auto page = pageHost(facts);
    if (!host || host == page)
        return from(true, targetIsMainFrame, page, basis);
    return from(false, targetIsMainFrame, host, basis);
}

FrameAttributionResult fromReport(const FrameReport& report)
{
    switch (report.kind) {
    case FrameReport::Kind::link:
    case FrameReport::Kind::form:
        // The frame that holds the link or form asks; it names where it loads.
        return from(report.isMainFrame, report.target == Target::top || report.target == Target::newWindow,
            report.frameHost, Basis::report);
    case FrameReport::Kind::navigate:
        // The moving frame reports; a document of its own origin asked.
        return from(report.isMainFrame, report.isMainFrame, report.frameHost, Basis::report);
    case FrameReport::Kind::frame:
    case FrameReport::Kind::document:
        break;
    }
    return from(report.isMainFrame, false, report.frameHost, Basis::report);
}

std::string withoutQuery(const Url& address)
{
    auto parts = address.components();
    parts.query.reset();
    parts.fragment.reset();
    auto stripped = Url::fromComponents(parts);
    return stripped ? comparableAddress(*stripped) : comparableAddress(address);
}

} // namespace

bool reportAnnounces(const FrameReport& report, const Url& requested)
{
    if (report.kind == FrameReport::Kind::document)
        return false;
    if (comparableAddress(report.url) == comparableAddress(requested))
        return true;
    return report.kind == FrameReport::Kind::form && withoutQuery(report.url) == withoutQuery(requested);
}

FrameAttributionResult attributeFrames(const FrameAttributionFacts& facts)
{
    if (facts.isIssued)
        return from(true, true, std::nullopt, Basis::issued);
    if (facts.opensNewWindow) {
        if (facts.report && (facts.report->kind == FrameReport::Kind::link || facts.report->kind == FrameReport::Kind::form))
            return from(facts.report->isMainFrame, true, facts.report->frameHost, Basis::newWindow);
        return askedByReferrer(facts, true, Basis::newWindow);
    }
    if (facts.report)
        return fromReport(*facts.report);
    if (facts.isRedirect) {
        bool continuesMainLoad = facts.mainFrameIsLoading
            && (facts.referrer ? std::optional(comparableAddress(*facts.referrer)) : std::nullopt)
                == (facts.mainLoadReferrer ? std::optional(comparableAddress(*facts.mainLoadReferrer)) : std::nullopt);
        return askedByReferrer(facts, continuesMainLoad, Basis::redirect);
    }
    // History steps and reloads the page did not report come from the
    // browser: the main frame's.
    if (facts.type == NavigationAction::Type::backForward || facts.type == NavigationAction::Type::reload
        || facts.type == NavigationAction::Type::formResubmitted)
        return from(true, true, pageHost(facts), Basis::history);
    // With no document of ours in the top frame there is no frame to ask:
    // the page (or, for a window's first load, its opener) asked.
    if (!facts.topDocument)
        return from(true, true, referrerHost(facts) ? referrerHost(facts) : pageHost(facts), Basis::noScript);
    // The empty documents of frames: a top frame never reaches them unseen.
    if (facts.url.scheme() == "about")
        return from(true, false, pageHost(facts), Basis::frameDocument);
    if (!facts.referrer)
        return from(false, true, std::nullopt, Basis::noReferrer);
    auto host = referrerHost(facts);
    if (host != facts.topDocument->host)
        return from(false, true, host, Basis::referrer);
    // A move of the top frame asked for by a document of the page's origin
    // would have reported itself; without the Navigation API nothing does.
    if (!facts.topDocument->hasNavigationAPI)
        return from(true, true, host, Basis::referrer);
    return from(true, false, host, Basis::referrer);
}

} // namespace tavro

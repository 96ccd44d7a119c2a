// Which frame asks for a navigation, and which frame it loads in: the rule
// over the facts FrameAttribution gathers for one navigation decision. The
// engine asks for the decisions of every frame alike and names neither frame;
// what we know comes from our own loads, the frame script's reports (sent
// before the engine asks, or waited for), the request's Referer, and the main
// frame's load events.
//
// What it can tell:
// - our own loads: the main frame, asked for by the person or the page;
// - links and forms, scripted or not: the frame they are in, and whether they
//   load in the top frame (targets `_top`, `_parent` of a first-level frame,
//   `_self` in the top frame) or in a frame;
// - a frame that navigates itself, or a navigation a document of the same
//   origin as the navigated frame started (the Navigation API's event): which
//   frame moves; a top-frame move of that kind counts as the page's own;
// - frames that load because a document added them or changed their
//   address: a frame's load, asked for by the frame whose document holds them;
// - a redirect: the main frame's when the main frame is loading and the
//   redirect carries that load's Referer, else a frame's;
// - history steps and reloads that no document reported (the browser's own,
//   or an engine's resubmission of a form): the main frame's;
// - any other navigation (a frame of another origin moving the top, or
//   navigating a frame it does not own): the Referer names the asking frame's
//   origin. One from another host than the page's moves the top frame,
//   asked for by a frame of that host; one from the page's host is a frame's.
//
// What it cannot tell, and what it assumes then:
// - no Referer (the asking page's referrer policy withheld it): a move of the
//   top frame by a frame of unknown origin, so a page cannot hide a frame's
//   move by withholding it. A page of no-referrer policy that navigates a
//   frame of another origin by script is held for that reason;
// - a frame of another site that navigates a frame of a third origin by
//   script (not through its address attribute): counted as a move of the top;
// - a named target that is not the reporting frame's own name: a frame;
// - a top frame whose document runs no script of ours (nothing shown yet,
//   about:blank, an error page) or has no Navigation API: the top frame.
// (Dialogs and camera or microphone requests: FrameAttributionAsks.h.)
//
// The engine itself refuses a frame of another origin that the person never
// touched any move of the top to another site than the top's own; the rules
// judge what gets past it.
#pragma once

#include "engine/FrameReport.h"
#include "engine/NavigationAction.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct FrameAttributionFacts {
    Url url;
    NavigationAction::Type type = NavigationAction::Type::other;
    bool isRedirect = false;
    bool opensNewWindow = false;
    // A load the web view issued itself (the person's, or the session's).
    bool isIssued = false;
    std::optional<Url> referrer;
    // The frame script's report of this navigation, when one came.
    std::optional<FrameReport> report;

    // The document shown in the top frame as its frame script reported it;
    // none when no script of ours runs there.
    struct TopDocument {
        std::optional<std::string> host;
        bool hasNavigationAPI = false;
        bool operator==(const TopDocument&) const = default;
    };
    std::optional<TopDocument> topDocument;
    // The host of the web view's address, for a top frame without a script.
    std::optional<std::string> shownHost;

    // The main frame is loading (started, neither committed nor failed), and
    // the Referer the decision that began that load carried.
    bool mainFrameIsLoading = false;
    std::optional<Url> mainLoadReferrer;
};

struct FrameAttributionResult {
    // What the answer rests on (for tests and the log).
    enum class Basis { issued, newWindow, report, redirect, history, noScript, frameDocument, noReferrer, referrer };

    bool sourceIsMainFrame = true;
    bool targetIsMainFrame = true;
    std::optional<std::string> sourceHost; // lower-cased; none when unknown
    Basis basis = Basis::issued;

    bool operator==(const FrameAttributionResult&) const = default;
};

FrameAttributionResult attributeFrames(const FrameAttributionFacts&);

// Whether a report announces this requested address. A form names only its
// action: the query a GET form adds does not count; fragments never do.
bool reportAnnounces(const FrameReport&, const Url& requested);

} // namespace tavro

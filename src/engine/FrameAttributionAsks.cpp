/*
 * Keeps a list of the calls that frames have announced and not yet ended, and works out from it
 * which frame a request belongs to. A script message is first read into a Report, which then adds
 * to, counts down or clears entries of the list; answering a request leaves the list as it is.
 * Once the list has overflowed, no frame is named again for the life of the object.
 */
#include "engine/FrameAttributionAsks.h"

#include "engine/ScriptMessageValues.h"

#include <algorithm>

namespace tavro {

// The request kind is part of the match, so a dialog and a capture call with the same document and
// number stay separate entries.
std::vector<FrameAttributionAsks::Call>::iterator FrameAttributionAsks::callOf(const Report& report)
{
    return std::find_if(underWay_.begin(), underWay_.end(), [&](const Call& call) {
        return call.request == report.request && call.document == report.document && call.call == report.call;
    });
}

void FrameAttributionAsks::note(const Report& report)
{
    using Step = Report::Step;
    switch (report.step) {
    case Step::ask: {
        auto same = callOf(report);
        if (same != underWay_.end()) {
            ++same->count;
            return;
        }
        // A call that is not kept could pass for nobody's: refuse to name
        // any frame from now on.
        if (underWay_.size() >= limit) {
            overflowed_ = true;
            return;
        }
        underWay_.push_back({ report.request, report.document, report.call, report.isMainFrame, report.frameHost, 1 });
        return;
    }
    case Step::end: {
        auto same = callOf(report);
        // An end that matches no entry is ignored. When one call was announced twice the count
        // goes 2, 1, 0, so only the second end removes the entry.
        if (same != underWay_.end() && --same->count == 0)
            underWay_.erase(same);
        return;
    }
    case Step::gone:
        std::erase_if(underWay_, [&](const Call& call) { return call.document == report.document; });
        return;
    }
}

FrameInfo FrameAttributionAsks::askingFrame(Request request) const
{
    FrameInfo frame;
    if (overflowed_)
        return frame;
    bool first = true;
    for (const auto& call : underWay_) {
        if (call.request != request)
            continue;
        if (first) {
            frame.isKnown = true;
            frame.isMainFrame = call.isMainFrame;
            frame.host = call.host;
            first = false;
            continue;
        }
        if (call.host != frame.host)
            return FrameInfo {};
        // One call from a subframe is enough to clear the flag: a top-frame call and a subframe
        // call of the same host give that host with isMainFrame false.
        frame.isMainFrame = frame.isMainFrame && call.isMainFrame;
    }
    return frame;
}

std::optional<FrameAttributionAsks::Report> frameAskFrom(JSCValue* body)
{
    using Report = FrameAttributionAsks::Report;
    using Request = FrameAttributionAsks::Request;
    auto step = stringProperty(body, "step");
    auto document = stringProperty(body, "document");
    if (!step || !document || document->empty())
        return std::nullopt;
    Report report;
    report.document = *document;
    report.isMainFrame = booleanProperty(body, "isMainFrame").value_or(false);
    if (auto host = stringProperty(body, "frameHost"); host && !host->empty())
        report.frameHost = *host;
    // An unloaded document ends its calls of both kinds at once, so this step returns before
    // request and call are required.
    if (*step == "gone") {
        report.step = Report::Step::gone;
        return report;
    }
    if (*step != "ask" && *step != "end")
        return std::nullopt;
    report.step = *step == "ask" ? Report::Step::ask : Report::Step::end;
    auto request = stringProperty(body, "request");
    auto call = stringProperty(body, "call");
    if (!request || !call || call->empty() || (*request != "dialog" && *request != "capture"))
        return std::nullopt;
    report.request = *request == "dialog" ? Request::dialog : Request::capture;
    report.call = *call;
    return report;
}

} // namespace tavro

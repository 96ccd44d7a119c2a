/*
 * Turns a message of the frame script into a FrameReport, or into nothing when its kind or address
 * cannot be read. The two name lookups differ in strictness: an unknown kind rejects the whole
 * message, while an unknown or absent target falls back to self.
 */
#include "engine/FrameReport.h"

#include "engine/ScriptMessageValues.h"

#include <jsc/jsc.h>

namespace tavro {

namespace {

std::optional<FrameReport::Kind> kindNamed(const std::string& name)
{
    using Kind = FrameReport::Kind;
    if (name == "document")
        return Kind::document;
    if (name == "navigate")
        return Kind::navigate;
    if (name == "link")
        return Kind::link;
    if (name == "form")
        return Kind::form;
    if (name == "frame")
        return Kind::frame;
    return std::nullopt;
}

FrameReport::Target targetNamed(const std::optional<std::string>& name)
{
    using Target = FrameReport::Target;
    if (name == "top")
        return Target::top;
    if (name == "parent")
        return Target::parent;
    if (name == "new")
        return Target::newWindow;
    if (name == "named")
        return Target::named;
    if (name == "child")
        return Target::child;
    return Target::self;
}

} // namespace

std::optional<FrameReport> frameReportFrom(JSCValue* body)
{
    if (!body || !jsc_value_is_object(body))
        return std::nullopt;
    auto kindName = stringProperty(body, "kind");
    auto kind = kindName ? kindNamed(*kindName) : std::nullopt;
    auto address = stringProperty(body, "url");
    auto url = address ? Url::parse(*address) : std::nullopt;
    if (!kind || !url)
        return std::nullopt;
    FrameReport report;
    report.kind = *kind;
    report.url = *url;
    report.target = targetNamed(stringProperty(body, "target"));
    // A missing flag reads as false, not as the struct's default of true, so a message has to
    // claim the main frame explicitly.
    report.isMainFrame = booleanProperty(body, "isMainFrame").value_or(false);
    if (auto host = stringProperty(body, "frameHost"); host && !host->empty())
        report.frameHost = *host;
    report.hasNavigationAPI = booleanProperty(body, "navigationAPI").value_or(false);
    // Needs target and isMainFrame set first. A main-frame link posted with "self" becomes top
    // here, which the attribution rule counts as a load in the main frame; left as self it would
    // count as a subframe's.
    if (report.isMainFrame && report.target == FrameReport::Target::self)
        report.target = FrameReport::Target::top;
    return report;
}

} // namespace tavro

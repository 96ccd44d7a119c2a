// One report of the frame script (PageScripts.h): a frame says that one of
// its documents started, or that a navigation is about to begin and which
// frame it will load in. FrameAttribution keeps the newest reports and
// matches them with the engine's decisions.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

typedef struct _JSCValue JSCValue;

namespace tavro {

struct FrameReport {
    enum class Kind {
        document, // a document of the reporting frame started
        navigate, // the reporting frame is about to navigate (a document of its own origin asked)
        link, // a link in the reporting frame was activated
        form, // a form in the reporting frame is being sent
        frame, // a frame element of the reporting frame's document is about to load
    };
    // The frame a link or form loads in, as the reporting frame resolved its
    // target; "self" in the top frame is "top".
    enum class Target { top, self, parent, newWindow, named, child };

    Kind kind = Kind::document;
    // Where the navigation goes; for a document, its own address. Links and
    // forms only name their action: a form sent by GET adds its query later.
    Url url;
    Target target = Target::self;
    // The reporting frame.
    bool isMainFrame = true;
    std::optional<std::string> frameHost; // none for an opaque origin
    // For a document: whether the engine offers it the Navigation API.
    bool hasNavigationAPI = false;

    bool operator==(const FrameReport&) const = default;
};

// Reads a report as the frame script posts it; none for anything else (a
// body that is not an object, an unknown kind, an address that cannot be read).
std::optional<FrameReport> frameReportFrom(JSCValue* body);

} // namespace tavro

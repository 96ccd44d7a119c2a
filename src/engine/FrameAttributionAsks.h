// Which frame asks for a script dialog or for the camera or microphone, for
// one page web view. The engine's `script-dialog` and `permission-request`
// name no frame, so the frame ask scripts (PageScripts.h) announce each call
// of alert, confirm, prompt and getUserMedia: a wrapper in the page's world
// tells the frame's script in our world, which posts the frame's true origin
// host, whether it is the top frame, and a number for the call; when the call
// has returned (a dialog) or its promise has settled (a capture request), the
// wrapper tells again and the call counts as ended. This keeps the calls that
// are under way, and names the frame of a request from them.
//
// What it can tell:
// - a request is asked while its own call is under way: the announcement
//   reaches us before the engine's request (both travel the web process's
//   one channel, in order) and its end after the engine has our answer. So
//   when every call under way comes from frames of one host, the request is
//   from that host: the top frame's when all of them are the top frame's;
// - the page's scripts cannot speak for another frame: the announcements go
//   by event names made up afresh for each run of the program, which no
//   script of the page learns, in our world, whose handler the page cannot
//   reach; a script only ever calls a wrapper of its own origin's frames
//   (or of a frame that opened itself to it by document.domain);
// - a call a wrapper could not announce (our script in that frame did not
//   hear it) is refused by the wrapper and never reaches the engine.
//
// What it cannot tell, and what it assumes then:
// - calls of frames of two hosts under way at once (two frames asking
//   together, or one whose call the engine answered without us, such as a
//   second camera request it granted itself): the frame is unknown;
// - a call that never ends (its document went into the back-forward cache,
//   or was dropped from it) stays under way and keeps later requests of
//   other hosts unknown; a document that is unloaded for good ends its calls;
// - a dialog or request the engine raises without a call of the page
//   (a leave-page question) has no frame: unknown;
// - a request that reached the engine around the wrapper would be named by
//   the calls under way then. We know of no way around it: the engine runs
//   our scripts in every document of every frame, blank, srcdoc and written
//   ones too, before any script of the page.
// An unknown frame is never taken for the page's site: a dialog of it names
// no host, and its capture request is asked every time and never stored.
#pragma once

#include "engine/WebViewDelegate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

typedef struct _JSCValue JSCValue;

namespace tavro {

class FrameAttributionAsks {
public:
    enum class Request { dialog, capture };

    // One message of a frame ask script.
    struct Report {
        enum class Step {
            ask, // a call is about to ask the engine
            end, // that call has returned or settled
            gone, // the frame's document was unloaded for good
        };
        Step step = Step::ask;
        Request request = Request::dialog;
        // The document's own token and the call's number in it: together
        // they name one call.
        std::string document;
        std::string call;
        bool isMainFrame = false;
        std::optional<std::string> frameHost; // none for an opaque origin

        bool operator==(const Report&) const = default;
    };

    void note(const Report&);
    // The frame of a request the engine raises now; an unknown frame when no
    // call of that kind is under way or when they come from more than one host.
    FrameInfo askingFrame(Request) const;

    // A page that keeps more calls under way than this is asking for trouble:
    // every later request of the view is from an unknown frame.
    static constexpr size_t limit = 256;

private:
    struct Call {
        Request request;
        std::string document;
        std::string call;
        bool isMainFrame;
        std::optional<std::string> host;
        // Two wrappers of one document (after document.open) may number their
        // calls alike: each announcement counts.
        int count;
    };

    std::vector<Call>::iterator callOf(const Report&);

    std::vector<Call> underWay_;
    bool overflowed_ = false;
};

// Reads a message as the frame ask script posts it; none for anything else.
std::optional<FrameAttributionAsks::Report> frameAskFrom(JSCValue* body);

} // namespace tavro

// The scripts a page web view carries, and the rules that read what
// they post. The engine's script messages carry no frame, so the
// scripts that run in our own content world ("tavro", where the page's
// scripts cannot reach them or forge their messages) put the sending frame
// into the message body themselves: whether it is the top frame, and the host
// of its origin. The relay rules below read them from there.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _JSCValue JSCValue;

namespace tavro {

inline constexpr const char* pageScriptWorld = "tavro";
inline constexpr const char* firstPaintHandler = "tavroFirstPaint";
inline constexpr const char* inputHandler = "tavroInput";
inline constexpr const char* iconHandler = "tavroIcon";
inline constexpr const char* frameReportHandler = "tavroFrame";
inline constexpr const char* frameAskHandler = "tavroFrameAsk";

// Each made once on first use and shared by every user-content manager.
WebKitUserScript* resultPageStyleScript();
WebKitUserScript* firstPaintScript();
WebKitUserScript* inputSignalScript();
WebKitUserScript* declaredIconScript();
// Runs in every frame, in our world: tells which frame starts which
// navigation, before the engine asks for its decision (FrameAttribution).
WebKitUserScript* frameReportScript();
// The frame ask scripts (FrameAttributionAsks.h): a wrapper of alert,
// confirm, prompt and getUserMedia in the page's world, and the script in
// our world that hears it and tells which frame calls. Both run in every
// frame, before the page's own scripts.
WebKitUserScript* frameAskWrapperScript();
WebKitUserScript* frameAskScript();

// The sources, as the scripts above hold them.
std::string resultPageStyleSource();
std::string firstPaintSource();
std::string inputSignalSource();
std::string declaredIconSource();
std::string frameReportSource();
std::string frameAskWrapperSource();
std::string frameAskSource();

// The names of the wrapper's announcements, made up for each run.
struct FrameAskEvents {
    std::string ask;
    std::string end;
};
const FrameAskEvents& frameAskEvents();

struct InputSignal {
    bool isMainFrame = true;
    std::optional<std::string> frameHost; // may be empty
};

// A trusted input report, or none: a body that is not an object, a missing
// or non-Boolean "trusted", or a "trusted" that is false all count as
// untrusted, and untrusted reports go no further.
std::optional<InputSignal> trustedInputFrom(JSCValue* body);

// The declared icon of a report from the top frame whose "icon" is an
// address; none for anything else.
std::optional<Url> declaredIconFrom(JSCValue* body);

} // namespace tavro

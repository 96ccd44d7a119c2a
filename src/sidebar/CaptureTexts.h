// The words for a page's use of the camera and microphone, which the capture
// glyph shows as help and the tab rows and pinned tiles read out. Each gives
// none while neither device is in use.
#pragma once

#include "sidebar/CaptureDevices.h"

#include <optional>
#include <string>
#include <utility>

namespace tavro {

// "Using your camera and microphone"
std::optional<std::string> capturePhrase(CaptureDevices);
// "Using your microphone. Click to stop."
std::optional<std::string> captureHelp(CaptureDevices);
// "Stop Camera and Microphone"
std::optional<std::string> captureStopTitle(CaptureDevices);
// The stop title and the phrase together.
std::optional<std::pair<std::string, std::string>> captureGlyphTexts(CaptureDevices);
// "video.fill" while the camera is in use (with or without the microphone),
// "mic.fill" for the microphone alone.
std::optional<std::string> captureSymbol(CaptureDevices);

} // namespace tavro

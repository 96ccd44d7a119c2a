/*
 * Builds the capture texts from one helper that joins the names of the devices in use. Its none
 * passes through every text built on it, so callers can test any one of them; the symbol reads the
 * flags itself but is none in the same case.
 */
#include "sidebar/CaptureTexts.h"

namespace tavro {

namespace {

// The caller gives the names because their case differs: "camera and microphone" inside a
// sentence, "Camera and Microphone" in a title.
std::optional<std::string> device(CaptureDevices devices, const char* camera, const char* microphone)
{
    if (devices.camera && devices.microphone)
        return std::string(camera) + " and " + microphone;
    if (devices.camera)
        return std::string(camera);
    if (devices.microphone)
        return std::string(microphone);
    return std::nullopt;
}

} // namespace

std::optional<std::string> capturePhrase(CaptureDevices devices)
{
    auto used = device(devices, "camera", "microphone");
    return used ? std::optional("Using your " + *used) : std::nullopt;
}

std::optional<std::string> captureHelp(CaptureDevices devices)
{
    auto phrase = capturePhrase(devices);
    return phrase ? std::optional(*phrase + ". Click to stop.") : std::nullopt;
}

std::optional<std::string> captureStopTitle(CaptureDevices devices)
{
    auto used = device(devices, "Camera", "Microphone");
    return used ? std::optional("Stop " + *used) : std::nullopt;
}

std::optional<std::pair<std::string, std::string>> captureGlyphTexts(CaptureDevices devices)
{
    auto title = captureStopTitle(devices);
    auto phrase = capturePhrase(devices);
    // Both come from the same flags and so are none together; the check keeps the dereferences
    // below valid.
    if (!title || !phrase)
        return std::nullopt;
    return std::pair(*title, *phrase);
}

std::optional<std::string> captureSymbol(CaptureDevices devices)
{
    if (devices.camera)
        return std::string("video.fill");
    if (devices.microphone)
        return std::string("mic.fill");
    return std::nullopt;
}

} // namespace tavro

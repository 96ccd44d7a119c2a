/*
 * Maps each permission kind to a fixed stored key and to a display title, and turns a key back
 * into its kind. The reverse lookup compares against rawValue itself, so a key's spelling is kept
 * in one place.
 */
#include "site/SitePermissions.h"

namespace tavro {

std::string_view SitePermissions::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::camera:
        return "camera";
    case Kind::microphone:
        return "microphone";
    case Kind::cameraAndMicrophone:
        return "cameraAndMicrophone";
    case Kind::motion:
        return "motion";
    case Kind::downloads:
        return "downloads";
    case Kind::popups:
        return "popups";
    }
    return "camera";
}

std::optional<SitePermissions::Kind> SitePermissions::fromRawValue(std::string_view text)
{
    // Compares whole strings, letter case included: "motion" gives Kind::motion while "Motion"
    // gives none. A kind absent from allKinds would never be found here.
    for (Kind kind : allKinds) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

std::string SitePermissions::title(Kind kind)
{
    switch (kind) {
    case Kind::camera:
        return "Camera";
    case Kind::microphone:
        return "Microphone";
    case Kind::cameraAndMicrophone:
        return "Camera and microphone";
    case Kind::motion:
        return "Motion and orientation";
    case Kind::downloads:
        return "Downloads";
    case Kind::popups:
        return "Pop-ups and redirects";
    }
    return {};
}

} // namespace tavro

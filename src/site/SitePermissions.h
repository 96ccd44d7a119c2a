// The kinds of things a site may be allowed or refused, with the raw values
// under which the answers are stored and the titles the site menu shows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct SitePermissions {
    enum class Kind {
        camera,
        microphone,
        cameraAndMicrophone,
        motion,
        downloads,
        popups,
    };

    static constexpr std::array<Kind, 6> allKinds { Kind::camera, Kind::microphone, Kind::cameraAndMicrophone,
        Kind::motion, Kind::downloads, Kind::popups };

    // The stored key: "camera", "microphone", "cameraAndMicrophone",
    // "motion", "downloads", "popups".
    static std::string_view rawValue(Kind);
    // Exactly one of the raw values, else none.
    static std::optional<Kind> fromRawValue(std::string_view);
    // "Camera", "Microphone", "Camera and microphone", "Motion and
    // orientation", "Downloads", "Pop-ups and redirects".
    static std::string title(Kind);
};

} // namespace tavro

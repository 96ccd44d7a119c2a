// What the update control shows for a phase: a line of text, or the button
// that installs a staged version. The sidebar's update row and the main
// menu's update item read their words from here, so the wording of updates
// lives in one place.
#pragma once

#include "updates/UpdatePhase.h"

#include <optional>
#include <string>

namespace tavro {

struct UpdateControlContent {
    enum class Kind { note, button };
    Kind kind = Kind::note;
    std::string text;      // note
    UpdateVersion version; // button

    static UpdateControlContent note(std::string text) { return {Kind::note, std::move(text), {}}; }
    static UpdateControlContent button(UpdateVersion v) { return {Kind::button, {}, std::move(v)}; }

    // None when the phase shows nothing (idle, or a check the person did not
    // ask for).
    static std::optional<UpdateControlContent> forPhase(const UpdatePhase&);

    bool operator==(const UpdateControlContent&) const = default;
};

// The main menu's update item: absent on the store channel; "Update Tavro
// Now" while an update is ready, else "Check for Updates"; disabled while the
// person's own check runs and while installing (a background check can be
// taken over).
struct UpdateCommand {
    bool isPresent = false;
    std::string title;
    bool isEnabled = false;
    // Whether choosing it installs (else it checks).
    bool installs = false;

    static UpdateCommand of(UpdateChannel, const UpdatePhase&);
    bool operator==(const UpdateCommand&) const = default;
};

// The update row's tooltip for a ready version.
std::string updateButtonHelpText(const UpdateVersion&);

// The words of updates. The note for a copy that cannot replace itself speaks
// of where the program is installed on this computer: only a copy in a folder
// the person owns can update itself.
namespace UpdateTexts {
inline constexpr const char* checking = "Checking\u2026";
inline constexpr const char* downloading = "Downloading\u2026";
inline constexpr const char* installing = "Installing\u2026";
inline constexpr const char* failed = "Couldn't check for updates";
inline constexpr const char* cannotUpdateHere = "Install Tavro in a folder you own to update";
inline constexpr const char* upToDate = "Tavro is up to date";
inline constexpr const char* updateNow = "Update Now";
inline constexpr const char* checkForUpdates = "Check for Updates";
inline constexpr const char* updateTavroNow = "Update Tavro Now";
} // namespace UpdateTexts

} // namespace tavro

// What changed in each version, read from the release-notes file shipped in
// the program ("ReleaseNotes.json"), and what the What's New pane makes of
// it: the entries to list with the installed one marked, and the card of an
// update on its way or ready. Plain values and pure functions; the pane
// (with the settings) draws them.
#pragma once

#include "updates/UpdatePhase.h"

#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct ReleaseNote {
    struct Change {
        std::string text;
        bool directOnly = false; // concerns only copies that update themselves
        bool operator==(const Change&) const = default;
    };
    std::string version;
    std::optional<int> build;
    std::optional<std::string> date; // "2025-03-14"
    std::string summary;
    std::vector<Change> changes;
    bool operator==(const ReleaseNote&) const = default;
};

struct InstalledVersion {
    std::string version;
    std::optional<int> build;
    bool operator==(const InstalledVersion&) const = default;

    // The running program's.
    static InstalledVersion current();
    // A build number written in decimal: an optional sign, then digits, no
    // overflow; none otherwise.
    static std::optional<int> parseBuild(const std::string&);
};

struct WhatsNewEntry {
    std::string version;
    std::optional<int> build;
    std::optional<std::string> date;
    std::string summary;
    std::vector<ReleaseNote::Change> changes;
    bool isInstalled = false;
    bool operator==(const WhatsNewEntry&) const = default;

    std::string identifier() const;
    // "2.1 (210)", or "2.1, next build" without a build.
    std::string title() const;
};

struct AvailableUpdate {
    UpdateVersion version;
    std::optional<std::string> notes;
    bool canInstall = false;
    bool isInstalling = false;
    bool operator==(const AvailableUpdate&) const = default;

    static std::optional<AvailableUpdate> make(UpdateChannel, const UpdatePhase&, const std::optional<UpdateNotes>& found,
                                               const InstalledVersion&);
};

namespace ReleaseNotes {
// The notes of a release-notes file, in file order; empty when the text does
// not decode (any missing required key or wrong type).
std::vector<ReleaseNote> parse(const std::string& text);
// The shipped file's notes; empty when it is missing or unreadable.
std::vector<ReleaseNote> load();
std::vector<WhatsNewEntry> entries(const std::vector<ReleaseNote>&, const InstalledVersion&, UpdateChannel);
} // namespace ReleaseNotes

// "2.1 (210)", or the version alone without a build.
std::string installedVersionText(const InstalledVersion&);

struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDay&) const = default;
};
// A note's date as three integers split at "-" that form a valid Gregorian
// date; none otherwise.
std::optional<CalendarDay> releaseDay(const std::string& text);

} // namespace tavro

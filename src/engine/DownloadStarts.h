// The roads by which a page's downloads reach the session, told apart by
// address. The engine reports every download of a page alike: one the
// session already allowed (a response it turned into a download after the
// site's or the person's yes), and one the engine made of an action the
// session let through as a plain navigation (a link with a download
// attribute, a blob: or data: address), with no response decision and no
// question. The session notes what it let through and what it allowed, and
// the engine's report takes the note of its address.
#pragma once

#include "engine/DownloadAsker.h"
#include "platform/Url.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace tavro {

class DownloadStarts {
public:
    // Who asked for an action the session let through.
    struct Action {
        std::optional<DownloadAsker> asker;
        bool followsARealClick = false;
        bool operator==(const Action&) const = default;
    };

    struct Start {
        // Allowed by a response decision: the question was asked already.
        bool isAllowed = false;
        // Otherwise, the action it came from; no asker when no note matched.
        Action action;
        bool operator==(const Start&) const = default;
    };

    // Only the latest notes are kept: a download comes right after its
    // decision, and a page's many navigations must not pile up.
    static constexpr std::size_t kept = 8;

    void actionLetThrough(const Url&, Action);
    void responseAllowed(const Url&);
    // The engine reported a download of this address: its note is used up.
    Start take(const Url&);

private:
    std::deque<std::pair<Url, Action>> actions_;
    std::deque<Url> allowedResponses_;
};

} // namespace tavro

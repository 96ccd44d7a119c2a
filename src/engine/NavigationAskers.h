// Who asked for the page session's navigations: the main-frame navigation the
// policy last let through, the load the session handed to the web view
// itself, and the asker of a frame's load that has not finished. Responses and
// downloads that follow are judged by the asker found here.
#pragma once

#include "engine/DownloadAsker.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct NavigationAskers {
    struct Record {
        std::optional<DownloadAsker> asker;
        std::optional<Url> url;
        bool isInFlight = false;

        bool operator==(const Record&) const = default;
    };
    struct Issued {
        Url url;
        std::optional<DownloadAsker> asker;

        bool operator==(const Issued&) const = default;
    };
    // An entry whose asker is absent is still an entry.
    struct Unfinished {
        std::optional<DownloadAsker> asker;

        bool operator==(const Unfinished&) const = default;
    };

    std::optional<Record> record;
    std::optional<Issued> issued;
    std::optional<Unfinished> unfinished;

    // The session issued a load itself (its named load, a reload by address,
    // the person's load again, an HTTPS upgrade, a held move followed…).
    void noteIssued(const std::optional<Url>&, const std::optional<DownloadAsker>&);
    // A saved page was restored into a new web view, or reloaded after its
    // web content process ended.
    void noteRestored(const std::optional<Url>&, const std::optional<DownloadAsker>&);
    // The asker of a main-frame navigation being judged. Consumes an issued
    // load of the person or the page, so each is answered at most once.
    std::optional<DownloadAsker> askerFor(const Url&, bool fromPageFrame, const std::optional<std::string>& sourceHost,
        bool isBackForward);
    // The asker recorded for a response of this address's site.
    std::optional<DownloadAsker> recordedAsker(const std::optional<Url>&) const;
    // A main-frame navigation failed, or (without an address) a new page
    // became the committed one.
    void noteFinished(const std::optional<Url>&);

    bool operator==(const NavigationAskers&) const = default;
};

} // namespace tavro

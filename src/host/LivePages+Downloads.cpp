// The downloads the pages start: each goes to the taker the live pages were
// handed (the download store's engine adapter), which stages, follows and
// places it. Without one the engine keeps the download to itself.
#include "host/LivePages.h"

#include <webkit/webkit.h>

namespace tavro {

void LivePages::trackDownload(WebKitDownload* download, const std::optional<std::string>& sourceHost)
{
    if (collaborators_.downloads)
        collaborators_.downloads->track(download, sourceHost, false);
}

void LivePages::trackSavedVideo(WebKitDownload* download, const std::optional<std::string>& sourceHost)
{
    if (collaborators_.downloads)
        collaborators_.downloads->track(download, sourceHost, true);
}

void LivePages::recordRefusedDownload(WebKitDownload* download, const std::string& suggestedName,
    const std::optional<std::string>& sourceHost, const std::string& message)
{
    if (collaborators_.downloads)
        collaborators_.downloads->recordRefused(download, suggestedName, sourceHost, message);
    else
        webkit_download_cancel(download);
}

} // namespace tavro

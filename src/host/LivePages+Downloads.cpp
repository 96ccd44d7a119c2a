// The downloads the pages start: each goes to the taker the live pages were
// handed (the download store's engine adapter), which stages, follows and
// places it. Without one there is nowhere to put it: it is cancelled, as the
// engine on its own would write it straight into the Downloads folder.
#include "host/LivePages.h"

#include "engine/DownloadHold.h"

namespace tavro {

void LivePages::trackDownload(WebKitDownload* download, const std::optional<std::string>& sourceHost)
{
    if (collaborators_.downloads)
        collaborators_.downloads->track(download, sourceHost, false);
    else
        DownloadHold::refuse(download);
}

void LivePages::trackSavedVideo(WebKitDownload* download, const std::optional<std::string>& sourceHost)
{
    if (collaborators_.downloads)
        collaborators_.downloads->track(download, sourceHost, true);
    else
        DownloadHold::refuse(download);
}

void LivePages::recordRefusedDownload(WebKitDownload* download, const std::string& suggestedName,
    const std::optional<std::string>& sourceHost, const std::string& message)
{
    if (collaborators_.downloads)
        collaborators_.downloads->recordRefused(download, suggestedName, sourceHost, message);
    else
        DownloadHold::refuse(download);
}

} // namespace tavro

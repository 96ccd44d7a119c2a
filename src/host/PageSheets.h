// The sheets through which pages ask the person, and the desktop's opener of
// addresses that belong to another app. Each sheet is given the id of the
// window to show on; without a window (none) it answers at once without
// asking. Whoever shows the sheets registers them with the live pages, which
// hold them weakly: while none are registered every question gets its
// negative answer at once and no other app is opened.
#pragma once

#include "engine/CaptureRequest.h"
#include "engine/DownloadRequest.h"
#include "engine/FileChoice.h"
#include "engine/PageDialog.h"
#include "engine/SignInChallenge.h"
#include "engine/WebViewDelegate.h"
#include "platform/Task.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <optional>
#include <utility>
#include <vector>

namespace tavro {

class PageSheets {
public:
    virtual ~PageSheets() = default;

    // Whether a page may open another app.
    virtual Task<bool> askToOpen(Url, std::optional<Uuid> window) = 0;
    // Whether a page may download.
    virtual Task<bool> askToDownload(DownloadRequest, std::optional<Uuid> window) = 0;
    virtual Task<std::optional<bool>> askToCapture(CaptureRequest, std::optional<Uuid> window) = 0;
    virtual Task<std::optional<std::vector<Url>>> chooseFiles(FileChoice, std::optional<Uuid> window) = 0;
    virtual Task<std::optional<Credential>> signIn(SignInChallenge, std::optional<Uuid> window) = 0;
    // With the stop box offered, also whether the person ticked it.
    virtual Task<std::pair<PageDialogResult, bool>> runPageDialog(PageDialog, bool offerStop,
        std::optional<Uuid> window) = 0;
    // Hands the address to the app that opens it.
    virtual void openURL(const Url&) = 0;
};

} // namespace tavro

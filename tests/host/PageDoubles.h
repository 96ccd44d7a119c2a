// The windows and the person as the live pages see them, stood in for by the
// test.
#pragma once

#include "engine/PageSession.h"
#include "host/PageSheets.h"
#include "host/PageWindows.h"
#include "store/BrowserStore.h"

#include <functional>

namespace tavro::testing {

// The windows as the live pages see them: no window shows anything, a tab a
// page opened is recorded by the test's handler, and a tab closed by its page
// is closed by the store, as without windows.
struct PageWindowsDouble final : PageWindows {
    std::weak_ptr<BrowserStore> store;
    std::function<void(const std::shared_ptr<SidebarEntry>&, const std::shared_ptr<SidebarEntry>&)> onOpenInForeground;

    std::optional<Uuid> spaceOfWindowShowing(const Uuid&) const override { return std::nullopt; }
    std::optional<Uuid> windowIDShowing(const Uuid&) const override { return std::nullopt; }
    std::optional<Uuid> lastUsedSpaceID() const override { return std::nullopt; }
    void openInForeground(const std::shared_ptr<SidebarEntry>& opened,
        const std::shared_ptr<SidebarEntry>& opener) override
    {
        if (onOpenInForeground)
            onOpenInForeground(opened, opener);
    }
    void closeForItsPage(const std::shared_ptr<SidebarEntry>& entry) override
    {
        if (auto held = store.lock())
            held->closeEntry(entry, false);
    }
    void sessionChanged(const std::shared_ptr<PageSession>&) override { }
};

// The person as the live pages ask them: each question is answered by the
// test's handler, or with no (none) at once when the test set none.
struct PageSheetsDouble final : PageSheets {
    std::function<Task<bool>(Url, std::optional<Uuid>)> answerOpen;
    std::function<Task<bool>(DownloadRequest, std::optional<Uuid>)> answerDownload;
    std::function<Task<std::optional<bool>>(CaptureRequest, std::optional<Uuid>)> answerCapture;
    std::function<Task<std::optional<std::vector<Url>>>(FileChoice, std::optional<Uuid>)> answerFileChoice;
    std::function<Task<std::optional<Credential>>(SignInChallenge, std::optional<Uuid>)> answerSignIn;
    std::function<Task<std::pair<PageDialogResult, bool>>(PageDialog, bool, std::optional<Uuid>)> answerDialog;
    std::function<void(const Url&)> onOpenURL;

    Task<bool> askToOpen(Url address, std::optional<Uuid> window) override
    {
        if (!answerOpen)
            co_return false;
        co_return co_await answerOpen(std::move(address), window);
    }
    Task<bool> askToDownload(DownloadRequest request, std::optional<Uuid> window) override
    {
        if (!answerDownload)
            co_return false;
        co_return co_await answerDownload(std::move(request), window);
    }
    Task<std::optional<bool>> askToCapture(CaptureRequest request, std::optional<Uuid> window) override
    {
        if (!answerCapture)
            co_return std::nullopt;
        co_return co_await answerCapture(std::move(request), window);
    }
    Task<std::optional<std::vector<Url>>> chooseFiles(FileChoice choice, std::optional<Uuid> window) override
    {
        if (!answerFileChoice)
            co_return std::nullopt;
        co_return co_await answerFileChoice(std::move(choice), window);
    }
    Task<std::optional<Credential>> signIn(SignInChallenge challenge, std::optional<Uuid> window) override
    {
        if (!answerSignIn)
            co_return std::nullopt;
        co_return co_await answerSignIn(std::move(challenge), window);
    }
    Task<std::pair<PageDialogResult, bool>> runPageDialog(PageDialog dialog, bool offerStop,
        std::optional<Uuid> window) override
    {
        if (!answerDialog)
            co_return std::pair(PageDialogResult::cancel(), false);
        co_return co_await answerDialog(std::move(dialog), offerStop, window);
    }
    void openURL(const Url& address) override
    {
        if (onOpenURL)
            onOpenURL(address);
    }
};

} // namespace tavro::testing

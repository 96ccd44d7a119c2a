#include "app/WindowsReport.h"

#include "engine/PageSession.h"
#include "platform/Logger.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <glib.h>

#include <fstream>

namespace tavro {

std::unique_ptr<WindowsReport> WindowsReport::fromEnvironment(std::shared_ptr<WindowRegistry> registry,
    std::function<bool(const WindowState&)> isOnScreen)
{
    const char* path = g_getenv(variable);
    if (!path || !*path)
        return nullptr;
    return std::make_unique<WindowsReport>(path, std::move(registry), std::move(isOnScreen));
}

WindowsReport::WindowsReport(std::filesystem::path file, std::shared_ptr<WindowRegistry> registry,
    std::function<bool(const WindowState&)> isOnScreen)
    : file_(std::move(file))
    , registry_(std::move(registry))
    , isOnScreen_(std::move(isOnScreen))
{
    connections_.emplace_back(registry_->windowsChanged.connect([this] {
        watchWindows();
        refresh();
    }));
    connections_.emplace_back(registry_->store()->entriesChanged.connect([this] { refresh(); }));
    watchWindows();
    refresh();
}

WindowsReport::~WindowsReport() = default;

void WindowsReport::watchWindows()
{
    windowConnections_.clear();
    auto changed = [this] { refresh(); };
    for (auto& window : registry_->windows()) {
        windowConnections_.emplace_back(window->currentSpaceID.changed.connect(changed));
        windowConnections_.emplace_back(window->selectedEntryID.changed.connect(changed));
        if (auto entry = window->selectedEntry()) {
            if (auto session = registry_->store()->existingSession(*entry)) {
                windowConnections_.emplace_back(session->isAwaitingFirstPaint.changed.connect(changed));
                windowConnections_.emplace_back(session->committedPage.changed.connect(changed));
                windowConnections_.emplace_back(session->url.changed.connect(changed));
                windowConnections_.emplace_back(session->failure.changed.connect(changed));
                windowConnections_.emplace_back(session->insecureWarning.changed.connect(changed));
                windowConnections_.emplace_back(session->pageNotes.changed.connect(changed));
            }
        }
    }
}

nlohmann::json WindowsReport::snapshot()
{
    auto windows = nlohmann::json::array();
    int64_t now = g_get_monotonic_time();
    for (auto& window : registry_->windows()) {
        auto& times = times_[window.get()];
        nlohmann::json item;
        item["space"] = window->currentSpaceID.get().string();
        auto entry = window->selectedEntry();
        item["entry"] = entry ? nlohmann::json(entry->id().string()) : nlohmann::json();
        auto tab = entry ? registry_->store()->tab(*entry) : nullptr;
        item["url"] = tab && tab->url() ? nlohmann::json(tab->url()->string()) : nlohmann::json();
        bool onScreen = isOnScreen_ && isOnScreen_(*window);
        item["onScreen"] = onScreen;
        if (onScreen && !times.shownAt)
            times.shownAt = now;
        auto session = entry ? registry_->store()->existingSession(*entry) : nullptr;
        bool painted = session && session->committedPage.get() && !session->isAwaitingFirstPaint.get();
        if (onScreen && painted && !times.paintedAt)
            times.paintedAt = now;
        item["failure"] = bool(session && session->failure.get());
        item["insecureWarning"] = bool(session && session->insecureWarning.get());
        item["heldMove"] = bool(session && session->pageNotes.get().heldMove);
        item["shownAt"] = times.shownAt ? nlohmann::json(*times.shownAt) : nlohmann::json();
        item["paintedAt"] = times.paintedAt ? nlohmann::json(*times.paintedAt) : nlohmann::json();
        windows.push_back(item);
    }
    return nlohmann::json { { "windows", windows } };
}

void WindowsReport::refresh()
{
    // A selection change re-enters through the signals it fires.
    if (isWriting_)
        return;
    isWriting_ = true;
    watchWindows();
    auto text = snapshot().dump(2);
    auto temporary = file_;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file_, error);
    if (error)
        chromeLog().error("The windows report could not be written: {}", error.message());
    isWriting_ = false;
}

} // namespace tavro

// The live page of a sidebar entry and the pop-up attached to it, watched for
// what a tab row or a pinned tile shows of them: capture and blocked items.
// Only a live page counts: watching never makes a page for its tab.
#pragma once

#include "platform/Connection.h"
#include "sidebar/CaptureDevices.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavro {

class PageSession;
class SidebarEntry;
class WindowState;

class EntryPageWatch {
public:
    // `changed` is told after every refresh and whenever the watched pages'
    // capture or notes change.
    EntryPageWatch(std::shared_ptr<SidebarEntry>, std::shared_ptr<WindowState>, std::function<void()> changed);

    // Looks for the entry's page and pop-up again, binding to them when they
    // are not the ones watched.
    void refresh();

    std::shared_ptr<PageSession> page() const { return page_.lock(); }
    // What a row or a tile shows of the page: the items it had blocked (none
    // without a live page) and the devices the tab captures with.
    int blockedCount() const;
    CaptureDevices capture() const;

private:
    void bind(std::shared_ptr<PageSession> page, std::shared_ptr<PageSession> popup);

    std::shared_ptr<SidebarEntry> entry_;
    std::shared_ptr<WindowState> window_;
    std::function<void()> changed_;
    std::weak_ptr<PageSession> page_;
    std::weak_ptr<PageSession> popup_;
    std::vector<Connection> connections_;
};

} // namespace tavro

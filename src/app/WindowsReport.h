// A report of the open browser windows for programs that watch this one run
// (the end-to-end tests and the start-up benchmark): each window's space,
// selected entry and its page's address, whether that page has the keyboard,
// the page of its tab's pop-up,
// whether the window is on screen, when it first showed and first painted a
// page (on the monotonic clock), and what its widgets show: the command bar
// field's text and selection, the sidebar's tab rows and pinned tiles, where
// its site button and first blocked note lie, whether the site menu is open
// and shown, where its blocking switch and downloads picker lie, the items
// of an open tab menu, where the pop-up card and its buttons lie, what the
// Library shows while it is open, the order of the spaces, how often the
// window switched space, the space pager's position, title and "Space
// Options" button, and an open space menu's items.
// Beside the windows, the windowing system the program draws through
// ("backend": "wayland" or "x11") and the Quick Search card ("quickSearch"):
// whether it is shown and its panel on screen and active, the hot key's
// registration and why it failed, the panel's frame, the field's text,
// selection, focus and centre, and the results page's centre, address and
// load state.
// Written, whole and atomically, to the file named by the environment
// variable TAVRO_WINDOWS_REPORT after every change; nothing is written
// without it.
#pragma once

#include "platform/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class BrowserWindowRoot;
class QuickSearchController;
class WindowRegistry;
class WindowState;

class WindowsReport {
public:
    static constexpr const char* variable = "TAVRO_WINDOWS_REPORT";
    // Finds the window on screen that shows a window state.
    using FindRoot = std::function<BrowserWindowRoot*(const WindowState&)>;

    // None when the variable is not set.
    static std::unique_ptr<WindowsReport> fromEnvironment(std::shared_ptr<WindowRegistry>, FindRoot);

    WindowsReport(std::filesystem::path, std::shared_ptr<WindowRegistry>, FindRoot);
    ~WindowsReport();

    void watchQuickSearch(std::shared_ptr<QuickSearchController>);
    static nlohmann::json describe(QuickSearchController&);

    // Something the report shows may have changed.
    void refresh();
    nlohmann::json snapshot();

    // What a window's widgets show: whether it is mapped, whether it has the
    // keyboard ("active"), its size ("size") and where the pointer is over
    // its surface ("pointer"; null while elsewhere), the command bar
    // field ("commandBar": text, selection start and end in characters; null
    // while closed), the titles of the sidebar's tab rows ("rows") and where
    // each lies ("rowPlaces"), the items of the open menu of a row or a tile
    // ("tabMenu": label, whether enabled, centre; null while none is open;
    // "tabMenuOf": the title of its row or the label of its tile) and
    // the pop-up card once it has grown in ("popupCard": its centre and those
    // of its "move" and "close" buttons; null without one);
    // and, for drag and drop, each row's insertion line and whether it is
    // lifted, the folder rows ("folders"), the count of lifted views, whether
    // a sidebar drag is going, the shown page's list (its top, bottom and
    // scroll offset), the pinned grid's centre and height, and every popover
    // of the window ("popovers": kind, what it belongs to, whether it is
    // visible and mapped and whether its surface is), and the windows shown
    // over it ("dialogs": heading, whether modal).
    static nlohmann::json describe(BrowserWindowRoot*);

private:
    void watchWindows();
    void write(const std::string&);

    std::filesystem::path file_;
    std::shared_ptr<WindowRegistry> registry_;
    std::shared_ptr<QuickSearchController> quickSearch_;
    FindRoot findRoot_;
    std::string written_;
    unsigned pollSource_ = 0;
    struct Times {
        std::optional<int64_t> shownAt;
        std::optional<int64_t> paintedAt;
        std::optional<int> spaceSwitches;
    };
    std::map<const WindowState*, Times> times_;
    std::vector<Connection> connections_;
    std::vector<Connection> windowConnections_;
    std::map<const WindowState*, Connection> spaceSwitchCounts_;
    bool isWriting_ = false;
};

} // namespace tavro

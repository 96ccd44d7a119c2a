// The Library: a rounded glass card over the browser window while the
// window's Library holds a section, with the section bar, the search field
// and the current section's list. It changes no stored data itself: it
// switches and closes the Library through the window state, and every action
// on a row is the list's. It owns what the lists share: the search text, the
// numbered list keys and the keyboard router of its stops. The layer it sits
// in gives it at most 760 × 540, with at least 16 of window around it.
#pragma once

#include "library/LibraryKeyboard.h"
#include "library/LibrarySearchField.h"
#include "store/LibraryKey.h"
#include "window/LibrarySection.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class FaviconStore;
class GlassPanel;
class LibraryArchiveList;
class LibraryBookmarkList;
class LibraryHistoryList;
class LibrarySectionBar;
class WindowState;

class LibraryPanel : public Gtk::Widget {
public:
    LibraryPanel(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~LibraryPanel() override;

    static constexpr int maximumWidth = 760;
    static constexpr int maximumHeight = 540;
    static constexpr int windowMargin = 16;

    // The section before or after `section` in the bar's order; the same
    // section at either end.
    static LibrarySection adjacentSection(LibrarySection section, bool forward);

    LibrarySearchField& searchField() { return search_; }
    LibrarySectionBar& sectionBar() { return *sectionBar_; }
    LibraryKeyboard& keyboard() { return *keyboard_; }
    Gtk::Widget& card();
    LibraryHistoryList* historyList() const { return history_; }
    LibraryBookmarkList* bookmarkList() const { return bookmarks_; }
    LibraryArchiveList* archiveList() const { return archive_; }
    LibrarySection section() const { return section_; }
    // What the panel shows, for the windows report (LibraryPanel+Report.cpp).
    nlohmann::json report();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    // Only the card takes the pointer: around it the window's scrim does.
    bool contains_vfunc(double x, double y) const override;

private:
    // The current section's list, as the panel drives it.
    struct SectionList {
        Gtk::Widget* widget = nullptr;
        std::function<void(const std::string&)> setQuery;
        std::function<void(const LibraryKeyPress&)> sendKey;
    };

    void showSection(LibrarySection);
    SectionList makeList(LibrarySection);
    void setQuery(const std::string&);
    void handleSearchKey(LibraryKey);
    void perform(const LibraryStopAction&);

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<LibraryKeyboard> keyboard_;
    LibrarySection section_ = LibrarySection::history;
    std::string query_;
    int64_t keySerial_ = 0;

    GlassPanel* glass_ = nullptr;
    Gtk::Box content_;
    LibrarySectionBar* sectionBar_ = nullptr; // managed
    Gtk::Box searchRow_;
    LibrarySearchField search_;
    Gtk::Box listArea_;
    SectionList list_;
    LibraryHistoryList* history_ = nullptr;
    LibraryBookmarkList* bookmarks_ = nullptr;
    LibraryArchiveList* archive_ = nullptr;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro

// One pinned tab in the pinned grid: a rounded tile with the site's icon. A
// click selects the tab. The tile carries the capture badge (a click stops
// the capture) and, while its page has blocked pop-ups or redirects, a small
// hand at its top-leading corner that opens the site menu on them. Like a
// tab row it reads its tab's page only while the page is live.
#pragma once

#include "platform/Connection.h"
#include "sidebar/CaptureDevices.h"
#include "sidebar/EntryPageWatch.h"

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavro {

class CaptureGlyphSlot;
class FaviconStore;
class FaviconView;
class PageSession;
class SidebarEntry;
class Tab;
class TabMenuPopover;
class WindowState;

class PinnedTile : public Gtk::Overlay {
public:
    PinnedTile(std::shared_ptr<SidebarEntry>, std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~PinnedTile() override;

    const std::shared_ptr<SidebarEntry>& entry() const { return entry_; }

    void select();
    void showBlocked();
    TabMenuPopover& menu();

    bool isSelected() const { return selected_; }
    int blockedCount() const { return blockedCount_; }
    CaptureDevices capture() const { return capture_; }
    std::string helpText() const;
    std::string accessibleLabel() const;
    Gtk::Button& button() { return *button_; }
    Gtk::Button& blockedMark() { return *mark_; }
    CaptureGlyphSlot& captureBadge() { return *badge_; }
    FaviconView& favicon() { return *favicon_; }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void refreshSelection();
    void refreshTab();
    void refreshSession();
    void refreshPageState();
    void refreshTexts();

    std::shared_ptr<SidebarEntry> entry_;
    std::shared_ptr<WindowState> window_;
    std::shared_ptr<Tab> tab_;

    Gtk::Button* button_ = nullptr; // managed children
    FaviconView* favicon_ = nullptr;
    Gtk::Button* mark_ = nullptr;
    CaptureGlyphSlot* badge_ = nullptr;

    bool selected_ = false;
    int blockedCount_ = 0;
    CaptureDevices capture_;

    EntryPageWatch pageWatch_;
    Connection selectionConnection_;
    Connection tabConnection_;
    Connection popupsConnection_;
};

} // namespace tavro

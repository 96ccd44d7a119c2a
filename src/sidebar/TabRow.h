// The sidebar row of one unpinned tab, loose on a space page or inside a
// folder: its favicon and title, the note of what its page blocked, the glyph
// while it uses the camera or microphone, and the close button. A click
// selects the tab; the close button, or a middle click on the row, closes
// it. It reads the tab's page only while the page is live: drawing a row
// never starts a page.
#pragma once

#include "design/HoverRow.h"
#include "platform/Connection.h"
#include "sidebar/BlockedNoteLayout.h"
#include "sidebar/CaptureTexts.h"
#include "sidebar/EntryPageWatch.h"
#include "sidebar/SelectionFillKey.h"
#include "sidebar/SidebarRowContext.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <vector>

namespace tavro {

class BlockedNoteSlot;
class CaptureGlyphSlot;
class FaviconView;
class IconButton;
class PageSession;
class SidebarEntry;
class Tab;
class TabMenuPopover;
class WindowState;

class TabRow : public HoverRow {
public:
    // `inSelectionLayer`: the row sits on a space page whose selection fill
    // follows it.
    TabRow(std::shared_ptr<SidebarEntry>, std::shared_ptr<WindowState>, bool inSelectionLayer, SidebarRowContext);
    ~TabRow() override;

    const std::shared_ptr<SidebarEntry>& entry() const { return entry_; }
    SelectionFillKey selectionKey() const { return key_; }

    void select();
    void close();

    std::string title() const { return title_->get_text(); }
    IconButton& closeButton() { return *close_; }
    // The note and the glyphs are made when first needed: most rows never
    // show them, and a long list makes its rows quickly without them.
    BlockedNoteSlot& blockedNote();
    // The glyph beside the close button (shown on hover) and the one in the
    // close button's place (shown at rest).
    CaptureGlyphSlot& leadingGlyph();
    CaptureGlyphSlot& trailingGlyph();
    FaviconView& favicon() { return *favicon_; }
    TabMenuPopover& menu();
    // The room the row keeps for its trailing controls at rest, and the
    // note's form, for the width the row has now.
    double restingTrailingWidth() const;
    BlockedNoteLayout::Form noteForm() const;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    BlockedNoteRoom noteRoom(int width) const;
    void refreshSelection();
    void refreshTab();
    void refreshSession();
    void refreshPageState();
    void refreshReveal();
    void makeGlyphs();
    void watchMiddleClicks();

    std::shared_ptr<SidebarEntry> entry_;
    std::shared_ptr<WindowState> window_;
    std::shared_ptr<Tab> tab_;
    bool inSelectionLayer_;
    SidebarRowContext context_;
    SelectionFillKey key_;

    // Managed widgets, owned by GTK through the row.
    Gtk::Box* content_ = nullptr;
    FaviconView* favicon_ = nullptr;
    Gtk::Label* title_ = nullptr; // managed
    Gtk::Box* trailing_ = nullptr;
    BlockedNoteSlot* note_ = nullptr;
    Gtk::Box* glyphs_ = nullptr;
    CaptureGlyphSlot* leadingGlyph_ = nullptr;
    Gtk::Overlay* closePlace_ = nullptr;
    IconButton* close_ = nullptr;
    CaptureGlyphSlot* trailingGlyph_ = nullptr;

    int blockedCount_ = 0;
    CaptureDevices capture_;

    EntryPageWatch pageWatch_;
    Connection selectionConnection_;
    Connection tabConnection_;
    Connection popupsConnection_;
};

} // namespace tavro

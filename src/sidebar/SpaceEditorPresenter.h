// Shows the space editor for a window: it watches the window's editor
// request and opens the editor as a popover over the sidebar, pointing at
// the New Space button for a new space and at the space's title to edit one
// (at the sidebar's bottom or top edge while those are out of reach). The
// editor's theme changes become the window's theme preview; when it
// finishes, or the window drops the editing state, it closes.
#pragma once

#include "platform/Connection.h"
#include "window/WindowState.h"

#include <memory>
#include <optional>
#include <vector>

namespace Gtk {
class Widget;
}

namespace tavro {

class SpaceEditor;

class SpaceEditorPresenter {
public:
    // `sidebar` holds the popover; it outlives the presenter.
    SpaceEditorPresenter(std::shared_ptr<WindowState>, Gtk::Widget& sidebar);
    ~SpaceEditorPresenter();
    SpaceEditorPresenter(const SpaceEditorPresenter&) = delete;
    SpaceEditorPresenter& operator=(const SpaceEditorPresenter&) = delete;

    // The editor shown now, if any.
    SpaceEditor* editor() const { return editor_.get(); }

private:
    void refresh();
    void open();
    void close();
    void dropClosedEditors();
    void releaseEditors();

    std::shared_ptr<WindowState> window_;
    Gtk::Widget& sidebar_; // not owned: the browser window holds both
    std::unique_ptr<SpaceEditor> editor_;
    std::optional<WindowState::SpaceEditRequest> shownRequest_;
    // Editors on their way out, kept until their popover has closed.
    std::vector<std::unique_ptr<SpaceEditor>> closing_;
    std::vector<Connection> connections_;
    Connection idle_;
};

} // namespace tavro

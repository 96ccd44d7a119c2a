// Shows the space editor of a window while the window creates a space
// (`isCreatingSpace`) or edits one (`spaceInEditor`): a popover over the
// sidebar that points at the New Space button, or at the edited space's title
// on its page. It opens once that place rests on screen inside the sidebar (a
// page sliding in, a sidebar peeking in), so it never opens outside the
// window. The editor's theme changes become the window's theme preview; when
// it finishes the editing ends, and a space it created becomes the window's
// current space.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "window/WindowState.h"

#include <gdkmm/rectangle.h>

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

    // The editor shown now, or about to show once its place rests, if any.
    SpaceEditor* editor() const { return editor_.get(); }

    // Where an editor points: a rectangle of the sidebar, and whether it rests
    // where the person sees it (on a page on screen, inside the sidebar).
    struct Anchor {
        Gdk::Rectangle rect;
        bool isPlaced = false;
    };

private:
    // What the window asks for: a new space (no id) or the space with the id.
    struct Request {
        std::optional<Uuid> spaceID;
        bool operator==(const Request&) const = default;
    };

    std::optional<Request> wanted() const;
    void refresh();
    void open(const Request&);
    Anchor anchor(const Request&) const;
    // Each frame until the editor's place rests: pops the editor up there.
    bool place();
    void finished(const Request&, const std::shared_ptr<Space>& result);
    void close();
    void dropClosedEditors();
    void releaseEditors();

    std::shared_ptr<WindowState> window_;
    Gtk::Widget& sidebar_; // not owned: the browser window holds both
    std::unique_ptr<SpaceEditor> editor_;
    std::optional<Request> shownRequest_;
    // Counts the editors made, so that only the one shown now ends the editing.
    int editorNumber_ = 0;
    std::optional<Gdk::Rectangle> lastAnchor_;
    int waitedFrames_ = 0;
    unsigned placeTick_ = 0;
    // Editors on their way out, kept until their popover has closed.
    std::vector<std::unique_ptr<SpaceEditor>> closing_;
    std::vector<Connection> connections_;
    Connection idle_;
};

} // namespace tavro

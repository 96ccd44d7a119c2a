#include "sidebar/SpaceEditorPresenter.h"

#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"

#include <glibmm/main.h>

#include <algorithm>

namespace tavro {

namespace {

// The first shown descendant with the CSS class, in tree order.
GtkWidget* shownWithClass(GtkWidget* top, const char* cssClass)
{
    if (!gtk_widget_get_mapped(top))
        return nullptr;
    if (gtk_widget_has_css_class(top, cssClass))
        return top;
    for (auto* child = gtk_widget_get_first_child(top); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = shownWithClass(child, cssClass))
            return found;
    }
    return nullptr;
}

} // namespace

SpaceEditorPresenter::SpaceEditorPresenter(std::shared_ptr<WindowState> window, Gtk::Widget& sidebar)
    : window_(std::move(window))
    , sidebar_(sidebar)
{
    auto refresh = [this] { this->refresh(); };
    connections_.emplace_back(window_->spaceEditRequest.changed.connect(refresh));
    connections_.emplace_back(window_->spaceInEditor.changed.connect(refresh));
    connections_.emplace_back(window_->isCreatingSpace.changed.connect(refresh));
    // A sidebar going with its window takes the popovers' parent with it:
    // they let go of it first.
    connections_.emplace_back(sidebar_.signal_destroy().connect([this] { releaseEditors(); }));
    refresh();
}

SpaceEditorPresenter::~SpaceEditorPresenter()
{
    connections_.clear();
    releaseEditors();
}

void SpaceEditorPresenter::releaseEditors()
{
    shownRequest_.reset();
    if (editor_)
        closing_.push_back(std::move(editor_));
    for (auto& editor : closing_)
        editor->unparent();
    closing_.clear();
}

void SpaceEditorPresenter::refresh()
{
    auto& request = window_->spaceEditRequest.get();
    bool editing = window_->spaceInEditor.get() || window_->isCreatingSpace.get();
    if (!request || !editing) {
        close();
        // The window dropped the editing state (a space sheet closed every
        // popover, the space went): the request goes with it.
        if (request)
            window_->endSpaceEditing();
        return;
    }
    if (editor_ && shownRequest_ == request)
        return;
    close();
    open();
}

void SpaceEditorPresenter::open()
{
    auto request = *window_->spaceEditRequest.get();
    auto store = window_->store();
    std::shared_ptr<Space> space;
    if (request.kind == WindowState::SpaceEditRequest::Kind::edit) {
        space = request.spaceID ? store->space(*request.spaceID) : nullptr;
        if (!space) {
            window_->endSpaceEditing();
            return;
        }
    }
    std::optional<Uuid> previewedSpace = space ? std::optional(space->id()) : std::nullopt;
    std::weak_ptr<WindowState> weakWindow = window_;
    auto preview = [weakWindow, previewedSpace](const std::optional<SpaceTheme>& theme) {
        auto window = weakWindow.lock();
        if (!window)
            return;
        if (theme)
            window->withAnimation(SharedAnimations::quickSpring,
                [&] { window->setThemePreview(ThemePreview { previewedSpace, *theme }); });
        else
            window->clearThemePreview(previewedSpace);
    };
    editor_ = std::make_unique<SpaceEditor>(preview,
        [this](const std::shared_ptr<Space>&) {
            // Only the editor shown now ends the editing; one being replaced
            // finishes quietly.
            if (!editor_ || !editor_->isDone())
                return;
            close();
            window_->endSpaceEditing();
        },
        std::make_shared<SpaceDraft>(store, space));
    shownRequest_ = request;

    bool isNew = request.kind == WindowState::SpaceEditRequest::Kind::newSpace;
    GtkWidget* sidebar = GTK_WIDGET(sidebar_.gobj());
    GtkWidget* anchor = shownWithClass(sidebar, isNew ? "new-space-button" : "space-title-row");
    graphene_rect_t bounds;
    Gdk::Rectangle pointing;
    if (anchor && gtk_widget_compute_bounds(anchor, sidebar, &bounds)) {
        pointing = Gdk::Rectangle(int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height));
    } else {
        int width = std::max(1, sidebar_.get_width());
        pointing = Gdk::Rectangle(0, isNew ? std::max(0, sidebar_.get_height() - 1) : 0, width, 1);
    }
    editor_->set_parent(sidebar_);
    editor_->set_position(isNew ? Gtk::PositionType::TOP : Gtk::PositionType::BOTTOM);
    editor_->set_pointing_to(pointing);
    editor_->popup();
    editor_->nameField().grab_focus();
}

void SpaceEditorPresenter::close()
{
    shownRequest_.reset();
    if (!editor_)
        return;
    closing_.push_back(std::move(editor_));
    // Closing runs the editor's own end (a cancel when it had not finished),
    // which no longer reaches the window: it is not the editor shown now.
    closing_.back()->popdown();
    idle_ = Glib::signal_idle().connect([this] {
        dropClosedEditors();
        return false;
    });
}

void SpaceEditorPresenter::dropClosedEditors()
{
    std::erase_if(closing_, [](auto& editor) {
        if (editor->get_visible())
            return false;
        editor->unparent();
        return true;
    });
}

} // namespace tavro

#include "sidebar/SpaceEditorPresenter.h"

#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpaceTitleRow.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// A place that never comes to rest (a sidebar kept out of the window) does
// not hold the editor back for longer than this.
constexpr int framesToWaitForAPlace = 120;

// The first shown descendant with the CSS class, in tree order, not looking
// inside widgets with the class `skipped`.
GtkWidget* shownWithClass(GtkWidget* top, const char* cssClass, const char* skipped = nullptr)
{
    if (!gtk_widget_get_mapped(top))
        return nullptr;
    if (gtk_widget_has_css_class(top, cssClass))
        return top;
    if (skipped && gtk_widget_has_css_class(top, skipped))
        return nullptr;
    for (auto* child = gtk_widget_get_first_child(top); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = shownWithClass(child, cssClass, skipped))
            return found;
    }
    return nullptr;
}

// A widget's bounds in the sidebar's coordinates, as whole pixels.
std::optional<Gdk::Rectangle> boundsIn(Gtk::Widget& widget, Gtk::Widget& sidebar)
{
    graphene_rect_t bounds;
    if (!widget.get_mapped() || !gtk_widget_compute_bounds(widget.gobj(), sidebar.gobj(), &bounds)
        || bounds.size.width < 1 || bounds.size.height < 1)
        return std::nullopt;
    int left = int(std::floor(bounds.origin.x)), top = int(std::floor(bounds.origin.y));
    int right = int(std::ceil(bounds.origin.x + bounds.size.width));
    int bottom = int(std::ceil(bounds.origin.y + bounds.size.height));
    return Gdk::Rectangle(left, top, right - left, bottom - top);
}

bool liesInside(const Gdk::Rectangle& rect, int width, int height)
{
    return rect.get_x() >= 0 && rect.get_y() >= 0 && rect.get_x() + rect.get_width() <= width
        && rect.get_y() + rect.get_height() <= height;
}

// The rectangle moved and cut to lie inside the sidebar: a popover pointing
// outside its parent is placed outside the window.
Gdk::Rectangle keptInside(Gdk::Rectangle rect, int width, int height)
{
    int w = std::clamp(rect.get_width(), 1, std::max(width, 1));
    int h = std::clamp(rect.get_height(), 1, std::max(height, 1));
    int x = std::clamp(rect.get_x(), 0, std::max(width - w, 0));
    int y = std::clamp(rect.get_y(), 0, std::max(height - h, 0));
    return Gdk::Rectangle(x, y, w, h);
}

} // namespace

SpaceEditorPresenter::SpaceEditorPresenter(std::shared_ptr<WindowState> window, Gtk::Widget& sidebar)
    : window_(std::move(window))
    , sidebar_(sidebar)
{
    auto refresh = [this] { this->refresh(); };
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
    if (placeTick_)
        sidebar_.remove_tick_callback(std::exchange(placeTick_, 0));
    shownRequest_.reset();
    if (editor_)
        closing_.push_back(std::move(editor_));
    for (auto& editor : closing_)
        editor->unparent();
    closing_.clear();
}

std::optional<SpaceEditorPresenter::Request> SpaceEditorPresenter::wanted() const
{
    if (window_->isCreatingSpace.get())
        return Request {};
    if (auto& space = window_->spaceInEditor.get())
        return Request { space->id() };
    return std::nullopt;
}

void SpaceEditorPresenter::refresh()
{
    auto request = wanted();
    if (!request) {
        close();
        return;
    }
    if (editor_ && shownRequest_ == request)
        return;
    close();
    open(*request);
}

void SpaceEditorPresenter::open(const Request& request)
{
    auto store = window_->store();
    std::shared_ptr<Space> space;
    if (request.spaceID) {
        space = store->space(*request.spaceID);
        if (!space) {
            window_->endSpaceEditing();
            return;
        }
    }
    std::weak_ptr<WindowState> weakWindow = window_;
    auto preview = [weakWindow, previewedSpace = request.spaceID](const std::optional<SpaceTheme>& theme) {
        auto window = weakWindow.lock();
        if (!window)
            return;
        if (theme)
            window->withAnimation(SharedAnimations::quickSpring,
                [&] { window->setThemePreview(ThemePreview { previewedSpace, *theme }); });
        else
            window->clearThemePreview(previewedSpace);
    };
    int number = ++editorNumber_;
    editor_ = std::make_unique<SpaceEditor>(preview,
        [this, number, request](const std::shared_ptr<Space>& result) {
            // An editor being replaced finishes quietly.
            if (editor_ && number == editorNumber_)
                finished(request, result);
        },
        std::make_shared<SpaceDraft>(store, space));
    shownRequest_ = request;
    editor_->set_parent(sidebar_);
    editor_->set_position(request.spaceID ? Gtk::PositionType::BOTTOM : Gtk::PositionType::TOP);

    // The place may still be moving (the page of a space switched to slides
    // in, a hidden sidebar peeks in): the editor opens once it rests.
    lastAnchor_ = anchor(request).rect;
    waitedFrames_ = 0;
    placeTick_ = sidebar_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return place(); });
}

SpaceEditorPresenter::Anchor SpaceEditorPresenter::anchor(const Request& request) const
{
    auto& sidebar = const_cast<Gtk::Widget&>(sidebar_);
    int width = std::max(1, sidebar.get_width()), height = std::max(1, sidebar.get_height());
    auto* top = GTK_WIDGET(sidebar.gobj());
    if (!request.spaceID) {
        auto* button = shownWithClass(top, "new-space-button", "space-pager");
        auto bounds = button ? boundsIn(*Glib::wrap(button), sidebar) : std::nullopt;
        if (!bounds)
            return { Gdk::Rectangle(0, height - 1, width, 1), true };
        return { *bounds, liesInside(*bounds, width, height) };
    }

    auto* pagerWidget = shownWithClass(top, "space-pager");
    auto* pager = pagerWidget ? dynamic_cast<SpacePager*>(Glib::wrap(pagerWidget)) : nullptr;
    auto* page = pager ? pager->builtPage(*request.spaceID) : nullptr;
    auto* title = page ? page->titleRow() : nullptr;
    auto titleBounds = title ? boundsIn(*title, sidebar) : std::nullopt;
    auto visible = page ? boundsIn(page->scroller(), sidebar) : std::nullopt;
    if (!titleBounds || !visible) {
        // No page to point at yet: the top of the pages.
        auto pagerBounds = pager ? boundsIn(*pager, sidebar) : std::nullopt;
        int y = pagerBounds ? pagerBounds->get_y() : 0;
        return { Gdk::Rectangle(0, y, width, 1), !pager };
    }
    // A title scrolled out of the page's view: the top of the view.
    int topY = std::max(titleBounds->get_y(), visible->get_y());
    int bottomY = std::max(std::min(titleBounds->get_y() + titleBounds->get_height(),
                               visible->get_y() + visible->get_height()),
        topY + 1);
    Gdk::Rectangle rect(titleBounds->get_x(), topY, titleBounds->get_width(), bottomY - topY);
    return { rect, page->isOnScreen() && liesInside(rect, width, height) };
}

bool SpaceEditorPresenter::place()
{
    if (!editor_ || !shownRequest_) {
        placeTick_ = 0;
        return false;
    }
    auto now = anchor(*shownRequest_);
    bool rests = now.isPlaced && lastAnchor_ == now.rect;
    lastAnchor_ = now.rect;
    if (!rests && ++waitedFrames_ < framesToWaitForAPlace)
        return true;
    placeTick_ = 0;
    editor_->set_pointing_to(keptInside(now.rect, sidebar_.get_width(), sidebar_.get_height()));
    editor_->popup();
    editor_->nameField().grab_focus();
    return false;
}

void SpaceEditorPresenter::finished(const Request& request, const std::shared_ptr<Space>& result)
{
    close();
    window_->endSpaceEditing();
    // A space made here becomes the window's current one.
    if (!request.spaceID && result && !window_->isClosed())
        window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->switchToSpace(result->id(), true); });
}

void SpaceEditorPresenter::close()
{
    shownRequest_.reset();
    if (placeTick_)
        sidebar_.remove_tick_callback(std::exchange(placeTick_, 0));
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

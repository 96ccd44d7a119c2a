/*
 * Puts a vertical scroller inside an edge fade and keeps both in step with the scroller's vertical
 * adjustment. Whenever the adjustment moves or changes its range, the geometry is read anew and
 * decides which ends fade. A reveal reads the same geometry, asks the `reveal` callback for an
 * offset and springs there; each step writes the adjustment, so the fade follows the glide by the
 * ordinary signals.
 */
#include "library/LibraryScrollList.h"

#include "design/ChildWidgets.h"
#include "design/Springs.h"
#include "library/LibraryRecyclingList.h"
#include "sidebar/ScrollEdgeFade.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/viewport.h>

#include <cmath>

namespace tavro {

LibraryScrollList* LibraryScrollList::over(LibraryRecyclingList& list)
{
    auto* viewport = Gtk::make_managed<Gtk::Viewport>(Glib::RefPtr<Gtk::Adjustment>(), Glib::RefPtr<Gtk::Adjustment>());
    viewport->set_scroll_to_focus(true);
    viewport->set_child(list);
    auto* scrollList = Gtk::make_managed<LibraryScrollList>(*viewport);
    // Only after the scroll list exists: the scroller gives the viewport its own adjustments when
    // it takes it as child, and the list must watch that one.
    list.follow(scrollList->scroller().get_vadjustment());
    return scrollList;
}

LibraryScrollList::LibraryScrollList(Gtk::Widget& content)
    : Glib::ObjectBase("TavroLibraryScrollList")
    , scrollMotion_(gobj(), [this](double y) { scroller_->get_vadjustment()->set_value(y); })
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("library-scroll-list");
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_child(content);
    fade_ = Gtk::make_managed<ScrollEdgeFade>(*scroller_, fadeLength);
    fade_->set_parent(*this);
    set_vexpand(true);

    auto adjustment = scroller_->get_vadjustment();
    connections_.emplace_back(adjustment->signal_value_changed().connect([this] { geometryChanged(); }));
    connections_.emplace_back(adjustment->signal_changed().connect([this] { geometryChanged(); }));
    stop_ = std::make_unique<LibraryFocusStop>(*this, LibraryFocus::list);
    // Destruction can begin here or in the destructor; both do the same steps, and the second
    // finds nothing left to do.
    connections_.emplace_back(signal_destroy().connect([this] {
        stop_.reset();
        connections_.clear();
        ChildWidgets::unparentChildren(*this);
    }));
}

LibraryScrollList::~LibraryScrollList()
{
    stop_.reset();
    connections_.clear();
    ChildWidgets::unparentChildren(*this);
}

ListScroll LibraryScrollList::geometry() const
{
    auto adjustment = scroller_->get_vadjustment();
    // What lies above the scrolling content inside the scroller (a list
    // view's top inset) is counted in, as the lists' layouts count it.
    double viewport = std::max(double(scroller_->get_height()), adjustment->get_page_size());
    // With a scroller 400 high, a page of 390 and an upper of 1500, 10 lie outside, giving a
    // viewport of 400 and a content height of 1510.
    double outside = viewport - adjustment->get_page_size();
    return ListScroll { adjustment->get_value(), viewport, adjustment->get_upper() + outside };
}

void LibraryScrollList::geometryChanged()
{
    // Set only when an end's flag changes: scrolling in the middle of a long
    // list redraws nothing more.
    auto overflow = ScrollOverflow::of(geometry());
    if (overflow == overflow_)
        return;
    overflow_ = overflow;
    fade_->setOverflow(overflow, get_mapped());
}

void LibraryScrollList::revealHighlighted()
{
    if (!reveal)
        return;
    auto now = geometry();
    auto target = reveal(now);
    if (!target)
        return;
    // Target and starting point come from one reading, so the glide starts at the offset the
    // target was worked out for.
    scrollMotion_.moveTo(now.offset, *target, SharedAnimations::quickSpring, !reduceMotion(*this));
}

} // namespace tavro

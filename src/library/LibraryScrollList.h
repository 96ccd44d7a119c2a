// The scrolling part of every Library list: the rows scroll vertically, an
// end that is cut off fades out over 18 points, and a reveal asked for by the
// list's model glides to the highlighted row with the quick spring (at once
// under Reduce Motion). The list is the Library's `list` keyboard stop: while
// it holds the keyboard, its highlighted row shows the focus ring and the
// hovered look (CSS class `has-keyboard` on the list).
#pragma once

#include "library/LibraryFocusStop.h"
#include "platform/Connection.h"
#include "sidebar/ScrollOverflow.h"
#include "sidebar/SpringMotion.h"
#include "store/ListScroll.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class LibraryRecyclingList;
class ScrollEdgeFade;

class LibraryScrollList : public Gtk::Widget {
public:
    static constexpr double fadeLength = 18;

    // `content` (managed) is what scrolls: a list view, or a viewport.
    explicit LibraryScrollList(Gtk::Widget& content);
    ~LibraryScrollList() override;
    // A managed scroll list over a list that makes cells only for the rows
    // in view: the list sits in a viewport that scrolls a focused cell into
    // view, and follows the scroller.
    static LibraryScrollList* over(LibraryRecyclingList&);

    // The offset that shows the highlighted row, or none; set by the list.
    std::function<std::optional<double>(const ListScroll&)> reveal;
    // The model asked for its highlighted row to be shown.
    void revealHighlighted();
    // A reveal is still on its way.
    bool isGliding() const { return scrollMotion_.isRunning(); }

    // Offset, visible height and content height, counted from the top of the
    // scrolled area (the list's top inset included).
    ListScroll geometry() const;

    Gtk::ScrolledWindow& scroller() { return *scroller_; }

private:
    void geometryChanged();

    Gtk::ScrolledWindow* scroller_ = nullptr; // managed, inside the fade
    ScrollEdgeFade* fade_ = nullptr; // managed, the only child
    ScrollOverflow overflow_;
    SpringMotion scrollMotion_;
    std::unique_ptr<LibraryFocusStop> stop_;
    std::vector<Connection> connections_;
};

} // namespace tavro

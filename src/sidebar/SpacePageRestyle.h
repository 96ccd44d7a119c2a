// Lets GTK style a page's new rows once more inside the window's own pass.
//
// A row is measured, and so styled, as soon as it is made, before the window
// lays it out. GTK styles it then without knowing its ancestors, so it
// assumes that the row's look may follow the state of any of them, and it
// keeps that assumption for the row's life: each later change of hover,
// focus or backdrop above the row (the pointer passing from one widget to
// another anywhere in the window, the window taking or losing the keys)
// then styles every such row again, thousands over long sidebars. Each row
// handed here is marked once at the start of the next frame, which makes
// GTK style it again in that frame's pass over the window, knowing its
// ancestors and keeping only what the row's look depends on.
#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace tavro {

class SpacePageRestyle {
public:
    // `owner` (a page) carries the frame callback and outlives this.
    explicit SpacePageRestyle(Gtk::Widget& owner);
    ~SpacePageRestyle();
    SpacePageRestyle(const SpacePageRestyle&) = delete;
    SpacePageRestyle& operator=(const SpacePageRestyle&) = delete;

    void add(Gtk::Widget& row);

private:
    struct Held;
    bool restyle();

    Gtk::Widget& owner_;
    std::vector<std::unique_ptr<Held>> rows_;
    guint tick_ = 0;
};

} // namespace tavro

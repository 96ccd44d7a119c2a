// The chevron of a folder's header: it points right while the folder is
// closed and turns to point down, with a spring, while it is open. Under
// Reduce Motion it never turns; its symbol changes instead.
#pragma once

#include "platform/Connection.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

namespace tavro {

class FolderChevron : public Gtk::Widget {
public:
    FolderChevron();
    ~FolderChevron() override;

    void setExpanded(bool, bool animated);
    double angle() const { return angle_.value(); }
    const Gtk::Image& image() const { return image_; }

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Image image_;
    SpringMotion angle_; // degrees
    bool isExpanded_ = false;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro

// A rounded floating container (the held-move notice over the page, the
// command bar, the setup overlay): a glass tint with a hairline edge and an
// outer panel shadow, or an opaque raised floor while glass cannot blur what
// lies behind it (see KitLook), Reduce Transparency is on or the window asks
// for opaque glass. Its content counts as being on a floating surface, so
// controls inside never draw glass of their own.
#pragma once

#include <gtkmm/widget.h>

namespace tavro {

class GlassPanel : public Gtk::Widget {
public:
    explicit GlassPanel(double cornerRadius);
    ~GlassPanel() override;

    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return child_; }

    bool isOpaque() const { return opaque_; }

protected:
    void on_map() override;

private:
    void updateForm();

    Gtk::Widget* child_ = nullptr; // owned by GTK as our child
    bool opaque_ = false;
    sigc::connection environmentConnection_;
    sigc::connection lookConnection_;
};

} // namespace tavro

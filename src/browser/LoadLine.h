// The thin line across the top of a page that shows how far its load has
// come, in the current space's colour. It shows only while the page counts
// as loading (the engine's fraud warning is down and its loading state is
// trusted), and it never starts narrower than 4 % so that a load that has
// just begun is seen.
#pragma once

#include "store/GlassFloorRGB.h"
#include "design/SpringValue.h"
#include "engine/FraudWarning.h"
#include "platform/Connection.h"

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace tavro {

class PageSession;

class LoadLine : public Gtk::Widget {
public:
    LoadLine(std::shared_ptr<PageSession>, GlassFloor::RGB color);
    ~LoadLine() override;

    void setColor(GlassFloor::RGB);
    bool isShown() const { return shown_; }
    double fraction() const { return fraction_->target(); }

    static bool isShown(const FraudWarning&, bool loadingAsRead);
    // The share of the width drawn for a progress.
    static double fraction(double progress);
    static constexpr int height = 2;

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    void refresh(bool animated);

    std::shared_ptr<PageSession> session_;
    GlassFloor::RGB color_;
    bool shown_ = false;
    std::unique_ptr<SpringValue> fraction_;
    std::unique_ptr<SpringValue> opacity_;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro

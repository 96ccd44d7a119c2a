// The setup's backdrop: a space theme's wash, drawn larger than the space it
// fills so that its edges never show, turning slowly between 0° and 12° and
// back for as long as it is on screen. It stands still while the desktop
// asks for less motion, and takes up the drift again when that changes.
#pragma once

#include "platform/GObjectRef.h"
#include "store/SpaceTheme.h"

#include <adwaita.h>
#include <gtkmm/widget.h>

namespace tavro {

class SpaceBackdrop;

class DriftingTheme : public Gtk::Widget {
public:
    static constexpr double scale = 1.6;
    static constexpr double driftAngle = 12; // degrees

    explicit DriftingTheme(SpaceTheme);
    ~DriftingTheme() override;

    void setTheme(const SpaceTheme&);
    const SpaceTheme& theme() const;
    bool isDrifting() const { return bool(drift_); }
    // The turn drawn this frame, in degrees.
    double angle() const { return angle_; }

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_map() override;
    void on_unmap() override;

private:
    static void onDriftValue(double value, gpointer self);
    static void onAnimationsSettingChanged(GObject*, GParamSpec*, gpointer self);
    void updateDrift();
    void releaseBackdrop();

    SpaceTheme theme_;
    SpaceBackdrop* backdrop_; // our only child; none once released
    GRef<AdwAnimation> drift_;
    double angle_ = 0;
    gulong settingsHandler_ = 0;
};

} // namespace tavro

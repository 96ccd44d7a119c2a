// The thin loading track between the Quick Search field and the results: a
// 1-point hairline, and while the results load a glint in the space's first
// colour that sweeps from beyond its left end to beyond its right end every
// 1.2 s (a still tinted line under Reduce Motion). The card's view sets
// whether it loads and its tint; the track takes no clicks and is hidden
// from assistive technologies.
#pragma once

#include "design/SpringValue.h"
#include "platform/GObjectRef.h"
#include "store/GlassFloorRGB.h"

#include <gtkmm/widget.h>

namespace tavro {

class QuickSearchTrack : public Gtk::Widget {
public:
    // The glint: a core 180 points long and a glow 1.4 times as long.
    static constexpr double coreLength = 180;
    static constexpr double glowLength = 1.4 * coreLength;
    // How far the glow shows above and below the line.
    static constexpr double glowReach = 8;
    // The still line's opacity under Reduce Motion.
    static constexpr double stillLineOpacity = 0.55;

    QuickSearchTrack();
    ~QuickSearchTrack() override;

    void setLoading(bool);
    bool isLoading() const { return loading_; }
    void setTint(const GlassFloor::RGB&);
    const GlassFloor::RGB& tint() const { return tint_; }
    // The glint is on its way across (not while loading is off, nor under
    // Reduce Motion).
    bool isSweeping() const;

    // Where the glint's leading edge stands `progress` (0 … 1) of the way
    // through one sweep across a track `width` long.
    static double glintOffset(double progress, double width) { return -glowLength + progress * (width + glowLength); }

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;
    void on_map() override;
    void on_unmap() override;

private:
    static void onSweepValue(double value, gpointer self);
    void followSweep();
    void startSweeping();
    void stopSweeping();
    void drawGlint(GtkSnapshot*, double width) const;

    bool loading_ = false;
    GlassFloor::RGB tint_;
    double progress_ = 0;
    SpringValue loadingOpacity_;
    GRef<AdwAnimation> sweep_;
};

} // namespace tavro

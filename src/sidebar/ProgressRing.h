// A small ring that shows how far something has come: a hairline track with
// the share drawn over it in the window's tint, an arc circling once every
// 1.2 s while the share is unknown, or a still dashed circle instead of the
// circling arc. The Library button puts one around its icon while downloads
// run. The owner sets the look; the ring animates between looks itself.
#pragma once

#include "design/SpringValue.h"
#include "platform/GObjectRef.h"
#include "sidebar/ProgressLook.h"

#include <gtkmm/widget.h>

namespace tavro {

class ProgressRing : public Gtk::Widget {
public:
    static constexpr double side = 22;
    static constexpr double lineWidth = 2;

    ProgressRing();
    ~ProgressRing() override;

    const ProgressLook& look() const { return look_; }
    // A new share grows with the soft spring; a change between a known and an
    // unknown share cross-fades with the settle spring. Unanimated, both jump.
    void setLook(const ProgressLook&, bool animated);

    // The share the arc is drawn to now, and where it is heading.
    double drawnFraction() const { return fraction_.value(); }
    double targetFraction() const { return fraction_.target(); }
    // Whether the travelling arc circles.
    bool isSpinning() const;

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    static void onSpinValue(double value, gpointer self);
    void startSpinning();
    void stopSpinning();
    void followSpin();

    ProgressLook look_;
    SpringValue fraction_;
    SpringValue fractionOpacity_;
    SpringValue travellingOpacity_;
    SpringValue stillOpacity_;
    GRef<AdwAnimation> spin_;
    double angle_ = 0; // degrees the travelling arc has turned
};

} // namespace tavro

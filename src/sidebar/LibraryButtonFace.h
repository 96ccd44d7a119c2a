// The drawn face of the sidebar's Library button: the tray icon, lit while
// highlighted, inside the progress ring while downloads run, and the short
// pulse that marks each finished download (a grow to 1.2 and back, or a
// brighten and darken under Reduce Motion). The button decides what the
// face shows; the face only animates it.
#pragma once

#include "design/SpringValue.h"
#include "platform/GObjectRef.h"
#include "sidebar/ProgressLook.h"

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <optional>

namespace tavro {

class ProgressRing;

class LibraryButtonFace : public Gtk::Widget {
public:
    static constexpr double side = 26;
    static constexpr double pulseScale = 1.2;
    static constexpr double pulseBrightness = 0.25;

    LibraryButtonFace();
    ~LibraryButtonFace() override;

    const std::optional<ProgressLook>& ring() const { return ring_; }
    // The ring fades in and out; its look changes in place.
    void setRing(const std::optional<ProgressLook>&, bool animated);
    ProgressRing& ringView() { return *ringView_; }
    // How much of the ring shows (0 … 1) and where that is heading.
    double ringOpacity() const { return ringOpacity_.value(); }
    double ringOpacityTarget() const { return ringOpacity_.target(); }

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool, bool animated);
    // 0 resting … 1 lit.
    double highlight() const { return highlight_.value(); }

    // Runs the pulse once from its off phase; under Reduce Motion the face
    // brightens instead of growing.
    void pulse(bool reduceMotion);
    // The pulse's phase now: 0 off … 1 on (a spring may pass either end).
    double pulseValue() const { return pulseValue_; }
    bool isPulsing() const { return pulsing_; }
    // Whether the last pulse settled in its on phase before turning back.
    bool pulseReachedOn() const { return pulseReachedOn_; }

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    void runPulsePhase(double target);
    void stopPulse();
    static void onPulsePhaseDone(AdwAnimation*, gpointer self);
    void pulsePhaseDone();

    ProgressRing* ringView_ = nullptr; // children, owned through GTK parenting
    Gtk::Image* restingIcon_ = nullptr;
    Gtk::Image* litIcon_ = nullptr;
    std::optional<ProgressLook> ring_;
    bool highlighted_ = false;
    SpringValue ringOpacity_;
    SpringValue highlight_;
    // The pulse runs its phases one after the other: each waits for the
    // spring before it to come to rest.
    GRef<AdwAnimation> pulseAnimation_;
    double pulseValue_ = 0;
    double pulseTarget_ = 0;
    bool pulsing_ = false;
    bool pulseBrightens_ = false;
    bool pulseReachedOn_ = false;
};

} // namespace tavro

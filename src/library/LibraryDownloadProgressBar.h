// The thin bar a download's row shows while it runs: a hairline track with a
// known share filled in the tint from the left (never less than a 4-point
// stub), a segment a third of the bar long travelling across it every 1.2 s
// while the share is unknown, or, when motion is to be kept down, a still
// dashed line instead. The row sets the look; the bar animates itself.
#pragma once

#include "design/SpringValue.h"
#include "platform/GObjectRef.h"

#include <gtkmm/widget.h>

namespace tavro {

struct DownloadBarLook {
    enum class Kind { fraction, travelling, still };
    Kind kind = Kind::still;
    double fraction = 0; // 0 … 1, read only for `fraction`

    static DownloadBarLook of(double fraction) { return { Kind::fraction, fraction }; }
    static DownloadBarLook travelling() { return { Kind::travelling, 0 }; }
    static DownloadBarLook still() { return { Kind::still, 0 }; }

    // Only two fractions compare their shares.
    bool operator==(const DownloadBarLook& other) const
    {
        return kind == other.kind && (kind != Kind::fraction || fraction == other.fraction);
    }
};

class LibraryDownloadProgressBar : public Gtk::Widget {
public:
    static constexpr double width = 96;
    static constexpr double height = 4;
    static constexpr double minimumFill = 4;

    LibraryDownloadProgressBar();
    ~LibraryDownloadProgressBar() override;

    const DownloadBarLook& look() const { return look_; }
    // A share grows with the soft spring; a change between a known and an
    // unknown share settles with the settle spring. Unanimated, both jump.
    void setLook(const DownloadBarLook&, bool animated);

    // The width the fill is drawn to now (0 while no share shows).
    double drawnFillWidth() const;
    // Where the travelling segment's leading edge is, in points from the
    // bar's left; runs from −width/3 to width.
    double segmentOffset() const { return segmentOffset_; }
    bool isTravelling() const;

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    static void onTravelValue(double value, gpointer self);
    void followTravel();
    void startTravelling();
    void stopTravelling();

    DownloadBarLook look_;
    SpringValue fraction_;
    SpringValue fractionOpacity_;
    SpringValue travellingOpacity_;
    SpringValue stillOpacity_;
    GRef<AdwAnimation> travel_;
    double segmentOffset_ = -width / 3;
};

} // namespace tavro

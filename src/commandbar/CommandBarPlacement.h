// Places the command bar panel in the space over the page: centred, 16
// points narrower than the space but at most 640 wide, its top 22 % of the
// height down. It also plays the panel's arrival (a fade, with a slight grow
// from the top centre unless Reduce Motion is on) and departure (a fade), and
// springs the panel's height when its rows change. Only the panel takes
// clicks; the rest of the space lets them through to the scrim below.
//
// The departure fades a picture of the panel taken in its first frame: the
// panel's shadow and glass cost a frame's worth of drawing each time they
// are drawn without a graphics card, and the bar leaves just as the page the
// person asked for starts loading, which waits for every such frame.
#pragma once

#include "design/SpringValue.h"
#include "platform/GObjectRef.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class CommandBarPlacement : public Gtk::Widget {
public:
    static constexpr double maximumWidth = 640;
    static constexpr double sideMargin = 16;
    static constexpr double topShare = 0.22;
    static constexpr double arrivalScale = 0.96;

    struct Frame {
        double x;
        double y;
        double width;
        bool operator==(const Frame&) const = default;
    };
    // Where the bar goes in a space of `width` × `height`.
    static Frame frame(double width, double height);

    CommandBarPlacement();
    ~CommandBarPlacement() override;

    void setBar(Gtk::Widget* bar);
    Gtk::Widget* bar() const { return bar_; }

    void appear();
    // Fades the bar out, then calls `done` (at once under Reduce Motion's jump).
    void disappear(std::function<void()> done);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    void onArrival(double);
    void onHeight(double);
    // Draws the panel once into `picture_`; leaves none when it cannot.
    void takePicture();

    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct Picture {
        graphene_rect_t bounds {}; // in our coordinates, the shadow included
        // Drawn by the software renderer; else by the graphics card.
        std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
        GRef<GdkTexture> texture;
    };

    Gtk::Widget* bar_ = nullptr; // a child of this widget; its owner keeps it
    SpringValue arrival_;
    SpringValue height_;
    bool hasHeight_ = false;
    bool departing_ = false;
    bool scales_ = true;
    std::function<void()> onGone_;
    // While departing: the panel as it left; none before its first frame.
    std::optional<Picture> picture_;
    bool pictureTaken_ = false;
    double drawnOpacity_ = 1; // of the leaving panel, in its last frame
};

} // namespace tavro

// Places the command bar panel in the space over the page: centred, 16
// points narrower than the space but at most 640 wide, its top 22 % of the
// height down. It also plays the panel's arrival (a fade, with a slight grow
// from the top centre unless Reduce Motion is on) and departure (a fade), and
// springs the panel's height when its rows change. Only the panel takes
// clicks; the rest of the space lets them through to the scrim below.
//
// The placement draws the panel's shadows beneath it (the panel's floating
// one and its glass's). Without a graphics card their wide blur costs most
// of a frame each time they are drawn, and they are drawn again whenever
// anything beneath the panel changes, such as the page loading under a bar
// that waits to leave (CommandBarView): so they are blurred once for each
// size of the panel and kept as a picture. The heights a key's new rows
// spring through are not blurred at all: each is drawn from the resting
// height's picture, stretched or cut at its middle.
//
// The departure fades a picture of the panel and its shadows taken in its
// first frame: the panel's glass and text cost a frame's worth of drawing
// each time they are drawn without a graphics card, and the bar leaves just
// as the page the person asked for starts loading, which waits for every
// such frame.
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
    // Draws the panel and its shadow once into `picture_`; leaves none when
    // it cannot.
    void takePicture();
    // The panel's shadows where the panel is, at `opacity`.
    void appendShadow(GtkSnapshot*, double opacity);

    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct Picture {
        graphene_rect_t bounds {}; // in our coordinates, the shadow included
        // Drawn by the software renderer; else by the graphics card.
        std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
        GRef<GdkTexture> texture;
    };
    // Draws `node` into a picture by the software renderer, at the screen's
    // scale and on whole pixels; none when it cannot.
    std::optional<Picture> drawnPicture(GskRenderNode*) const;
    // The shadows of a panel of this size, in its coordinates: while the
    // height springs without a graphics card, the resting height's fitted to
    // this one; else `blurredShadow`'s.
    GskRenderNode* shadowNode(int width, int height);
    // The shadows of a panel of this size as one node made once for that
    // size: drawn again, the same node counts as unchanged, so that a change
    // inside the panel redraws no more than it.
    GskRenderNode* blurredShadow(int width, int height, int scale, bool software);
    struct NodeRelease {
        void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
    };
    // A picture of the shadows blurred for a panel `blurredHeight` tall,
    // drawn for one `height` tall, in the panel's coordinates.
    static graphene_rect_t fittedBounds(const Picture&, int blurredHeight, int height);
    static void paintFitted(cairo_t*, const Picture&, int blurredHeight, int height, double alpha);
    struct Shadow {
        int width = 0;
        int height = 0;
        int scale = 0;
        bool software = false;
        std::optional<Picture> picture; // the software renderer's blur, drawn once
        std::unique_ptr<GskRenderNode, NodeRelease> node;
    };

    Gtk::Widget* bar_ = nullptr; // a child of this widget; its owner keeps it
    // The panel's place as last allocated: its top left corner and scale.
    graphene_point_t barOrigin_ {};
    double barScale_ = 1;
    std::optional<Shadow> shadow_;
    // The resting height's shadow fitted to the height drawn last.
    std::unique_ptr<GskRenderNode, NodeRelease> fitted_;
    // Where the height's spring comes to rest.
    int restingHeight_ = 0;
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

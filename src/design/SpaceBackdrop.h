// Paints a space's colour theme as the backdrop of a window, the settings or
// the guide. While a swipe holder has a blend, it shows that; else its own
// fixed blend; else the theme. A theme change moves the colours with
// quickSpring; a blend is followed at once.
#pragma once

#include "design/BackdropWash.h"
#include "design/SpaceColorBlend.h"
#include "design/SpaceSwipeColor.h"
#include "design/SpringValue.h"
#include "platform/Connection.h"
#include "store/SpaceTheme.h"

#include <gtkmm/widget.h>

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace tavro {

class SpaceBackdrop : public Gtk::Widget {
public:
    explicit SpaceBackdrop(SpaceTheme theme, std::optional<SpaceColorBlend> blend = std::nullopt,
        std::shared_ptr<SpaceSwipeColor> swipe = nullptr);
    ~SpaceBackdrop() override;

    void setTheme(const SpaceTheme& theme);
    const SpaceTheme& theme() const { return theme_; }
    void setBlend(std::optional<SpaceColorBlend> blend);
    void setSwipe(std::shared_ptr<SpaceSwipeColor> swipe);

    // The stops the backdrop shows when at rest (what it animates towards).
    ThemeStops targetStops() const;
    // What it draws this frame.
    BackdropWash currentWash() const;

    // The stops of a theme as every view draws them: over the floor colour.
    static ThemeStops stopsOf(const SpaceTheme& theme);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void onSourcesChanged();
    bool isAtRest() const;
    GskRenderNode* keptNode(const BackdropWash&, const graphene_rect_t& bounds, bool rightToLeft) const;
    GskRenderNode* keepGradient(const BackdropWash&, const graphene_rect_t& bounds, bool rightToLeft);
    bool drawPicturePiece();

    struct NodeRelease {
        void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
    };
    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    static constexpr int pictureRowsPerTurn = 128;
    // The wash last drawn, and at rest its picture: a gradient over the
    // whole window costs the software renderer several milliseconds each
    // frame it is redrawn, and a node made anew each time damages the whole
    // window.
    struct Kept {
        BackdropWash wash;
        float width = 0, height = 0;
        bool rightToLeft = false;
        bool drawnInSoftware = false;
        bool isPicture = false;
        std::unique_ptr<GskRenderNode, NodeRelease> node;
        // The picture while it is drawn, and how far.
        std::unique_ptr<cairo_surface_t, SurfaceRelease> image;
        int rowsDrawn = 0;
    };
    std::optional<Kept> kept_;
    Connection pictureIdle_;

    SpaceTheme theme_;
    std::optional<SpaceColorBlend> blend_;
    std::shared_ptr<SpaceSwipeColor> swipe_;
    Connection swipeConnection_;
    // A theme change animates from the wash last drawn: a pager clears its
    // blend and switches the space in one go, and the old theme must not
    // flash in between.
    std::optional<BackdropWash> lastDrawn_;
    BackdropWash animationStart_;
    std::unique_ptr<SpringValue> themeProgress_;
};

} // namespace tavro

// The ring that marks the chosen one of a set of tiles. Choosing another tile
// moves the ring's frame from the old tile to the new one along a spring;
// when it does not glide (Reduce Motion) the old ring fades out in place
// while the new one fades in. The owner draws the rings it is given and
// redraws when told; frames are read from the tiles at drawing time, so a
// relayout mid-motion is followed.
#pragma once

#include "design/SpringValue.h"

#include <graphene.h>

#include <optional>
#include <vector>

namespace tavro {

class RingGlide {
public:
    struct Ring {
        graphene_rect_t frame;
        double opacity;
    };

    // `space` gives the coordinates of the frames and the frame clock, and is
    // redrawn on every step; it must outlive this value (make it a member).
    explicit RingGlide(Gtk::Widget& space);

    // Rests the ring on `target` (none: no ring). Moving onto the tile it
    // already rests on leaves a running motion alone.
    void moveTo(Gtk::Widget* target, bool glides, const SharedAnimations::Spring&);

    // What to draw now: nothing, one ring (at rest or gliding) or two (fading).
    std::vector<Ring> rings() const;
    bool isMoving() const { return progress_.isAnimating(); }
    Gtk::Widget* target() const { return target_; }

private:
    std::optional<graphene_rect_t> frameOf(Gtk::Widget*) const;
    std::optional<graphene_rect_t> glidingFrame() const;

    Gtk::Widget& space_; // not owned: it owns this value
    Gtk::Widget* target_ = nullptr;
    Gtk::Widget* left_ = nullptr; // the tile a fade leaves
    std::optional<graphene_rect_t> from_; // where a glide set out from
    bool glides_ = true;
    SpringValue progress_;
};

} // namespace tavro

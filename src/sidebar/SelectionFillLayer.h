// The layer behind a space page's rows that carries the selection fill while
// the selection moves between two rows of the page: it takes the highlight
// over from the old row, slides it to the new row with a spring (following
// rows that move meanwhile) and hands it back on arrival. At rest it draws
// nothing and the selected row draws its own fill. It hosts the page's list
// as its content and draws the fill under it.
#pragma once

#include "platform/Connection.h"
#include "sidebar/SelectionFillHandOver.h"
#include "sidebar/SelectionFillTrack.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tavro {

class BrowserStore;
class ControlSurface;
class SelectionRows;

class SelectionFillLayer : public Gtk::Widget {
public:
    // `content` (managed) becomes the layer's child; `rows` tells where the
    // page's selectable rows stand.
    SelectionFillLayer(Gtk::Widget& content, std::shared_ptr<SelectionRows> rows);
    ~SelectionFillLayer() override;

    // The page's update: the key of the selected row on the page (none when
    // no row of the page holds the selection), the keys of all its rows.
    void update(const std::optional<SelectionFillKey>& selected, const std::set<SelectionFillKey>& present,
        bool reduceMotion);
    // Whether the layer draws the fill now; the rows leave theirs out then.
    bool drawsFill() const { return drawsFill_; }
    sigc::signal<void()> drawRuleChanged;

    const SelectionFillHandOver& handOver() const { return handOver_; }
    const SelectionFillTrack& track() const { return track_; }
    // The fill's rectangle as last laid out, in the layer's coordinates.
    std::optional<SidebarRect> fillRect() const;
    double fillOpacity() const { return fade_.value(); }
    // Dims the fill while the selected row is dragged (the dragged entry is
    // the selected one, or the dragged folder holds it), following the
    // process's drag session; `store` tells which folder holds an entry.
    void followLift(std::shared_ptr<BrowserStore> store);
    bool isLifted() const { return isLifted_; }
    // The fill's opacity for the lift now, 1 … `liftedOpacity`.
    double liftOpacity() const { return lift_.value(); }
    // The last rectangle of every row the fill has travelled from or to.
    const std::map<SelectionFillKey, SidebarRect>& rowFrames() const { return drawn_.frames; }
    // Ends a running slide or fade at once.
    void finishAnimations();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    bool drawRule() const;
    void applyDrawRule();
    void selectionChanged(const std::optional<SelectionFillKey>&);
    void finishHandOver(int64_t travel);
    void refreshFrames();
    void applyLift(bool animated);
    std::optional<SidebarRect> currentRect() const;
    std::optional<SelectionFillTrack::End> end(const std::optional<SelectionFillKey>&) const;

    Gtk::Widget& content_; // managed child
    ControlSurface* fill_ = nullptr; // managed child: the fill, in the selected row's own look
    std::shared_ptr<SelectionRows> rows_;

    SelectionFillHandOver handOver_;
    SelectionFillTrack track_;
    SpringMotion progress_;
    SpringMotion fade_; // 1 shown, 0 faded out
    bool fadesOut_ = false;
    SpringMotion lift_; // 1 at rest, dimmed while the selected row is dragged
    bool isLifted_ = false;
    std::shared_ptr<BrowserStore> store_;
    Connection liftConnection_;

    // What was drawn last: the travel goes on from there.
    struct Drawn {
        std::optional<SidebarRect> rect;
        double progress = 1;
        std::map<SelectionFillKey, SidebarRect> frames; // the last rectangle of every row seen
    } drawn_;

    std::optional<SelectionFillKey> selected_;
    std::set<SelectionFillKey> present_;
    bool reduceMotion_ = false;
    bool hasRun_ = false;
    bool drawsFill_ = false;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro

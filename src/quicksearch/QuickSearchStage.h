// The Quick Search panel's root: a clear area over the whole panel that
// holds the card at the placement's collapsed frame while nothing shows under
// the field and at its expanded frame otherwise, grows it in when the
// controller shows and fades it out when it hides, and hides the panel on a
// click outside the card. It observes the controller and hands the card the
// look, the focus requests and the results page.
#pragma once

#include "design/SpringValue.h"
#include "platform/Connection.h"
#include "window/QuickSearchPlacement.h"

#include <gtkmm/widget.h>

#include <vector>

namespace tavro {

class QuickSearchController;
class QuickSearchView;

class QuickSearchStage : public Gtk::Widget {
public:
    // The card starts this much smaller and grows to its size, anchored at
    // its top centre.
    static constexpr double insertionScale = 0.96;

    // `controller` owns the panel that owns this stage.
    explicit QuickSearchStage(QuickSearchController&);
    ~QuickSearchStage() override;

    QuickSearchView& card() { return *card_; }
    // The card's frame in the stage as it is drawn now (moving between the
    // two frames, before any scale).
    QuickSearchPlacement::Rect cardFrame() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void onShownChanged();
    void onBodyChanged();
    void onPressed(int presses, double x, double y);
    // Hands the card the results page and its load state, and follows a
    // page made again.
    void followResults();
    void showResultsPage();

    QuickSearchController& controller_; // not owned: it owns the panel this stage lies in
    QuickSearchView* card_ = nullptr; // owned by this widget
    SpringValue opacity_;
    SpringValue scale_;
    // 0 at the collapsed frame, 1 at the expanded one.
    SpringValue expansion_;
    std::vector<Connection> connections_;
    std::vector<Connection> resultsConnections_;
};

} // namespace tavro

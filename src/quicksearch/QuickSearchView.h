// The Quick Search card: a rounded glass card washed in the colours of the
// last browser window's space, with the search field on top and, once a
// search has been asked, a loading track and the results page (or the
// message of its failure) under it. It observes the Quick Search model,
// sends the field's edits to it, and hands Return and Escape to the
// controller's actions; the controller gives it the look, the focus
// requests, the results page's widget and its load state, and moves the card
// between its collapsed and expanded frames when `shownChanged` fires.
#pragma once

#include "quicksearch/QuickSearchActions.h"
#include "quicksearch/QuickSearchField.h"
#include "quicksearch/QuickSearchLoadState.h"
#include "quicksearch/QuickSearchLook.h"
#include "quicksearch/QuickSearchModel.h"
#include "quicksearch/QuickSearchResultsHost.h"
#include "quicksearch/QuickSearchTrack.h"
#include "design/SpringValue.h"
#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>
#include <vector>

namespace tavro {

class GlassPanel;

// What lies under the field: nothing (the card is collapsed) or the
// engine's results page.
enum class QuickSearchBody { empty, results };

class QuickSearchView : public Gtk::Widget {
public:
    static constexpr double cornerRadius = 16;
    // The collapsed card: the field row inside the glass's hairline edge
    // (design.css draws it 1 point wide).
    static constexpr int fieldRowHeight = 56;
    static constexpr int glassEdge = 1;
    // A failed load's message breaks into lines no wider than this.
    static constexpr int failureTextWidth = 360;
    // The colour the space's theme is washed over (the kit's panel colour).
    static constexpr GlassFloor::RGB washBase { 0.09, 0.09, 0.105 };

    // `model` must outlive the card (the controller keeps both).
    QuickSearchView(QuickSearchModel& model, QuickSearchLook, int focusRequest, QuickSearchActions);
    ~QuickSearchView() override;

    void setLook(const QuickSearchLook&);
    // Each new number asks the field for the keyboard.
    void setFocusRequest(int);
    void setActions(QuickSearchActions);
    // The results page's widget, or null while none has been made. The card
    // only borrows it: its owner keeps it alive.
    void setResultsPage(Gtk::Widget*);
    void setLoadState(const QuickSearchLoadState&);

    QuickSearchBody shown() const { return shown_; }
    // Told when `shown` turns from empty to results or back.
    sigc::signal<void()> shownChanged;

    QuickSearchField& field() { return *field_; }
    const QuickSearchTrack& track() const { return *track_; }
    const QuickSearchResultsHost& resultsHost() const { return *host_; }
    // Whether the track and the results area are shown under the field.
    bool showsBody() const;
    // The failure's message while the card shows it in place of the page.
    std::optional<std::string> shownFailure() const;
    const Gtk::Label& failureText() const { return *failureText_; }
    // The wash's opacity as drawn now.
    double currentWashOpacity() const;

    // What lies under the field for the model's content: the results only
    // once there is a page to show them in.
    static QuickSearchBody bodyFor(const QuickSearchModel::Content&, bool hasResultsPage);
    // The wash is stronger for the more opaque window styles, and fully
    // opaque under Reduce Transparency.
    static double washOpacity(WindowStyle, bool reduceTransparency);
    // The glint's colour: the theme's first colour.
    static GlassFloor::RGB trackTint(const SpaceTheme&);
    static bool isLoading(QuickSearchBody, const QuickSearchLoadState&);

private:
    class Content;

    // Runs a change of the model and updates once after it, not at each of
    // the model's notifications in between (the text changes before its
    // completion is looked up).
    template <typename Change>
    void change(Change&&);
    void onModelChanged();
    void update();
    void updateBody();
    void onKey(QuickSearchField::Key);

    QuickSearchModel& model_; // not owned: the controller keeps the model beyond every card
    QuickSearchLook look_;
    int focusRequest_;
    QuickSearchActions actions_;
    Gtk::Widget* resultsPage_ = nullptr; // not owned: the results web view's owner keeps it
    QuickSearchLoadState loadState_;
    QuickSearchBody shown_ = QuickSearchBody::empty;
    int changing_ = 0;
    bool stale_ = false;
    // The children went with the C object: what the owner still sets is kept
    // and drawn by nobody.
    bool destroyed_ = false;

    GlassPanel* glass_ = nullptr; // owned by this widget
    Content* content_ = nullptr; // owned by glass_
    Gtk::Box* fieldRow_ = nullptr; // owned by content_
    Gtk::Image* magnifier_ = nullptr; // owned by fieldRow_
    QuickSearchField* field_ = nullptr; // owned by fieldRow_
    QuickSearchTrack* track_ = nullptr; // owned by content_
    Gtk::Stack* results_ = nullptr; // owned by content_
    QuickSearchResultsHost* host_ = nullptr; // owned by results_
    Gtk::Box* failure_ = nullptr; // owned by results_
    Gtk::Label* failureText_ = nullptr; // owned by failure_
    SpringValue bodyOpacity_;
    std::vector<Connection> connections_;
};

} // namespace tavro

// The Quick Search card: a rounded glass card washed in the colours of the
// last browser window's space, with the search field on top (and beside it,
// while Deep Search is offered, its hint) and, once a search has been asked,
// a loading track and the results page (the message of its failure, or a
// Deep Search answer) under it. It observes the Quick Search model, sends
// the field's edits to it, and hands Return, Ctrl+Return, Escape, the
// answer's back pill and its sources to the controller's actions; the controller gives it the look, the focus
// requests, the results page's widget and its load state, and moves the card
// between its collapsed and expanded frames when `shownChanged` fires.
#pragma once

#include "quicksearch/DeepSearchAnswerView.h"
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
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/revealer.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class GlassPanel;

// What lies under the field: nothing (the card is collapsed), the engine's
// results page, or a Deep Search answer.
enum class QuickSearchBody { empty, results, answer };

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
    // The Deep Search hint beside the field: its words, tooltip and what
    // assistive technologies read.
    static constexpr const char* hintText = "Ctrl+\u21A9 Deep Search";
    static constexpr const char* hintTooltip = "An answer from the top results, written on this computer.";
    static constexpr const char* hintLabel = "Deep Search";
    static constexpr const char* hintDescription = "Writes an answer from the top results, on this computer.";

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
    // Told when `shown` turns from empty to results or an answer, or back.
    sigc::signal<void()> shownChanged;

    QuickSearchField& field() { return *field_; }
    const QuickSearchTrack& track() const { return *track_; }
    const QuickSearchResultsHost& resultsHost() const { return *host_; }
    DeepSearchAnswerView& answerView() { return *answer_; }
    Gtk::Button& hint() { return *hint_; }
    // In the hint's place while Deep Search is not offered: why not.
    Gtk::Label& unavailableReason() { return *unavailable_; }
    bool showsUnavailableReason() const;
    // Whether the hint is shown (it fades in and out with the offer).
    bool showsHint() const;
    // Whether the answer is the child the content area shows.
    bool showsAnswer() const;
    // Whether the track and the results area are shown under the field.
    bool showsBody() const;
    // The failure's message while the card shows it in place of the page.
    std::optional<std::string> shownFailure() const;
    const Gtk::Label& failureText() const { return *failureText_; }
    // The wash's opacity as drawn now.
    double currentWashOpacity() const;

    // What lies under the field for the model's content: the results only
    // once there is a page to show them in, an answer only while its Deep
    // Search exists.
    static QuickSearchBody bodyFor(const QuickSearchModel::Content&, bool hasResultsPage, bool hasDeepSearch = false);
    // The wash is stronger for the more opaque window styles, and fully
    // opaque under Reduce Transparency.
    static double washOpacity(WindowStyle, bool reduceTransparency);
    // The glint's colour: the theme's first colour.
    static GlassFloor::RGB trackTint(const SpaceTheme&);
    // The track moves while the results page loads, or while the answer is
    // searched for, read and written.
    static bool isLoading(QuickSearchBody, const QuickSearchLoadState&,
        const std::optional<DeepSearchModel::Phase>& answerPhase = std::nullopt);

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
    void followDeepSearch();
    void deepSearchAction();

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
    Gtk::Revealer* hintReveal_ = nullptr; // owned by fieldRow_
    Gtk::Button* hint_ = nullptr; // owned by hintReveal_
    Gtk::Revealer* unavailableReveal_ = nullptr; // owned by fieldRow_
    Gtk::Label* unavailable_ = nullptr; // owned by unavailableReveal_
    DeepSearchAnswerView* answer_ = nullptr; // owned by results_
    // The Deep Search the answer view follows, and its changes.
    std::shared_ptr<DeepSearchModel> followed_;
    Connection followedChanged_;
    SpringValue bodyOpacity_;
    std::vector<Connection> connections_;
};

} // namespace tavro

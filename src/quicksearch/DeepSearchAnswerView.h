// Deep Search's answer as the Quick Search card shows it in place of the
// results page: a pill back to the results, the query as a heading, a line
// for the phase, the answer as it streams in, the pages it came from (each a
// row that opens the page in a browser tab) and, once the answer is written,
// a line saying that it was written here. The view only shows a snapshot of
// a `DeepSearchModel`; going back and opening a page are the card's.
#pragma once

#include "deepsearch/DeepSearchModel.h"
#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class FaviconStore;
class HoverRow;

// What the card hands the view: the model's query, phase, answer and sources.
struct QuickSearchAnswer {
    std::string query;
    DeepSearchModel::Phase phase;
    std::string text;
    std::vector<DeepSearchModel::Source> sources;

    bool operator==(const QuickSearchAnswer&) const = default;
    static QuickSearchAnswer of(const DeepSearchModel&);
};

class DeepSearchAnswerView : public Gtk::ScrolledWindow {
public:
    using OpenHandler = std::function<void(const std::string& url)>;

    // `favicons` gives the sources' icons (none: letters and globes only).
    DeepSearchAnswerView(std::shared_ptr<FaviconStore> favicons, std::function<void()> onBack, OpenHandler onOpen);
    ~DeepSearchAnswerView() override;

    void setAnswer(const QuickSearchAnswer&);
    const QuickSearchAnswer& answer() const { return answer_; }
    // Shows the model's snapshot now and after each of its changes; none
    // stops following. The model must outlive the following.
    void follow(DeepSearchModel*);

    // The phase line for a phase, with or without answer text so far; none
    // when the phase has no line (done).
    static std::optional<std::string> phaseLine(const DeepSearchModel::Phase&, bool hasText);
    // "Written on this computer from 1 source", "… from 2 sources".
    static std::string footerText(std::size_t sourceCount);

    // The parts, for the card's tests and its keyboard handling.
    Gtk::Button& backPill() { return backPill_; }
    const Gtk::Label& queryLabel() const { return query_; }
    const Gtk::Label& phaseLabel() const;
    const Gtk::Image& phaseIcon() const { return phaseIcon_; }
    const Gtk::Label& answerLabel() const { return answerText_; }
    const Gtk::Label& footerLabel() const { return footerText_; }
    bool showsPhaseLine() const { return phaseReveal_.get_reveal_child(); }
    bool showsAnswer() const { return answerReveal_.get_reveal_child(); }
    bool showsSources() const { return sourcesReveal_.get_reveal_child(); }
    bool showsFooter() const { return footerReveal_.get_reveal_child(); }
    // The source rows, in order.
    std::vector<HoverRow*> sourceRows() const;

private:
    struct SourceRow;
    void buildBackPill();
    void updatePhaseLine();
    void updateAnswer();
    void updateSources();
    void updateFooter();
    std::unique_ptr<SourceRow> makeSourceRow(const DeepSearchModel::Source&);
    bool activateLink(const Glib::ustring& uri);

    std::shared_ptr<FaviconStore> favicons_;
    std::function<void()> onBack_;
    OpenHandler onOpen_;
    QuickSearchAnswer answer_;
    Connection modelChanged_;

    Gtk::Box column_ { Gtk::Orientation::VERTICAL };
    Gtk::Button backPill_;
    Gtk::Label query_;
    Gtk::Revealer phaseReveal_;
    Gtk::Box phaseRow_ { Gtk::Orientation::HORIZONTAL, 8 };
    Gtk::Image phaseIcon_;
    // Two labels in turn, so that a new wording cross-fades with the old.
    Gtk::Stack phaseWords_;
    Gtk::Label phaseLabels_[2];
    int shownPhaseLabel_ = 0;
    Gtk::Revealer answerReveal_;
    Gtk::Label answerText_;
    Gtk::Revealer sourcesReveal_;
    Gtk::Box sourcesColumn_ { Gtk::Orientation::VERTICAL, 2 };
    Gtk::Label* sourcesHeader_ = nullptr; // owned by the column
    std::vector<std::unique_ptr<SourceRow>> rows_;
    Gtk::Revealer footerReveal_;
    Gtk::Box footer_ { Gtk::Orientation::HORIZONTAL, 6 };
    Gtk::Image footerIcon_;
    Gtk::Label footerText_;
};

} // namespace tavro

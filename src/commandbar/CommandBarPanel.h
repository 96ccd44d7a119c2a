// The command bar itself: a floating glass panel with the search-and-address
// field on top and, while there are results, a hairline and the ranked rows
// below. It shows what its command bar model holds and hands every edit,
// key and hover to that model; a commit or a cancel goes to the two actions
// its owner gives it.
#pragma once

#include "commandbar/CommandBarField.h"
#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarRow.h"
#include "design/SpringValue.h"
#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavro {

class FaviconStore;
class GlassPanel;

class CommandBarPanel : public Gtk::Box {
public:
    struct Actions {
        std::function<void(const CommandBarResult&)> onCommit;
        std::function<void()> onCancel;
    };

    static constexpr int fieldRowHeight = 56;
    static constexpr double cornerRadius = 16;

    // Rows show site icons from `favicons`.
    CommandBarPanel(std::shared_ptr<CommandBarModel>, int focusRequest, Actions, std::shared_ptr<FaviconStore> favicons);
    ~CommandBarPanel() override;

    void setFocusRequest(int);
    // A closing panel still shows its last state but acts on nothing.
    void setActive(bool active) { active_ = active; }

    CommandBarModel& model() const { return *model_; }
    CommandBarField& field() { return *field_; }
    // The rows in list order.
    std::vector<CommandBarRow*> rows() const;
    bool showsResults() const;

private:
    // Runs a change of the model and redraws once after it, not at each of
    // the model's notifications in between (the text changes before its
    // completion is looked up).
    template <typename Change>
    void change(Change&&);
    void onModelChanged();
    void update();
    void updateRows();
    int positionOf(const CommandBarRow*) const;
    void onKey(CommandBarField::Key);

    std::shared_ptr<CommandBarModel> model_;
    Actions actions_;
    std::shared_ptr<FaviconStore> favicons_;
    int focusRequest_;
    bool active_ = true;
    int changing_ = 0;
    bool stale_ = false;

    GlassPanel* glass_ = nullptr; // owned by this box
    Gtk::Box content_ { Gtk::Orientation::VERTICAL };
    Gtk::Box fieldRow_ { Gtk::Orientation::HORIZONTAL, 12 };
    Gtk::Image magnifier_;
    CommandBarField* field_ = nullptr; // owned by fieldRow_
    Gtk::Box hairline_;
    Gtk::ScrolledWindow listArea_;
    Gtk::Box list_ { Gtk::Orientation::VERTICAL, 2 };
    std::map<std::string, CommandBarRow*> rowsByID_; // owned by list_
    std::shared_ptr<CommandBarRow::PointerTrail> pointerTrail_ = std::make_shared<CommandBarRow::PointerTrail>();
    std::vector<std::string> shownIDs_;
    SpringValue resultsShown_;
    SpringValue listFade_;
    std::vector<Connection> modelConnections_;
};

} // namespace tavro

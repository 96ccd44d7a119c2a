// The command bar's layer over the page: the scrim, the placement and, while
// the window's command bar is open, the panel over a command bar model made
// for that opening. It follows the window state's `commandBar` by itself
// (a new model when the bar opens or changes its mode, a fade-out when it
// closes) and hands commits and cancels back to the window state. The
// browser window adds it once over the page; it shows and hides itself.
//
// A bar that closes on an address it opened holds its fade-out while that
// page starts loading, for at most `departureHoldLimit`: each frame of the
// fade redraws the whole page area, and without a graphics card that takes
// most of a frame's time on the main thread, where the engine's questions
// about the new page wait for it. The bar lets clicks and keys through at
// once; only its drawing stays.
#pragma once

#include "commandbar/CommandBarPlacement.h"
#include "commandbar/CommandBarScrim.h"
#include "platform/Connection.h"
#include "window/CommandBarMode.h"

#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class CommandBarModel;
class CommandBarPanel;
class FaviconStore;
class PageSession;
class WindowState;
struct CommandBarResult;

class CommandBarView : public Gtk::Widget {
public:
    static constexpr std::chrono::milliseconds departureHoldLimit { 100 };

    // The bar's rows show site icons from `favicons`.
    CommandBarView(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore> favicons);
    ~CommandBarView() override;

    // The open bar's model and panel; null while the bar is closed.
    CommandBarModel* model() const { return model_.get(); }
    CommandBarPanel* panel() const { return panel_.get(); }
    CommandBarScrim& scrim() { return scrim_; }
    CommandBarPlacement& placement() { return placement_; }
    // The closed bar is still drawn as it was, waiting for its page.
    bool holdsDeparture() const { return departureHold_.connected(); }
    void setDepartureHoldLimit(std::chrono::milliseconds limit) { holdLimit_ = limit; }

private:
    void onCommandBarChanged();
    void open(CommandBarMode);
    void close();
    void holdDeparture(const std::shared_ptr<PageSession>&);
    void depart();
    void endDepartureHold();
    void onFocusRequest();
    std::shared_ptr<CommandBarModel> makeModel(CommandBarMode) const;
    void commit(const CommandBarResult&);
    void cancel();
    void dropClosedPanels();

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    Gtk::Overlay overlay_;
    CommandBarScrim scrim_;
    CommandBarPlacement placement_;
    std::shared_ptr<CommandBarModel> model_;
    std::unique_ptr<CommandBarPanel> panel_;
    // Panels fading out, dropped on a later turn: never inside their own
    // key or click handler.
    std::vector<std::unique_ptr<CommandBarPanel>> closedPanels_;
    std::vector<std::shared_ptr<CommandBarModel>> closedModels_;
    // While a commit runs: whether it opens an address.
    bool commitOpensAnAddress_ = false;
    bool departsAfterCommit_ = false; // the bar closed in that commit
    Connection departureHold_; // the page's loading state
    Connection departureLimit_;
    std::chrono::milliseconds holdLimit_ = departureHoldLimit;
    Connection commandBarConnection_;
    Connection focusRequestConnection_;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro

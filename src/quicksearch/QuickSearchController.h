// The one object behind Quick Search: it owns the global hot key, the panel
// with its placement, and the hidden results web view; it shows and hides the
// panel, turns Return and Escape in the card into actions, and opens result
// addresses in browser windows through the window registry. `Browser` makes
// it once; the application starts it when launching has finished. The hot
// key, the tray item and `tavro --toggle-quick-search` toggle it; the card
// reads its state; the settings call `updateRegistration` and read
// `registration`.
#pragma once

#include "platform/GlobalHotKey.h"
#include "platform/GObjectRef.h"
#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "quicksearch/QuickSearchActions.h"
#include "quicksearch/QuickSearchLook.h"
#include "quicksearch/QuickSearchModel.h"
#include "quicksearch/QuickSearchPanel.h"
#include "quicksearch/QuickSearchWebView.h"
#include "store/SearchEngine.h"
#include "window/QuickSearchPlacement.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class DeepSearchMaker;
class QuickSearchPreferences;
class WindowRegistry;

class QuickSearchController final : public QuickSearchPanel::Owner,
                                    public std::enable_shared_from_this<QuickSearchController> {
public:
    // The card's width on a monitor with room for it.
    static constexpr double cardWidth = 680;

    struct Collaborators {
        // The card's text, completion and content.
        std::shared_ptr<QuickSearchModel> model;
        std::shared_ptr<WindowRegistry> registry;
        std::shared_ptr<QuickSearchPreferences> preferences;
        // The current "searchEngine" setting.
        std::function<SearchEngine()> engine;
        // The Quick Search website data store.
        std::function<GRef<WebKitNetworkSession>()> dataStore;
        // Brings the browser window that received a link to the front.
        std::function<void()> activate;
        ScheduleFunction timer;
        // Builds each Deep Search; none: Deep Search is never offered.
        std::shared_ptr<DeepSearchMaker> deepSearch;
    };

    static std::shared_ptr<QuickSearchController> make(Collaborators);
    ~QuickSearchController() override;
    QuickSearchController(const QuickSearchController&) = delete;
    QuickSearchController& operator=(const QuickSearchController&) = delete;

    // Outcome of the last registration of the hot key; `registered` while
    // Quick Search is off (the settings then warn of nothing).
    ObservedField<GlobalHotKey::RegistrationResult, QuickSearchController> registration {
        GlobalHotKey::RegistrationResult { GlobalHotKey::RegistrationResult::registered, {} }
    };
    // The card is on screen or growing in.
    ObservedField<bool, QuickSearchController> isShown { false };
    // The panel frame and the card's two frames, computed at each show.
    ObservedField<std::optional<QuickSearchPlacement>, QuickSearchController> placement;
    // The theme of the browser window that last had the keyboard and the
    // person's window style, taken at each show.
    ObservedField<QuickSearchLook, QuickSearchController> look;
    // Incremented at each show: the card's field takes the keyboard.
    ObservedField<int, QuickSearchController> focusRequest { 0 };

    // Once, after launching: waits for the first-run setup to end, then
    // registers the hot key and warms up 2 s later.
    void start();
    // Brings the hot key in line with the preferences and the setup state.
    void updateRegistration();
    // `timestamp`: the X server time of the press that asked (0: none).
    void toggle(uint32_t timestamp = 0);
    void show(uint32_t timestamp = 0);
    void hide();
    // The panel lost the keyboard: the card hides.
    void resignKey() override;
    // Return: an address or a completion opens in a tab, words show the
    // engine's results in the card.
    void submit();
    // Escape, one step back at a time.
    void escape() override;
    void openInTab(const Url&);
    // A result link: opened in a tab of the browser window in front, which
    // then comes forward, and the card hides.
    void openLink(const Url&);

    // Set by the application once it exists.
    void setActivate(std::function<void()> activate) { parts_.activate = std::move(activate); }

    QuickSearchModel& model() const { return *parts_.model; }
    // Browsing data was cleared: the card's search and its page go.
    void forgetBrowsingData();
    // The card's calls; each holds the controller weakly.
    QuickSearchActions actions();

    QuickSearchPanel& ensurePanel();
    // The hidden results page, made on first need and kept.
    QuickSearchWebView& ensureResultsWebView();
    const std::shared_ptr<QuickSearchWebView>& resultsWebView() const { return resultsWebView_; }
    sigc::signal<void()> resultsWebViewChanged;
    // The panel once made.
    QuickSearchPanel* panel() const { return madePanel_.get(); }
    // The hot key; none before the first registration while enabled.
    GlobalHotKey* hotKey() const { return hotKey_.get(); }
    bool isStarted() const { return isStarted_; }
    bool isWarmUpPending() const { return bool(cancelWarmUp_); }

    // Whether the program stays running without a browser window: while a
    // shortcut is registered or the tray item is shown, so that either can
    // still call up the card. Told on change.
    bool keepsProgramRunning() const;
    void setMenuBarItemShown(bool);
    sigc::signal<void()> keepsProgramRunningChanged;

    // How long the card's removal takes (the settling time of the shared
    // settle spring); the panel leaves the screen after it.
    static Duration leaveDelay();

private:
    explicit QuickSearchController(Collaborators);
    bool isSetupPending() const;
    void waitForSetup();
    void scheduleWarmUp();
    void warmUp();
    void finishHide();
    // Search words: the engine's results page under the field.
    void showResults(const Url&);
    void noteKeepsRunning();

    Collaborators parts_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<QuickSearchPanel> madePanel_;
    std::shared_ptr<QuickSearchWebView> resultsWebView_;
    CancelFunction cancelLeaving_;
    CancelFunction cancelWarmUp_;
    bool isStarted_ = false;
    bool menuBarItemShown_ = false;
    bool keptRunning_ = false;
    // The last hide came from the panel losing the keyboard.
    bool hiddenByResign_ = false;
    sigc::connection setupWait_;
};

} // namespace tavro

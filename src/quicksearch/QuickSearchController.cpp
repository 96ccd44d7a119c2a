#include "quicksearch/QuickSearchController.h"

#include "quicksearch/DeepSearchMaker.h"

#include "quicksearch/QuickSearchStage.h"

#include "platform/Logger.h"
#include "platform/Scheduler.h"
#include "store/AppearancePreferences.h"
#include "store/QuickSearchPreferences.h"
#include "store/SharedAnimations.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <cmath>

namespace tavro {

namespace {

const Logger& quickSearchLog()
{
    static const Logger logger("QuickSearch");
    return logger;
}

constexpr auto warmUpDelay = std::chrono::seconds(2);

} // namespace

std::shared_ptr<QuickSearchController> QuickSearchController::make(Collaborators parts)
{
    return std::shared_ptr<QuickSearchController>(new QuickSearchController(std::move(parts)));
}

QuickSearchController::QuickSearchController(Collaborators parts)
    : parts_(std::move(parts))
{
}

QuickSearchController::~QuickSearchController()
{
    setupWait_.disconnect();
    if (cancelLeaving_)
        cancelLeaving_();
    if (cancelWarmUp_)
        cancelWarmUp_();
}

Duration QuickSearchController::leaveDelay()
{
    // A critically damped spring of period T sits at (1 + ωt)·e^(−ωt) of its
    // distance after t, with ω = 2π/T; it has settled once that is below the
    // thousandth libadwaita stops at.
    static const Duration delay = [] {
        const auto& spring = SharedAnimations::settleSpring;
        double omega = 2 * M_PI / spring.response;
        double t = 0;
        while ((1 + omega * t) * std::exp(-omega * t) > 0.001)
            t += 0.001;
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(t));
    }();
    return delay;
}

bool QuickSearchController::isSetupPending() const
{
    auto& appearance = parts_.registry->appearance();
    return appearance && appearance->isSetupPending();
}

void QuickSearchController::start()
{
    if (isStarted_)
        return;
    isStarted_ = true;
    if (isSetupPending()) {
        waitForSetup();
        return;
    }
    scheduleWarmUp();
    updateRegistration();
}

void QuickSearchController::waitForSetup()
{
    // No hot key, warm-up or panel while the first-run setup is on screen.
    std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
    setupWait_ = parts_.registry->appearance()->isSetupPendingChanged.connect([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->isSetupPending())
            return;
        self->setupWait_.disconnect();
        self->scheduleWarmUp();
        self->updateRegistration();
    });
}

void QuickSearchController::scheduleWarmUp()
{
    if (auto cancel = std::exchange(cancelWarmUp_, nullptr))
        cancel();
    std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
    cancelWarmUp_ = parts_.timer(warmUpDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->cancelWarmUp_ = nullptr;
            self->warmUp();
        }
    });
}

void QuickSearchController::warmUp()
{
    if (!parts_.preferences->isEnabled() || isSetupPending())
        return;
    // The first show then finds a made panel on a made surface, and a
    // running page process that has reached the engine's site. The page
    // comes a turn after the panel, so that neither holds the main loop
    // for the other.
    gtk_widget_realize(GTK_WIDGET(ensurePanel().gobj()));
    if (resultsWebView_)
        return;
    std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
    cancelWarmUp_ = scheduleWhenIdle([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->cancelWarmUp_ = nullptr;
        if (!self->resultsWebView_ && self->parts_.preferences->isEnabled() && !self->isSetupPending())
            self->ensureResultsWebView().loadHomePage();
    });
}

void QuickSearchController::updateRegistration()
{
    if (!parts_.preferences->isEnabled() || isSetupPending()) {
        if (hotKey_)
            hotKey_->unregister();
        registration.set({ GlobalHotKey::RegistrationResult::registered, {} });
        noteKeepsRunning();
        return;
    }
    if (!hotKey_) {
        std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
        hotKey_ = std::make_unique<GlobalHotKey>([weakSelf](uint32_t timestamp) {
            if (auto self = weakSelf.lock())
                self->toggle(timestamp);
        });
    }
    const auto& shortcut = parts_.preferences->shortcut();
    auto result = hotKey_->registerKey(shortcut.keyCode, shortcut.x11Modifiers());
    // The settings show a taken shortcut; the log keeps every refusal, so
    // that none goes unnoticed where no settings window is open.
    if (result.kind == GlobalHotKey::RegistrationResult::taken)
        quickSearchLog().notice("The Quick Search shortcut {} is taken by another program", shortcut.displayText());
    else if (result.kind == GlobalHotKey::RegistrationResult::failed)
        quickSearchLog().notice("The Quick Search shortcut {} could not be registered: {}", shortcut.displayText(),
            result.reason);
    registration.set(std::move(result));
    noteKeepsRunning();
    if (isStarted_ && !cancelWarmUp_)
        warmUp();
}

void QuickSearchController::toggle(uint32_t timestamp)
{
    if (isShown.get()) {
        hide();
        return;
    }
    // The press of the shortcut grabs the keyboard, and the panel loses it
    // to the grab before the press reaches us: a press that finds the card
    // just hidden that way meant to hide it, not to bring it back.
    if (timestamp && hiddenByResign_ && cancelLeaving_) {
        hiddenByResign_ = false;
        return;
    }
    show(timestamp);
}

void QuickSearchController::resignKey()
{
    if (!isShown.get())
        return;
    hide();
    hiddenByResign_ = true;
}

void QuickSearchController::show(uint32_t timestamp)
{
    if (isSetupPending())
        return;
    hiddenByResign_ = false;
    // A hide that has not finished is abandoned: the panel stays in.
    if (auto cancel = std::exchange(cancelLeaving_, nullptr))
        cancel();
    // The offer follows the model's last known state; the check runs in
    // the background for the next show.
    if (parts_.deepSearch)
        parts_.deepSearch->refreshAvailability();
    parts_.model->prepareForShow();
    // The card wears the colours of the browser window used last.
    auto key = parts_.registry->lastKeyWindow();
    auto& appearance = parts_.registry->appearance();
    look.set({ key ? key->currentTheme() : look.get().theme,
        appearance ? appearance->windowStyle() : look.get().style });
    placement.set(QuickSearchPlacement::make(QuickSearchPanel::screenFrameUnderPointer(), cardWidth));
    auto& panel = ensurePanel();
    panel.setFrame(placement.get()->panelFrame);
    focusRequest.set(focusRequest.get() + 1);
    isShown.set(true);
    panel.orderFront(timestamp);
}

void QuickSearchController::hide()
{
    if (!isShown.get())
        return;
    hiddenByResign_ = false;
    isShown.set(false);
    parts_.model->leave();
    if (auto cancel = std::exchange(cancelLeaving_, nullptr))
        cancel();
    // The panel stays in while the card's removal runs.
    std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
    cancelLeaving_ = parts_.timer(leaveDelay(), [weakSelf] {
        if (auto self = weakSelf.lock())
            self->finishHide();
    });
}

void QuickSearchController::finishHide()
{
    if (isShown.get())
        return;
    cancelLeaving_ = nullptr;
    if (madePanel_)
        madePanel_->orderOut();
}

void QuickSearchController::escape()
{
    if (parts_.model->showsCompletion()) {
        parts_.model->clearCompletion();
        return;
    }
    // An answer steps back to the results for the same words.
    if (parts_.model->content.get().kind == QuickSearchModel::Content::Case::deepSearch) {
        parts_.model->backToResults();
        return;
    }
    hide();
}

void QuickSearchController::submit()
{
    auto outcome = parts_.model->submit();
    switch (outcome.kind) {
    case QuickSearchModel::SubmitOutcome::Case::openInTab:
        openLink(outcome.url);
        break;
    case QuickSearchModel::SubmitOutcome::Case::showResults:
        showResults(outcome.url);
        break;
    case QuickSearchModel::SubmitOutcome::Case::none:
        break;
    }
}

void QuickSearchController::showResults(const Url& url)
{
    ensureResultsWebView().load(url);
}

QuickSearchWebView& QuickSearchController::ensureResultsWebView()
{
    if (!resultsWebView_) {
        std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
        resultsWebView_ = std::make_shared<QuickSearchWebView>(parts_.engine, [weakSelf](const Url& url) {
            if (auto self = weakSelf.lock())
                self->openLink(url);
        }, parts_.dataStore());
        resultsWebViewChanged.emit();
    }
    return *resultsWebView_;
}

void QuickSearchController::forgetBrowsingData()
{
    parts_.model->reset();
    // The page of the forgotten search goes too; the next search loads afresh.
    if (resultsWebView_) {
        resultsWebView_->rebuildWebView();
        resultsWebView_->setLoadState(QuickSearchWebView::LoadState::idle());
    }
}

QuickSearchActions QuickSearchController::actions()
{
    std::weak_ptr<QuickSearchController> weakSelf = weak_from_this();
    QuickSearchActions made;
    made.submit = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->submit();
    };
    made.escape = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->escape();
    };
    made.deepSearch = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->parts_.model->startDeepSearch();
    };
    made.back = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->parts_.model->backToResults();
    };
    made.open = [weakSelf](const Url& url) {
        if (auto self = weakSelf.lock())
            self->openLink(url);
    };
    return made;
}

void QuickSearchController::openInTab(const Url& url)
{
    parts_.registry->openExternalLinks({ url });
}

void QuickSearchController::openLink(const Url& url)
{
    if (auto target = parts_.registry->linkTargetWindow())
        target->withAnimation(SharedAnimations::quickSpring, [&] { openInTab(url); });
    else
        openInTab(url);
    if (parts_.activate)
        parts_.activate();
    hide();
}

QuickSearchPanel& QuickSearchController::ensurePanel()
{
    if (!madePanel_) {
        madePanel_ = std::make_unique<QuickSearchPanel>(std::weak_ptr<QuickSearchPanel::Owner>(weak_from_this()));
        madePanel_->set_child(*Gtk::make_managed<QuickSearchStage>(*this));
    }
    return *madePanel_;
}

bool QuickSearchController::keepsProgramRunning() const
{
    return (hotKey_ && hotKey_->isRegistered()) || menuBarItemShown_;
}

void QuickSearchController::setMenuBarItemShown(bool shown)
{
    menuBarItemShown_ = shown;
    noteKeepsRunning();
}

void QuickSearchController::noteKeepsRunning()
{
    bool keeps = keepsProgramRunning();
    if (keeps == keptRunning_)
        return;
    keptRunning_ = keeps;
    keepsProgramRunningChanged.emit();
}

} // namespace tavro

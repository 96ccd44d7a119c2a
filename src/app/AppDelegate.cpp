/*
 * Turns application events into calls on the browser's window registry. Launching starts the
 * services at once but leaves the first window to a later main loop turn, which acts only while
 * the registry still counts as launching. Addresses from other programs go to the registry as one
 * batch, and quitting winds down the registry before the browser.
 */
#include "app/AppDelegate.h"

#include "app/Browser.h"
#include "updates/UpdateModel.h"
#include "platform/Url.h"
#include "store/SharedAnimations.h"
#include "store/TypedText.h"
#include "window/WindowRegistry.h"

namespace tavro {

std::shared_ptr<AppDelegate> AppDelegate::make(std::unique_ptr<Browser> browser, Platform platform)
{
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(browser), std::move(platform)));
}

AppDelegate::AppDelegate(std::unique_ptr<Browser> browser, Platform platform)
    : browser_(std::move(browser))
    , platform_(std::move(platform))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::didFinishLaunching()
{
    launchedAtLogin_ = platform_.isLoginLaunch();
    auto registry = browser_->registry();
    if (!platform_.isTestHost()) {
        registry->start();
        if (auto& updates = browser_->updates())
            updates->start();
    }

    // Windows the desktop opens during the launch register on their own; the
    // block settles the first window only after they had their chance. It
    // keeps the registry, and lets the delegate go.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    // The block holds its own copy of the check and calls it when it runs, so the answer reflects
    // windows opened meanwhile and needs no living delegate.
    platform_.nextTurn(Duration::zero(), [weakSelf, registry, noWindowCanBecomeMain = platform_.noWindowCanBecomeMain] {
        settleFirstWindow(*registry, noWindowCanBecomeMain());
        if (auto self = weakSelf.lock())
            self->launchedAtLogin_ = false;
    });
}

void AppDelegate::settleFirstWindow(WindowRegistry& registry, bool noWindowCanBecomeMain)
{
    if (!registry.isLaunching)
        return;
    registry.isLaunching = false;
    if (!registry.windows().empty())
        return;
    if (noWindowCanBecomeMain)
        registry.requestWindowIfNeeded();
    else
        registry.expectWindow(); // a window is on screen and has yet to register
}

bool AppDelegate::openURLs(const std::vector<std::string>& addresses)
{
    std::vector<Url> urls;
    bool anyAcceptable = false;
    for (auto& text : addresses) {
        auto url = Url::parse(text);
        if (!url)
            continue;
        // Tested before the move below empties url. One acceptable address is enough: of an
        // unparsable text, a refused address and a web address, the last two are handed on.
        anyAcceptable = anyAcceptable || removingCredentials(*url).has_value();
        urls.push_back(std::move(*url));
    }
    if (!anyAcceptable)
        return false;
    // The registry keeps the acceptable ones and strips their credentials.
    auto& registry = *browser_->registry();
    if (auto target = registry.linkTargetWindow())
        target->withAnimation(SharedAnimations::quickSpring, [&] { registry.openExternalLinks(urls); });
    else
        registry.openExternalLinks(urls);
    platform_.activateApplication();
    return true;
}

std::optional<Url> AppDelegate::commandLineAddress(std::string_view argument,
    const std::optional<std::filesystem::path>& folder, SearchEngine engine)
{
    if (folder && !argument.empty()) {
        std::filesystem::path named { std::string(argument) };
        if (named.is_relative())
            named = *folder / named;
        // With an error code the test does not throw; a path that cannot be examined counts as
        // absent and is read as typed text.
        std::error_code error;
        if (std::filesystem::exists(named, error))
            return std::nullopt;
    }
    return navigableURL(argument, engine);
}

bool AppDelegate::shouldOpenUntitledFile() const
{
    if (launchedAtLogin_)
        return false;
    // Covers a call before didFinishLaunching has set the flag, or after the later turn has
    // cleared it.
    return !platform_.isLoginLaunch();
}

bool AppDelegate::shouldHandleReopen()
{
    return !browser_->registry()->handleReopen();
}

void AppDelegate::willTerminate()
{
    if (hasTerminated_)
        return;
    // Set before the calls below, so that a quit arriving again during them returns at once.
    hasTerminated_ = true;
    browser_->registry()->prepareForTermination();
    browser_->willTerminate();
}

} // namespace tavro

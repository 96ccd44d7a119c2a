// HTTPS first: a main-frame navigation to a plain-HTTP address is tried over
// HTTPS, and only when that cannot work is a warning shown in place of the
// page. The person may open the site anyway for the rest of the run.
#include "engine/PageSession.h"

#include "engine/HTTPSUpgrade.h"
#include "engine/LoadFailureMessages.h"
#include "engine/TavroWebView.h"

namespace tavro {

namespace {
// Limits the HTTPS attempt's request, so a site that does not answer over HTTPS does not hold up
// the warning for long.
constexpr auto httpsAttemptTimeout = std::chrono::seconds(10);

// The lower-cased host of a plain-HTTP address that may be warned about.
std::optional<std::string> warnableHost(const Url& address)
{
    if (address.scheme() != "http")
        return std::nullopt;
    auto host = comparableHost(address);
    // Local hosts get neither the HTTPS attempt nor the warning, as both callers return when there
    // is no host here.
    if (!host || host->empty() || isLocalHost(*host))
        return std::nullopt;
    return host;
}
}

InsecureNavigationStep PageSession::insecureNavigationStep(const Url& address, bool isGET) const
{
    auto step = httpsAttempts_.stepFor(address, isGET, insecureWarning.get().has_value(), *insecureHosts_);
    // The seam replaces only the address to try; whether to try at all is already decided by
    // stepFor.
    if (step.type == InsecureNavigationStep::Type::tryHTTPS && seams_.httpsUpgrade)
        step.upgrade = seams_.httpsUpgrade(address);
    return step;
}

void PageSession::takeInsecureNavigationStep(const InsecureNavigationStep& step, const std::optional<DownloadAsker>& asker,
    Standing standing, std::optional<Standing> withoutInput, bool showsItsAddress, bool isThePersonsOwn)
{
    switch (step.type) {
    case InsecureNavigationStep::Type::allow:
    case InsecureNavigationStep::Type::ignore:
        return;
    case InsecureNavigationStep::Type::warn:
        showInsecureWarning(*step.url, asker);
        return;
    case InsecureNavigationStep::Type::tryHTTPS:
        break;
    }
    const Url& original = *step.url;
    const Url& upgrade = *step.upgrade;
    // This is checked before any state changes, so an address that cannot be warned about leaves
    // no half-started attempt.
    auto host = warnableHost(original);
    if (!host)
        return;
    httpsAttempts_.countTry();
    // The HTTPS address is shown while it is being tried; showInsecureWarning puts the plain one
    // back if the attempt fails.
    if (showsItsAddress) {
        url.set(upgrade);
        setTabURL(upgrade);
    }
    tellHost();
    URLRequest request { upgrade, "GET", false, httpsAttemptTimeout };
    // The asker, name and standing are set down before loadRequest, so they are in place by the
    // time the load begins.
    askers_.noteIssued(request.url, asker);
    if (showsItsAddress)
        namedLoad_.name(request.url, clock(), isThePersonsOwn);
    else
        namedLoad_.nameUnshown(clock(), isThePersonsOwn);
    namedLoad_.setStanding(request.url, standing, withoutInput);
    showsOnlyThePageOnScreen_ = false;
    NavigationRef navigation;
    if (webView()) {
        namedLoad_.noteIssued();
        navigation = storeNamedNavigation(webView()->loadRequest(request));
        loadingAsRead.set(webView()->isLoading());
    }
    // The attempt is stored last because it keeps the navigation that loadRequest returned, which
    // owns later compares; without a web view that navigation is empty.
    httpsAttempts_.begin({ InsecureLoadWarning { original, *host }, upgrade, asker, navigation, showsItsAddress });
}

void PageSession::showInsecureWarning(const Url& address, const std::optional<DownloadAsker>& asker)
{
    auto host = warnableHost(address);
    if (!host)
        return;
    // Taking the attempt ends it. The plain address is restored only if the attempt had shown its
    // own.
    if (auto attempt = httpsAttempts_.take(); attempt && attempt->showsItsAddress) {
        url.set(address);
        setTabURL(address);
        tellHost();
    }
    insecureWarning.set(InsecureLoadWarning { address, *host });
    warnedAsker_ = asker;
    activity_.inFlight.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    loadingAsRead.set(webView() ? webView()->isLoading() : false);
}

bool PageSession::httpsAttemptFailed(const LoadError& error, const std::optional<Url>& fallback, const NavigationRef& navigation)
{
    // The failing address named by the error goes before the caller's fallback. False means the
    // caller still has the failure to deal with.
    if (!httpsAttempts_.owns(navigation, error.failingURL ? error.failingURL : fallback))
        return false;
    // Such an error says nothing against HTTPS, so the attempt is dropped without a warning.
    if (isIgnorableLoadError(error) || !failureMeansNoHTTPS(error)) {
        httpsAttempts_.forget();
        return false;
    }
    if (webView())
        webView()->stopLoading();
    // A copy is needed, because showInsecureWarning takes the pending attempt away while its
    // address and asker are in use.
    auto attempt = *httpsAttempts_.pending();
    showInsecureWarning(attempt.original.url, attempt.asker);
    return true;
}

void PageSession::continueInsecurely()
{
    auto warning = insecureWarning.get();
    if (!warning)
        return;
    // The host is allowed before the load starts, since stepFor consults this list when the
    // navigation is judged.
    insecureHosts_->allow(warning->host);
    startPersonsLoad(warning->url, warnedAsker_);
}

void PageSession::clearInsecureWarning()
{
    // A pending attempt is forgotten even when no warning is showing.
    httpsAttempts_.forget();
    if (!insecureWarning.get())
        return;
    insecureWarning.set(std::nullopt);
    warnedAsker_.reset();
    activity_.inFlight.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    // The address goes back to that of the item still current in the web view, or to none if there
    // is no such item.
    std::optional<Url> current;
    if (webView()) {
        if (auto item = webView()->currentItem())
            current = item->url();
    }
    url.set(current);
    setTabURL(current);
    loadingAsRead.set(webView() ? webView()->isLoading() : false);
    tellHost();
}

} // namespace tavro

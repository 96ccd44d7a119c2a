// A session's HTTPS-first attempts: the one under way, if any, and how many
// were tried since the person last acted. A page that keeps sending itself
// to plain-HTTP addresses gets a warning after a few tries, not an endless
// chain of upgrades.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/InsecureHosts.h"
#include "engine/InsecureLoadWarning.h"
#include "engine/InsecureNavigationStep.h"
#include "engine/Navigation.h"
#include "platform/Url.h"

#include <optional>
#include <utility>

namespace tavro {

class HTTPSAttempts {
public:
    static constexpr int perAction = 3;

    struct Attempt {
        InsecureLoadWarning original;
        Url upgrade;
        std::optional<DownloadAsker> asker;
        NavigationRef navigation;
        bool showsItsAddress = false;
    };

    // What to do with a main-frame navigation to the address. While a warning
    // stands in place of the page, navigations are ignored; a host the
    // person allowed, or no plain-HTTP host at all, goes through.
    InsecureNavigationStep stepFor(const Url&, bool isGET, bool warningShown, const InsecureHosts&) const;

    const std::optional<Attempt>& pending() const { return pending_; }
    NavigationRef navigation() const { return pending_ ? pending_->navigation : nullptr; }
    // One more try counts against the person's last action.
    void countTry() { ++triesSincePersonActed_; }
    void begin(Attempt attempt) { pending_ = std::move(attempt); }
    std::optional<Attempt> take() { return std::exchange(pending_, std::nullopt); }
    void forget() { pending_.reset(); }
    void personActed() { triesSincePersonActed_ = 0; }

    // Whether a failing load is the attempt's: its navigation, or the HTTPS
    // address of the original host.
    bool owns(const NavigationRef&, const std::optional<Url>& failing) const;
    // The engine replaced the attempt's navigation with a fresh one.
    void carry(const NavigationRef& fresh, const NavigationRef& old);
    // An HTTPS page of the original host arrived: the attempt worked.
    void settle(const std::optional<Url>&);
    // Forgets the attempt whose upgrade is this address.
    void forgetUpgrade(const Url&);

private:
    std::optional<Attempt> pending_;
    int triesSincePersonActed_ = 0;
};

} // namespace tavro

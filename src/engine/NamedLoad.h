// The load a page session named as its own: the person's address, a reload,
// a restore, a step back or forward, an HTTPS attempt or a load again. It
// keeps the address shown while that load is under way, the standing the
// page-move rules gave it, the address of a named load they refused since,
// and a generation that every new name or reset moves on, so a wait that
// outlived its load can tell it no longer counts.
#pragma once

#include "engine/MoveStanding.h"
#include "engine/NamedAddress.h"
#include "engine/Navigation.h"
#include "engine/Standing.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

class NamedLoad {
public:
    const std::optional<NamedAddress>& address() const { return address_; }
    const std::optional<MoveStanding>& standing() const { return standing_; }
    const std::optional<Url>& refused() const { return refused_; }
    const std::optional<Duration>& givenAt() const { return givenAt_; }
    bool isThePersonsOwn() const { return isThePersonsOwn_; }
    int generation() const { return generation_; }
    // Moves the generation on and returns it: a wait started now checks it
    // before going on.
    int nextGeneration() { return ++generation_; }

    // Names a load at the session time `at`. `shown` is the address shown
    // while it is under way (none: the page on screen stays shown);
    // `issued` for a load handed to the engine at once (a reload, a restore,
    // a step through the history).
    void name(std::optional<Url> shown, Duration at, bool isThePersonsOwn, bool issued = false);
    // Names a load without showing its address.
    void nameUnshown(Duration at, bool isThePersonsOwn);
    // The load was handed to the web view.
    void noteIssued();
    bool isIssued() const { return address_ && address_->isIssued; }
    // The engine's navigation for the load; none: the engine started nothing
    // and the address is no longer shown.
    void storeNavigation(const NavigationRef&);
    // The page-move rules' standing for a load the session names itself.
    // The person's own standing, with or without input, needs no record.
    void setStanding(const Url&, Standing, std::optional<Standing> withoutInput);
    void setStanding(std::optional<MoveStanding> standing) { standing_ = std::move(standing); }
    void forgetStanding() { standing_.reset(); }

    // The standing while the issued address is still the named one.
    std::optional<MoveStanding> standingFor(const std::optional<Url>& issued) const;
    // The rules refused the load with this standing.
    void refuse(const MoveStanding&);
    // Whether a page asking again for the refused address asks for it
    // again (the person's click, or the issued address, asks anew).
    bool isAskedAgainForRefused(const Url&) const;
    void forgetRefused() { refused_.reset(); }
    // A failing load of the refused address ends the refusal.
    void noteFailed(const std::optional<Url>& failing);

    // The engine's reports on the shown address.
    // True when the shown address was dropped (another navigation).
    bool claim(bool isTheNamedLoad, const NavigationRef&);
    void noteStarted(const NavigationRef&);
    void dropOnFailure(const NavigationRef&);
    void dropAddress() { address_.reset(); }
    void dropIssuedAddress();
    // The address to show: the page on screen unless a named load is under
    // way; once it started, the web view's own address.
    std::optional<Url> shownAddress(const std::optional<Url>& itemAddress, const std::optional<Url>& webViewAddress) const;

    // The navigation under way was forgotten: the load, its standing and
    // refusal are gone and any wait for it ends.
    void forget();
    // The web view's page state is cleared: as `forget`, and the time and
    // owner of the last name too.
    void clear();

private:
    std::optional<NamedAddress> address_;
    std::optional<MoveStanding> standing_;
    std::optional<Url> refused_;
    std::optional<Duration> givenAt_;
    bool isThePersonsOwn_ = false;
    int generation_ = 0;
};

} // namespace tavro

// Keeps the person's load alive against a page that stops it: decides, each
// time the load ends without arriving, whether to issue it again in the same
// web view, carry it into a fresh one, or give up; a form is never sent twice.
#pragma once

#include "engine/PersonsLoadEnd.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <variant>

namespace tavro {

struct PersonsLoadGuard {
    // The load the guard watches. The two kinds with an address compare it.
    struct Kind {
        enum class Type { address, historyItem, reload, back, forward };
        Type type = Type::reload;
        std::optional<Url> url; // for address and historyItem

        static Kind address(Url url) { return { Type::address, std::move(url) }; }
        static Kind historyItem(Url url) { return { Type::historyItem, std::move(url) }; }
        static Kind reload() { return { Type::reload, std::nullopt }; }
        static Kind back() { return { Type::back, std::nullopt }; }
        static Kind forward() { return { Type::forward, std::nullopt }; }

        bool isHistoryStep() const { return type == Type::back || type == Type::forward; }

        bool operator==(const Kind&) const = default;
    };

    struct Action {
        enum class Type { issueAgain, carryInFreshWebView, giveUp, formStopped, none };
        Type type = Type::none;
        std::optional<Kind> kind; // for every case but none

        static Action none() { return {}; }

        bool operator==(const Action&) const = default;
    };

    // The sentences the person reads in place of the page when the guard
    // stops trying.
    static constexpr const char* gaveUpMessage = "This page kept stopping the page you asked for.";
    static constexpr const char* formStoppedMessage =
        "This page stopped your form from being sent. Tavro did not send it again.";

    std::optional<Kind> waitingFor;
    int dropsInThisWebView = 0;
    int freshWebViewsSoFar = 0;
    bool sendsAForm = false; // not a bare GET or HEAD
    bool formWasStopped = false;

    // The load ended for this reason: what to do about it.
    Action loadEnded(PersonsLoadEnd);
    void retarget(const Kind&);
    void noteSendsAForm();

    // The message for an action that stops trying; none for the others.
    static std::optional<std::string> failureMessage(const Action&);

    bool operator==(const PersonsLoadGuard&) const = default;
};

} // namespace tavro

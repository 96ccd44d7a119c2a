/*
 * Wraps a policy decision so that it is answered at most once, and with `ignore` if its owner
 * drops it unanswered. The receiver doubles as the state: while it is set, an answer is still
 * owed.
 */
#include "engine/PolicyDecision.h"

#include "platform/GObjectRef.h"

#include <webkit/webkit.h>

namespace tavro {

PolicyDecision::PolicyDecision(WebKitPolicyDecision* decision)
{
    // The closure shares this reference, which keeps the decision alive when the answer comes
    // later.
    auto held = GRef<WebKitPolicyDecision>::retain(decision);
    receiver_ = [held](Answer answer) {
        switch (answer) {
        case Answer::use:
            webkit_policy_decision_use(held.get());
            break;
        case Answer::ignore:
            webkit_policy_decision_ignore(held.get());
            break;
        case Answer::download:
            webkit_policy_decision_download(held.get());
            break;
        }
    };
}

PolicyDecision::PolicyDecision(std::function<void(Answer)> receiver)
    : receiver_(std::move(receiver))
{
}

// A moved-from `std::function` is not guaranteed to be empty, so the source is cleared explicitly;
// otherwise both objects might answer.
PolicyDecision::PolicyDecision(PolicyDecision&& other) noexcept
    : receiver_(std::exchange(other.receiver_, nullptr))
{
}

PolicyDecision& PolicyDecision::operator=(PolicyDecision&& other) noexcept
{
    if (this != &other) {
        // The decision being replaced would otherwise stay unanswered.
        if (receiver_)
            answer(Answer::ignore);
        receiver_ = std::exchange(other.receiver_, nullptr);
    }
    return *this;
}

PolicyDecision::~PolicyDecision()
{
    if (receiver_)
        answer(Answer::ignore);
}

void PolicyDecision::answer(Answer answer)
{
    // Emptied before the call, so an answer given from inside the receiver does nothing.
    if (auto receiver = std::exchange(receiver_, nullptr))
        receiver(answer);
}

} // namespace tavro

/*
 * Matches reported downloads to earlier notes by exact address, using up each note it matches.
 */
#include "engine/DownloadStarts.h"

#include <algorithm>

namespace tavro {

void DownloadStarts::actionLetThrough(const Url& address, Action action)
{
    // A repeated address replaces its older note and moves to the back, away from the next
    // removal.
    std::erase_if(actions_, [&](const auto& noted) { return noted.first == address; });
    actions_.emplace_back(address, std::move(action));
    if (actions_.size() > kept)
        actions_.pop_front();
}

void DownloadStarts::responseAllowed(const Url& address)
{
    allowedResponses_.push_back(address);
    if (allowedResponses_.size() > kept)
        allowedResponses_.pop_front();
}

DownloadStarts::Start DownloadStarts::take(const Url& address)
{
    Start start;
    auto action = std::find_if(actions_.begin(), actions_.end(), [&](const auto& noted) { return noted.first == address; });
    if (action != actions_.end()) {
        start.action = std::move(action->second);
        actions_.erase(action);
    }
    // An allowed response outranks an action for the same address. The action's note was already
    // erased above, so it cannot match a later download.
    auto allowed = std::find(allowedResponses_.begin(), allowedResponses_.end(), address);
    if (allowed != allowedResponses_.end()) {
        allowedResponses_.erase(allowed);
        return Start { .isAllowed = true };
    }
    return start;
}

} // namespace tavro

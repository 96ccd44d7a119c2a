// What pages need of content blocking: the rule lists put on a web view's
// user-content manager for the page's host (or for no host, as a fresh
// manager starts), whether the lists are still missing, and the wait for
// their preparation. The content blocker implements it; the application hands
// it to the live pages, which hand it to every page session and, through the
// web view configuration, to every web view the engine makes.
#pragma once

#include "platform/Task.h"

#include <optional>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class PageContentRules {
public:
    virtual ~PageContentRules() = default;

    // Empties the manager's rule lists, then adds those for the host (none:
    // no particular host).
    virtual void apply(WebKitUserContentManager*, std::optional<std::string> host) const = 0;
    // Blocking is on but no lists are prepared yet: a load waits for them.
    virtual bool areRulesMissing() const = 0;
    // Ends when the current preparation has, starting one when there is none.
    virtual Task<void> preparationTask() = 0;
};

} // namespace tavro

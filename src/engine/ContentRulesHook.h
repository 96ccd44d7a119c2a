// The content rules a fresh user-content manager starts with, for no
// particular host. The content blocker installs the applier once it exists;
// until then a manager starts without rules. The engine never includes the
// blocker itself: this hook is all the two share.
#pragma once

#include <functional>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

using ContentRulesApplier = std::function<void(WebKitUserContentManager*)>;

// Replaces the applier; an empty one restores "no rules".
void setContentRulesForNoHostApplier(ContentRulesApplier);
void applyContentRulesForNoHost(WebKitUserContentManager*);

} // namespace tavro

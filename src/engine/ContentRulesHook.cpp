#include "engine/ContentRulesHook.h"

namespace tavro {

namespace {

// Holds the one applier for the whole process; being a function-local static, it is ready however
// early the first caller comes.
ContentRulesApplier& installedApplier()
{
    static ContentRulesApplier applier;
    return applier;
}

} // namespace

void setContentRulesForNoHostApplier(ContentRulesApplier applier)
{
    installedApplier() = std::move(applier);
}

void applyContentRulesForNoHost(WebKitUserContentManager* manager)
{
    if (auto& applier = installedApplier())
        applier(manager);
}

} // namespace tavro

// The web engine's own store of compiled rule lists (WebKitUserContentFilterStore),
// kept in one folder on disk so that compiled lists outlive the program.
#pragma once

#include "platform/GObjectRef.h"
#include "site/RuleListStore.h"

#include <filesystem>

typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;

namespace tavro {

class WebKitRuleListStore final : public RuleListStore {
public:
    explicit WebKitRuleListStore(std::filesystem::path folder);

    // $XDG_DATA_HOME/tavro/FilterLists/Compiled: beside the list files, in a
    // folder of its own, since every ".json" file of FilterLists is a list.
    static std::filesystem::path standardFolder();

    Task<std::optional<RuleList>> lookUp(std::string identifier) override;
    Task<Compiled> compile(std::string identifier, std::string json) override;

private:
    std::filesystem::path folder_;
    GRef<WebKitUserContentFilterStore> store_;
};

} // namespace tavro

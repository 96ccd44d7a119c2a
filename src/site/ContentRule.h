// One rule of the web engine's content-rule format, as the filter-list
// converter builds it: a trigger (which loads it matches) and an action. A
// plain value, written out as compact JSON; a whole list is tens of
// thousands of these, so it is held lighter than a JSON tree.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct ContentRule {
    enum class LoadType { firstParty, thirdParty };
    enum class Action { block, ignorePreviousRules, cssDisplayNone };

    // Trigger
    std::string urlFilter; // a regular expression in the engine's restricted syntax
    bool urlFilterIsCaseSensitive = false;
    std::optional<LoadType> loadType;
    std::vector<std::string> ifDomain; // each "*" followed by a domain
    std::vector<std::string> unlessDomain;
    std::vector<std::string> resourceType; // in the order of the options, duplicates kept

    // Action
    Action action = Action::block;
    std::string selector; // css-display-none only

    bool operator==(const ContentRule&) const = default;

    // {"trigger": {...}, "action": {...}}, members present only when set.
    nlohmann::json toJSON() const;
    // The same object as compact JSON text, appended to `out`.
    void appendJSON(std::string& out) const;
};

// Compact JSON text of the whole list: "[rule,rule,...]".
std::string contentRulesJSON(const std::vector<ContentRule>&);

} // namespace tavro

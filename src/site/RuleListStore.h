// The store of compiled content rule lists, by identifier, that the content
// blocker looks lists up in and compiles them into. The program uses the web
// engine's store (WebKitRuleListStore); tests can wrap it to watch or hold
// its calls.
#pragma once

#include "platform/Task.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace tavro {

// A compiled content rule list. The engine's filters are reference-counted
// boxes, not GObjects; copies share one reference.
using RuleList = std::shared_ptr<WebKitUserContentFilter>;

class RuleListStore {
public:
    struct Compiled {
        RuleList list; // null when compiling failed
        std::string error; // the engine's description of the failure
    };

    virtual ~RuleListStore() = default;

    // The list compiled earlier under the identifier; none when the store has
    // none or cannot read it.
    virtual Task<std::optional<RuleList>> lookUp(std::string identifier) = 0;
    // Compiles the JSON text and keeps the result under the identifier,
    // replacing what was kept there.
    virtual Task<Compiled> compile(std::string identifier, std::string json) = 0;
};

} // namespace tavro

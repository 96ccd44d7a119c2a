// The web engine's own store of compiled rule lists (WebKitUserContentFilterStore),
// kept in one folder on disk so that compiled lists outlive the program.
// Lists are compiled by the program's rule-list compiler, a helper process
// that writes into the same folder: the engine parses a list's JSON on the
// thread that asks for the compile, which for a published list holds that
// thread for hundreds of milliseconds. Look-ups stay in this process; they
// only map the compiled file.
#pragma once

#include "platform/GObjectRef.h"
#include "site/Completion.h"
#include "site/RuleListStore.h"

#include <filesystem>
#include <optional>

typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;

namespace tavro {

class WebKitRuleListStore final : public RuleListStore {
public:
    // Without a compiler program, lists are compiled in this process.
    WebKitRuleListStore(std::filesystem::path folder, std::optional<std::filesystem::path> compiler);
    explicit WebKitRuleListStore(std::filesystem::path folder)
        : WebKitRuleListStore(std::move(folder), compilerProgram()) { }

    // $XDG_DATA_HOME/tavro/FilterLists/Compiled: beside the list files, in a
    // folder of its own, since every ".json" file of FilterLists is a list.
    static std::filesystem::path standardFolder();
    // "tavro-rule-list-compiler" beside the running program, in the build
    // folder as in the installed program's own folder; none when it is not
    // there.
    static std::optional<std::filesystem::path> compilerProgram();

    Task<std::optional<RuleList>> lookUp(std::string identifier) override;
    // One compile at a time, in the order asked, as the engine's own store
    // keeps them: two compilers writing one identifier at once could leave
    // the older text compiled where the newer one's digest is recorded.
    Task<Compiled> compile(std::string identifier, std::string json) override;

private:
    static Task<Compiled> compileInHelper(std::filesystem::path compiler, std::filesystem::path folder,
        GRef<WebKitUserContentFilterStore>, std::string identifier, std::string json);
    static Task<Compiled> compileHere(GRef<WebKitUserContentFilterStore>, std::string identifier, std::string json);
    static Task<std::optional<RuleList>> load(GRef<WebKitUserContentFilterStore>, std::string identifier);

    std::filesystem::path folder_;
    std::optional<std::filesystem::path> compiler_;
    GRef<WebKitUserContentFilterStore> store_;
    // Completes when the compile asked last has ended.
    Completion lastCompile_;
};

} // namespace tavro

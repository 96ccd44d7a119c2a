// The one content blocker: it turns the shipped base rules and the stored
// filter lists into compiled rule lists (compiling a list only when its text
// changed since its last successful compile) and puts them on each page's
// user-content manager, unless blocking is off or the page's site is on the
// allow list. It also keeps those two settings in the standard defaults.
// The application makes the one instance and hands it in: page sessions and
// their web views see it as their content rules; the privacy and site
// settings, the site menu and the filter-list updater call it. Main thread
// only; the lists are read and hashed on a worker, and compiled by the
// store's helper process.
#pragma once

#include "platform/Logger.h"
#include "platform/Task.h"
#include "site/Completion.h"
#include "site/ContentBlocking.h"
#include "site/PageContentRules.h"
#include "site/RuleListStore.h"
#include "site/SiteBlockingList.h"
#include "site/StoredFilterList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class UserDefaults;

class ContentBlocker final : public ContentBlocking, public SiteBlockingList, public PageContentRules {
public:
    // Rule-list identifiers in the engine's store, and the defaults keys.
    static constexpr const char* baseRulesIdentifier = "com.tavro.browser.contentblocker";
    static constexpr const char* filterListIdentifierPrefix = "com.tavro.browser.filterlist.";
    static constexpr const char* enabledKey = "contentBlockingEnabled";
    static constexpr const char* allowlistKey = "blockingAllowlist";
    // Followed by a rule-list identifier: the SHA-256 (64 lower-case hex
    // digits) of the JSON text last compiled successfully under it.
    static constexpr const char* ruleListHashKeyPrefix = "ruleListHash.";

    struct Collaborators {
        std::shared_ptr<UserDefaults> defaults;
        std::shared_ptr<RuleListStore> store;
        // Both are called on a worker thread at every preparation, and may
        // still run after the blocker has gone: they capture plain data by
        // value (a folder, a text), never an object of the main thread.
        // The base rules' JSON text; none when the resource is missing or
        // unreadable.
        std::function<std::optional<std::string>()> baseRules;
        // The stored filter lists, in ascending order of file name.
        std::function<std::vector<StoredFilterList>()> storedLists;
    };

    // The standard defaults, the engine's store in its standard folder, the
    // shipped "ContentBlockRules.json" and the "FilterLists" folder.
    static Collaborators standardCollaborators();

    explicit ContentBlocker(Collaborators);
    // Ends preparations still running, so none outlives the blocker.
    ~ContentBlocker() override;
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // Starts a preparation unless one exists (running or finished).
    void start();
    // Waits for the current preparation, starting one when there is none.
    // The preparation itself runs on its own: cancelling or dropping the
    // returned wait never stops it. Waiting on a finished one returns at once.
    Task<void> preparationTask() override;
    // Drops the current preparation without stopping it and starts a new one
    // at once (not when the task is first awaited); the task waits for it.
    Task<void> reload() override;

    // Compiles (or, when the text is the one compiled last, looks up) a
    // filter list under its filter-list identifier and records its digest,
    // so that the next preparation only looks it up. A refusal is logged;
    // the list compiled earlier under the identifier stays. The updater
    // calls it before it stores a new list.
    Task<bool> compileFilterList(std::string identifier, std::string json);

    // Empties the manager's rule lists, then adds every prepared list unless
    // blocking is off or the host's site key is on the allow list. Without a
    // host the allow list is not consulted.
    void apply(WebKitUserContentManager*, std::optional<std::string> host) const override;
    // No lists are prepared yet while blocking is on.
    bool areRulesMissing() const override;
    // The lists `apply` adds for that host.
    std::vector<RuleList> ruleListsFor(const std::optional<std::string>& host) const;

    // The prepared lists: the base list first, then the filter lists in
    // ascending order of file name. Empty until a preparation has finished.
    const std::vector<RuleList>& ruleLists() const { return ruleLists_; }

    // "contentBlockingEnabled": anything but a stored Boolean counts as on.
    bool isEnabled() const override;
    void setEnabled(bool) override;
    // "blockingAllowlist": the strings of the stored array; written sorted.
    std::set<std::string> allowlist() const override;
    void setAllowlist(const std::set<std::string>&) override;

    // The host lower-cased, with one leading "www." removed.
    static std::string siteKey(std::string_view host);
    // 64 lower-case hexadecimal digits.
    static std::string sha256Hex(std::string_view bytes);

private:
    struct Preparation {
        std::uint64_t order = 0;
        Completion finished;
    };

    // One list's text under its rule-list identifier, with its digest.
    struct ListText {
        std::string identifier;
        std::string json;
        std::string digest;
    };

    void startPreparation();
    void finishPreparation(Preparation&, std::vector<RuleList>);
    Task<std::vector<RuleList>> loadRuleLists();
    // The base rules, then the stored lists, read and hashed. On a worker.
    static std::vector<ListText> readListTexts(const std::function<std::optional<std::string>()>& baseRules,
        const std::function<std::vector<StoredFilterList>()>& storedLists);
    Task<std::optional<RuleList>> ruleList(ListText);

    Collaborators collaborators_;
    Logger log_ { "ContentBlocker" };
    std::vector<RuleList> ruleLists_;
    std::shared_ptr<Preparation> preparation_;
    // Preparations may overlap (a reload while one runs). Each is numbered as
    // it starts, and lists replace `ruleLists_` only when no later-started
    // preparation has set them already: a slow old preparation must not put
    // back lists made from older files or settings.
    std::uint64_t preparationsStarted_ = 0;
    std::uint64_t listsSetBy_ = 0;
    CancellationSource preparations_;
};

} // namespace tavro

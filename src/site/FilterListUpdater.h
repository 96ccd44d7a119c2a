// Keeps the three filter lists current, and turns Adblock-style filter text
// into the web engine's content-rule JSON. An update (weekly when a window
// opens, or forced from the privacy settings) downloads each list in turn,
// converts it on a worker, has it compiled once, stores the JSON as a file
// of the "FilterLists" folder and has the content blocker prepare its lists
// again. The conversion functions are pure and callable from any thread; the
// updater itself is main thread only.
//
// The conversion lives in FilterListUpdater+Conversion.cpp (whole lists and
// hiding filters) and FilterListUpdater+NetworkRules.cpp (one network filter).
#pragma once

#include "platform/Logger.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "site/ContentRule.h"
#include "site/FilterListDownloader.h"
#include "site/FilterListUpdating.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class ContentBlocker;

class ContentBlocking;
class UserDefaults;

class FilterListUpdater final : public FilterListUpdating {
public:
    struct Source {
        std::string identifier; // also the stored file's name
        std::string url;

        bool operator==(const Source&) const = default;
    };

    static constexpr const char* updatedAtKey = "filterListsUpdatedAt";
    // Followed by a source's identifier: an https address that replaces the
    // built-in one.
    static constexpr const char* addressKeyPrefix = "filterListAddress.";
    static constexpr Duration updateInterval = std::chrono::seconds(604800);

    // "easylist", "easyprivacy", "cookies", in the order they are fetched,
    // at their published addresses.
    static const std::vector<Source>& builtInSources();
    // The built-in sources, each with the address stored under
    // `addressKeyPrefix` + identifier when that is an https address.
    static std::vector<Source> configuredSources(const UserDefaults&);

    // -----------------------------------------------------------------------
    // Conversion (FilterListUpdater+Conversion.cpp)

    static constexpr std::size_t selectorsPerGenericRule = 50;
    static constexpr std::size_t maximumRuleCount = 140000;

    // The list's rules in output order: blocking rules, generic hiding
    // rules, domain hiding rules, exception rules.
    static std::vector<ContentRule> convert(std::string_view text);
    // The rules (at most `maximumRuleCount`, the last ones cut) as compact
    // JSON; none when the list yields no rule.
    static std::optional<std::string> convertToJSON(std::string_view text);
    // Whether a hiding filter's selector is plain CSS that the engine parses:
    // one selector it cannot parse would void the whole rule it is grouped in.
    static bool isSupportedSelector(std::string_view selector);

    // -----------------------------------------------------------------------
    // One network filter (FilterListUpdater+NetworkRules.cpp)

    // `line` is trimmed, ASCII, and without its leading "@@".
    static std::optional<ContentRule> convertNetworkRule(std::string_view line, bool isException);
    // The regular expression for a filter pattern; none when shorter than 4.
    static std::optional<std::string> urlFilterPattern(std::string_view pattern);
    // Whether a pattern names nothing of an address: what is left after its
    // anchors, and after a scheme at its start, is only wildcards and
    // separators ("||", "|*", "^", "|https://", "*/*"). Its rule would match
    // every address, so one stray line of a list would block the whole web;
    // such a rule is kept only where "domain=" names the sites it is for.
    static bool namesNoAddress(std::string_view pattern);
    // The host a whole-site exception names: after "||", or after a "|" and
    // a scheme, up to the first "^", "/", ":" or "?".
    static std::string patternHost(std::string_view pattern);
    // The domain lower-cased; none when it is then empty or holds anything
    // but a-z, 0-9, "." and "-": the engine refuses a whole list over one
    // such domain, so the line that names it is dropped instead.
    static std::optional<std::string> normalizedDomain(std::string_view domain);

    // -----------------------------------------------------------------------
    // Updating (FilterListUpdater.cpp)

    struct Collaborators {
        std::shared_ptr<UserDefaults> defaults;
        // Not owned: the content blocker outlives the updater.
        ContentBlocking* blocking = nullptr;
        // Compiles a converted list under its filter-list identifier (and
        // records it, so that the next preparation only looks it up); false
        // when the engine refuses it.
        std::function<Task<bool>(std::string identifier, std::string json)> compileList;
        std::function<std::vector<Source>()> sources;
        std::filesystem::path folder; // the "FilterLists" folder
        DateSupplier now;
        FilterListDownloader::Options download;
    };

    // The program's lists, prepared again by the given blocker, which must
    // outlive the updater.
    static Collaborators standardCollaborators(std::shared_ptr<ContentBlocker>);

    explicit FilterListUpdater(Collaborators);
    // Ends an update still running.
    ~FilterListUpdater() override;
    FilterListUpdater(const FilterListUpdater&) = delete;
    FilterListUpdater& operator=(const FilterListUpdater&) = delete;

    // Unforced, does nothing (and succeeds) while the last update is less
    // than `updateInterval` old. A stored date in the future counts as due:
    // a clock set back must not stop the updates for as long.
    Task<FilterListUpdateResult> update(bool force) override;
    // The date in "filterListsUpdatedAt"; none when absent or not a date.
    std::optional<Date> updatedAt() const override;
    bool isUpdating() const { return isUpdating_; }

    // Writes the JSON as `identifier`.json in the folder (made when missing),
    // replacing the old file atomically. The error's description on failure.
    [[nodiscard]] static std::optional<std::string> writeList(
        const std::filesystem::path& folder, const std::string& json, const std::string& identifier);

private:
    bool isDue() const;
    Task<bool> updateList(Source);

    Collaborators collaborators_;
    Logger log_ { "FilterLists" };
    FilterListDownloader downloader_;
    bool isUpdating_ = false;
    // Ends a running update (with its downloads) when the updater goes.
    CancellationSource updates_;
};

} // namespace tavro

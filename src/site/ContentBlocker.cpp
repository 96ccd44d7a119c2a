/*
 * Prepares compiled rule lists in the background and hands them to pages. A preparation reads and
 * hashes the texts on a worker, then passes them one by one through ruleList, which looks up or
 * compiles; finishPreparation stores the outcome and releases the waiters. Pages get whatever
 * ruleLists_ holds when apply runs, so a caller that needs fresh lists waits for the preparation
 * first. The two settings are read from the defaults at each use.
 */
#include "site/ContentBlocker.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/UserDefaults.h"
#include "site/TextFile.h"
#include "site/WebKitRuleListStore.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <exception>
#include <utility>

namespace tavro {

ContentBlocker::Collaborators ContentBlocker::standardCollaborators()
{
    return Collaborators {
        .defaults = UserDefaults::standard(),
        .store = std::make_shared<WebKitRuleListStore>(WebKitRuleListStore::standardFolder()),
        .baseRules = [] { return shippedText("ContentBlockRules.json"); },
        .storedLists = [] { return readStoredFilterLists(filterListsDirectory()); },
    };
}

ContentBlocker::ContentBlocker(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

ContentBlocker::~ContentBlocker()
{
    // Done before the members are destroyed, because a resumed preparation uses this object's log,
    // collaborators and lists.
    preparations_.cancel();
}

// ---------------------------------------------------------------------------
// Preparation

void ContentBlocker::start()
{
    // A finished preparation stays in preparation_, even a failed one, so a retry goes through
    // reload.
    if (!preparation_)
        startPreparation();
}

Task<void> ContentBlocker::preparationTask()
{
    if (!preparation_)
        startPreparation();
    return preparation_->finished.wait();
}

Task<void> ContentBlocker::reload()
{
    // Makes preparationTask start a new one. The older preparation is kept alive by its own
    // coroutine and still releases its waiters when it ends.
    preparation_.reset();
    return preparationTask();
}

void ContentBlocker::startPreparation()
{
    auto preparation = std::make_shared<Preparation>();
    // The first preparation gets 1, which is above the initial listsSetBy_ of 0, so its lists are
    // accepted.
    preparation->order = ++preparationsStarted_;
    preparation_ = preparation;
    spawn(
        [this, preparation]() -> Task<void> {
            // Stays without a value when loading throws. An empty vector is different: loading
            // worked but gave no list, and it does replace the current lists.
            std::optional<std::vector<RuleList>> lists;
            try {
                lists = co_await loadRuleLists();
            } catch (const std::exception& caught) {
                log_.fault("Preparing the rule lists failed: {}", caught.what());
            }
            // Waiters are released either way: the updater and page loads
            // wait on this, and a failed preparation keeps the lists there are.
            if (lists)
                finishPreparation(*preparation, std::move(*lists));
            else
                preparation->finished.complete();
        },
        preparations_);
}

void ContentBlocker::finishPreparation(Preparation& preparation, std::vector<RuleList> lists)
{
    // If 1 is still running when a reload starts 2, and 2 finishes first, listsSetBy_ becomes 2;
    // when 1 ends, 1 > 2 fails and its lists are dropped.
    if (preparation.order > listsSetBy_) {
        listsSetBy_ = preparation.order;
        ruleLists_ = std::move(lists);
    }
    // Comes after the lists are stored, so that resumed waiters find them; the waiters of an
    // outrun preparation are released too.
    preparation.finished.complete();
}

Task<std::vector<RuleList>> ContentBlocker::loadRuleLists()
{
    // Reading and hashing the lists, megabytes each, leave the main thread:
    // every launch does them, while the first pages load.
    auto reading = runOnWorker([baseRules = collaborators_.baseRules, storedLists = collaborators_.storedLists] {
        // Works on captured copies of the two loaders, so the worker does not touch the blocker
        // itself.
        return readListTexts(baseRules, storedLists);
    });
    auto texts = co_await std::move(reading);
    std::vector<RuleList> lists;
    // One after another: compiling a large list is heavy, and the engine
    // gains nothing from several at once.
    for (auto& text : texts) {
        // A list that fails to compile is left out and the rest keep their order: three texts with
        // the second refused give two lists.
        if (auto list = co_await ruleList(std::move(text)))
            lists.push_back(std::move(*list));
    }
    co_return lists;
}

std::vector<ContentBlocker::ListText> ContentBlocker::readListTexts(
    const std::function<std::optional<std::string>()>& baseRules,
    const std::function<std::vector<StoredFilterList>()>& storedLists)
{
    std::vector<ListText> texts;
    if (auto base = baseRules())
        texts.push_back({ baseRulesIdentifier, std::move(*base), {} });
    for (auto& stored : storedLists())
        texts.push_back({ filterListIdentifierPrefix + stored.identifier, std::move(stored.json), {} });
    // Fills in the digests left empty above, while still on the worker.
    for (auto& text : texts)
        text.digest = sha256Hex(text.json);
    return texts;
}

Task<std::optional<RuleList>> ContentBlocker::ruleList(ListText text)
{
    const std::string hashKey = ruleListHashKeyPrefix + text.identifier;
    // A match means this very text was the last one compiled under the identifier, so the stored
    // result can be reused.
    if (collaborators_.defaults->stringForKey(hashKey) == text.digest) {
        // A failed look-up (the store was cleared, say) compiles instead.
        if (auto found = co_await collaborators_.store->lookUp(text.identifier))
            co_return found;
    }
    // Gives up the JSON text; the identifier and digest are still needed below.
    auto compiled = co_await collaborators_.store->compile(text.identifier, std::move(text.json));
    if (!compiled.list) {
        // The digest stays as it was, so the next preparation tries this
        // text again.
        log_.error("Rule list {} failed to compile: {}", text.identifier, compiled.error);
        co_return std::nullopt;
    }
    // Recorded after the compile has succeeded: if the program ends in between, the next launch
    // compiles again instead of trusting an outdated list.
    collaborators_.defaults->set(hashKey, text.digest);
    co_return std::move(compiled.list);
}

// Takes the identifier without the prefix and adds it here, matching readListTexts. The result
// goes into the store but not into ruleLists_, so pages get it after a later preparation.
Task<bool> ContentBlocker::compileFilterList(std::string identifier, std::string json)
{
    auto hashing = runOnWorker([identifier = filterListIdentifierPrefix + identifier, json = std::move(json)]() mutable {
        // Hashed before the text is moved into the result.
        auto digest = sha256Hex(json);
        return ListText { std::move(identifier), std::move(json), std::move(digest) };
    });
    auto text = co_await std::move(hashing);
    auto list = co_await ruleList(std::move(text));
    co_return list.has_value();
}

// ---------------------------------------------------------------------------
// Pages

void ContentBlocker::apply(WebKitUserContentManager* manager, std::optional<std::string> host) const
{
    // Always first: lists put on for the page before must go even when this
    // page gets none.
    webkit_user_content_manager_remove_all_filters(manager);
    for (const auto& list : ruleListsFor(host))
        webkit_user_content_manager_add_filter(manager, list.get());
}

std::vector<RuleList> ContentBlocker::ruleListsFor(const std::optional<std::string>& host) const
{
    if (!isEnabled())
        return {};
    if (host && allowlist().contains(siteKey(*host)))
        return {};
    return ruleLists_;
}

bool ContentBlocker::areRulesMissing() const
{
    // Also true after a preparation that gave no lists, so it does not show that one is still
    // running.
    return ruleLists_.empty() && isEnabled();
}

// ---------------------------------------------------------------------------
// Settings

bool ContentBlocker::isEnabled() const
{
    auto value = collaborators_.defaults->object(enabledKey);
    // The type is tested before get, so a stored number 0 or a string counts as on instead of
    // being converted.
    return !value || !value->is_boolean() || value->get<bool>();
}

void ContentBlocker::setEnabled(bool enabled)
{
    // The prepared lists stay in memory, so switching back on needs no new preparation; a page
    // follows the change at its next apply.
    collaborators_.defaults->set(enabledKey, enabled);
}

std::set<std::string> ContentBlocker::allowlist() const
{
    std::set<std::string> keys;
    auto stored = collaborators_.defaults->arrayForKey(allowlistKey);
    if (!stored)
        return keys;
    for (const auto& element : *stored) {
        // Asking a non-string element for a string would throw. The array ["b", 3, "a", "b"] gives
        // the keys "a" and "b".
        if (element.is_string())
            keys.insert(element.get<std::string>());
    }
    return keys;
}

// Replaces the whole stored list with the keys as given, so they must already be in the form
// siteKey returns for ruleListsFor to match them.
void ContentBlocker::setAllowlist(const std::set<std::string>& keys)
{
    // A std::set is already in ascending order.
    collaborators_.defaults->set(allowlistKey, nlohmann::json(keys));
}

// ---------------------------------------------------------------------------
// Helpers

std::string ContentBlocker::siteKey(std::string_view host)
{
    // Qualified, because the plain name would call this member again without end.
    return tavro::siteKey(host);
}

std::string ContentBlocker::sha256Hex(std::string_view bytes)
{
    // GLib returns a newly allocated string, which is copied into hex and then freed here.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string hex(digest);
    g_free(digest);
    return hex;
}

} // namespace tavro

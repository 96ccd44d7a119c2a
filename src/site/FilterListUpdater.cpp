// Updating: when an update is due, the downloads one after another, the
// conversion on a worker, the one compile, the stored file and the date.
#include "site/FilterListUpdater.h"

#include "platform/Paths.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "site/Completion.h"
#include "site/ContentBlocker.h"
#include "site/StoredFilterList.h"
#include "site/TextFile.h"

#include <glib.h>

namespace tavro {

namespace {

std::string dateText(Date date)
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
    GDateTime* seconds = g_date_time_new_from_unix_utc(micros / 1000000);
    if (!seconds)
        return {};
    GDateTime* exact = g_date_time_add(seconds, micros % 1000000);
    g_date_time_unref(seconds);
    gchar* text = exact ? g_date_time_format_iso8601(exact) : nullptr;
    std::string result = text ? text : "";
    g_free(text);
    if (exact)
        g_date_time_unref(exact);
    return result;
}

std::optional<Date> dateFromText(const std::string& text)
{
    GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), nullptr);
    if (!parsed)
        return std::nullopt;
    auto micros = std::chrono::microseconds(g_date_time_to_unix(parsed) * 1000000 + g_date_time_get_microsecond(parsed));
    g_date_time_unref(parsed);
    return Date(std::chrono::duration_cast<Date::duration>(micros));
}

} // namespace

const std::vector<FilterListUpdater::Source>& FilterListUpdater::builtInSources()
{
    static const std::vector<Source> sources {
        { "easylist", "https://easylist.to/easylist/easylist.txt" },
        { "easyprivacy", "https://easylist.to/easylist/easyprivacy.txt" },
        { "cookies", "https://secure.fanboy.co.nz/fanboy-cookiemonster.txt" },
    };
    return sources;
}

std::vector<FilterListUpdater::Source> FilterListUpdater::configuredSources(const UserDefaults& defaults)
{
    auto sources = builtInSources();
    for (auto& source : sources) {
        auto stored = defaults.stringForKey(addressKeyPrefix + source.identifier);
        if (!stored)
            continue;
        // Only over https: a list decides what every page may load.
        auto url = Url::parse(*stored);
        if (url && url->scheme() == "https" && url->lowercasedHost())
            source.url = url->string();
    }
    return sources;
}

FilterListUpdater::Collaborators FilterListUpdater::standardCollaborators(std::shared_ptr<ContentBlocker> blocker)
{
    auto defaults = UserDefaults::standard();
    auto* blocking = blocker.get();
    return Collaborators {
        .defaults = defaults,
        .blocking = blocking,
        .compileList = [blocker = std::move(blocker)](std::string identifier, std::string json) {
            return blocker->compileFilterList(std::move(identifier), std::move(json));
        },
        .sources = [defaults] { return configuredSources(*defaults); },
        .folder = filterListsDirectory(),
        .now = [] { return std::chrono::system_clock::now(); },
        .download = {},
    };
}

FilterListUpdater::FilterListUpdater(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
    , downloader_(collaborators_.download)
{
}

FilterListUpdater::~FilterListUpdater()
{
    updates_.cancel();
}

std::optional<Date> FilterListUpdater::updatedAt() const
{
    auto stored = collaborators_.defaults->stringForKey(updatedAtKey);
    return stored ? dateFromText(*stored) : std::nullopt;
}

bool FilterListUpdater::isDue() const
{
    auto last = updatedAt();
    if (!last)
        return true;
    auto now = collaborators_.now();
    // A date ahead of now was written under a clock that was wrong, or has
    // been set back since: waiting for it could stop updates for years.
    if (*last > now)
        return true;
    return now - *last >= updateInterval;
}

Task<FilterListUpdateResult> FilterListUpdater::update(bool force)
{
    if (isUpdating_)
        co_return FilterListUpdateResult::alreadyRunning;
    if (!collaborators_.blocking->isEnabled())
        co_return FilterListUpdateResult::failed;
    if (!force && !isDue())
        co_return FilterListUpdateResult::succeeded;

    // The update runs on its own, so that a caller that stops waiting never
    // leaves it half done with `isUpdating` set for good.
    struct Run {
        Completion finished;
        FilterListUpdateResult result = FilterListUpdateResult::failed;
    };
    auto run = std::make_shared<Run>();
    isUpdating_ = true;
    spawn(
        [this, run]() -> Task<void> {
            // Also when the updater goes with the update under way.
            struct Ending {
                FilterListUpdater* updater;
                Run* run;
                ~Ending()
                {
                    updater->isUpdating_ = false;
                    run->finished.complete();
                }
            } ending { this, run.get() };

            bool stored = false;
            const auto sources = collaborators_.sources();
            for (const auto& source : sources) {
                if (co_await updateList(source))
                    stored = true;
            }
            if (!stored)
                co_return;
            collaborators_.defaults->set(updatedAtKey, dateText(collaborators_.now()));
            // Awaited before the update ends, so that pages loaded after it
            // get the new lists.
            co_await collaborators_.blocking->reload();
            run->result = FilterListUpdateResult::succeeded;
        },
        updates_);
    co_await run->finished.wait();
    co_return run->result;
}

Task<bool> FilterListUpdater::updateList(Source source)
{
    auto download = co_await downloader_.download(source.url);
    if (download.error) {
        log_.error("Filter list {} failed: {}", source.identifier, *download.error);
        co_return false;
    }
    // Not modified, not found and the like: the stored list stays.
    if (download.status != 200)
        co_return false;

    // Each worker job is named before it is awaited: g++ 12 destroys a
    // capturing lambda made inside a co_await operand twice.
    // The worker also makes the copy that is compiled, so that no copy of a
    // list of megabytes is made here.
    struct Converted {
        std::string compiled;
        std::string stored;
    };
    auto conversion = runOnWorker([text = std::move(download.body)]() -> std::optional<Converted> {
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return std::nullopt;
        auto json = convertToJSON(text);
        if (!json)
            return std::nullopt;
        return Converted { *json, std::move(*json) };
    });
    auto converted = co_await std::move(conversion);
    if (!converted)
        co_return false;

    // Compiled before it is stored: a list the engine refuses never takes
    // the place of the one in use. The blocker logs the refusal.
    auto compiling = collaborators_.compileList(source.identifier, std::move(converted->compiled));
    if (!co_await std::move(compiling))
        co_return false;

    auto writing = runOnWorker([folder = collaborators_.folder, identifier = source.identifier, listJSON = std::move(converted->stored)] {
        return writeList(folder, listJSON, identifier);
    });
    auto error = co_await std::move(writing);
    if (error) {
        log_.error("Filter list {} failed: {}", source.identifier, *error);
        co_return false;
    }
    co_return true;
}

std::optional<std::string> FilterListUpdater::writeList(
    const std::filesystem::path& folder, const std::string& json, const std::string& identifier)
{
    if (!ensurePrivateDirectory(folder))
        return "The folder " + folder.string() + " could not be made.";
    return replaceTextFile(folder / (identifier + ".json"), json);
}

} // namespace tavro

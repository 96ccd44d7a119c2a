#include "platform/UserDefaults.h"

#include "platform/FileContents.h"
#include "platform/GMemory.h"
#include "platform/Logger.h"
#include "platform/Paths.h"

#include <glib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace tavro {

namespace {

using nlohmann::json;

const Logger& defaultsLog()
{
    static const Logger logger("Defaults");
    return logger;
}

// Settings nest a few levels at most. A file nested far deeper is not ours,
// and copying or writing such a value would recurse until the stack ran out.
constexpr int deepestNesting = 128;

struct Registry {
    std::mutex mutex;
    // Weak, so a suite nobody holds any more is read afresh from its file.
    std::map<std::string, std::weak_ptr<UserDefaults>> persistent;
    std::map<std::string, std::weak_ptr<UserDefaults>> inMemory;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::filesystem::path fileFor(const std::string& name)
{
    return configDirectory() / (name + ".json");
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The number a text holds in full, read the same in every locale.
std::optional<double> numberInText(std::string_view text)
{
    text = trimmed(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int64_t truncatedToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::optional<int64_t> integerInText(std::string_view text)
{
    auto digits = trimmed(text);
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    // Whole numbers beyond 2^53 would lose digits on the way through double.
    int64_t whole = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
        return whole;
    if (auto number = numberInText(text))
        return truncatedToInteger(*number);
    return std::nullopt;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && g_ascii_strncasecmp(text.data(), word.data(), text.size()) == 0;
}

// Test seams; main thread only, like the suites themselves.
ScheduleFunction& scheduleForTesting()
{
    static ScheduleFunction schedule;
    return schedule;
}

std::mutex& saveObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& saveObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

// One thread writes every suite, so saves leave the main thread in the order
// they were made and never compete with each other for the disk.
void runOnSettingsWriter(std::function<void()> job)
{
    static GThreadPool* writer = g_thread_pool_new(
        +[](gpointer data, gpointer) {
            std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
            (*owned)();
        },
        nullptr, 1, FALSE, nullptr);
    g_thread_pool_push(writer, new std::function<void()>(std::move(job)), nullptr);
}

// Replaces the file with the text, whole: a reader, a crash or a power cut
// finds the old file or the new one, never half of one or an empty one.
bool replaceFile(const std::filesystem::path& file, const std::string& text)
{
    if (!ensurePrivateDirectory(file.parent_path())) {
        defaultsLog().error("Save of {} failed: no private folder", file.string());
        return false;
    }
    std::string error;
    if (!replaceFileContents(file, text, 0600, &error)) {
        defaultsLog().error("Save of {} failed: {}", file.string(), error);
        return false;
    }
    return true;
}

} // namespace

// The saves of one suite on their way to its file. Snapshots are numbered as
// they are taken; one older than what the file already holds is dropped, so
// a flush on the main thread that overtakes a queued save is never undone.
struct UserDefaults::FileWriter {
    std::filesystem::path file;
    std::string suiteName;
    std::mutex mutex;
    std::condition_variable settled;
    uint64_t taken = 0;   // snapshots numbered so far
    uint64_t written = 0; // the newest one the file holds, or that may no longer be written
    int queued = 0;       // saves handed to the writer and not yet done

    // Any thread.
    void write(uint64_t number, const json& snapshot)
    {
        {
            std::lock_guard lock(mutex);
            if (number <= written)
                return;
            written = number;
            // Text that is not valid UTF-8 would make the dump throw; it is
            // stored with replacement characters instead.
            if (!replaceFile(file, snapshot.dump(2, ' ', false, json::error_handler_t::replace) + "\n"))
                return;
        }
        std::lock_guard lock(saveObserverMutex());
        if (auto& observer = saveObserver())
            observer(suiteName);
    }

    uint64_t takeNumber()
    {
        std::lock_guard lock(mutex);
        return ++taken;
    }

    void waitUntilSettled()
    {
        std::unique_lock lock(mutex);
        settled.wait(lock, [this] { return queued == 0; });
    }
};

UserDefaults::UserDefaults(std::string name, std::optional<std::filesystem::path> file)
    : name_(std::move(name))
    , file_(std::move(file))
{
    if (file_) {
        writer_ = std::make_shared<FileWriter>();
        writer_->file = *file_;
        writer_->suiteName = name_;
    }
    load();
}

UserDefaults::~UserDefaults()
{
    flush();
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    return suite(standardSuiteName);
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name)
{
    if (!isPlainFileName(name)) {
        defaultsLog().error("Refused defaults suite name \"{}\"", name);
        return nullptr;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (auto live = shared.persistent[name].lock())
        return live;
    std::shared_ptr<UserDefaults> made(new UserDefaults(name, fileFor(name)));
    shared.persistent[name] = made;
    return made;
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(const std::string& name)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (auto live = shared.inMemory[name].lock())
        return live;
    std::shared_ptr<UserDefaults> made(new UserDefaults(name, std::nullopt));
    shared.inMemory[name] = made;
    return made;
}

void UserDefaults::removePersistentDomain(const std::string& name)
{
    std::vector<std::shared_ptr<UserDefaults>> live;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (auto* suites : { &shared.persistent, &shared.inMemory }) {
            if (auto found = suites->find(name); found != suites->end()) {
                if (auto suite = found->second.lock())
                    live.push_back(std::move(suite));
                else
                    suites->erase(found);
            }
        }
    }
    // A save still on its way would bring the file back after the delete.
    for (auto& suite : live)
        suite->abandonSaves();
    if (isPlainFileName(name)) {
        auto file = fileFor(name);
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            defaultsLog().error("Could not delete {}: {}", file.string(), std::strerror(errno));
    }
    // Observers run outside the lock: they may well open suites themselves.
    for (auto& suite : live)
        suite->clear();
}

void UserDefaults::clear()
{
    json removed = std::exchange(values_, json::object());
    for (auto& [key, value] : removed.items())
        changed.emit(key);
}

std::optional<json> UserDefaults::object(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

const nlohmann::json* UserDefaults::find(const std::string& key) const
{
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &*found;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end())
        return false;
    const json& value = *found;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        return number != 0 && !std::isnan(number);
    }
    if (value.is_number())
        return value != 0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true"))
            return true;
        return integerInText(text).value_or(0) != 0;
    }
    return false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end())
        return 0;
    const json& value = *found;
    if (value.is_number_unsigned()) {
        auto number = value.get<uint64_t>();
        return number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
            ? std::numeric_limits<int64_t>::max()
            : static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float())
        return truncatedToInteger(value.get<double>());
    if (value.is_string())
        return integerInText(value.get_ref<const std::string&>()).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end())
        return 0;
    const json& value = *found;
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return numberInText(value.get_ref<const std::string&>()).value_or(0);
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<json> UserDefaults::dictionaryForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end() || !found->is_object())
        return std::nullopt;
    return *found;
}

std::optional<json> UserDefaults::arrayForKey(const std::string& key) const
{
    auto found = values_.find(key);
    if (found == values_.end() || !found->is_array())
        return std::nullopt;
    return *found;
}

void UserDefaults::set(const std::string& key, json value)
{
    // A failed parse's placeholder would be written as text that is no
    // JSON, and the whole suite would read as empty at the next launch.
    if (value.is_discarded()) {
        defaultsLog().error("Refused to store an unparsed value under \"{}\"", key);
        return;
    }
    auto found = values_.find(key);
    if (found == values_.end() || *found != value) {
        values_[key] = std::move(value);
        saveSoon();
    }
    changed.emit(key);
}

void UserDefaults::remove(const std::string& key)
{
    if (values_.erase(key) > 0)
        saveSoon();
    changed.emit(key);
}

void UserDefaults::saveSoon()
{
    if (!file_)
        return;
    hasUnsavedChanges_ = true;
    // Counted from the first change, not the last: a steady stream of changes
    // still reaches the file once a delay.
    if (cancelSave_)
        return;
    auto& schedule = scheduleForTesting();
    auto action = [this] {
        cancelSave_ = nullptr;
        saveInBackground();
    };
    cancelSave_ = schedule ? schedule(saveDelay, action) : scheduleOnMainLoop(saveDelay, action);
}

void UserDefaults::saveInBackground()
{
    if (!hasUnsavedChanges_)
        return;
    hasUnsavedChanges_ = false;
    uint64_t number = writer_->takeNumber();
    {
        std::lock_guard lock(writer_->mutex);
        ++writer_->queued;
    }
    // The worker gets its own copy of the values: the main thread goes on
    // changing them.
    runOnSettingsWriter([writer = writer_, number, snapshot = values_] {
        writer->write(number, snapshot);
        std::lock_guard lock(writer->mutex);
        --writer->queued;
        writer->settled.notify_all();
    });
}

void UserDefaults::cancelPendingSave()
{
    if (auto cancel = std::exchange(cancelSave_, nullptr))
        cancel();
}

void UserDefaults::flush()
{
    cancelPendingSave();
    if (!writer_)
        return;
    if (std::exchange(hasUnsavedChanges_, false))
        writer_->write(writer_->takeNumber(), values_);
    writer_->waitUntilSettled();
}

void UserDefaults::flushAll()
{
    std::vector<std::shared_ptr<UserDefaults>> live;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (auto& [name, suite] : shared.persistent) {
            if (auto held = suite.lock())
                live.push_back(std::move(held));
        }
    }
    for (auto& suite : live)
        suite->flush();
}

void UserDefaults::abandonSaves()
{
    cancelPendingSave();
    hasUnsavedChanges_ = false;
    if (!writer_)
        return;
    {
        std::lock_guard lock(writer_->mutex);
        writer_->written = writer_->taken;
    }
    writer_->waitUntilSettled();
}

void UserDefaults::reloadForTesting()
{
    if (!file_)
        return;
    flush();
    values_ = json::object();
    load();
}

void UserDefaults::setScheduleForTesting(ScheduleFunction schedule)
{
    scheduleForTesting() = std::move(schedule);
}

void UserDefaults::setSaveObserverForTesting(std::function<void(const std::string& name)> observer)
{
    std::lock_guard lock(saveObserverMutex());
    saveObserver() = std::move(observer);
}

void UserDefaults::load()
{
    if (!file_)
        return;
    gchar* read = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    bool wasRead = g_file_get_contents(file_->c_str(), &read, &length, &error);
    GFreed<char> contents(read);
    if (!wasRead) {
        // An absent file is simply a suite with nothing set yet.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            defaultsLog().error("Could not read {}: {}", file_->string(), error->message);
        g_error_free(error);
        return;
    }
    std::string_view text(contents.get(), length);
    int depth = 0;
    json parsed;
    try {
        parsed = json::parse(
            text.begin(), text.end(),
            [&depth](int level, json::parse_event_t, json&) {
                depth = std::max(depth, level);
                return true;
            },
            false);
    } catch (const json::exception&) {
        parsed = json(json::value_t::discarded);
    }
    // The file is left as it is: it is replaced only by the next write, so a
    // damaged file costs the settings it held and nothing more.
    if (parsed.is_discarded() || !parsed.is_object() || depth > deepestNesting) {
        defaultsLog().error("Ignored {}: not a JSON object of settings", file_->string());
        return;
    }
    values_ = std::move(parsed);
}

} // namespace tavro

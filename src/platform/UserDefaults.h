// The program's settings: one suite of keys and JSON values per name, kept in
// "<name>.json" under the config folder and rewritten whole, atomically.
// Holders of one suite share one object and observe `changed`. Values change
// at once; the file follows a moment later, written on a worker, so that a
// burst of changes (every tab selection remembers itself) costs one write.
// Main thread only.
#pragma once

#include "platform/Scheduler.h"

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

class UserDefaults {
public:
    // The file name of the program's own suite, "com.tavro.browser.json".
    static constexpr const char* standardSuiteName = "com.tavro.browser";

    static std::shared_ptr<UserDefaults> standard();
    // The suite of that name, backed by its file. Null when the name could
    // reach outside the config folder (empty, holding "/", or starting with
    // "."). The standard suite's own name gives the standard suite.
    [[nodiscard]] static std::shared_ptr<UserDefaults> suite(const std::string& name);
    // A suite with the same interface and no file, for the test host.
    static std::shared_ptr<UserDefaults> inMemory(const std::string& name);
    // Empties the live suites of that name (telling their observers about
    // every key that goes) and deletes the suite's file.
    static void removePersistentDomain(const std::string& name);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& name() const { return name_; }
    bool isPersistent() const { return file_.has_value(); }

    std::optional<nlohmann::json> object(const std::string& key) const;
    // The stored value itself, without a copy; null when absent. It stays
    // valid only until the suite next changes: for reads that look at a small
    // part of a large value and keep nothing of it.
    const nlohmann::json* find(const std::string& key) const;

    // Typed reads, where an absent key or a value of another type counts as
    // the default. Texts count as numbers when they are a number in full
    // ("12", " -3.5 "), never when anything else follows ("12 apples").
    // True for true, a non-zero number, "YES" or "true" in any case, or a
    // number text whose whole part is not zero.
    bool boolForKey(const std::string& key) const;
    // Numbers and number texts, truncated toward zero and held within range.
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // Only strings; a number is not a string here.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<nlohmann::json> dictionaryForKey(const std::string& key) const;
    std::optional<nlohmann::json> arrayForKey(const std::string& key) const;

    // Each write changes the value at once and saves the suite within
    // `saveDelay`; a failed save is logged and the new value stays in effect
    // for this run. A write of the value already held saves nothing.
    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    // How long a change waits for others before the suite is saved.
    static constexpr Duration saveDelay = std::chrono::seconds(1);
    // Writes what is pending now, on this thread, and returns once no save
    // of this suite is running or queued: a reader then sees the last value.
    void flush();
    // Flushes every live suite. The program calls it as it ends, so that
    // nothing set before the quit waits for a delay that will never come.
    static void flushAll();

    sigc::signal<void(const std::string& key)> changed;

    // Drops what is in memory and reads the file again, as a new run would.
    // An in-memory suite has nothing to read and keeps its values.
    // Pending values are flushed first, as the quit before a new run would.
    void reloadForTesting();

    // Replaces the delay of later saves (a test's manual scheduler); an
    // empty function puts the main loop's delay back.
    static void setScheduleForTesting(ScheduleFunction);
    // Called on the thread that wrote, after each replacement of a suite's
    // file, with the suite's name.
    static void setSaveObserverForTesting(std::function<void(const std::string& name)>);

    ~UserDefaults();

private:
    struct FileWriter;

    UserDefaults(std::string name, std::optional<std::filesystem::path> file);

    void load();
    void saveSoon();
    void saveInBackground();
    void cancelPendingSave();
    void abandonSaves();
    void clear();

    std::string name_;
    std::optional<std::filesystem::path> file_;
    nlohmann::json values_ = nlohmann::json::object();
    // Shared with the saves on their way to the file; none in memory.
    std::shared_ptr<FileWriter> writer_;
    CancelFunction cancelSave_;
    bool hasUnsavedChanges_ = false;
};

} // namespace tavro

// The database that holds the six models, opened once at launch: the store
// file on disk, or a database in memory for the test host and as the last
// resort. Opening never fails in a way the caller sees.
#pragma once

#include "platform/Scheduler.h"
#include "store/ModelContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

class ModelContainer {
public:
    // A store held in memory only: keeps what is saved for this run and
    // nothing afterwards. Stops the program if SQLite cannot even do that.
    static std::shared_ptr<ModelContainer> inMemory();

    enum class OpenFailure {
        unreadable, // not a database, damaged, or not a store of ours
        unusable, // a good file we cannot use now: locked, disk full, no permission, I/O error
    };
    struct OpenError {
        OpenFailure failure;
        std::string description;
    };
    static std::shared_ptr<ModelContainer> openOnDisk(const std::filesystem::path& storeFile, OpenError* error);

    const std::shared_ptr<ModelContext>& mainContext() const { return context_; }
    bool isStoredInMemoryOnly() const { return storeFile_.empty(); }
    const std::filesystem::path& storeFile() const { return storeFile_; }

    // Set when the store file was kept because it could not be used: this
    // run works in memory and must save nothing, so that the file survives.
    const std::optional<std::string>& keptStoreError() const { return keptStoreError_; }

private:
    friend std::shared_ptr<ModelContainer> openModelContainer(const std::filesystem::path&, const DateSupplier&);
    std::shared_ptr<ModelContext> context_;
    std::filesystem::path storeFile_;
    std::optional<std::string> keptStoreError_;
};

// Where the store lives: "default.store" in the program's data folder.
std::filesystem::path defaultStoreFile();

// Opens the store at launch. A file that is not a readable store of ours is
// moved aside (with its "-wal" and "-shm" files) and a fresh store is made;
// a file that cannot be used for now is kept and the run saves nothing; when
// no file can be made at all the run uses a store in memory.
std::shared_ptr<ModelContainer> openModelContainer(const std::filesystem::path& storeFile, const DateSupplier& now);

// Renames the store's files to "<file>.unreadable-<seconds><suffix>".
void moveStoreAside(const std::filesystem::path& storeFile, Date now);

} // namespace tavro

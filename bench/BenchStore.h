// A store file of a benchmark's own, in a fresh temporary folder that goes
// when the benchmark ends: filled through a context of its own, then
// launched as the program launches it.
#pragma once

#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"

#include <glib.h>

#include <filesystem>
#include <memory>

namespace tavro::bench {

struct BenchStore {
    std::filesystem::path folder;
    std::filesystem::path storeFile;

    BenchStore()
    {
        char* made = g_dir_make_tmp("tavro-bench-XXXXXX", nullptr);
        folder = made;
        g_free(made);
        storeFile = folder / "default.store";
    }
    ~BenchStore()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;

    // Where the benchmark writes what it measures over.
    std::shared_ptr<ModelContext> fillingContext() const
    {
        ModelContainer::OpenError error;
        return ModelContainer::openOnDisk(storeFile, &error)->mainContext();
    }

    std::shared_ptr<BrowserStore> launch() const
    {
        auto container = openModelContainer(storeFile, [] { return std::chrono::system_clock::now(); });
        return BrowserStore::make(container, UserDefaults::inMemory("bench"), nullptr);
    }
};

} // namespace tavro::bench

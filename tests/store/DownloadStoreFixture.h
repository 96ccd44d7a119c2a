// A download store over a scratch folder: a Downloads folder and a staging
// root inside it, progress flushes on a scheduler the test drives, a fixed
// clock, and engine downloads the test stands in for.
#pragma once

#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryDirectory.h"
#include "store/DownloadStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace tavro::testing {

// The engine's download as the store sees it: records the cancel and runs
// the completion at once, as the engine's cancel does on the main thread.
struct HandleDouble final : DownloadHandle {
    int cancels = 0;
    void cancel(std::function<void()> completion) override
    {
        ++cancels;
        completion();
    }
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under the folder, links not followed, as paths relative to it.
inline std::set<std::string> treeOf(const std::filesystem::path& folder)
{
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.insert(std::filesystem::relative(it->path(), folder).string());
    }
    return entries;
}

class DownloadStoreTest : public ::testing::Test {
protected:
    DownloadStoreTest()
    {
        std::filesystem::create_directories(downloads());
        store = DownloadStore::make(collaborators());
    }

    std::filesystem::path downloads() const { return scratch.path() / "Downloads"; }
    std::filesystem::path stagingRoot() const { return scratch.path() / "Downloads-in-progress"; }

    DownloadStore::Collaborators collaborators()
    {
        DownloadStore::Collaborators parts;
        parts.directory = [this]() -> std::optional<std::filesystem::path> { return downloads(); };
        parts.stagingRoot = stagingRoot();
        parts.revealFile = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        parts.openFile = [this](const std::filesystem::path& file) { opened.push_back(file); };
        parts.rename = [this](const std::filesystem::path& from, const std::filesystem::path& to) {
            return rename ? rename(from, to) : DownloadMover::exclusiveRename(from, to);
        };
        parts.writeQuarantine = [](const std::filesystem::path& file, const DownloadStore::QuarantineProperties& properties) {
            (void)DownloadMover::writeAttributes(file, properties);
        };
        parts.progressTimer = scheduler.scheduleFunction();
        parts.now = [this] { return clock; };
        return parts;
    }

    // A download from the address, taken over by the store.
    Uuid start(const char* address = "https://files.example/get/report.pdf", std::shared_ptr<HandleDouble> handle = nullptr)
    {
        DownloadStore::Start facts;
        facts.requestURL = Url::parse(address);
        facts.sourceHost = facts.requestURL ? facts.requestURL->host() : std::nullopt;
        facts.pageAddresses = { Url::parse("https://files.example/page"), std::nullopt, facts.requestURL };
        return store->track(handle ? handle : std::make_shared<HandleDouble>(), facts);
    }

    // The engine's path through a download: a destination for its
    // suggested name, the bytes written there, the finish.
    std::optional<std::filesystem::path> download(const Uuid& id, const std::string& suggested,
        const std::string& bytes = "payload")
    {
        auto staged = store->decideDestination(id, {}, suggested);
        if (staged)
            writeFile(*staged, bytes);
        store->didFinish(id);
        return staged;
    }

    // The download's staging folder goes off the main thread, soon after.
    bool stagingGoes(const Uuid& id) const
    {
        return runMainLoopUntilSeen([&] { return !std::filesystem::exists(stagingRoot() / id.string()); });
    }

    const DownloadStore::Item& itemOf(const Uuid& id) const
    {
        for (const auto& each : store->items.get()) {
            if (each.id == id)
                return each;
        }
        static const DownloadStore::Item none;
        ADD_FAILURE() << "no item " << id.string();
        return none;
    }

    TemporaryDirectory scratch;
    ManualScheduler scheduler;
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    DownloadMover::RenameFunction rename;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> opened;
    std::shared_ptr<DownloadStore> store;
};

} // namespace tavro::testing

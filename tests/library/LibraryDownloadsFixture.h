// A download store of its own beside the window fixture's browser store: a
// scratch Downloads folder, progress flushed by the test's scheduler, opening
// and revealing recorded instead of handed to the desktop, and downloads the
// test runs through the store as the engine would.
#pragma once

#include "../browser/UiFixture.h"
#include "../store/DownloadStoreFixture.h"

#include "library/LibraryDownloadsList.h"

#include <map>

namespace tavro::testing {

class LibraryDownloadsTest : public UiFixture {
protected:
    TemporaryDirectory scratch;
    std::vector<std::filesystem::path> opened;
    std::vector<std::filesystem::path> revealed;
    std::shared_ptr<DownloadStore> downloads = makeDownloads();

    std::shared_ptr<DownloadStore> makeDownloads()
    {
        std::filesystem::create_directories(scratch.path() / "Downloads");
        DownloadStore::Collaborators parts;
        parts.directory = [this]() -> std::optional<std::filesystem::path> { return scratch.path() / "Downloads"; };
        parts.stagingRoot = scratch.path() / "Downloads-in-progress";
        parts.revealFile = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        parts.openFile = [this](const std::filesystem::path& file) { opened.push_back(file); };
        parts.rename = DownloadMover::exclusiveRename;
        parts.writeQuarantine = [](const std::filesystem::path&, const DownloadStore::QuarantineProperties&) { };
        parts.progressTimer = scheduler.scheduleFunction();
        parts.now = [this] { return clock; };
        return DownloadStore::make(std::move(parts));
    }

    Uuid start(const std::string& name, const char* host = "files.example")
    {
        DownloadStore::Start facts;
        facts.requestURL = Url::parse("https://" + std::string(host) + "/" + name);
        facts.sourceHost = host;
        auto id = downloads->track(std::make_shared<HandleDouble>(), facts);
        staged_[id] = downloads->decideDestination(id, {}, name);
        EXPECT_TRUE(staged_[id]);
        return id;
    }

    void progress(const Uuid& id, std::optional<double> fraction, std::optional<int64_t> total)
    {
        downloads->queueProgress(id, fraction, total);
        // The store applies progress at most every 0.1 s.
        scheduler.advance(std::chrono::milliseconds(100));
    }

    void finish(const Uuid& id, const std::string& bytes = "payload")
    {
        if (staged_[id])
            writeFile(*staged_[id], bytes);
        downloads->didFinish(id);
    }

    Uuid failed(const std::string& name, const std::string& message)
    {
        return downloads->recordRefusedDownload(std::make_shared<HandleDouble>(), name, "refusing.example", message);
    }

    const DownloadStore::Item& itemOf(const Uuid& id)
    {
        for (const auto& each : downloads->items.get()) {
            if (each.id == id)
                return each;
        }
        static const DownloadStore::Item none;
        ADD_FAILURE() << "no download " << id.string();
        return none;
    }

    // The rows the list shows, as "name | detail", in order.
    static std::vector<std::string> shown(const LibraryDownloadsList& list)
    {
        std::vector<std::string> texts;
        for (auto* row : list.rows())
            texts.push_back(row->look().accessibilityTitle + " | " + row->look().detail);
        return texts;
    }

private:
    std::map<Uuid, std::optional<std::filesystem::path>> staged_;
};

} // namespace tavro::testing

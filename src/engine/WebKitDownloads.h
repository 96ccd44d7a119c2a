// The engine's side of the download store: takes each download the live
// pages hand over, follows the engine's download object (its destination
// question, progress, finish and failure) and tells the store in plain
// facts. Every destination question is answered here, with the store's
// staged path or a cancel, so the engine never picks a place of its own.
#pragma once

#include "engine/DownloadTaker.h"
#include "platform/Uuid.h"
#include "store/DownloadFileName.h"

#include <glib.h>

#include <map>
#include <memory>

namespace tavro {

class DownloadStore;

class WebKitDownloads final : public DownloadTaker, public std::enable_shared_from_this<WebKitDownloads> {
public:
    static std::shared_ptr<WebKitDownloads> make(std::shared_ptr<DownloadStore>);
    ~WebKitDownloads() override;
    WebKitDownloads(const WebKitDownloads&) = delete;
    WebKitDownloads& operator=(const WebKitDownloads&) = delete;

    void track(WebKitDownload*, const std::optional<std::string>& sourceHost, bool savesVideo) override;
    void recordRefused(WebKitDownload*, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message) override;

    const std::shared_ptr<DownloadStore>& store() const { return store_; }
    // The engine downloads still followed: until the engine's last word
    // (its finish, which also follows a failure) has arrived.
    size_t followedCount() const { return followed_.size(); }

    // The engine's error as the store reads it.
    static DownloadError describe(const GError*);

private:
    struct Followed;

    explicit WebKitDownloads(std::shared_ptr<DownloadStore>);
    void follow(WebKitDownload*, const Uuid&);
    gboolean onDecideDestination(Followed&, const char* suggestedName);
    void onReceivedData(Followed&);
    void onFailed(Followed&, const GError*);
    void onFinished(Followed&);

    static gboolean decideDestinationTrampoline(WebKitDownload*, const char* suggestedName, gpointer);
    static void receivedDataTrampoline(WebKitDownload*, guint64 length, gpointer);
    static void failedTrampoline(WebKitDownload*, GError*, gpointer);
    static void finishedTrampoline(WebKitDownload*, gpointer);

    std::shared_ptr<DownloadStore> store_;
    std::map<WebKitDownload*, std::unique_ptr<Followed>> followed_;
};

} // namespace tavro

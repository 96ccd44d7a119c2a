// Deep Search's page reader: reads a page in a private web view that is
// never shown, runs the readability script in a content world of its own
// once the document has been parsed, and answers the page's readable
// content. One reader serves one Deep Search: its pages share one ephemeral
// network session, so their website data lives only in memory and goes with
// the reader. A page view never downloads, opens windows, grants
// permissions or follows a move to anything but http and https.
#pragma once

#include "deepsearch/DeepSearchModel.h"
#include "deepsearch/PageContent.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebView WebKitWebView;

namespace tavro {

class OffscreenPageReader final : public DeepSearchPageReader {
public:
    // The longest wait for one page.
    static constexpr Duration standardTimeout = std::chrono::seconds(6);
    // How long a page may take to begin arriving before it is asked for
    // again in a view of its own.
    static constexpr Duration stallLimit = std::chrono::seconds(3);

    // `schedule` times each read's time limit.
    explicit OffscreenPageReader(Duration timeout = standardTimeout, ScheduleFunction schedule = scheduleOnMainLoop);
    // Ends every read still under way; their handlers are not called.
    ~OffscreenPageReader() override;
    OffscreenPageReader(const OffscreenPageReader&) = delete;
    OffscreenPageReader& operator=(const OffscreenPageReader&) = delete;

    // Answers once: the page's content with `url` set to where the page
    // ended, or none when it fails, is not http(s), or has not posted its
    // text within the time limit. Of page text, failure, crash and time-out
    // the first decides; after the returned function cancels the read the
    // handler is never called.
    CancelFunction read(const std::string& address, std::function<void(std::optional<PageContent>)>) override;
    // Makes the reader's private session and starts its engine processes,
    // so that the reads do not wait for them; the first read does it too.
    void prepare() override;
    // Whether both processes have started.
    bool isPrepared() const;

    // Reads under way.
    std::size_t pendingReads() const { return loads_.size(); }

    // The content world the script and its message handler live in, apart
    // from the page's own scripts, and the handler's name.
    static constexpr const char* scriptWorld = "TavroDeepSearch";
    static constexpr const char* messageHandler = "tavroPageText";
    // The readability script: posts the page's title, byline, site name,
    // cleaned HTML and plain text to `messageHandler`.
    static const std::string& pageTextSource();

private:
    class PageLoad;
    // Takes the load out of the reader; the caller ends it.
    std::unique_ptr<PageLoad> take(std::uint64_t id);

    Duration timeout_;
    ScheduleFunction schedule_;
    GRef<WebKitNetworkSession> session_; // made when preparing
    SignalHandler downloadStarted_;
    // An empty view that holds the content process the page views share:
    // each of them is made related to it.
    GRef<WebKitWebView> processAnchor_;
    SignalHandler anchorLoaded_;
    std::shared_ptr<int> processesStarted_ = std::make_shared<int>(0);
    std::uint64_t nextLoad_ = 0;
    std::map<std::uint64_t, std::unique_ptr<PageLoad>> loads_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavro

#include "engine/WebKitDownloads.h"

#include "engine/DownloadHold.h"
#include "platform/GObjectRef.h"
#include "platform/Url.h"
#include "store/DownloadStore.h"

#include <webkit/webkit.h>

namespace tavro {

// The store names the engine's error codes without seeing its headers.
static_assert(webKitErrorCode::networkFailed == WEBKIT_NETWORK_ERROR_FAILED);
static_assert(webKitErrorCode::networkTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(webKitErrorCode::networkCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(webKitErrorCode::downloadNetwork == WEBKIT_DOWNLOAD_ERROR_NETWORK);
static_assert(webKitErrorCode::downloadCancelledByUser == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
static_assert(webKitErrorCode::downloadDestination == WEBKIT_DOWNLOAD_ERROR_DESTINATION);

namespace {

// The store's way to stop an engine download. The engine's cancel returns
// at once, while the network process may still be writing to the staged
// file and making its own files beside it: the completion runs at once, and
// again when the engine tells the download's end, after which nothing of the
// engine's reaches the staging folder.
class EngineDownloadHandle final : public DownloadHandle {
public:
    explicit EngineDownloadHandle(WebKitDownload* download) : download_(GRef<WebKitDownload>::retain(download)) {}
    void cancel(std::function<void()> completion) override
    {
        if (completion) {
            auto* atEnd = new std::function<void()>(completion);
            g_signal_connect_data(download_.get(), "finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
            }), atEnd, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
        }
        DownloadHold::cancel(download_.get());
        if (completion)
            completion();
    }

private:
    GRef<WebKitDownload> download_;
};

std::optional<Url> parsedAddress(const char* text)
{
    return text ? Url::parse(text) : std::nullopt;
}

// Whether the engine got fewer bytes than the response announced. The
// engine reports a connection the server closed early as a finish; only an
// unencoded body's length can be compared with what arrived.
bool endedShort(WebKitDownload* download)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response)
        return false;
    guint64 announced = webkit_uri_response_get_content_length(response);
    if (announced == 0)
        return false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
        if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)
            return false;
    }
    return webkit_download_get_received_data_length(download) < announced;
}

} // namespace

struct WebKitDownloads::Followed {
    WebKitDownloads* owner; // not owned: the owner holds this
    GRef<WebKitDownload> download;
    Uuid id;
    SignalHandler decideDestination;
    SignalHandler receivedData;
    SignalHandler failed;
    SignalHandler finished;
};

std::shared_ptr<WebKitDownloads> WebKitDownloads::make(std::shared_ptr<DownloadStore> store)
{
    return std::shared_ptr<WebKitDownloads>(new WebKitDownloads(std::move(store)));
}

WebKitDownloads::WebKitDownloads(std::shared_ptr<DownloadStore> store)
    : store_(std::move(store))
{
}

WebKitDownloads::~WebKitDownloads() = default;

void WebKitDownloads::track(WebKitDownload* download, const std::optional<std::string>& sourceHost, bool savesVideo)
{
    if (!download || followed_.contains(download))
        return;
    DownloadStore::Start start;
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        start.requestURL = parsedAddress(webkit_uri_request_get_uri(request));
    std::optional<Url> currentItem;
    std::optional<Url> viewAddress;
    if (WebKitWebView* view = webkit_download_get_web_view(download)) {
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
        if (item)
            currentItem = parsedAddress(webkit_back_forward_list_item_get_uri(item));
        viewAddress = parsedAddress(webkit_web_view_get_uri(view));
    }
    start.pageAddresses = { currentItem, viewAddress, start.requestURL };
    start.sourceHost = sourceHost;
    start.savesVideo = savesVideo;
    follow(download, store_->track(std::make_shared<EngineDownloadHandle>(download), start));
}

void WebKitDownloads::recordRefused(WebKitDownload* download, const std::string& suggestedName,
    const std::optional<std::string>& sourceHost, const std::string& message)
{
    if (!download || followed_.contains(download))
        return;
    auto id = store_->recordRefusedDownload(std::make_shared<EngineDownloadHandle>(download), suggestedName, sourceHost, message);
    // Followed still: a destination question that comes after the cancel is
    // answered with no place, never with the engine's own folder.
    follow(download, id);
}

void WebKitDownloads::follow(WebKitDownload* download, const Uuid& id)
{
    auto followed = std::make_unique<Followed>();
    followed->owner = this;
    followed->download = GRef<WebKitDownload>::retain(download);
    followed->id = id;
    auto* data = followed.get();
    followed->decideDestination = SignalHandler(download,
        g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestinationTrampoline), data));
    followed->receivedData = SignalHandler(download,
        g_signal_connect(download, "received-data", G_CALLBACK(receivedDataTrampoline), data));
    followed->failed = SignalHandler(download, g_signal_connect(download, "failed", G_CALLBACK(failedTrampoline), data));
    followed->finished = SignalHandler(download, g_signal_connect(download, "finished", G_CALLBACK(finishedTrampoline), data));
    followed_[download] = std::move(followed);
    // A download that waited for the person's answer may already have asked
    // where it goes, or ended; what it said meanwhile is told now.
    auto held = DownloadHold::release(download);
    if (held.failure)
        onFailed(*data, held.failure.get());
    if (held.hasFinished)
        onFinished(*data);
    else if (held.waitingName)
        onDecideDestination(*data, held.waitingName->c_str());
}

gboolean WebKitDownloads::onDecideDestination(Followed& followed, const char* suggestedName)
{
    DownloadStore::Response facts;
    if (WebKitURIResponse* response = webkit_download_get_response(followed.download.get())) {
        facts.url = parsedAddress(webkit_uri_response_get_uri(response));
        if (const char* type = webkit_uri_response_get_mime_type(response))
            facts.mimeType = type;
        if (facts.url && facts.url->isHTTPOrHTTPS())
            facts.statusCode = int(webkit_uri_response_get_status_code(response));
    }
    auto destination = store_->decideDestination(followed.id, facts, suggestedName ? suggestedName : "");
    if (destination)
        webkit_download_set_destination(followed.download.get(), destination->c_str());
    else
        DownloadHold::cancel(followed.download.get());
    // Always answered here: the engine's default would write into the
    // Downloads folder directly, past the store's checks.
    return TRUE;
}

void WebKitDownloads::onReceivedData(Followed& followed)
{
    std::optional<int64_t> total;
    if (WebKitURIResponse* response = webkit_download_get_response(followed.download.get())) {
        guint64 length = webkit_uri_response_get_content_length(response);
        if (length >= 1)
            total = int64_t(length);
    }
    std::optional<double> fraction;
    if (total)
        fraction = webkit_download_get_estimated_progress(followed.download.get());
    store_->queueProgress(followed.id, fraction, total);
}

void WebKitDownloads::onFailed(Followed& followed, const GError* error)
{
    store_->didFail(followed.id, describe(error));
}

void WebKitDownloads::onFinished(Followed& followed)
{
    // A body cut short is a lost connection, never a finished file.
    if (endedShort(followed.download.get()))
        store_->didFail(followed.id, { std::string(downloadErrorDomain::gio), G_IO_ERROR_PARTIAL_INPUT, nullptr });
    // WebKit sends its finish after a failure too; the store changes only a
    // download still in progress.
    store_->didFinish(followed.id);
    WebKitDownload* key = followed.download.get();
    // The engine is inside its own signal: the holder and its handlers go
    // on the next turn of the main loop.
    struct Release {
        std::weak_ptr<WebKitDownloads> owner;
        WebKitDownload* key;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* release = static_cast<Release*>(data);
            if (auto owner = release->owner.lock())
                owner->followed_.erase(release->key);
            return G_SOURCE_REMOVE;
        },
        new Release { weak_from_this(), key }, [](gpointer data) { delete static_cast<Release*>(data); });
}

DownloadError WebKitDownloads::describe(const GError* error)
{
    if (!error)
        return {};
    return { g_quark_to_string(error->domain), error->code, nullptr };
}

gboolean WebKitDownloads::decideDestinationTrampoline(WebKitDownload*, const char* suggestedName, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    return followed->owner->onDecideDestination(*followed, suggestedName);
}

void WebKitDownloads::receivedDataTrampoline(WebKitDownload*, guint64, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    followed->owner->onReceivedData(*followed);
}

void WebKitDownloads::failedTrampoline(WebKitDownload*, GError* error, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    followed->owner->onFailed(*followed, error);
}

void WebKitDownloads::finishedTrampoline(WebKitDownload*, gpointer data)
{
    auto* followed = static_cast<Followed*>(data);
    followed->owner->onFinished(*followed);
}

} // namespace tavro

#include "site/FilterListDownloader.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

namespace tavro {

// One transfer: what cancels it and why it was cancelled. Letting go of it
// cancels what is still running.
struct FilterListDownloader::Transfer {
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    CancelFunction cancelTransferLimit;
    bool timedOut = false;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        g_cancellable_cancel(cancellable.get());
        if (cancelTransferLimit)
            cancelTransferLimit();
    }
};

namespace {

constexpr gsize pieceBytes = 64 * 1024;

std::string describe(GError* error)
{
    std::string text = error && error->message ? error->message : "Unknown error";
    g_clear_error(&error);
    return text;
}

} // namespace

FilterListDownloader::FilterListDownloader(Options options)
    : options_(std::move(options))
{
    // No cookie jar and no cache: a list download carries nothing of the
    // person's browsing and leaves nothing behind.
    session_ = GRef<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", guint(options_.idleTimeout.count()),
        "user-agent", "Tavro/" TAVRO_VERSION,
        nullptr));
}

FilterListDownloader::~FilterListDownloader()
{
    soup_session_abort(session_.get());
}

Task<FilterListDownload> FilterListDownloader::download(std::string url)
{
    auto transfer = std::make_shared<Transfer>();
    std::weak_ptr<Transfer> weakTransfer = transfer;
    transfer->cancelTransferLimit = options_.schedule(options_.transferTimeout, [weakTransfer] {
        if (auto running = weakTransfer.lock()) {
            running->timedOut = true;
            g_cancellable_cancel(running->cancellable.get());
        }
    });
    auto failure = [&](std::string why) {
        return FilterListDownload { transfer->timedOut ? std::optional<std::string>("The download timed out.") : std::move(why), 0, {} };
    };

    GRef<SoupMessage> message = GRef<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    if (!message)
        co_return failure("The address is not valid.");
    // Held by the task: the downloader may go while a call is under way.
    GRef<SoupSession> session = session_;
    GCancellable* cancellable = transfer->cancellable.get();
    auto sending = gAsync(
        [&](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
            soup_session_send_async(session.get(), message.get(), G_PRIORITY_DEFAULT, call, done, data);
        },
        cancellable);
    auto sent = co_await std::move(sending);
    if (!sent)
        co_return failure("The download did not start.");
    GError* error = nullptr;
    auto body = GRef<GInputStream>::adopt(soup_session_send_finish(session.get(), sent->get(), &error));
    if (!body)
        co_return failure(describe(error));

    FilterListDownload result;
    result.status = soup_message_get_status(message.get());
    // Only a list is worth reading; any other answer is judged by its status.
    if (result.status != SOUP_STATUS_OK)
        co_return result;
    auto* headers = soup_message_get_response_headers(message.get());
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH
        && static_cast<std::size_t>(soup_message_headers_get_content_length(headers)) > options_.bodyLimit)
        co_return failure(fmt::format("The list is larger than {} bytes.", options_.bodyLimit));

    for (;;) {
        GInputStream* stream = body.get();
        auto reading = gAsync(
            [&](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
                g_input_stream_read_bytes_async(stream, pieceBytes, G_PRIORITY_DEFAULT, call, done, data);
            },
            cancellable);
        auto read = co_await std::move(reading);
        if (!read)
            co_return failure("The download stopped.");
        GBytes* piece = g_input_stream_read_bytes_finish(stream, read->get(), &error);
        if (!piece)
            co_return failure(describe(error));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
        if (size == 0) {
            g_bytes_unref(piece);
            break;
        }
        // Checked as the body grows: a server may send more than it declared,
        // or declare nothing.
        if (result.body.size() + size > options_.bodyLimit) {
            g_bytes_unref(piece);
            co_return failure(fmt::format("The list is larger than {} bytes.", options_.bodyLimit));
        }
        result.body.append(data, size);
        g_bytes_unref(piece);
    }
    co_return result;
}

} // namespace tavro

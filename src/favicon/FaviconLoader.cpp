/*
 * Fetches an icon with libsoup in a coroutine and hands out its body piece by piece on request.
 * load() sends one request per redirection hop, and the first response it does not follow becomes
 * the answer, whose nextChunk leads to readChunk(). A shared Transfer links the two stages: it
 * carries the body stream and the one cancellable that the time limit, the answer's cancel and the
 * Transfer's own destructor all trigger. Chunks must be asked for one after another, since a GIO
 * stream allows one pending operation at a time.
 */
#include "favicon/FaviconLoader.h"

#include "platform/Text.h"
#include "store/HostRules.h"

namespace tavro {

// One icon transfer: what cancels it and the body being read. Whoever holds
// the last reference ends the transfer by letting go.
struct FaviconLoader::Transfer {
    // Shared by every hop and every body read, so a single cancel stops the transfer at whatever
    // stage it is.
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    GRef<GInputStream> body;
    CancelFunction cancelResourceLimit;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        // Also runs after a normal end, when there is nothing left to stop; the timer is then
        // called off so that it does not linger.
        g_cancellable_cancel(cancellable.get());
        if (cancelResourceLimit)
            cancelResourceLimit();
    }
};

FaviconLoader::FaviconLoader(Options options)
    : schedule_(std::move(options.schedule))
{
    // A session made this way has no cookie jar and no cache: icon requests
    // carry nothing of the person's browsing and leave nothing behind.
    session_ = GRef<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", guint(requestTimeout.count()), nullptr));
    if (options.tlsDatabase)
        soup_session_set_tls_database(session_.get(), options.tlsDatabase.get());
}

FaviconLoader::~FaviconLoader()
{
    if (session_)
        soup_session_abort(session_.get());
}

const std::shared_ptr<FaviconLoader>& FaviconLoader::shared()
{
    static const std::shared_ptr<FaviconLoader> loader = std::make_shared<FaviconLoader>(Options {});
    return loader;
}

FaviconStore::Loader FaviconLoader::loaderFunction()
{
    // Needs a loader already owned by a shared_ptr, as the one from shared() is; otherwise
    // shared_from_this() throws.
    std::shared_ptr<FaviconLoader> self = shared_from_this();
    return [self](Url iconURL, std::string pageHost) { return self->load(std::move(iconURL), std::move(pageHost)); };
}

bool FaviconLoader::allowsRedirect(const std::optional<Url>& target, std::string_view pageHost)
{
    if (!target || target->scheme() != "https" || pageHost.empty())
        return false;
    auto host = target->lowercasedHost();
    if (!host)
        return false;
    // Both hosts are lower-cased first, so a difference in case alone cannot make them unrelated.
    return hostsAreRelated(*host, asciiLowercased(pageHost));
}

namespace {

bool isFollowedRedirection(unsigned status)
{
    // Other 3xx codes, such as 304, are not followed and reach the caller as the final status.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Url> redirectionTarget(SoupMessage* message)
{
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location)
        return std::nullopt;
    GError* error = nullptr;
    // Location may be relative: "/i.png" takes its scheme and host from the address of the message
    // that was just answered, not from the first one.
    GUri* resolved = g_uri_parse_relative(soup_message_get_uri(message), location, GUriFlags(SOUP_HTTP_URI_FLAGS), &error);
    if (!resolved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    char* text = g_uri_to_string(resolved);
    g_uri_unref(resolved);
    auto target = Url::parse(text);
    g_free(text);
    return target;
}

} // namespace

Task<std::optional<FaviconStore::Response>> FaviconLoader::load(Url iconURL, std::string pageHost)
{
    // Holds the session for as long as the transfer runs.
    std::shared_ptr<FaviconLoader> self = shared_from_this();
    auto transfer = std::make_shared<Transfer>();
    std::weak_ptr<Transfer> weakTransfer = transfer;
    // Started once, before the first hop, so the limit covers all hops and the reading of the body
    // together. The timer holds only a weak reference; a strong one would keep an abandoned
    // transfer alive until the limit fires.
    transfer->cancelResourceLimit = schedule_(resourceTimeout, [weakTransfer] {
        if (auto running = weakTransfer.lock())
            g_cancellable_cancel(running->cancellable.get());
    });

    Url current = std::move(iconURL);
    for (int hop = 0;; ++hop) {
        GRef<SoupMessage> message = GRef<SoupMessage>::adopt(soup_message_new("GET", current.string().c_str()));
        // libsoup gives no message for an address it cannot parse.
        if (!message)
            co_return std::nullopt;
        // Redirections are judged here, one by one, not followed by the session.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        SoupSession* session = session_.get();
        GCancellable* cancellable = transfer->cancellable.get();
        // The raw pointers stay valid across the wait because the coroutine's frame holds the
        // message, the transfer and the loader.
        auto start = [session, message = message.get()](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
            soup_session_send_async(session, message, G_PRIORITY_DEFAULT, call, done, data);
        };
        auto sending = gAsync(start, cancellable);
        auto sent = co_await std::move(sending);
        if (!sent)
            co_return std::nullopt;
        GError* error = nullptr;
        GRef<GInputStream> body = GRef<GInputStream>::adopt(soup_session_send_finish(session, sent->get(), &error));
        if (!body) {
            g_clear_error(&error);
            co_return std::nullopt;
        }
        unsigned status = soup_message_get_status(message.get());
        if (isFollowedRedirection(status)) {
            auto target = redirectionTarget(message.get());
            if (target && allowsRedirect(target, pageHost)) {
                // With a limit of 16, hop 15 is the last request sent: 15 redirections can be
                // followed, and a sixteenth allowed one ends the load with no answer.
                if (hop + 1 >= redirectLimit)
                    co_return std::nullopt;
                current = std::move(*target);
                continue;
            }
            // Refused: the redirection itself is the answer.
        }
        FaviconStore::Response response;
        response.statusCode = status;
        auto* headers = soup_message_get_response_headers(message.get());
        // Only a declared Content-Length is passed on; a chunked body, for one, leaves the
        // expected length unset.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
            response.expectedContentLength = soup_message_headers_get_content_length(headers);
        transfer->body = std::move(body);
        // This closure keeps the transfer alive once load() has returned, so dropping the response
        // and its copies ends the transfer. The cancel closure is weak and does not prolong it.
        response.nextChunk = [transfer] { return readChunk(transfer); };
        response.cancel = [weakTransfer] {
            if (auto running = weakTransfer.lock())
                g_cancellable_cancel(running->cancellable.get());
        };
        co_return response;
    }
}

Task<FaviconStore::Chunk> FaviconLoader::readChunk(std::shared_ptr<Transfer> transfer)
{
    // The stream is released at its end, so asking again after the end gives the end again.
    if (!transfer->body)
        co_return FaviconStore::Chunk::end();
    GInputStream* body = transfer->body.get();
    GCancellable* cancellable = transfer->cancellable.get();
    auto start = [body](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
        g_input_stream_read_bytes_async(body, pieceBytes, G_PRIORITY_DEFAULT, call, done, data);
    };
    auto reading = gAsync(start, cancellable);
    auto read = co_await std::move(reading);
    // A cancelled read, whether by the time limit or by the caller, is reported as a failure and
    // not as the end, so a cut-off icon is not mistaken for a whole one.
    if (!read)
        co_return FaviconStore::Chunk::failed();
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(body, read->get(), &error);
    if (!bytes) {
        g_clear_error(&error);
        co_return FaviconStore::Chunk::failed();
    }
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    std::string piece(static_cast<const char*>(data), size);
    g_bytes_unref(bytes);
    // A successful read of zero bytes is how GIO signals the end of a stream.
    if (piece.empty()) {
        transfer->body.reset();
        co_return FaviconStore::Chunk::end();
    }
    co_return FaviconStore::Chunk::data(std::move(piece));
}

} // namespace tavro

/*
 * Fetches a text into memory or a file onto disk over one shared session. Both fetches take the
 * same path: check the address, build the message, wait for the answer's status, then drain the
 * body piece by piece under a byte cap. Errors are passed along as text, with none meaning
 * success. Every wait uses the same cancellable, which is cancelled for good on destruction.
 */
#include "updates/UpdateDownloader.h"

#include "platform/Url.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace tavro {

namespace {

constexpr gsize pieceBytes = 64 * 1024;

// Takes over the error and frees it, so the caller must not use its pointer afterwards. A null
// error gives the fallback text.
std::string describe(GError* error)
{
    std::string text = error && error->message ? error->message : "Unknown error";
    g_clear_error(&error);
    return text;
}

} // namespace

UpdateDownloader::UpdateDownloader(GRef<GTlsDatabase> trust)
    : cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
    // The 60 seconds limit a stalled socket operation, not the whole transfer, so a long download
    // may take longer.
    session_ = GRef<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", guint(60), "user-agent", "Tavro/" TAVRO_VERSION, nullptr));
    if (trust)
        soup_session_set_tls_database(session_.get(), trust.get());
}

UpdateDownloader::~UpdateDownloader()
{
    g_cancellable_cancel(cancellable_.get());
    soup_session_abort(session_.get());
}

bool UpdateDownloader::isAllowedAddress(const std::string& address)
{
    auto url = Url::parse(address);
    return url && url->scheme() == "https" && url->host() && !url->host()->empty();
}

// Finishes once the answer's head is in; the body is still to be read from the stream. The message
// and the stream reference belong to the caller and must outlive the wait.
Task<std::optional<std::string>> UpdateDownloader::send(std::string address, SoupMessage* message, GRef<GInputStream>& body)
{
    // The frame's own reference keeps the session valid for the finish call after the wait.
    GRef<SoupSession> session = session_;
    auto sending = gAsync(
        [&](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
            soup_session_send_async(session.get(), message, G_PRIORITY_DEFAULT, call, done, data);
        },
        cancellable_.get());
    auto sent = co_await std::move(sending);
    if (!sent)
        co_return std::optional<std::string>("The transfer did not start.");
    GError* error = nullptr;
    body = GRef<GInputStream>::adopt(soup_session_send_finish(session.get(), sent->get(), &error));
    if (!body)
        co_return describe(error);
    // An HTTP error such as 404 is not a transfer error and arrives with a readable body, so the
    // status needs its own test. The body is already set then, and the caller must look at the
    // result first.
    if (soup_message_get_status(message) != SOUP_STATUS_OK)
        co_return "The server answered " + std::to_string(soup_message_get_status(message)) + " for " + address;
    co_return std::nullopt;
}

// Sends the bytes to the text, the descriptor or both; null and -1 switch them off. With a limit
// of 100000, pieces of 65536 and 34464 bytes pass, and one byte more fails before it is stored.
Task<std::optional<std::string>> UpdateDownloader::readAll(GInputStream* stream, std::uint64_t limit, bool exact,
                                                           std::string* text, int fd)
{
    std::uint64_t total = 0;
    for (;;) {
        auto reading = gAsync(
            [&](GCancellable* call, GAsyncReadyCallback done, gpointer data) {
                g_input_stream_read_bytes_async(stream, pieceBytes, G_PRIORITY_DEFAULT, call, done, data);
            },
            cancellable_.get());
        auto read = co_await std::move(reading);
        if (!read)
            co_return std::optional<std::string>("The transfer stopped.");
        GError* error = nullptr;
        GBytes* piece = g_input_stream_read_bytes_finish(stream, read->get(), &error);
        if (!piece)
            co_return describe(error);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
        // An empty piece marks the end of the stream.
        if (size == 0) {
            g_bytes_unref(piece);
            break;
        }
        if (total + size > limit) {
            g_bytes_unref(piece);
            co_return std::optional<std::string>("The answer is longer than announced.");
        }
        total += size;
        bool written = true;
        if (text)
            text->append(data, size);
        // A write may take fewer bytes than offered, so it continues from where the last one
        // stopped. Failure is only noted here, because the piece must be released before
        // returning.
        for (gsize done = 0; fd >= 0 && done < size;) {
            ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) {
                written = false;
                break;
            }
            done += gsize(n);
        }
        g_bytes_unref(piece);
        if (!written)
            co_return std::optional<std::string>("The archive cannot be written.");
    }
    if (exact && total != limit)
        co_return std::optional<std::string>("The answer is shorter than announced.");
    co_return std::nullopt;
}

Task<UpdateDownloader::Text> UpdateDownloader::fetchText(std::string address)
{
    if (!isAllowedAddress(address))
        co_return Text {"Only https addresses are allowed: " + address, {}};
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", address.c_str()));
    if (!message)
        co_return Text {"The address is not valid.", {}};
    GRef<GInputStream> body;
    if (auto error = co_await send(address, message.get(), body))
        co_return Text {std::move(error), {}};
    Text result;
    // The feed's length is not known beforehand, so the limit is only a cap and a shorter text is
    // fine. On an error the part already read is dropped.
    if (auto error = co_await readAll(body.get(), feedLimit, false, &result.body, -1))
        co_return Text {std::move(error), {}};
    co_return result;
}

// The length serves as both cap and exact size. A file already at the path is an error, and a
// failed transfer leaves its partial file for the caller to remove.
Task<std::optional<std::string>> UpdateDownloader::fetchFile(std::string address, std::filesystem::path path,
                                                             std::uint64_t length)
{
    if (!isAllowedAddress(address))
        co_return "Only https addresses are allowed: " + address;
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", address.c_str()));
    if (!message)
        co_return std::optional<std::string>("The address is not valid.");
    // Waiting for the answer before opening the file means that a refused request creates none.
    GRef<GInputStream> body;
    if (auto error = co_await send(address, message.get(), body))
        co_return error;
    // Closed also when the transfer is cancelled and this frame destroyed.
    struct File {
        int fd;
        ~File()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file {::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        co_return std::optional<std::string>("The archive cannot be written.");
    auto error = co_await readAll(body.get(), length, true, nullptr, file.fd);
    // Success is reported only after the bytes are flushed to disk.
    if (!error && ::fsync(file.fd) != 0)
        error = "The archive cannot be written.";
    co_return error;
}

} // namespace tavro

/*
 * Talks HTTP to a language model server on this computer, asking whether it is ready and streaming
 * its answers to a question. An address accepted by loopbackEndpoint yields an endpoint and two
 * sessions, a short-lived one for probes and a patient one for answers. A probe of the model list
 * sets the availability and the model name that stream later sends. An answer is a chain of
 * asynchronous steps, each holding a shared pointer to the answer, so it lives until its last
 * callback. Cancelled operations still call back, so callbacks first check a flag or generation
 * before acting on a result.
 */
#include "deepsearch/LocalModelServer.h"

#include "platform/Text.h"
#include "platform/UserDefaults.h"

#include <gio/gunixsocketaddress.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace tavro {

namespace {

constexpr double temperature = 0.3;
constexpr int maximumTokens = 500;
// Seconds a probe may take: a server that does not answer its list at once
// is not ready for a question either.
constexpr unsigned probeTimeout = 5;
// Seconds one read of an answer may wait: a model on a small machine can
// think long before its first word.
constexpr unsigned answerTimeout = 120;
// The most of an error answer that is read.
constexpr gsize errorBodyLimit = 64 * 1024;

bool isLoopbackHost(const char* host)
{
    if (!host || !*host)
        return false;
    GRef<GInetAddress> address = GRef<GInetAddress>::adopt(g_inet_address_new_from_string(host));
    return address && g_inet_address_get_is_loopback(address.get());
}

GRef<SoupSession> makeSession(const LocalModelServer::Endpoint& endpoint, unsigned timeout)
{
    SoupSession* session;
    if (!endpoint.socketPath.empty()) {
        // With a socket path every connection goes to that socket; the host in the URL then serves
        // only as the request's host name.
        GRef<GSocketAddress> socket = GRef<GSocketAddress>::adopt(g_unix_socket_address_new(endpoint.socketPath.c_str()));
        session = soup_session_new_with_options("remote-connectable", socket.get(), nullptr);
    } else {
        session = soup_session_new();
    }
    // Loopback only, never through a proxy of the system's settings.
    soup_session_set_proxy_resolver(session, nullptr);
    soup_session_set_timeout(session, timeout);
    return GRef<SoupSession>::adopt(session);
}

// Tells a call that was stopped on purpose from one that went wrong, since a stopped probe says
// nothing about the server.
bool isCancelled(GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Whether an error answer of the server says the prompt did not fit the
// model's context ("exceeds the available context size", OpenAI's
// "context_length_exceeded", "prompt is too long for the context").
bool saysContextExceeded(std::string_view body)
{
    std::string text = asciiLowercased(body);
    // Both parts are needed: "rate limit exceeded" has no "context" and gives false, while
    // "exceeds the available context size" passes here and then matches "exceed".
    if (text.find("context") == std::string::npos)
        return false;
    for (const char* word : { "exceed", "too long", "too large", "overflow" }) {
        if (text.find(word) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

std::optional<LocalModelServer::Endpoint> LocalModelServer::loopbackEndpoint(std::string_view address)
{
    std::string text(trimmingWhitespace(address));
    if (text.starts_with("unix:")) {
        std::string path = text.substr(5);
        // A relative path would depend on the working directory, and a NUL would cut the path
        // short when it is passed on as a C string.
        if (!path.starts_with("/") || path.find('\0') != std::string::npos)
            return std::nullopt;
        return Endpoint { "http://localhost", path };
    }
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<Endpoint> result;
    std::string scheme = asciiLowercased(g_uri_get_scheme(uri));
    const char* host = g_uri_get_host(uri);
    // The base is rebuilt from scheme, host, port and path alone, so an address with other parts
    // is refused rather than quietly shortened.
    bool noExtras = !g_uri_get_userinfo(uri) && !g_uri_get_query(uri) && !g_uri_get_fragment(uri);
    if ((scheme == "http" || scheme == "https") && host && noExtras) {
        std::string hostText = host;
        // The name is not looked up: it always means this computer.
        bool isLocalhost = asciiLowercased(hostText) == "localhost";
        if (isLocalhost || isLoopbackHost(host)) {
            // Writing the number in place of "localhost" keeps the resolver out of later requests
            // as well.
            std::string literal = isLocalhost ? "127.0.0.1" : hostText;
            // The parsed host comes without brackets, but a URL needs them around an IPv6 address:
            // "::1" becomes "[::1]", so that a port can follow.
            if (literal.find(':') != std::string::npos)
                literal = "[" + literal + "]";
            std::string base = scheme + "://" + literal;
            // The port is -1 when the address names none; the scheme's default then applies.
            if (g_uri_get_port(uri) > 0)
                base += ":" + std::to_string(g_uri_get_port(uri));
            std::string path = g_uri_get_path(uri);
            // Callers append paths such as "/v1/models", so a slash left here would be doubled.
            while (path.ends_with("/"))
                path.pop_back();
            result = Endpoint { base + path, {} };
        }
    }
    // The host pointer belongs to the parsed URI, which is therefore released only after the
    // result holds its own strings.
    g_uri_unref(uri);
    return result;
}

std::string LocalModelServer::requestBody(
    std::string_view model, std::string_view query, const std::vector<SummaryEngine::Passage>& passages)
{
    nlohmann::json body {
        { "model", std::string(model) },
        { "messages",
            nlohmann::json::array({
                { { "role", "system" }, { "content", SummaryEngine::instructions() } },
                { { "role", "user" }, { "content", SummaryEngine::prompt(query, passages) } },
            }) },
        { "temperature", temperature },
        { "max_tokens", maximumTokens },
        { "stream", true },
    };
    // Invalid UTF-8 in the query or in a page's text becomes a replacement character; the default
    // handling would throw. The indent of -1 keeps the body on one line.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------
// Availability

struct LocalModelServer::Probe {
    // Lets the callback find out whether the server object still exists before it follows the raw
    // pointer below.
    std::weak_ptr<bool> alive;
    LocalModelServer* server;
    // The value of generation_ when the probe began; probeFinished drops the result if the two
    // differ.
    std::uint64_t generation;
    // Kept because the status is read from the message once the send has finished.
    GRef<SoupMessage> message;
};

LocalModelServer::LocalModelServer() = default;

// The cancelled probe calls back later, when this object is gone; the cleared flag keeps that
// callback away from it.
LocalModelServer::~LocalModelServer()
{
    *alive_ = false;
    defaultsWatch_.disconnect();
    if (probeCancellable_)
        g_cancellable_cancel(probeCancellable_.get());
}

// Replaces everything that depends on the address before probing again. An unusable address leaves
// the sessions null, which makes stream return null.
void LocalModelServer::setAddress(std::string address)
{
    if (address == address_)
        return;
    address_ = std::move(address);
    endpoint_ = loopbackEndpoint(address_);
    session_ = endpoint_ ? makeSession(*endpoint_, answerTimeout) : GRef<SoupSession>();
    probeSession_ = endpoint_ ? makeSession(*endpoint_, probeTimeout) : GRef<SoupSession>();
    // The name came from the former server's list and may mean nothing to the new one.
    model_.clear();
    refreshAvailability();
}

// Follows the address kept in the settings, replacing an earlier watch. Passing null ends the
// watching and leaves the current address in force.
void LocalModelServer::followAddressSetting(std::shared_ptr<UserDefaults> defaults)
{
    defaultsWatch_.disconnect();
    defaults_ = std::move(defaults);
    if (!defaults_)
        return;
    // A missing setting reads as an empty address, which loopbackEndpoint refuses.
    auto readAddress = [this] { setAddress(defaults_->stringForKey(addressKey).value_or(std::string())); };
    defaultsWatch_ = defaults_->changed.connect([readAddress](const std::string& key) {
        if (key == addressKey)
            readAddress();
    });
    // The signal reports only later changes, so the present value is read once here.
    readAddress();
}

void LocalModelServer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    refreshAvailability();
}

// Emits only on a real change, so a probe that confirms the known state does not disturb
// listeners.
void LocalModelServer::setAvailability(SummaryEngine::Availability availability)
{
    if (availability == availability_)
        return;
    availability_ = availability;
    availabilityChanged.emit();
}

// Settles the state at once when there is no usable address or the feature is off, in that order;
// otherwise it starts a probe. The former availability stays in force until the probe reports.
void LocalModelServer::refreshAvailability()
{
    // Raised before the early returns too, so that a probe still under way cannot overwrite the
    // state they set.
    ++generation_;
    if (probeCancellable_)
        g_cancellable_cancel(probeCancellable_.get());
    probeCancellable_.reset();
    if (!endpoint_) {
        setAvailability(SummaryEngine::Availability::notEligible);
        return;
    }
    if (!enabled_) {
        setAvailability(SummaryEngine::Availability::turnedOff);
        return;
    }
    std::string url = endpoint_->baseURL + "/v1/models";
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (!message) {
        setAvailability(SummaryEngine::Availability::notEligible);
        return;
    }
    probeCancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
    // The callback takes ownership of this record and frees it on every path.
    auto* probe = new Probe { alive_, this, generation_, GRef<SoupMessage>::adopt(message) };
    soup_session_send_and_read_async(probeSession_.get(), message, G_PRIORITY_DEFAULT, probeCancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
            GError* error = nullptr;
            GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
            bool cancelled = isCancelled(error);
            // Stands for a failed connection, a time-out, or a status that is neither a success
            // nor 503.
            auto availability = SummaryEngine::Availability::unavailable;
            std::string model;
            if (!error) {
                unsigned status = soup_message_get_status(probe->message.get());
                // The server is running but cannot serve yet, for example while it loads its
                // model.
                if (status == SOUP_STATUS_SERVICE_UNAVAILABLE) {
                    availability = SummaryEngine::Availability::notReady;
                } else if (SOUP_STATUS_IS_SUCCESSFUL(status)) {
                    availability = SummaryEngine::Availability::available;
                    gsize size = 0;
                    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                    auto list = nlohmann::json::parse(data ? data : "", data ? data + size : nullptr, nullptr, false);
                    // Takes the first model listed. If the JSON has another shape the name stays
                    // empty, yet the server still counts as available.
                    if (list.is_object() && list.contains("data") && list["data"].is_array() && !list["data"].empty()
                        && list["data"][0].is_object() && list["data"][0].contains("id") && list["data"][0]["id"].is_string())
                        model = list["data"][0]["id"].get<std::string>();
                }
            }
            g_clear_error(&error);
            if (bytes)
                g_bytes_unref(bytes);
            auto alive = probe->alive.lock();
            // Checked before the server pointer is used: a cancelled probe was either replaced or
            // outlived its server.
            if (cancelled || !alive || !*alive)
                return;
            probe->server->probeFinished(probe->generation, availability, std::move(model));
        },
        probe);
}

void LocalModelServer::probeFinished(std::uint64_t generation, SummaryEngine::Availability availability, std::string model)
{
    // A probe can finish just before it is cancelled, with its callback still waiting in the main
    // loop; the number catches that case, which the error does not show.
    if (generation != generation_)
        return;
    probeCancellable_.reset();
    // Without a name in the list, the last known one for this address is kept.
    if (!model.empty())
        model_ = std::move(model);
    setAvailability(availability);
}

// ---------------------------------------------------------------------------
// Answers

class LocalModelServer::StreamedAnswer final : public Answer, public std::enable_shared_from_this<StreamedAnswer> {
public:
    StreamedAnswer(SnapshotHandler onSnapshot, FinishHandler onFinish)
        : onSnapshot_(std::move(onSnapshot))
        , onFinish_(std::move(onFinish))
        , cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
    {
    }

    // Runs only when no step is under way, as each step holds a reference. Dropping the returned
    // handle therefore does not stop an answer; cancel() does.
    ~StreamedAnswer() override { g_cancellable_cancel(cancellable_.get()); }

    // Separate from the constructor because shared_from_this needs an owning shared pointer to
    // exist already.
    void start(SoupSession* session, SoupMessage* message)
    {
        message_ = GRef<SoupMessage>::retain(message);
        soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable_.get(), &StreamedAnswer::sent,
            new std::shared_ptr<StreamedAnswer>(shared_from_this()));
    }

    // Ends the answer silently: the finish handler is not called. After a finished answer it does
    // nothing.
    void cancel() override
    {
        if (done_)
            return;
        done_ = true;
        // The read under way ends as cancelled, and its handler closes the connection.
        g_cancellable_cancel(cancellable_.get());
    }

private:
    using Self = std::shared_ptr<StreamedAnswer>;

    static void sent(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Self> self(static_cast<Self*>(data));
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        StreamedAnswer& answer = **self;
        if (error) {
            g_error_free(error);
            // After cancel() this does nothing, because done_ is already set.
            answer.finish(Failure::failed);
            return;
        }
        answer.body_ = GRef<GInputStream>::adopt(stream);
        // The response can arrive just before cancel() takes effect; the open body must then still
        // be closed.
        if (answer.done_) {
            answer.closeConnection();
            return;
        }
        unsigned status = soup_message_get_status(answer.message_.get());
        if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
            // Only the status is known at this point; the reason is in the body, which is read
            // before the failure is chosen.
            answer.status_ = status;
            answer.readErrorBody(std::move(*self));
            return;
        }
        answer.lines_ = GRef<GDataInputStream>::adopt(g_data_input_stream_new(stream));
        // Event streams may end lines with LF, CR or both, and all of these are accepted.
        g_data_input_stream_set_newline_type(answer.lines_.get(), G_DATA_STREAM_NEWLINE_TYPE_ANY);
        answer.readLine(std::move(*self));
    }

    // Starts one read and hands the reference on to gotLine, which asks for the next line only
    // when this one is dealt with, so reads never overlap.
    void readLine(Self self)
    {
        g_data_input_stream_read_line_async(lines_.get(), G_PRIORITY_DEFAULT, cancellable_.get(), &StreamedAnswer::gotLine,
            new Self(std::move(self)));
    }

    static void gotLine(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Self> self(static_cast<Self*>(data));
        GError* error = nullptr;
        gsize length = 0;
        char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, &error);
        StreamedAnswer& answer = **self;
        // Comes before the error check, since a cancelled read also reports an error and must not
        // reach the finish handler.
        if (answer.done_) {
            g_clear_error(&error);
            g_free(line);
            answer.closeConnection();
            return;
        }
        if (error) {
            g_error_free(error);
            g_free(line);
            answer.finish(Failure::failed);
            return;
        }
        if (!line) { // the server closed the stream
            // A server may close without the end marker. Text received by then counts as an
            // answer; a stream that brought none is a failure.
            answer.finish(answer.sawEnd_ || !answer.text_.empty() ? std::nullopt : std::optional(Failure::failed));
            return;
        }
        std::string_view text(line, length);
        bool more = answer.takeLine(text);
        g_free(line);
        // An error event, or a snapshot handler that called cancel(), has already ended the
        // answer, so no further read may start.
        if (answer.done_)
            return;
        if (!more) {
            answer.finish(std::nullopt);
            return;
        }
        answer.readLine(std::move(*self));
    }

    // One line of the event stream; false at its end.
    bool takeLine(std::string_view line)
    {
        if (!line.starts_with("data:"))
            return true; // comments, event names, the blank line between events
        std::string_view payload = trimmingWhitespace(line.substr(5));
        if (payload == "[DONE]") {
            sawEnd_ = true;
            return false;
        }
        // Parses without exceptions; a payload that is not a JSON object is skipped and the stream
        // goes on.
        auto event = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
        if (!event.is_object())
            return true;
        // An error can still come after a successful status. The whole value is searched as text,
        // so it does not matter which of its fields holds the message.
        if (event.contains("error")) {
            finish(saysContextExceeded(event["error"].dump()) ? Failure::contextExceeded : Failure::failed);
            return false;
        }
        auto choices = event.find("choices");
        if (choices == event.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
            return true;
        const auto& choice = (*choices)[0];
        auto delta = choice.find("delta");
        if (delta != choice.end() && delta->is_object()) {
            // The text arrives in pieces, and some events carry none, such as one that only names
            // the role.
            auto content = delta->find("content");
            if (content != delta->end() && content->is_string() && !content->get_ref<const std::string&>().empty()) {
                text_ += content->get_ref<const std::string&>();
                // Handlers get the whole text so far, not the new piece: after "Hel" and "lo" they
                // have seen "Hel" and then "Hello".
                if (onSnapshot_)
                    onSnapshot_(text_);
            }
        }
        return true;
    }

    // Collects the error body in chunks, calling itself until the end, a read error or the size
    // limit, and then picks the failure from status and text.
    void readErrorBody(Self self)
    {
        g_input_stream_read_bytes_async(body_.get(), 8192, G_PRIORITY_DEFAULT, cancellable_.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Self> self(static_cast<Self*>(data));
                StreamedAnswer& answer = **self;
                GError* error = nullptr;
                GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
                gsize size = bytes ? g_bytes_get_size(bytes) : 0;
                if (bytes && size > 0)
                    answer.errorBody_.append(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), size);
                if (bytes)
                    g_bytes_unref(bytes);
                // The limit is tested after appending, so the body can pass it by less than one
                // chunk of 8192 bytes. A read error also ends the loop, and what came before it is
                // still judged.
                bool ended = error || size == 0 || answer.errorBody_.size() >= errorBodyLimit;
                g_clear_error(&error);
                if (answer.done_) {
                    answer.closeConnection();
                    return;
                }
                if (!ended) {
                    answer.readErrorBody(std::move(*self));
                    return;
                }
                // Only a 400 whose text speaks of the context counts as a prompt that was too
                // long, the one failure that shorter passages can cure.
                if (answer.status_ == SOUP_STATUS_BAD_REQUEST && saysContextExceeded(answer.errorBody_))
                    answer.finish(Failure::contextExceeded);
                else if (answer.status_ == SOUP_STATUS_SERVICE_UNAVAILABLE)
                    answer.finish(Failure::notReady);
                else
                    answer.finish(Failure::failed);
            },
            new Self(std::move(self)));
    }

    // Closing the body before its end makes libsoup drop the connection, so
    // the server stops writing.
    void closeConnection()
    {
        // Null before the response has arrived and after an earlier close, so repeated calls do no
        // harm.
        if (!body_)
            return;
        auto body = std::move(body_);
        lines_.reset();
        g_input_stream_close_async(body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    }

    // The single way to report an end: the first call wins, and later ones, or one after cancel(),
    // do nothing.
    void finish(std::optional<Failure> failure)
    {
        if (done_)
            return;
        done_ = true;
        g_cancellable_cancel(cancellable_.get());
        closeConnection();
        // The member is emptied before the call, so the handler cannot run twice and what it
        // captured is released once it returns.
        if (onFinish_)
            std::exchange(onFinish_, nullptr)(failure);
    }

    SnapshotHandler onSnapshot_;
    FinishHandler onFinish_;
    GRef<GCancellable> cancellable_;
    GRef<SoupMessage> message_;
    GRef<GInputStream> body_;
    GRef<GDataInputStream> lines_;
    std::string text_;
    std::string errorBody_;
    // Set only for an unsuccessful response, for readErrorBody to judge.
    unsigned status_ = 0;
    bool sawEnd_ = false;
    // Set by cancel() and finish(), and never cleared; callbacks that find it set only clean up.
    bool done_ = false;
};

// Starts an answer without looking at the availability, which is the caller's concern. Null means
// that nothing was sent and neither handler will be called; otherwise the handlers run later, from
// the main loop.
std::shared_ptr<LocalModelServer::Answer> LocalModelServer::stream(std::string_view query,
    const std::vector<SummaryEngine::Passage>& passages, SnapshotHandler onSnapshot, FinishHandler onFinish)
{
    if (!endpoint_ || !session_)
        return nullptr;
    std::string url = endpoint_->baseURL + "/v1/chat/completions";
    SoupMessage* message = soup_message_new("POST", url.c_str());
    if (!message)
        return nullptr;
    GRef<SoupMessage> owned = GRef<SoupMessage>::adopt(message);
    // The request carries a placeholder name when no probe has supplied one.
    std::string body = requestBody(model_.empty() ? "default" : model_, query, passages);
    GBytes* payload = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, "application/json", payload);
    g_bytes_unref(payload);
    soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", "text/event-stream");
    auto answer = std::make_shared<StreamedAnswer>(std::move(onSnapshot), std::move(onFinish));
    answer->start(session_.get(), message);
    return answer;
}

} // namespace tavro

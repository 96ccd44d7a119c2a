#include "deepsearch/RedirectResolver.h"

#include "engine/WebViewConfiguration.h"
#include "platform/GMemory.h"
#include "store/SearchEngine.h"

#include <libsoup/soup.h>

#include <memory>

namespace tavro {

namespace {

constexpr guint sessionTimeoutSeconds = 3;

// What a request and its cancel function share: the handler until the
// answer or a cancel takes it, and the time-out's cancel.
struct Waiting {
    std::function<void(std::optional<Url>)> handler;
    CancelFunction cancelTimeout;

    void finish(std::optional<Url> answer)
    {
        if (auto cancel = std::exchange(cancelTimeout, nullptr))
            cancel();
        if (auto done = std::exchange(handler, nullptr))
            done(std::move(answer));
    }
};

// One request in flight, freed by its callback, which GLib always makes
// (also after a cancel).
struct Request {
    GRef<SoupSession> session;
    GRef<SoupMessage> message;
    Url requested;
    std::shared_ptr<Waiting> waiting;

    static void sent(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(request->session.get(), result, &error);
        // The body of a redirect is of no use.
        if (body)
            g_bytes_unref(body);
        if (error) {
            g_error_free(error);
            request->waiting->finish(std::nullopt);
            return;
        }
        SoupMessage* message = request->message.get();
        const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
        request->waiting->finish(RedirectResolver::destination(request->requested, soup_message_get_status(message), location));
    }
};

} // namespace

RedirectResolver::RedirectResolver(GRef<SoupSession> session, Duration timeout, ScheduleFunction schedule)
    : session_(std::move(session))
    , timeout_(timeout)
    , schedule_(std::move(schedule))
{
}

GRef<SoupSession> RedirectResolver::makeRedirectSession()
{
    // libsoup adds no cookie jar and no cache unless asked; its in-memory
    // store of credentials goes too, so no sign-in is ever sent.
    auto session = GRef<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", sessionTimeoutSeconds, "idle-timeout", sessionTimeoutSeconds, nullptr));
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_AUTH_MANAGER);
    return session;
}

GRef<SoupSession> RedirectResolver::sharedSession()
{
    static GRef<SoupSession> session = makeRedirectSession();
    return session;
}

const std::string& RedirectResolver::redirectUserAgent()
{
    return webViewUserAgent();
}

std::optional<Url> RedirectResolver::destination(const Url& requested, unsigned status, const char* location)
{
    if (status < 300 || status > 399 || !location || !*location)
        return std::nullopt;
    GError* error = nullptr;
    auto absolute = takenString(g_uri_resolve_relative(requested.string().c_str(), location, G_URI_FLAGS_NONE, &error));
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    auto url = Url::parse(absolute);
    if (!url || !isWebAddress(*url))
        return std::nullopt;
    return url;
}

CancelFunction RedirectResolver::resolve(const Url& url, std::function<void(std::optional<Url>)> handler)
{
    auto waiting = std::make_shared<Waiting>();
    waiting->handler = std::move(handler);
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", url.string().c_str()));
    if (!message || !url.isHTTPOrHTTPS()) {
        // Answered on a later turn, as a request would be.
        waiting->cancelTimeout = schedule_(Duration::zero(), [waiting] { waiting->finish(std::nullopt); });
        return [waiting] {
            waiting->handler = nullptr;
            waiting->finish(std::nullopt);
        };
    }
    // The redirect is the answer: it is never followed.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "User-Agent", redirectUserAgent().c_str());
    auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    waiting->cancelTimeout = schedule_(timeout_, [cancellable] { g_cancellable_cancel(cancellable.get()); });

    auto* request = new Request { session_, message, url, waiting };
    soup_session_send_and_read_async(session_.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(), Request::sent, request);
    return [waiting, cancellable] {
        waiting->handler = nullptr;
        waiting->finish(std::nullopt);
        g_cancellable_cancel(cancellable.get());
    };
}

} // namespace tavro

/*
 * Turns a search query into a list of web addresses by fetching a plain HTML page and scanning its
 * text, without an HTML parser. The coroutine results builds the address, sends the request and
 * waits, then hands the body to htmlResultLinks. That picks out the result anchors and passes each
 * link to resultURL, which unwraps and filters it. The set of hosts already taken is shared across
 * one page's links, so page order decides which link of a host is kept. Failures come back in the
 * Outcome, either as a load failure or as a search error.
 */
#include "store/DuckDuckGoHTMLResultsProvider.h"

#include "platform/GMemory.h"

namespace tavro {

namespace {

constexpr std::string_view engineDomain = "duckduckgo.com";

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement is never itself replaced:
    // "&amp;amp;" becomes "&amp;" and not "&".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The decoded value of the first query item of that name, or none.
std::optional<std::string> queryItem(const std::optional<std::string>& query, std::string_view name)
{
    if (!query)
        return std::nullopt;
    size_t start = 0;
    while (start <= query->size()) {
        size_t end = query->find('&', start);
        if (end == std::string::npos)
            end = query->size();
        // The query is split before anything is decoded, so an encoded "&" or "=" stays part of
        // its value. For "a=1&b=x%20y" the name "b" gives "x y". An item without "=" gives an
        // empty string, which differs from none.
        std::string_view item(query->data() + start, end - start);
        size_t equals = item.find('=');
        std::string_view itemName = item.substr(0, equals);
        if (percentDecoded(itemName) == name)
            return equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}

// The value of the first `href="..."` in one opening tag.
std::optional<std::string> hrefOf(std::string_view tag)
{
    for (size_t at = tag.find("href=\""); at != std::string_view::npos; at = tag.find("href=\"", at + 1)) {
        // Six is the length of the search text, up to and including the opening quote. An empty or
        // unclosed value is passed over and the search goes on.
        size_t start = at + 6;
        size_t end = tag.find('"', start);
        if (end != std::string_view::npos && end > start)
            return std::string(tag.substr(start, end - start));
    }
    return std::nullopt;
}

} // namespace

DuckDuckGoHTMLResultsProvider::DuckDuckGoHTMLResultsProvider(std::string resultsPage, GRef<SoupSession> session)
    : resultsPage_(std::move(resultsPage))
    , session_(session ? std::move(session) : sharedSession())
{
}

GRef<SoupSession> DuckDuckGoHTMLResultsProvider::sharedSession()
{
    // libsoup adds no cookie jar and no cache unless asked: nothing of the
    // engine's is kept between searches or reaches the browser's sessions.
    static GRef<SoupSession> session = GRef<SoupSession>::adopt(
        soup_session_new_with_options("timeout", guint(requestTimeout.count()), "idle-timeout", guint(requestTimeout.count()), nullptr));
    return session;
}

std::string DuckDuckGoHTMLResultsProvider::userAgent()
{
    std::string_view version = TAVRO_VERSION;
    return "Tavro/" + std::string(version.empty() ? "1.0" : version);
}

std::optional<Url> DuckDuckGoHTMLResultsProvider::resultsAddress(const std::string& query) const
{
    auto page = Url::parse(resultsPage_);
    if (!page)
        return std::nullopt;
    Url::Components components = page->components();
    // Replaces whatever query the page address had. Reserved characters are escaped too, so "cats
    // & dogs" becomes "q=cats%20%26%20dogs" and cannot start a second item.
    components.query = "q=" + takenString(g_uri_escape_string(query.c_str(), nullptr, false));
    return Url::fromComponents(components);
}

std::optional<Url> DuckDuckGoHTMLResultsProvider::resultURL(std::string link, std::set<std::string>& takenHosts)
{
    // A link without a scheme takes https, since there is no page address here to inherit one
    // from.
    if (link.starts_with("//"))
        link = "https:" + link;
    auto parsed = Url::parse(link);
    if (!parsed)
        return std::nullopt;
    std::string destination = link;
    // The engine's redirect links carry the real destination in this item. A link without it, or
    // with an empty one, is taken as the destination itself.
    if (auto value = queryItem(parsed->query(), "uddg"); value && !value->empty())
        destination = *value;
    auto url = Url::parse(destination);
    if (!url || !url->scheme().starts_with("http") || !url->host())
        return std::nullopt;
    const std::string& host = *url->host();
    // A substring test, so the engine's subdomains are left out as well.
    if (host.find(engineDomain) != std::string::npos)
        return std::nullopt;
    // Comes last, so a link rejected above does not use up its host.
    if (!takenHosts.insert(host).second)
        return std::nullopt;
    return url;
}

std::vector<Url> DuckDuckGoHTMLResultsProvider::htmlResultLinks(const std::string& html)
{
    std::vector<Url> links;
    std::set<std::string> takenHosts;
    // "<a" also begins other tags, such as "<article"; the class test below drops those. A tag
    // that never closes ends the scan, keeping the links found so far.
    for (size_t at = html.find("<a"); at != std::string::npos; at = html.find("<a", at + 2)) {
        size_t end = html.find('>', at);
        if (end == std::string::npos)
            break;
        std::string_view tag(html.data() + at, end - at);
        if (tag.find("class=\"result__a\"") == std::string_view::npos)
            continue;
        auto href = hrefOf(tag);
        if (!href)
            continue;
        // Must precede parsing: left escaped, "&amp;uddg=" would split into an item named
        // "amp;uddg" and the destination would be missed.
        replaceAll(*href, "&amp;", "&");
        if (auto url = resultURL(*href, takenHosts))
            links.push_back(std::move(*url));
    }
    return links;
}

Task<DuckDuckGoHTMLResultsProvider::Outcome> DuckDuckGoHTMLResultsProvider::results(std::string query) const
{
    auto address = resultsAddress(query);
    if (!address)
        co_return Outcome { .error = SearchResultsError::noResults };
    GRef<SoupMessage> message = GRef<SoupMessage>::adopt(soup_message_new("GET", address->string().c_str()));
    if (!message)
        co_return Outcome { .error = SearchResultsError::noResults };
    // A redirection is an answer like any other that is not the page.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "User-Agent", userAgent().c_str());
    // A reference of the coroutine's own, so the session outlives the wait even if the provider
    // does not.
    GRef<SoupSession> session = session_;
    auto sent = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        soup_session_send_and_read_async(session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable, done, data);
    });
    if (!sent)
        co_return Outcome { .loadFailure = "not sent" };
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read_finish(session.get(), sent->get(), &error);
    if (!bytes) {
        // The message is copied into the outcome before the error that owns it is freed.
        Outcome failed { .loadFailure = error ? error->message : "load failed" };
        g_clear_error(&error);
        co_return failed;
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The data pointer can be null for an empty body, and a std::string must not be built from
    // null.
    std::string body(data ? data : "", size);
    g_bytes_unref(bytes);
    // Redirections end here too, since they are not followed: a 302 counts as refused, as does a
    // body that is not valid UTF-8.
    if (soup_message_get_status(message.get()) != 200 || !g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr))
        co_return Outcome { .error = SearchResultsError::refused };
    // Links are looked for before the challenge markers, so a results page that merely mentions
    // those words still counts as results.
    auto links = htmlResultLinks(body);
    if (!links.empty())
        co_return Outcome { .links = std::move(links) };
    // The engine's bot check answers 200 with a challenge in place of results.
    bool isChallenge = body.find("anomaly-modal") != std::string::npos || body.find("challenge-form") != std::string::npos;
    co_return Outcome { .error = isChallenge ? SearchResultsError::refused : SearchResultsError::noResults };
}

} // namespace tavro

// Asks a search engine where one of its redirect links leads, without
// following it: one plain HTTP request whose 3xx answer's "Location" is the
// destination. Deep Search resolves the result links whose destination is
// not written in the link itself this way.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;

namespace tavro {

// The destination a redirect address sends to. The handler is called once
// (none when there is no destination to be had), never after the returned
// function has cancelled the request, and never inside the call.
class RedirectResolving {
public:
    virtual ~RedirectResolving() = default;
    virtual CancelFunction resolve(const Url&, std::function<void(std::optional<Url>)>) = 0;
};

class RedirectResolver final : public RedirectResolving {
public:
    static constexpr Duration defaultTimeout = std::chrono::seconds(3);

    // `schedule` runs the request's time-out (tests pass a manual one).
    explicit RedirectResolver(GRef<SoupSession> session = sharedSession(), Duration timeout = defaultTimeout,
        ScheduleFunction schedule = scheduleOnMainLoop);

    CancelFunction resolve(const Url&, std::function<void(std::optional<Url>)>) override;

    // A session that keeps nothing: no cookies taken or sent, no cache, no
    // stored credentials, and a 3 s time-out.
    static GRef<SoupSession> makeRedirectSession();
    // One for every resolver, made on first use.
    static GRef<SoupSession> sharedSession();
    // The web views' own user agent: the engine answers as it would the page.
    static const std::string& redirectUserAgent();

    // The destination a redirect answer names: a 3xx status with a
    // "Location" that, read against the requested address, is an http or
    // https address with a host.
    static std::optional<Url> destination(const Url& requested, unsigned status, const char* location);

private:
    GRef<SoupSession> session_;
    Duration timeout_;
    ScheduleFunction schedule_;
};

} // namespace tavro

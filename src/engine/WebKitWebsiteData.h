// The engine's side of clearing website data: every kind of data the engine
// keeps, modified since a moment, removed from each persistent network
// session in turn. Private tabs' ephemeral sessions are not listed: they keep
// nothing past their tabs.
#pragma once

#include "platform/GObjectRef.h"
#include "store/WebsiteDataClearing.h"

#include <functional>
#include <vector>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class WebKitWebsiteData final : public WebsiteDataClearing {
public:
    using Stores = std::function<std::vector<GRef<WebKitNetworkSession>>()>;

    explicit WebKitWebsiteData(Stores stores) : stores_(std::move(stores)) {}

    // The program's persistent sessions: the default one, which every
    // non-private tab uses, and Quick Search's.
    static Stores defaultStores();

    // Each store is asked only after the one before it finished; false when
    // any of them reported a failure (the rest are still cleared).
    Task<bool> removeData(Date since) override;

private:
    Stores stores_;
};

} // namespace tavro

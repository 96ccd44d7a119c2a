// The engine's side of clearing website data, from each persistent network
// session in turn. Every kind of data the engine can date goes by when it
// changed. Cookies it cannot date: those of the sites visited since the
// moment go whole, older ones too, matched by the names the engine files
// its data under. Private tabs' ephemeral sessions are not listed: they
// keep nothing past their tabs.
#pragma once

#include "platform/GObjectRef.h"
#include "store/WebsiteDataClearing.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class WebKitWebsiteData final : public WebsiteDataClearing {
public:
    struct Store {
        GRef<WebKitNetworkSession> session;
        // Whether history lists the pages shown with this store. Quick
        // Search's shows only the search engine's results, which history
        // never lists, and forgets its searches at every clear: all its data
        // goes every time.
        bool pagesInHistory = true;
    };
    using Stores = std::function<std::vector<Store>()>;

    explicit WebKitWebsiteData(Stores stores) : stores_(std::move(stores)) {}

    // The program's persistent sessions: the default one, which every
    // non-private tab uses, and Quick Search's.
    static Stores defaultStores();

    // Each store is asked only after the one before it finished; false when
    // any of them reported a failure (the rest are still cleared).
    Task<bool> removeData(Date since, std::vector<std::string> visitedHosts) override;

private:
    Stores stores_;
};

} // namespace tavro

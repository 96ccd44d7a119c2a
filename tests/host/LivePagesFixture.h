// The live pages of a browser store in memory, with the windows and the sheets
// that the test stands in for.
#pragma once

#include "../store/StoreFixture.h"

#include "host/LivePages.h"
#include "host/PageDoubles.h"

namespace tavro::testing {

class LivePagesFixture : public StoreFixture {
protected:
    LivePages::Environment pagesEnvironment()
    {
        LivePages::Environment environment;
        environment.schedule = scheduler.scheduleFunction();
        return environment;
    }

    std::shared_ptr<LivePages> makeLivePages(const std::shared_ptr<BrowserStore>& store)
    {
        return LivePages::make(store,
            { UserDefaults::inMemory("LivePagesFixture.permissions." + Uuid::random().string()), nullptr, nullptr },
            pagesEnvironment());
    }
};

} // namespace tavro::testing

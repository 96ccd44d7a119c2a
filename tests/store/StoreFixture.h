// A browser store over a database in memory, with a clock and delays that the
// test drives by hand.
#pragma once

#include "support/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>

namespace tavro::testing {

inline Url url(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *Url::parse("https://invalid.example/");
}

class StoreFixture : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    std::shared_ptr<ModelContainer> container = ModelContainer::inMemory();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("StoreFixture." + Uuid::random().string());

    BrowserStore::Environment environment()
    {
        BrowserStore::Environment environment;
        environment.now = [this] { return clock; };
        environment.delayTimer = DelayTimer { scheduler.scheduleFunction() };
        return environment;
    }

    std::shared_ptr<BrowserStore> makeStore()
    {
        return BrowserStore::make(container, defaults, nullptr,
            UserDefaults::inMemory("StoreFixture.permissions." + Uuid::random().string()), nullptr, environment());
    }

    std::shared_ptr<Tab> makeTab(const char* address = "https://example.com/", bool isPrivate = false)
    {
        return std::make_shared<Tab>(Uuid::random(), url(address), "Example", std::nullopt, clock, clock, false, isPrivate);
    }
};

} // namespace tavro::testing

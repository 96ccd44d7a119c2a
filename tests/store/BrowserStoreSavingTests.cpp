#include "StoreFixture.h"

#include "platform/Logger.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class SavingTest : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();
    std::shared_ptr<Tab> tab = store->tab(*store->openNewTab(url("https://a.example/"), space));

    int saves() { return store->modelContext()->saveCount(); }
};

} // namespace

TEST_F(SavingTest, ABurstOfRequestsSavesOnceOneSecondAfterTheFirst)
{
    int before = saves();
    tab->setTitle("One");
    store->scheduleSave();
    scheduler.advance(200ms);
    tab->setTitle("Two");
    store->scheduleSave();
    scheduler.advance(300ms);
    store->scheduleSave();
    scheduler.advance(499ms);
    EXPECT_EQ(saves(), before);
    scheduler.advance(1ms);
    EXPECT_EQ(saves(), before + 1);
    EXPECT_FALSE(store->hasScheduledSave());
    scheduler.advance(5s);
    EXPECT_EQ(saves(), before + 1);
}

TEST_F(SavingTest, ADirectSaveTakesThePlaceOfThePendingOne)
{
    int before = saves();
    tab->setTitle("Changed");
    store->scheduleSave();
    EXPECT_TRUE(store->save());
    scheduler.advance(2s);
    EXPECT_EQ(saves(), before + 1);
}

TEST_F(SavingTest, AFailedSaveIsLoggedOnceAndReportedAsFalse)
{
    std::vector<std::string> logged;
    Logger::setSinkForTesting([&](Logger::Level level, const std::string& category, const std::string& message) {
        if (level == Logger::Level::error)
            logged.push_back(category + ": " + message);
    });
    tab->setTitle("Unsaved");
    store->modelContext()->setSaveFailureForTesting(true);
    store->scheduleSave();
    scheduler.advance(1s);
    Logger::setSinkForTesting(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Tabs: Save failed: ", 0), 0u);
    EXPECT_FALSE(store->hasScheduledSave());
    store->modelContext()->setSaveFailureForTesting(false);
    EXPECT_TRUE(store->save());
    EXPECT_FALSE(store->modelContext()->hasChanges());
}

TEST_F(SavingTest, APendingSaveNeverOutlivesTheStore)
{
    store->scheduleSave();
    store.reset();
    scheduler.advance(2s); // nothing to save into, and no crash
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(SavingTest, HibernationMarksTheStoreAndSaves)
{
    int told = 0;
    auto connection = store->isHibernatingChanged.connect([&] { ++told; });
    tab->setTitle("Before quitting");
    EXPECT_TRUE(store->hibernate());
    EXPECT_TRUE(store->isHibernating());
    EXPECT_FALSE(store->modelContext()->hasChanges());
    store->hibernate();
    EXPECT_EQ(told, 1);
}

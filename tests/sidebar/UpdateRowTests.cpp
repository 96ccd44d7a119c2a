// The sidebar's update row: what it shows for each phase of the update model,
// that it is absent on the store channel and once the registry is gone, and
// that its button installs through the model.
#include "SidebarFixture.h"

#include "updates/UpdateModel.h"
#include "sidebar/UpdateRow.h"

namespace tavro::testing {
namespace {

class CountingEngine : public UpdateEngine {
public:
    int checks = 0;
    int installs = 0;
    void start() override { }
    void check() override { ++checks; }
    void installNow() override
    {
        ++installs;
        send(UpdateEvent::of(UpdateEvent::Kind::installBegan));
    }
    bool hasUpdater() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return true; }
    void setAutomaticallyChecksForUpdates(bool) override { }
};

class UpdateRowTest : public SidebarFixture {
protected:
    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();

    // A registry holding an update model on that channel, and a window of it.
    std::shared_ptr<WindowState> windowWithUpdates(UpdateChannel channel)
    {
        updates = UpdateModel::make(channel, engine, scheduler.scheduleFunction());
        updatingRegistry = WindowRegistry::make(store, pages, defaults, false, updates, registryEnvironment());
        return updatingRegistry->makeWindow(WindowState::SceneSelection { space, std::nullopt });
    }

    std::shared_ptr<UpdateModel> updates;
    std::shared_ptr<WindowRegistry> updatingRegistry;
};

TEST_F(UpdateRowTest, ShowsTheNoteOrButtonOfEachPhase)
{
    auto updatingWindow = windowWithUpdates(UpdateChannel::direct);
    auto* row = Gtk::make_managed<UpdateRow>(updatingWindow);
    auto keep = std::unique_ptr<Gtk::Widget>(row);
    const UpdateVersion v { "0.2.0", "2" };
    EXPECT_FALSE(row->get_visible());

    // A background check shows nothing until the person takes it over.
    engine->send(UpdateEvent::checkBegan(false));
    EXPECT_FALSE(row->get_visible());
    updates->checkNow();
    EXPECT_TRUE(row->get_visible());
    EXPECT_TRUE(row->noteLabel().get_visible());
    EXPECT_EQ(row->noteLabel().get_text(), "Checking\u2026");
    EXPECT_EQ(engine->checks, 0);

    engine->send(UpdateEvent::staged(v));
    EXPECT_TRUE(row->button().get_visible());
    EXPECT_FALSE(row->noteLabel().get_visible() && row->noteLabel().get_parent()->get_visible());
    EXPECT_EQ(row->button().get_tooltip_text(), "Tavro 0.2.0 (2) is ready. Installs it and reopens Tavro.");

    g_signal_emit_by_name(row->button().gobj(), "clicked");
    EXPECT_EQ(engine->installs, 1);
    EXPECT_EQ(row->noteLabel().get_text(), "Installing\u2026");
    EXPECT_FALSE(row->button().get_visible());
}

TEST_F(UpdateRowTest, IsAbsentOnTheStoreChannelAndOnceTheRegistryIsGone)
{
    auto storeWindow = windowWithUpdates(UpdateChannel::store);
    auto storeRow = std::unique_ptr<UpdateRow>(new UpdateRow(storeWindow));
    updates->apply(UpdateEvent::staged({ "0.2.0", "2" }));
    EXPECT_FALSE(storeRow->get_visible());
    EXPECT_FALSE(storeRow->content());

    auto directWindow = windowWithUpdates(UpdateChannel::direct);
    auto directRow = std::unique_ptr<UpdateRow>(new UpdateRow(directWindow));
    updates->apply(UpdateEvent::staged({ "0.2.0", "2" }));
    ASSERT_TRUE(directRow->content());
    storeRow.reset();
    updatingRegistry.reset();
    EXPECT_FALSE(directRow->content());
    directRow->install(); // reaches nothing
    EXPECT_EQ(engine->installs, 0);
}

} // namespace
} // namespace tavro::testing

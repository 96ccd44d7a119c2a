// The held-redirect banner: the address it shows, what it announces and
// when, and its two forms.
#include "UiFixture.h"

#include "browser/HeldMoveNotice.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Swaps the process-wide announcer for one that records text, so a test can count what banners
// say. The banners a test makes share one set of announced ids, which stands for the window's
// memory.
class HeldMoveNoticeTest : public UiFixture {
protected:
    // Handed to each banner from notice(). The banners add the ids they have announced, so a later
    // banner for the same id stays silent.
    std::set<Uuid> announced;
    std::vector<std::string> announcements;
    std::function<void(HeldMoveNotice&, const std::string&)> savedAnnouncer;

    void SetUp() override
    {
        UiFixture::SetUp();
        savedAnnouncer = HeldMoveNotice::announcer();
        // The lambda captures this fixture, so it must not outlive the test; TearDown puts the
        // saved announcer back.
        HeldMoveNotice::announcer() = [this](HeldMoveNotice&, const std::string& text) { announcements.push_back(text); };
    }
    void TearDown() override
    {
        HeldMoveNotice::announcer() = savedAnnouncer;
        UiFixture::TearDown();
    }

    HeldMoveNotice* notice(const HeldMove& held, bool reachable)
    {
        // The banner is managed, so the container it is put in owns it. Both callbacks are empty
        // because no test here presses a button.
        return Gtk::make_managed<HeldMoveNotice>(held, reachable, announced, [] {}, [] {});
    }
};

std::string repeated(char c, size_t count)
{
    return std::string(count, c);
}

} // namespace

TEST(HeldMoveNoticeText, ShowsTheHostOrTheAddressCutTo60Characters)
{
    // ".com" adds 4 characters, giving hosts of 60 and 61; "data:text/plain," is 16, so 44 and 45
    // more give the same two lengths.
    auto host60 = repeated('a', 56) + ".com";
    auto host61 = repeated('b', 57) + ".com";
    auto data60 = "data:text/plain," + repeated('x', 44);
    auto data61 = "data:text/plain," + repeated('y', 45);
    struct Row {
        const char* name;
        std::string address;
        // A cut text is 59 kept characters plus "…", 60 in all. The limit counts characters, as
        // "…" takes three bytes in UTF-8. A host loses its start, a hostless address its end.
        std::string shown;
    } rows[] = {
        { "a host of 60 stays whole", "https://" + host60 + "/path", host60 },
        { "a host of 61 keeps its last 59", "https://" + host61 + "/", "…" + host61.substr(2) },
        { "an address without a host of 60", data60, data60 },
        { "an address without a host of 61 keeps its first 59", data61, data61.substr(0, 59) + "…" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = Url::parse(row.address);
        // Stops the test before a failed parse is dereferenced below.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(HeldMoveNotice::shownAddress(*parsed), row.shown);
    }
    // The announcement names the whole host, however long.
    EXPECT_EQ(HeldMoveNotice::announcement(*Url::parse("https://" + host61 + "/")),
        "This page tried to send you to " + host61 + ".");
    // Without a host the announcement uses the cut form, so the sentence's full stop follows the
    // "…".
    EXPECT_EQ(HeldMoveNotice::announcement(*Url::parse(data61)),
        "This page tried to send you to " + data61.substr(0, 59) + "….");
}

TEST_F(HeldMoveNoticeTest, EachHeldMoveIsAnnouncedOncePerWindowAndOnlyWhenReachable)
{
    HeldMove first { Uuid::random(), url("https://first.example/") };
    auto* banner = notice(first, false);
    show(*banner, 800, 200);
    EXPECT_TRUE(announcements.empty()) << "a warning lies over it";

    banner->setReachable(true);
    EXPECT_EQ(announcements, (std::vector<std::string> { "This page tried to send you to first.example." }));
    banner->setReachable(false);
    banner->setReachable(true);
    EXPECT_EQ(announcements.size(), 1u) << "the same held move again";

    HeldMove second { Uuid::random(), url("https://second.example/") };
    // The banner is still reachable, so a new id is announced at once, with no further
    // setReachable call.
    banner->setHeld(second);
    EXPECT_EQ(announcements.size(), 2u);

    // A banner rebuilt for a move the window announced says nothing.
    auto* rebuilt = notice(second, true);
    show(*rebuilt, 800, 200);
    EXPECT_EQ(announcements.size(), 2u);
    EXPECT_EQ(announced, (std::set<Uuid> { first.id, second.id }));
}

TEST_F(HeldMoveNoticeTest, TooNarrowForOneLineTheMessageBreaksAndTheButtonsGoUnderIt)
{
    HeldMove held { Uuid::random(), url("https://a-rather-long-host-name.example/") };
    auto* wide = notice(held, true);
    show(*wide, 900, 200);
    EXPECT_TRUE(wide->isWide());
    auto* narrow = notice(held, true);
    show(*narrow, 320, 300);
    EXPECT_FALSE(narrow->isWide());
    // Checks that the stacked form really fits, and does not force the window wider than asked.
    EXPECT_LE(narrow->get_width(), 320);
}

TEST_F(HeldMoveNoticeTest, AnUnreachableBannerTakesNoClicks)
{
    auto* banner = notice(HeldMove { Uuid::random(), url("https://x.example/") }, false);
    show(*banner, 800, 200);
    // GTK passes pointer events over an untargetable widget to what lies beneath it.
    EXPECT_FALSE(banner->get_can_target());
    banner->setReachable(true);
    EXPECT_TRUE(banner->get_can_target());
}

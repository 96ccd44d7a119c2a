#include "engine/DownloadRefusal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavro {
namespace {

// An opener that refused downloads, and a tab it opened.
struct Pair {
    std::shared_ptr<DownloadRefusal> opener = std::make_shared<DownloadRefusal>();
    DownloadRefusal opened;
    Pair()
    {
        opener->refuse();
        opened.inherit(opener);
    }
};

TEST(DownloadRefusalTest, AnOpenedTabKeepsItsOpenersRefusalThroughItsFirstLoad)
{
    struct Case {
        const char* name;
        std::function<void(Pair&)> events;
        bool openerRefuses;
        bool openedRefuses;
    };
    const Case cases[] = {
        { "inherited", [](Pair&) {}, true, true },
        { "the first load keeps it", [](Pair& p) { p.opened.visitStarted(); }, true, true },
        { "the second ends it", [](Pair& p) { p.opened.visitStarted(); p.opened.visitStarted(); }, true, false },
        { "clearing it clears the opener's", [](Pair& p) { p.opened.clear(); }, false, false },
        { "not once the opener is on another visit",
            [](Pair& p) { p.opener->visitStarted(); p.opener->refuse(); p.opened.clear(); }, true, false },
        { "nor once the opener's web view was replaced",
            [](Pair& p) { p.opener->webViewReplaced(); p.opened.clear(); }, true, false },
        { "clearing the opener's leaves the tab's", [](Pair& p) { p.opener->clear(); }, false, true },
        { "a closed opener leaves the tab's to clear",
            [](Pair& p) { p.opener.reset(); p.opened.clear(); }, false, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Pair pair;
        row.events(pair);
        EXPECT_EQ(pair.opener && pair.opener->isRefusing(), row.openerRefuses);
        EXPECT_EQ(pair.opened.isRefusing(), row.openedRefuses);
    }
}

TEST(DownloadRefusalTest, AnOpenerThatDoesNotRefuseGivesNothing)
{
    auto opener = std::make_shared<DownloadRefusal>();
    DownloadRefusal opened;
    opened.inherit(opener);
    EXPECT_FALSE(opened.isRefusing());
    opener->refuse();
    EXPECT_FALSE(opened.isRefusing());
    opened.clear();
    EXPECT_TRUE(opener->isRefusing());
}

} // namespace
} // namespace tavro

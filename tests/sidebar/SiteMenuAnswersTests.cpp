// What the site menu's pickers show for the answers a site has stored, and
// what its list of blocked items keeps after one is opened.
#include "sidebar/SiteMenu.h"

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "site/SitePermissionStore.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

using Kind = SitePermissions::Kind;
constexpr auto ask = SiteAnswer::ask;
constexpr auto allow = SiteAnswer::allow;
constexpr auto deny = SiteAnswer::deny;

// The camera and the microphone each read their own stored answer first. Without one, a combined
// answer counts if it allows; a combined refusal is passed over and the picker shows Ask.
TEST(SiteMenuAnswers, DevicesFallBackOnlyToAnAllowingCombinedAnswer)
{
    struct Case {
        const char* name;
        // What is stored before the menu reads, as a kind and whether it is allowed.
        std::vector<std::pair<Kind, bool>> stored;
        SiteAnswer camera, microphone, downloads;
    } cases[] = {
        { "nothing stored asks everywhere", {}, ask, ask, ask },
        { "a device's own refusal beats an allowing combined answer",
            { { Kind::camera, false }, { Kind::cameraAndMicrophone, true } }, deny, allow, ask },
        { "a combined refusal reads as no answer", { { Kind::cameraAndMicrophone, false } }, ask, ask, ask },
        { "a combined refusal leaves a device's own answer", { { Kind::cameraAndMicrophone, false }, { Kind::microphone, true } },
            ask, allow, ask },
        { "downloads read allow and deny as stored", { { Kind::downloads, false } }, ask, ask, deny },
        { "downloads allowed", { { Kind::downloads, true } }, ask, ask, allow },
        { "pop-ups and motion answers show in no picker", { { Kind::popups, true }, { Kind::motion, false } }, ask, ask, ask },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a store of its own under a random name, so that no case starts with
        // another's answers.
        SitePermissionStore permissions { UserDefaults::inMemory("SiteMenuAnswers." + Uuid::random().string()) };
        for (auto [kind, allowed] : test.stored)
            permissions.setDecision(allowed, kind, "site.example");
        // The whole map is compared, not just three entries of it, so an extra entry for pop-ups
        // or motion would fail too.
        auto answers = SiteMenu::loadAnswers("site.example", permissions);
        EXPECT_EQ(answers, (SiteMenu::Answers { { Kind::camera, test.camera }, { Kind::microphone, test.microphone },
                               { Kind::downloads, test.downloads } }));
    }
}

TEST(SiteMenuAnswers, AnswersStoredUnderTheWWWFormAreRead)
{
    SitePermissionStore permissions { UserDefaults::inMemory("SiteMenuAnswers." + Uuid::random().string()) };
    permissions.setDecision(false, Kind::downloads, "www.site.example");
    EXPECT_EQ(SiteMenu::loadAnswers("site.example", permissions).at(Kind::downloads), deny);
}

// The order matters beyond its look: a picker is read and set by position, so 0 is Ask, 1 is Allow
// and 2 is Don't Allow.
TEST(SiteMenuAnswers, PickersOfferAskAllowAndDontAllowInOrder)
{
    std::vector<std::string> titles;
    for (auto answer : SiteMenu::pickerAnswers)
        titles.push_back(SiteMenu::pickerTitle(answer));
    EXPECT_EQ(titles, (std::vector<std::string> { "Ask", "Allow", "Don’t Allow" }));
}

TEST(SiteMenuAnswers, AnOpenedItemLeavesTheListUnlessThePageStillNotesIt)
{
    BlockedItem first { Uuid::random(), BlockedItem::Kind::window, *Url::parse("https://a.example/") };
    BlockedItem second { Uuid::random(), BlockedItem::Kind::move, *Url::parse("https://b.example/") };
    // The null last argument stands for no page, so nothing still notes the opened item and it
    // goes.
    EXPECT_EQ(SiteMenu::blockedAfterOpening({ first, second }, first, nullptr), std::vector<BlockedItem> { second });
    // Every copy of the opened item goes, not just the first one found: { first, second, first }
    // leaves { second }.
    EXPECT_EQ(SiteMenu::blockedAfterOpening({ first, second, first }, first, nullptr), std::vector<BlockedItem> { second });
}

} // namespace
} // namespace tavro

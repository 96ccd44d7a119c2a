/*
 * Checks how a navigation is traced to whoever asked for it: the person, the page, or a frame with
 * or without a known host. One part exercises the NavigationAskers state directly, with its issued
 * load, its record of a load in flight and its unfinished entry. The other drives the free
 * bookkeeping functions, which change that state together with a separately held real-click
 * address. Order matters throughout, because some answers use up the entry they came from, so a
 * repeated question may be answered differently.
 */
#include "engine/AskerBookkeeping.h"
#include "engine/NavigationAskers.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

using testing::address;

const std::optional<DownloadAsker> person = DownloadAsker::person();
const std::optional<DownloadAsker> page = DownloadAsker::page();
// A frame whose host is not known still counts as a frame, and compares as different from one that
// has a host.
const std::optional<DownloadAsker> anyFrame = DownloadAsker::frame(std::nullopt);
std::optional<DownloadAsker> frame(const char* host) { return DownloadAsker::frame(std::string(host)); }

TEST(NavigationAskers, AskerForATableOfSituations)
{
    const Url shop = address("https://shop.example/");
    struct Case {
        const char* name;
        std::optional<NavigationAskers::Issued> issued;
        std::optional<NavigationAskers::Record> record;
        std::optional<NavigationAskers::Unfinished> unfinished;
        bool fromPageFrame;
        std::optional<std::string> sourceHost;
        bool isBackForward;
        std::optional<DownloadAsker> expected;
    };
    // The true marks the load as still in flight, which is what lets this record win over the
    // person's issued load in the second row.
    const NavigationAskers::Record frameInFlight { frame("ads.example"), address("https://ads.example/"), true };
    // The rows show the precedence. For a history step, an issued entry of the page does not count
    // and the answer is a frame without a host, while the person's entry does count. An unfinished
    // entry that holds no asker yields no asker, which differs from having no unfinished entry,
    // where the page is the answer.
    const Case cases[] = {
        { "the person's issued load", NavigationAskers::Issued { shop, person }, {}, {}, true, {}, false, person },
        { "a frame's load in flight outranks it", NavigationAskers::Issued { shop, person }, frameInFlight, {}, true,
            {}, false, frame("ads.example") },
        { "a history step not issued here", {}, {}, {}, true, {}, true, anyFrame },
        { "the page's issued history step", NavigationAskers::Issued { shop, page }, {}, {}, true, {}, true,
            anyFrame },
        { "the person's issued history step", NavigationAskers::Issued { shop, person }, {}, {}, true, {}, true,
            person },
        { "another frame without an origin host", {}, {}, {}, false, std::string(), false, anyFrame },
        { "another frame, host lower-cased", {}, {}, {}, false, std::string("Ads.Example"), false,
            frame("ads.example") },
        { "no entries: the page", {}, {}, {}, true, {}, false, page },
        { "an unfinished entry without an asker", {}, {}, NavigationAskers::Unfinished { std::nullopt }, true, {},
            false, std::nullopt },
        { "an issued frame load of another address", NavigationAskers::Issued { address("https://x.example/"),
              frame("x.example") }, {}, {}, true, {}, false, frame("x.example") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The aggregate takes the record first and the issued load second, the reverse of the Case
        // fields, so the row's members are passed in a different order here.
        NavigationAskers askers { row.record, row.issued, row.unfinished };
        EXPECT_EQ(askers.askerFor(shop, row.fromPageFrame, row.sourceHost, row.isBackForward), row.expected);
    }
}

TEST(NavigationAskers, IssuedLoadsOfThePersonOrPageAreAnsweredOnce)
{
    const Url shop = address("https://shop.example/");
    NavigationAskers askers;
    askers.noteIssued(shop, person);
    EXPECT_EQ(askers.unfinished, std::nullopt);
    EXPECT_EQ(askers.askerFor(shop, true, {}, false), person);
    EXPECT_EQ(askers.issued, std::nullopt);
    // The first answer emptied the issued entry, so the same question now falls through to the
    // default for the page's own frame, which is the page.
    EXPECT_EQ(askers.askerFor(shop, true, {}, false), page);

    // A frame's issued load is kept as unfinished; a non-matching judgement
    // leaves it issued.
    askers.noteIssued(shop, frame("ads.example"));
    EXPECT_EQ(askers.unfinished, NavigationAskers::Unfinished { frame("ads.example") });
    // Called only for its effect on the state, so the returned asker is dropped.
    askers.askerFor(address("https://other.example/"), true, {}, false);
    EXPECT_TRUE(askers.issued);

    // Without an address only a person's or page's entry is cleared.
    askers.noteIssued(std::nullopt, std::nullopt);
    // The entry standing here is the frame's from above, and it survives. The page's entry noted
    // next does not.
    EXPECT_TRUE(askers.issued);
    askers.noteIssued(shop, page);
    askers.noteIssued(std::nullopt, std::nullopt);
    EXPECT_FALSE(askers.issued);
}

TEST(NavigationAskers, RestoringForAFrameKeepsNoAddress)
{
    NavigationAskers askers;
    askers.noteRestored(address("https://shop.example/"), frame("ads.example"));
    EXPECT_EQ(askers.issued, std::nullopt);
    EXPECT_EQ(askers.unfinished, NavigationAskers::Unfinished { frame("ads.example") });
    askers.noteRestored(address("https://shop.example/"), person);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(askers.issued, (NavigationAskers::Issued { address("https://shop.example/"), person }));
}

TEST(NavigationAskers, RecordedAskerMatchesRelatedHostsOnly)
{
    NavigationAskers askers;
    askers.record = NavigationAskers::Record { person, address("https://shop.example/cart"), true };
    // A subdomain of the recorded host counts as related: cdn.shop.example matches a record for
    // shop.example.
    EXPECT_EQ(askers.recordedAsker(address("https://cdn.shop.example/file.zip")), person);
    EXPECT_EQ(askers.recordedAsker(address("https://other.example/file.zip")), std::nullopt);
    EXPECT_EQ(askers.recordedAsker(std::nullopt), std::nullopt);

    askers.record = NavigationAskers::Record { page, address("about:blank"), true };
    // Neither about:blank nor a data address has a host, and the two still match, so a blank
    // page's asker carries over to the data it opens.
    EXPECT_EQ(askers.recordedAsker(address("data:text/plain,x")), page);
    EXPECT_EQ(NavigationAskers().recordedAsker(address("https://shop.example/")), std::nullopt);
}

TEST(NavigationAskers, FinishingIgnoresTheFragment)
{
    NavigationAskers askers;
    askers.record = NavigationAskers::Record { person, address("https://shop.example/a#one"), true };
    askers.issued = NavigationAskers::Issued { address("https://shop.example/a"), page };
    // The record ends in #one, the issued address has no fragment and the finished one ends in
    // #two. All three count as the same address, so one call ends the flight and clears the issued
    // entry.
    askers.noteFinished(address("https://shop.example/a#two"));
    EXPECT_FALSE(askers.record->isInFlight);
    EXPECT_FALSE(askers.issued);
}

TEST(AskerBookkeeping, ARealClickFollowsThroughToItsResponse)
{
    const Url shop = address("https://shop.example/");
    NavigationAskers askers;
    std::optional<Url> realClickNavigation;
    recordNavigationAsker(askers, realClickNavigation, shop, frame("ads.example"), true);
    EXPECT_EQ(askers.unfinished, NavigationAskers::Unfinished { frame("ads.example") });
    EXPECT_TRUE(isRealClickNavigationInFlight(realClickNavigation, askers));
    EXPECT_TRUE(responseFollowsRealClick(realClickNavigation, askers, address("https://www.shop.example/x")));

    PageActivity activity;
    activity.inFlight = Standing::persons;
    // Taking the asker also closes the navigation: the record is no longer in flight, and the
    // click address and the activity's standing are both emptied.
    EXPECT_EQ(takeResponseAsker(askers, realClickNavigation, activity, shop), frame("ads.example"));
    EXPECT_FALSE(askers.record->isInFlight);
    EXPECT_FALSE(realClickNavigation);
    EXPECT_FALSE(activity.inFlight);

    recordNavigationAsker(askers, realClickNavigation, shop, person, false);
    EXPECT_FALSE(askers.unfinished);
    EXPECT_FALSE(realClickNavigation);
}

TEST(AskerBookkeeping, TheClickThatOpenedATabCountsOnceForItsOwnLoad)
{
    const Url shop = address("https://shop.example/");
    NavigationAskers askers;
    askers.issued = NavigationAskers::Issued { shop, page };
    std::optional<Url> opened = shop;
    EXPECT_TRUE(consumeRealClickThatOpenedIt(opened, askers, shop, false, true));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(consumeRealClickThatOpenedIt(opened, askers, shop, false, true));
    // The address is put back because the first success emptied it. The refusal on the next line
    // leaves it in place, so the call after that can still succeed.
    opened = shop;
    EXPECT_FALSE(consumeRealClickThatOpenedIt(opened, askers, shop, true, false)); // another frame
    EXPECT_TRUE(consumeRealClickThatOpenedIt(opened, askers, shop, true, true)); // the person's click
}

} // namespace
} // namespace tavro

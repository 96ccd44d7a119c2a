/*
 * Follows a load from the moment it is given an address until the engine starts it, refuses it or
 * it is forgotten. The tests drive a NamedLoad through its events in order (name, noteIssued, then
 * noteStarted or storeNavigation) and read back the address to show, the standing it was given and
 * the refusal it remembers. Addresses are compared as pages, so spelling and fragment don't
 * matter. A generation number tells whether a wait still belongs to the current load.
 */
#include "engine/NamedLoad.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavro {
namespace {

using testing::address;
using namespace std::chrono_literals;

// Makes a navigation with a serial of its own, counting up from 1 across the whole test run, so no
// two are alike.
NavigationRef navigation()
{
    static uint64_t serial = 0;
    return std::make_shared<Navigation>(++serial, Navigation::Origin::issued, std::nullopt);
}

// Lets the tables write an absent address as a null pointer, which must be caught here before it
// is read as text.
std::optional<Url> maybe(const char* text)
{
    if (!text)
        return std::nullopt;
    return address(text);
}

TEST(NamedLoadTest, TheRulesStandingIsKeptOnlyWhenItIsNotThePersonsAnyway)
{
    struct Case {
        const char* name;
        Standing standing;
        std::optional<Standing> withoutInput;
        bool kept;
    };
    // A standing is dropped only when it is the person's both with and without input. If the
    // answer without input is pages or nothing, the input made the difference and the standing has
    // to be remembered.
    const Case cases[] = {
        { "the person's, with or without input", Standing::persons, Standing::persons, false },
        { "the person's only with input", Standing::persons, Standing::pages, true },
        { "the person's, refused without input", Standing::persons, std::nullopt, true },
        { "the page's", Standing::pages, Standing::pages, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedLoad load;
        // An earlier standing is put in place first, and it is of a kind that is kept. The row
        // that expects none therefore proves that the second call clears the old one instead of
        // leaving it there.
        load.setStanding(address("https://old.example/"), Standing::pages, Standing::pages);
        load.setStanding(address("https://shop.example/"), c.standing, c.withoutInput);
        // Stops the test on a mismatch, because the lines below read through the optional.
        ASSERT_EQ(load.standing().has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(load.standing()->url, address("https://shop.example/"));
            EXPECT_TRUE(load.standing()->isUnderWay);
            EXPECT_FALSE(load.standing()->hasStarted);
        }
    }
}

TEST(NamedLoadTest, TheStandingCountsWhileTheIssuedAddressIsStillTheNamedOne)
{
    struct Case {
        const char* name;
        const char* standing;
        const char* issued;
        bool counts;
    };
    const Case cases[] = {
        { "the same address", "https://shop.example/cart", "https://shop.example/cart", true },
        { "the same page in another spelling", "https://shop.example/cart", "HTTPS://Shop.Example:443/cart#top", true },
        { "another page", "https://shop.example/cart", "https://shop.example/pay", false },
        { "nothing issued", "https://shop.example/cart", nullptr, false },
        { "no standing", nullptr, "https://shop.example/cart", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedLoad load;
        if (c.standing)
            load.setStanding(address(c.standing), Standing::pages, std::nullopt);
        auto standing = load.standingFor(maybe(c.issued));
        EXPECT_EQ(standing.has_value(), c.counts);
        if (c.counts) {
            EXPECT_EQ(standing, load.standing());
        }
    }
}

TEST(NamedLoadTest, TheShownAddressIsTheNamedOneUntilTheEngineStartsIt)
{
    struct Case {
        const char* name;
        // The calls made on a fresh load before the shown address is read, in the order the
        // engine's events would bring them.
        std::function<void(NamedLoad&)> events;
        const char* webView;
        const char* shown;
    };
    auto item = "https://on.example/screen";
    auto named = [](NamedLoad& load) { load.name(address("https://named.example/"), 1s, true); };
    // The web view's address is passed over until noteStarted: a load that is only named shows
    // named.example even while the web view reports engine.example. After the start the web view's
    // address wins, and the named one fills in only while the web view has none. dropIssuedAddress
    // acts only after noteIssued, so a name still waiting to be issued survives the end of another
    // load.
    const Case cases[] = {
        { "nothing named shows the page on screen", [](NamedLoad&) {}, "https://engine.example/", item },
        { "a named load shows its address", named, "https://engine.example/", "https://named.example/" },
        { "a load named without an address shows the page on screen",
            [](NamedLoad& load) { load.name(std::nullopt, 1s, true); }, nullptr, item },
        { "once started, the web view's address",
            [&](NamedLoad& load) { named(load); load.noteIssued(); load.noteStarted(nullptr); },
            "https://engine.example/", "https://engine.example/" },
        { "once started, the named address while the web view has none",
            [&](NamedLoad& load) { named(load); load.noteIssued(); load.noteStarted(nullptr); }, nullptr,
            "https://named.example/" },
        { "an unshown name leaves the page on screen",
            [&](NamedLoad& load) { named(load); load.nameUnshown(2s, false); }, nullptr, item },
        { "a navigation the engine did not start drops the address",
            [&](NamedLoad& load) { named(load); load.noteIssued(); load.storeNavigation(nullptr); }, nullptr, item },
        { "one it started keeps it",
            [&](NamedLoad& load) { named(load); load.noteIssued(); load.storeNavigation(navigation()); }, nullptr,
            "https://named.example/" },
        { "an issued address ends with its load",
            [&](NamedLoad& load) { named(load); load.noteIssued(); load.dropIssuedAddress(); }, nullptr, item },
        { "one not yet issued outlasts it",
            [&](NamedLoad& load) { named(load); load.dropIssuedAddress(); }, nullptr, "https://named.example/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedLoad load;
        c.events(load);
        EXPECT_EQ(load.shownAddress(address(item), maybe(c.webView)), maybe(c.shown));
    }
}

TEST(NamedLoadTest, ARefusedLoadIsAskedForAgainUntilItFailsOrIsForgotten)
{
    NamedLoad load;
    load.setStanding(address("https://shop.example/cart"), Standing::pages, std::nullopt);
    // Taken before the refusal, since refuse() leaves the load with no standing to read.
    auto standing = load.standingFor(address("https://shop.example/cart"));
    ASSERT_TRUE(standing);
    load.refuse(*standing);
    EXPECT_FALSE(load.standing());
    EXPECT_TRUE(load.isAskedAgainForRefused(address("https://SHOP.example/cart#again")));
    EXPECT_FALSE(load.isAskedAgainForRefused(address("https://shop.example/pay")));

    // A failure of another page, or one without an address, leaves the refusal in place; only a
    // failure of the refused page itself ends it.
    load.noteFailed(address("https://shop.example/pay"));
    load.noteFailed(std::nullopt);
    EXPECT_TRUE(load.refused());
    load.noteFailed(address("https://shop.example/cart"));
    EXPECT_FALSE(load.refused());

    // Refuses the same standing a second time, so that forget() has a refusal to clear.
    load.refuse(*standing);
    load.forget();
    EXPECT_FALSE(load.refused());
    EXPECT_FALSE(load.isAskedAgainForRefused(address("https://shop.example/cart")));
}

TEST(NamedLoadTest, ForgettingEndsTheLoadAndItsWaitsAndClearingAlsoItsName)
{
    NamedLoad load;
    // Starts a new generation and keeps its number, to see which of the later calls move it on.
    int generation = load.nextGeneration();
    load.name(address("https://named.example/"), 5s, true);
    load.setStanding(address("https://named.example/"), Standing::pages, std::nullopt);
    EXPECT_EQ(load.generation(), generation) << "naming alone keeps a wait for the same load";

    // Forgetting moves the generation on, which ends waits for the old load, and drops the address
    // and standing. The time of naming and the person's ownership stay.
    load.forget();
    EXPECT_NE(load.generation(), generation);
    EXPECT_FALSE(load.address());
    EXPECT_FALSE(load.standing());
    EXPECT_EQ(load.givenAt(), std::optional<Duration>(5s)) << "a recent name still counts for the move rules";
    EXPECT_TRUE(load.isThePersonsOwn());

    // Read again because forget() has already changed it; clear() has to change it once more by
    // itself.
    generation = load.generation();
    load.clear();
    EXPECT_NE(load.generation(), generation);
    EXPECT_FALSE(load.givenAt());
    EXPECT_FALSE(load.isThePersonsOwn());
}

} // namespace
} // namespace tavro

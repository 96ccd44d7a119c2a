// The site icon view: the letter and colour a site falls back to, and which
// of icon, letter and globe the view shows as the store's icon comes and goes.
#include "commandbar/CommandBarWidgetTesting.h"
#include "FaviconTestImages.h"

#include "favicon/FaviconStore.h"
#include "favicon/FaviconView.h"
#include "support/GtkTestEnvironment.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

namespace tavro::testing {
namespace {

TEST(FaviconLetter, TheSiteLabelIsTheNameBeforeTheEnding)
{
    struct Row {
        const char* host;
        const char* label;
    } rows[] = {
        { "shop.name.com", "name" },
        { "news.name.co.uk", "name" }, // a country ending behind a short second level
        { "a.name.info", "name" },
        { "name.de", "name" },
        { "WWW.Name.COM", "name" },
        { "localhost", "localhost" },
        { "www.localhost", "localhost" },
        { "name..com", "name" }, // empty parts are dropped
        { "x.y.ab.cd", "y" }, // "ab" is a short second level behind a two-letter ending
        { "mail.name.travel.uk", "travel" }, // a long second level names the site
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(FaviconLetter::siteLabel(row.host), row.label);
    }
}

TEST(FaviconLetter, LettersAndHuesFollowTheLabel)
{
    struct Row {
        const char* host;
        std::optional<std::string> letter;
    } rows[] = {
        { "www.example.com", "E" },
        { "3com.com", "3" },
        { "-_-.example", std::nullopt }, // no letter or number in "-_-"
        { "192.168.1.20", std::nullopt }, // an IP address has no name
        { "[::1]", std::nullopt },
        { "", std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(FaviconLetter::forHost(row.host).letter, row.letter);
    }

    // The same site keeps its colour under "www." and its subdomains, and
    // across releases: the hash of "example" is fixed.
    EXPECT_EQ(FaviconLetter::forHost("example.com").hue, 1569.0 / 3600.0);
    EXPECT_EQ(FaviconLetter::forHost("www.example.com").hue, FaviconLetter::forHost("mail.example.com").hue);
    EXPECT_NE(FaviconLetter::forHost("example.com").hue, FaviconLetter::forHost("github.com").hue);
    EXPECT_EQ(FaviconLetter::forHost("10.0.0.1").hue, 437.0 / 3600.0);
}

TEST(FaviconLetter, SquaresShareSaturationAndBrightness)
{
    for (double hue : { 0.0, 0.2, 0.5, 0.9 }) {
        auto colour = FaviconLetter::squareColour(hue);
        double brightest = std::max({ colour.red, colour.green, colour.blue });
        double darkest = std::min({ colour.red, colour.green, colour.blue });
        EXPECT_NEAR(brightest, 0.46, 1e-9);
        EXPECT_NEAR(1 - darkest / brightest, 0.38, 1e-9);
    }
    auto red = FaviconLetter::squareColour(0);
    EXPECT_GT(red.red, red.green);
}

class FaviconViewTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareWidgets())
            GTEST_SKIP() << "no display";
    }

    std::shared_ptr<FaviconStore> store = std::make_shared<FaviconStore>(
        [](Url, std::string) -> Task<std::optional<FaviconStore::Response>> { co_return std::nullopt; }, std::nullopt);

    std::unique_ptr<FaviconView> view(std::optional<const char*> page)
    {
        return std::make_unique<FaviconView>(store, page ? std::optional(address(*page)) : std::nullopt, 16);
    }

    void giveIcon(const char* site)
    {
        std::string png = *FaviconStore::renderPNG(solidImage(32, 32));
        store->remember(FaviconStore::textureFromPNG(png), png, *FaviconStore::siteKey(address(site)));
    }
};

TEST_F(FaviconViewTests, FallsBackToALetterOrAGlobe)
{
    EXPECT_EQ(view(std::nullopt)->shown(), FaviconView::Shown::globe);
    EXPECT_EQ(view("about:blank")->shown(), FaviconView::Shown::globe);
    EXPECT_EQ(view("http://192.168.1.20/router")->shown(), FaviconView::Shown::globe);
    EXPECT_EQ(view("https://-.example/")->shown(), FaviconView::Shown::globe);
    auto lettered = view("https://www.example.com/page");
    EXPECT_EQ(lettered->shown(), FaviconView::Shown::letter);
    EXPECT_EQ(lettered->letter(), FaviconLetter::forHost("example.com"));
}

TEST_F(FaviconViewTests, FollowsTheIconAsItArrivesAndIsCleared)
{
    auto shown = view("https://example.com/a");
    auto other = view("https://other.example/");
    giveIcon("https://www.example.com/");
    EXPECT_EQ(shown->shown(), FaviconView::Shown::icon);
    EXPECT_EQ(other->shown(), FaviconView::Shown::letter);

    store->removeAll();
    EXPECT_EQ(shown->shown(), FaviconView::Shown::letter);

    // A view made for a site that already has an icon shows it at once.
    giveIcon("https://example.com/");
    EXPECT_EQ(view("https://example.com/b")->shown(), FaviconView::Shown::icon);
    shown->setUrl(address("https://other.example/"));
    EXPECT_EQ(shown->shown(), FaviconView::Shown::letter);
}

} // namespace
} // namespace tavro::testing
